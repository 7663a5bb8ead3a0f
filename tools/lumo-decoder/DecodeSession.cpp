/*
 * Decodes one file for a viewer at the other end of a socket. Run takes requests in turn: kOpen
 * hands over the file's descriptor, and later requests decode the still picture from fStream or
 * step through an animation in fFrames. Pixels do not travel in the replies; they stay in shared
 * memory that the viewer prepared, already received, or gets as a descriptor with the reply.
 * Failed decodes are answered with a status and the session goes on, while a request that breaks
 * the protocol ends it.
 */
#include "DecodeSession.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <FrameSource.h>
#include <TranslationUtils.h>
#include <Translator.h>
#include <TranslatorRoster.h>

#include "DecoderChannel.h"
#include "DecoderProtocol.h"
#include "DescriptorIO.h"
#include "PixelBuffer.h"

using namespace DecoderProtocol;

namespace {

// Starts from zeroes, so sizes, flags and counts that a failed request never sets go out as 0.
Reply reply_for(uint32 op, uint32 frame, status_t status)
{
	Reply reply{};
	reply.magic = kMagic;
	reply.op = op;
	reply.frame = frame;
	reply.status = status;
	reply.version = kVersion;
	return reply;
}

// Seals memory against shrinking and growing, as the viewer requires of
// what it maps; memory sent before is sealed already.
bool seal(int memory)
{
	constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
	// F_SEAL_SEAL forbids adding seals later, so a second F_ADD_SEALS on the same memory would
	// fail. Frames alternating between two buffers bring sealed memory back here. Writing is not
	// sealed, as later frames may be drawn into the same memory.
	int seals = fcntl(memory, F_GET_SEALS);
	if (seals >= 0 && (seals & kSeals) == kSeals)
		return true;
	return fcntl(memory, F_ADD_SEALS, kSeals) == 0;
}

// A frame session over the file fd, through the translator that reads it.
status_t open_frames(DescriptorIO* stream, int fd, FrameSource** outFrames)
{
	*outFrames = nullptr;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	// Earlier decoding leaves the position anywhere, and Identify has to see the file's start.
	stream->Seek(0, SEEK_SET);
	translator_info info;
	status_t status = roster->Identify(stream, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (status != B_OK)
		return status;
	BTranslator* translator = roster->TranslatorFor(info.translator);
	if (translator == nullptr)
		return B_NO_TRANSLATOR;
	// The session reads on its own, beside the still decode's stream.
	DescriptorIO* source = new (std::nothrow) DescriptorIO(fd);
	if (source == nullptr)
		return B_NO_MEMORY;
	return translator->OpenFrames(source, outFrames);
}

// The memfd behind bitmap's pixels, made so if a translator's bitmap came
// from elsewhere; -1 when there is none. The caller does not close it.
int shared_memory_of(std::unique_ptr<BBitmap>& bitmap)
{
	if (bitmap->Pixels() != nullptr && bitmap->Pixels()->SharedMemory() >= 0)
		return bitmap->Pixels()->SharedMemory();
	// Same bounds, colour space and row length, so one memcpy moves all rows and sizes already put
	// in a reply stay true. On failure the caller's bitmap is left as it was; on success it is
	// replaced, and pointers into the old one die.
	std::unique_ptr<BBitmap> copy(new (std::nothrow) BBitmap(bitmap->Bounds(),
		B_BITMAP_NO_CLEAR, bitmap->ColorSpace(), bitmap->BytesPerRow()));
	if (copy == nullptr || copy->InitCheck() != B_OK || copy->Pixels() == nullptr
		|| copy->Pixels()->SharedMemory() < 0) {
		return -1;
	}
	memcpy(copy->Bits(), bitmap->Bits(), static_cast<size_t>(bitmap->BitsLength()));
	bitmap = std::move(copy);
	return bitmap->Pixels()->SharedMemory();
}

} // namespace

DecodeSession::DecodeSession(int socket, bool common) : fSocket(socket), fCommon(common)
{
}

DecodeSession::~DecodeSession()
{
	// Both read through fFile, so they go before it is closed; left to the members' own
	// destruction they would outlive it.
	fFrames.reset();
	fStream.reset();
	if (fFile >= 0)
		close(fFile);
}

// Returns 0 when the viewer hangs up, a reply sent here fails or the file is handed on, and 2 when
// a request breaks the protocol. A received descriptor belongs to this loop until a case passes it
// on, so the refusing paths close it.
int DecodeSession::Run()
{
	DecoderChannel channel(fSocket);
	while (true) {
		Request request;
		int fd = -1;
		status_t status = channel.Receive(&request, sizeof(request), &fd, -1);
		if (status == B_ERROR)
			return 0; // the viewer hung up
		if (status != B_OK || request.magic != kMagic) {
			if (fd >= 0)
				close(fd);
			return 2;
		}
		switch (request.op) {
			case kOpen: {
				// A session takes one file: kOpen without a descriptor, or a second kOpen, ends
				// it.
				if (fd < 0 || fFile >= 0) {
					if (fd >= 0)
						close(fd);
					return 2;
				}
				Reply reply = reply_for(kOpen, 0, B_OK);
				status_t status = Open(fd, request.flags, &reply);
				reply.status = status;
				// A file handed on is another decoder's: its frame is not
				// decoded here.
				if (channel.Send(&reply, sizeof(reply)) != B_OK || status == kNeedsEveryModule)
					return 0;
				break;
			}
			case kPrepare: {
				if (fd < 0)
					return 2;
				// Mapped no further than the memfd goes, whatever was said.
				off_t size = lseek(fd, 0, SEEK_END);
				// The sign is tested before the cast, since a failed lseek gives -1, which would
				// turn into a huge unsigned size. A 4096-byte memfd announced as 8192 is closed,
				// one announced as 4096 is used. No reply is sent either way.
				if (size > 0 && static_cast<uint64>(size) >= request.size && request.size > 0)
					PixelBuffer::PrepareSharedMemory(fd, static_cast<size_t>(request.size));
				else
					close(fd);
				break;
			}
			case kFrame:
				if (fd >= 0) {
					close(fd);
					return 2;
				}
				AnswerFrame(request.frame, request.size);
				break;
			case kOpenFrames:
			case kRewind: {
				if (fd >= 0) {
					close(fd);
					return 2;
				}
				// Rewinding before kOpenFrames is answered with B_NO_INIT and does not end the
				// session.
				status_t answer = request.op == kOpenFrames ? OpenFrames()
					: fFrames != nullptr                    ? fFrames->Rewind()
															: B_NO_INIT;
				Reply reply = reply_for(request.op, request.frame, answer);
				if (channel.Send(&reply, sizeof(reply)) != B_OK)
					return 0;
				break;
			}
			case kNextFrame:
				if (fd >= 0) {
					close(fd);
					return 2;
				}
				AnswerNextFrame(request.frame);
				break;
			default:
				if (fd >= 0)
					close(fd);
				return 2;
		}
	}
}

status_t DecodeSession::Open(int fd, uint32 flags, Reply* ioReply)
{
	// Stored before anything can fail, so the destructor closes the descriptor on each return
	// below.
	fFile = fd;
	fStream.reset(new (std::nothrow) DescriptorIO(fd));
	if (fStream == nullptr)
		return B_NO_MEMORY;
	if (status_t status = fStream->InitCheck(); status != B_OK)
		return status;
	const bool identify = (flags & kIdentify) != 0;
	if (!fCommon && !identify)
		return B_OK;
	// A common decoder asks whether every translator that may claim the
	// file is here: the roster's answer is then the one a decoder with
	// every module gives.
	translator_info info{};
	status_t identified = BTranslatorRoster::Default()->Identify(fStream.get(), nullptr, &info);
	fStream->Seek(0, SEEK_SET);
	if (fCommon && BTranslatorRoster::Default()->ModulesMissed())
		return kNeedsEveryModule;
	// A file nobody recognises is no error here: the reply says B_OK with translator and type left
	// at 0.
	if (identify && identified == B_OK) {
		ioReply->translator = info.translator;
		ioReply->type = info.type;
	}
	return B_OK;
}

void DecodeSession::AnswerFrame(uint32 index, uint64 maxBytes)
{
	DecoderChannel channel(fSocket);
	Reply reply = reply_for(kFrame, index, B_OK);
	if (fStream == nullptr || fStream->InitCheck() != B_OK) {
		reply.status = fStream == nullptr ? B_NO_INIT : fStream->InitCheck();
		channel.Send(&reply, sizeof(reply));
		return;
	}
	// Only still pictures for now: a frame past the first is not there.
	if (index != 0) {
		reply.status = B_BAD_INDEX;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	// Each request decodes from the beginning, so the first frame can be asked for again.
	fStream->Seek(0, SEEK_SET);
	BBitmap* frame = nullptr;
	status_t status =
	    FileDecoder::DecodeStream(fStream.get(), nullptr, maxBytes, &frame, &reply.neededBytes);
	fFrame.reset(frame);
	// A file cut short still gives the rows that came, and says so.
	if (fFrame == nullptr || (status != B_OK && status != B_PARTIAL_READ)) {
		fFrame.reset();
		// A missing frame with B_OK becomes B_ERROR, so success is not reported without pixels.
		// The reply keeps what DecodeStream put in neededBytes.
		reply.status = status != B_OK ? status : B_ERROR;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	reply.status = status;
	// The viewer opens a frame session only for a file said to animate.
	if (status == B_OK && IsAnimated())
		reply.flags |= kMoreFrames;
	reply.width = fFrame->Width();
	reply.height = fFrame->Height();
	reply.bytesPerRow = fFrame->BytesPerRow();
	reply.colorSpace = fFrame->ColorSpace();
	int memory = shared_memory_of(fFrame);
	// The viewer supplied this memory, so a flag is enough and no descriptor is sent.
	if (memory >= 0 && fFrame->Pixels()->InPreparedMemory()) {
		reply.flags |= kInPreparedMemory;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	if (memory < 0 || !seal(memory)) {
		// Built anew to drop the sizes and flags filled in above.
		reply = reply_for(kFrame, index, memory < 0 ? B_NO_MEMORY : B_ERROR);
		channel.Send(&reply, sizeof(reply));
		return;
	}
	channel.Send(&reply, sizeof(reply), memory);
}

bool DecodeSession::IsAnimated()
{
	// Opens a frame session just to see whether that works, then discards it; kOpenFrames opens
	// its own.
	FrameSource* frames = nullptr;
	status_t status = open_frames(fStream.get(), fFile, &frames);
	delete frames;
	return status == B_OK;
}

status_t DecodeSession::OpenFrames()
{
	if (fStream == nullptr || fStream->InitCheck() != B_OK)
		return fStream == nullptr ? B_NO_INIT : fStream->InitCheck();
	// One frame session at a time; kRewind is the way back to the first frame.
	if (fFrames != nullptr)
		return B_NOT_ALLOWED;
	FrameSource* frames = nullptr;
	status_t status = open_frames(fStream.get(), fFile, &frames);
	fFrames.reset(frames);
	return status;
}

void DecodeSession::AnswerNextFrame(uint32 request)
{
	DecoderChannel channel(fSocket);
	Reply reply = reply_for(kNextFrame, request, B_OK);
	if (fFrames == nullptr) {
		reply.status = B_NO_INIT;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	status_t status = fFrames->NextFrame(&frame, &delay);
	// Read before the status is checked, so the reply that reports the end or an error carries the
	// count too.
	reply.playCount = fFrames->PlayCount();
	if (status != B_OK || frame == nullptr) {
		reply.status = status != B_OK ? status : B_ERROR;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	std::shared_ptr<PixelBuffer> memory = frame->Pixels();
	if (memory == nullptr || memory->SharedMemory() < 0) {
		// The copy is kept while size, format and row length match, which keeps its memory the
		// same from frame to frame. If ten such frames are copied outside prepared memory, the
		// first sends the descriptor and the other nine set kInLastMemory.
		if (fSharedCopy == nullptr || fSharedCopy->Bounds() != frame->Bounds()
			|| fSharedCopy->ColorSpace() != frame->ColorSpace()
			|| fSharedCopy->BytesPerRow() != frame->BytesPerRow()) {
			fSharedCopy.reset(new (std::nothrow) BBitmap(frame->Bounds(), B_BITMAP_NO_CLEAR,
				frame->ColorSpace(), frame->BytesPerRow()));
		}
		if (fSharedCopy == nullptr || fSharedCopy->InitCheck() != B_OK
			|| fSharedCopy->Pixels() == nullptr || fSharedCopy->Pixels()->SharedMemory() < 0) {
			fSharedCopy.reset();
			reply.status = B_NO_MEMORY;
			channel.Send(&reply, sizeof(reply));
			return;
		}
		memcpy(fSharedCopy->Bits(), frame->Bits(), static_cast<size_t>(frame->BitsLength()));
		memory = fSharedCopy->Pixels();
	}
	reply.width = frame->Width();
	reply.height = frame->Height();
	reply.bytesPerRow = frame->BytesPerRow();
	reply.colorSpace = frame->ColorSpace();
	reply.delay = delay;
	if (memory->InPreparedMemory()) {
		reply.flags |= kInPreparedMemory;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	// fSentMemory shares ownership of the buffer, so a new one cannot turn up at the same address
	// and be mistaken for it.
	if (memory == fSentMemory) {
		reply.flags |= kInLastMemory;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	if (!seal(memory->SharedMemory())) {
		reply = reply_for(kNextFrame, request, B_ERROR);
		channel.Send(&reply, sizeof(reply));
		return;
	}
	// Recorded after sealing succeeds, so memory that was refused is not later announced as
	// already sent.
	fSentMemory = memory;
	channel.Send(&reply, sizeof(reply), memory->SharedMemory());
}
