#ifndef LUMO_OS_H
#define LUMO_OS_H

// The kernel calls the kits and the viewer use.

#include <SupportDefs.h>

// Timeouts are in microseconds; this one never expires.
#ifndef B_INFINITE_TIMEOUT
#define B_INFINITE_TIMEOUT INT64_MAX
#endif

// Thread priorities, accepted for source compatibility; Linux threads of one
// process all run at the normal priority here.
enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

typedef int32 team_id;

// Microseconds of a monotonic clock (CLOCK_MONOTONIC). While the manual
// clock of ManualClock.h is enabled, the manual time instead.
bigtime_t system_time();
// Seconds since 1970, from the wall clock; the manual time's whole
// seconds while the manual clock is enabled.
uint32 real_time_clock();
// Sleeps for real time, whatever the manual clock says. B_OK, or
// B_BAD_VALUE for a negative duration.
status_t snooze(bigtime_t microseconds);
// nullptr: the calling thread's id (its Linux thread id). Otherwise the
// thread of the running looper with that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

// A negative errno value as the kits report it (ENOENT -> B_ENTRY_NOT_FOUND,
// EACCES -> B_PERMISSION_DENIED, ...; others -> -errno). 0 -> B_OK.
status_t status_from_errno(int error);

// The sentence for a status code of the kits or an errno value (given
// either way round). The C library's strerror is left alone: it knows
// nothing of the kits' codes, so the kits' texts come from here.
// Thread-safe; the text lives for the process (unknown codes: until the
// thread's next unknown code).
const char* kits_strerror(int code);

#endif
