#ifndef LUMO_DECODE_SESSION_H
#define LUMO_DECODE_SESSION_H

// The decoder's side of one session (DecoderProtocol.h): takes the one
// file it is handed and answers for its frames until the viewer hangs up:
// its first frame as a still picture, or every frame of an animation
// through the translator's frame session, kept here for that one file.

#include <memory>

#include <SupportDefs.h>

#include "DecoderProtocol.h"

class BBitmap;
class DescriptorIO;
class FrameSource;
class PixelBuffer;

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
	// Whether the open file is an animation (a session over it opens).
	bool IsAnimated();
	status_t OpenFrames();
	void AnswerNextFrame(uint32 request);

	int fSocket;
	bool fCommon;
	int fFile = -1;
	std::unique_ptr<DescriptorIO> fStream;
	std::unique_ptr<BBitmap> fFrame;
	std::unique_ptr<FrameSource> fFrames;
	// The memory the last frame went out in, held so that it cannot be
	// freed and its address taken by other memory the viewer has not seen.
	std::shared_ptr<PixelBuffer> fSentMemory;
	// For a source whose frames lie in memory that cannot be handed over.
	std::unique_ptr<BBitmap> fSharedCopy;
};

#endif
