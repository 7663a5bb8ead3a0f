/*
 * Carries fixed-size messages, each with at most one file descriptor, over a socket that keeps
 * message boundaries. Receive reads into a buffer of its own and checks length and descriptor
 * count before it copies anything out, so a refused message leaves the caller's untouched and no
 * descriptor open. Such a message is already off the socket and cannot be asked for again.
 */
#include "DecoderChannel.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for a few descriptors, so that a sender that puts in more than one
// is seen and all of them closed rather than silently truncated.
constexpr int kMaxDescriptors = 4;

void close_received(msghdr* header)
{
	for (cmsghdr* c = CMSG_FIRSTHDR(header); c != nullptr; c = CMSG_NXTHDR(header, c)) {
		if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
			continue;
		// The header's length is taken off first: with a 16-byte header, a cmsg_len of 24 means
		// two descriptors.
		size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
		for (size_t i = 0; i < count; i++) {
			int fd;
			memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
			close(fd);
		}
	}
}

} // namespace

status_t DecoderChannel::Send(const void* message, size_t size, int fd)
{
	iovec io{const_cast<void*>(message), size};
	msghdr header{};
	header.msg_iov = &io;
	header.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	if (fd >= 0) {
		header.msg_control = control;
		header.msg_controllen = sizeof(control);
		cmsghdr* c = CMSG_FIRSTHDR(&header);
		c->cmsg_level = SOL_SOCKET;
		c->cmsg_type = SCM_RIGHTS;
		c->cmsg_len = CMSG_LEN(sizeof(int));
		memcpy(CMSG_DATA(c), &fd, sizeof(int));
	}
	while (true) {
		// Without MSG_NOSIGNAL, a peer that has exited would end this process with SIGPIPE instead
		// of an error.
		ssize_t sent = sendmsg(fSocket, &header, MSG_NOSIGNAL);
		if (sent == static_cast<ssize_t>(size))
			return B_OK;
		if (sent < 0 && errno == EINTR)
			continue;
		return B_ERROR;
	}
}

status_t DecoderChannel::Receive(void* message, size_t size, int* outFD, int timeout)
{
	if (outFD != nullptr)
		*outFD = -1;
	pollfd wait{fSocket, POLLIN, 0};
	// Without a deadline the receive itself waits (the decoder's way: its
	// filter has no poll).
	while (timeout >= 0) {
		int ready = poll(&wait, 1, timeout);
		if (ready > 0)
			break;
		if (ready == 0)
			return B_TIMED_OUT;
		if (errno != EINTR)
			return B_ERROR;
	}
	// One byte more than expected tells a long message from a right one.
	alignas(8) char buffer[512];
	// The extra byte must fit too, so 511 is the largest size accepted.
	if (size >= sizeof(buffer))
		return B_BAD_VALUE;
	iovec io{buffer, size + 1};
	msghdr header{};
	header.msg_iov = &io;
	header.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
	header.msg_control = control;
	header.msg_controllen = sizeof(control);
	ssize_t got;
	do {
		// MSG_DONTWAIT keeps a wakeup with nothing to read from blocking past the deadline; that
		// case ends as B_BAD_DATA below. Close-on-exec is set on arrival, so a program spawned
		// meanwhile by another thread does not inherit the descriptor.
		got = recvmsg(fSocket, &header, MSG_CMSG_CLOEXEC | (timeout >= 0 ? MSG_DONTWAIT : 0));
	} while (got < 0 && errno == EINTR);
	if (got <= 0) {
		if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
			return B_ERROR;
		return B_BAD_DATA;
	}
	int received = -1;
	int count = 0;
	for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
		if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
			count += static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
			memcpy(&received, CMSG_DATA(c), sizeof(int));
		}
	}
	bool truncated = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
	// A descriptor nobody asked for is refused as well, since it would otherwise stay open
	// unnoticed.
	if (truncated || static_cast<size_t>(got) != size || count > 1
		|| (count == 1 && outFD == nullptr)) {
		close_received(&header);
		return B_BAD_DATA;
	}
	memcpy(message, buffer, size);
	if (count == 1)
		*outFD = received;
	return B_OK;
}
