#ifndef LUMO_DECODE_SESSION_H
#define LUMO_DECODE_SESSION_H

// The decoder's side of one session (DecoderProtocol.h): takes the one
// file it is handed and answers for its frames until the viewer hangs up.

#include <memory>

#include <SupportDefs.h>

#include "DecoderProtocol.h"

class BBitmap;
class DescriptorIO;

class DecodeSession {
public:
	// A common decoder's session refuses a file that asks for a module
	// its roster lacks (DecoderProtocol::kNeedsEveryModule).
	DecodeSession(int socket, bool common);
	~DecodeSession();

	// Serves requests until the viewer closes its end (0) or breaks the
	// protocol (an exit status other than 0).
	int Run();

private:
	// *ioReply gets the file's translator and format when flags ask for them.
	status_t Open(int fd, uint32 flags, DecoderProtocol::Reply* ioReply);
	void AnswerFrame(uint32 index, uint64 maxBytes);

	int fSocket;
	bool fCommon;
	int fFile = -1;
	std::unique_ptr<DescriptorIO> fStream;
	std::unique_ptr<BBitmap> fFrame;
};

#endif
