#ifndef LUMO_DECODER_PROCESS_H
#define LUMO_DECODER_PROCESS_H

// Kit-internal: the viewer's handle on one decoder process
// (tools/lumo-decoder) and its socket; DecoderProtocol.h says what they
// exchange. One process decodes one file: Open, then ReadFrame for each
// frame wanted. Any failure of the process (a crash, a hang past the
// deadline, a broken message) kills it and is that file's failure; the
// caller then drops the process and takes a fresh one.
//
// Deleting it kills the process (if it still runs) and reaps it, and
// closes the socket: nothing of it outlives the object.

#include <memory>
#include <sys/types.h>

#include <SupportDefs.h>

class BBitmap;
class PixelBuffer;

class DecoderProcess {
public:
	// Starts the decoder program at path with its socket and nothing else
	// of ours (stdin, stdout and, outside sanitized builds, stderr go to
	// /dev/null; the first decoder of each kind keeps stderr until its
	// modules have loaded, so that one that fails is said). Null when it
	// cannot be started; *outStatus says why. A common decoder loads the
	// modules of the common formats only (DecoderProtocol.h).
	static DecoderProcess* Start(const char* path, status_t* outStatus, bool common = false);
	~DecoderProcess();

	DecoderProcess(const DecoderProcess&) = delete;
	DecoderProcess& operator=(const DecoderProcess&) = delete;

	// The clock of every deadline here, in microseconds: the machine's
	// monotonic clock, never the kits' system_time(), which tests may
	// drive by hand and which must not decide when a decoder is killed.
	static bigtime_t Now();

	// Waits for the decoder to say it is locked down. B_OK, B_TIMED_OUT, or
	// B_ERROR for a decoder that died or said something else.
	status_t WaitReady(bigtime_t deadline);
	// Gives the waiting decoder memory (from PixelBuffer::AllocateForDecoder)
	// to decode its picture into, if it fits; nothing is answered.
	void Prepare(std::shared_ptr<PixelBuffer> memory);
	// Hands the decoder the file (the descriptor is duplicated into it; the
	// caller keeps and closes fd) and asks for its first frame at once, so
	// that the two go in one round trip. A common decoder may answer
	// DecoderProtocol::kNeedsEveryModule: the file is for another.
	// Frames whose pixels would take more than maxBytes outside the
	// prepared memory (0: no limit) are refused with B_NO_MEMORY before
	// the decoder takes that memory. With outTranslator and outType, the
	// decoder also says which translator takes the file and as what format
	// (0 when none does).
	status_t Open(int fd, bigtime_t deadline, uint64 maxBytes = 0,
	              uint32* outTranslator = nullptr, uint32* outType = nullptr);
	// Frame `index' of the open file, as a bitmap over the decoder's shared
	// memory (the caller owns it): B_OK, or B_PARTIAL_READ with the rows
	// of a file cut short that could be decoded. *outDelay (may be null) gets the delay
	// after the frame in microseconds, *outMore whether frames follow.
	status_t ReadFrame(uint32 index, BBitmap** outBitmap, bigtime_t deadline,
		bigtime_t* outDelay = nullptr, bool* outMore = nullptr);

	// A frame session over the file fd instead (the descriptor is
	// duplicated into the decoder, as with Open): B_OK, or the
	// translator's refusal (B_NO_TRANSLATOR for a still picture).
	status_t OpenFrames(int fd, bigtime_t deadline);
	// The session's next frame. B_OK: *outPixels is the canvas the decoder
	// composes every frame into, mapped here (read-only) and checked to
	// hold the frame that the other fields describe; it is read before the
	// next request, since the decoder writes the next frame over it.
	// Otherwise the frame source's status (B_ENTRY_NOT_FOUND after the last
	// frame), or the failure of the process.
	struct Frame {
		std::shared_ptr<PixelBuffer> pixels;
		int32 width = 0;
		int32 height = 0;
		int32 bytesPerRow = 0;
		uint32 colorSpace = 0;
		bigtime_t delay = 0;
		int32 playCount = 1;
	};
	status_t NextFrame(Frame* outFrame, bigtime_t deadline);
	status_t Rewind(bigtime_t deadline);

	// Ends the process now (SIGKILL); the reaping is left to the destructor.
	void Kill();

	pid_t Pid() const { return fPid; }
	bool IsCommon() const { return fCommon; }
	bool HoldsPrepared() const { return fPrepared != nullptr; }
	// Whether Prepare was called, whether or not it got through.
	bool WasPrepared() const { return fPrepareAsked; }
	// The DecoderProtocol::LockdownFlags its kReady reported.
	uint32 Lockdown() const { return fLockdown; }
	// What the pixels of the last frame refused for its size would take
	// (checked no further than to be positive); 0 when none was.
	uint64 NeededBytes() const { return fNeededBytes; }

private:
	DecoderProcess(pid_t pid, int socket, bool common) : fPid(pid), fSocket(socket), fCommon(common)
	{
	}
	// A reply of op for frame, within the deadline; a failure kills the
	// process.
	status_t Receive(uint32 op, uint32 frame, void* reply, int* outFD, bigtime_t deadline);

	pid_t fPid;
	int fSocket;
	bool fCommon;
	bool fKilled = false;
	bool fBroken = false;
	uint32 fLockdown = 0;
	uint32 fNextFrame = 0; // the frame whose request is already on its way
	bool fFrameRequested = false;
	// A request of the frame session and its reply.
	status_t AskFrames(uint32 op, void* reply, int* outFD, bigtime_t deadline);

	std::shared_ptr<PixelBuffer> fPrepared;
	bool fPrepareAsked = false;
	uint64 fMaxBytes = 0;
	uint64 fNeededBytes = 0;
	// The frame session's requests so far, and the canvas it sent.
	uint32 fFrameRequests = 0;
	std::shared_ptr<PixelBuffer> fCanvas;
};

#endif
