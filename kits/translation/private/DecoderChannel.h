#ifndef LUMO_DECODER_CHANNEL_H
#define LUMO_DECODER_CHANNEL_H

// Kit-internal: one end of a viewer-decoder socket (SOCK_SEQPACKET), which
// moves fixed-size messages with at most one descriptor each. It does not
// own the socket.

#include <SupportDefs.h>

class DecoderChannel {
public:
	explicit DecoderChannel(int socket) : fSocket(socket) {}

	// B_OK when the whole message (and fd, unless -1) went.
	status_t Send(const void* message, size_t size, int fd = -1);
	// Waits at most timeout milliseconds (-1: for ever) for one message of
	// exactly size bytes. *outFD (when given) gets the descriptor that came
	// with it, or -1; a message with more than one descriptor, or with one
	// where outFD is null, is refused and its descriptors closed.
	// B_TIMED_OUT when nothing came in time, B_ERROR when the other end is
	// gone, B_BAD_DATA for a message of the wrong size or shape.
	status_t Receive(void* message, size_t size, int* outFD, int timeout);

private:
	int fSocket;
};

#endif
