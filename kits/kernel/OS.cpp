/*
 * Answers the time calls from the manual clock when it is enabled and from the system otherwise,
 * asking anew on each call so that a switch takes effect at once. Sleeping stays on real time, and
 * errno values are translated by one switch.
 */
#include <OS.h>

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

#include "ClockInternal.h"

bigtime_t system_time()
{
	bigtime_t manual;
	if (clock_internal::manual_time(&manual))
		return manual;
	return clock_internal::monotonic_time();
}

uint32 real_time_clock()
{
	// Under the manual clock a test fixes the second too, and with it
	// whatever is seeded by it.
	bigtime_t manual;
	// Whole seconds only: a manual time of 2500000 gives 2.
	if (clock_internal::manual_time(&manual))
		return static_cast<uint32>(manual / 1000000);
	return static_cast<uint32>(time(nullptr));
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds < 0)
		return B_BAD_VALUE;
	timespec ts;
	ts.tv_sec = microseconds / 1000000;
	// The remainder in nanoseconds: 1500000 microseconds become 1 second and 500000000
	// nanoseconds.
	ts.tv_nsec = (microseconds % 1000000) * 1000;
	// A signal ends nanosleep early with the time left written back to ts, so the loop sleeps just
	// the rest, not the full duration again.
	while (nanosleep(&ts, &ts) != 0) {
		if (errno != EINTR)
			return status_from_errno(errno);
	}
	return B_OK;
}

status_t status_from_errno(int error)
{
	switch (error) {
		case 0:
			return B_OK;
		case ENOMEM:
			return B_NO_MEMORY;
		case EIO:
			return B_IO_ERROR;
		case EACCES:
		case EPERM:
			return B_PERMISSION_DENIED;
		case EINVAL:
			return B_BAD_VALUE;
		case ETIMEDOUT:
			return B_TIMED_OUT;
		case EINTR:
			return B_INTERRUPTED;
		case EAGAIN:
			return B_WOULD_BLOCK;
		case EBUSY:
			return B_BUSY;
		case ENOENT:
			return B_ENTRY_NOT_FOUND;
		case EEXIST:
			return B_FILE_EXISTS;
		case ENAMETOOLONG:
			return B_NAME_TOO_LONG;
		case ENOTDIR:
			return B_NOT_A_DIRECTORY;
		case ENOTEMPTY:
			return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC:
			return B_DEVICE_FULL;
		case EROFS:
			return B_READ_ONLY_DEVICE;
		case EISDIR:
			return B_IS_A_DIRECTORY;
		case EMFILE:
		case ENFILE:
			return B_NO_MORE_FDS;
		case EXDEV:
			return B_CROSS_DEVICE_LINK;
		case ELOOP:
			return B_LINK_LIMIT;
		case EPIPE:
			return B_BUSTED_PIPE;
		case ENOTSUP:
			return B_UNSUPPORTED;
		default:
			// An errno value without a kit code is passed on negated, which kits_strerror() can
			// turn back into its text; a negative argument gives B_ERROR.
			return error > 0 ? -error : B_ERROR;
	}
}
