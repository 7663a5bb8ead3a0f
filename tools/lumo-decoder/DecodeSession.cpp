#include "DecodeSession.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "DecoderChannel.h"
#include "DecoderProtocol.h"
#include "DescriptorIO.h"
#include "PixelBuffer.h"

using namespace DecoderProtocol;

namespace {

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

// The memfd behind bitmap's pixels, made so if a translator's bitmap came
// from elsewhere; -1 when there is none. The caller does not close it.
int shared_memory_of(std::unique_ptr<BBitmap>& bitmap)
{
	if (bitmap->Pixels() != nullptr && bitmap->Pixels()->SharedMemory() >= 0)
		return bitmap->Pixels()->SharedMemory();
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
	fStream.reset();
	if (fFile >= 0)
		close(fFile);
}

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
			default:
				if (fd >= 0)
					close(fd);
				return 2;
		}
	}
}

status_t DecodeSession::Open(int fd, uint32 flags, Reply* ioReply)
{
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
	fStream->Seek(0, SEEK_SET);
	BBitmap* frame = nullptr;
	status_t status =
	    FileDecoder::DecodeStream(fStream.get(), nullptr, maxBytes, &frame, &reply.neededBytes);
	fFrame.reset(frame);
	// A file cut short still gives the rows that came, and says so.
	if (fFrame == nullptr || (status != B_OK && status != B_PARTIAL_READ)) {
		fFrame.reset();
		reply.status = status != B_OK ? status : B_ERROR;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	reply.status = status;
	reply.width = fFrame->Width();
	reply.height = fFrame->Height();
	reply.bytesPerRow = fFrame->BytesPerRow();
	reply.colorSpace = fFrame->ColorSpace();
	int memory = shared_memory_of(fFrame);
	if (memory >= 0 && fFrame->Pixels()->InPreparedMemory()) {
		reply.flags |= kInPreparedMemory;
		channel.Send(&reply, sizeof(reply));
		return;
	}
	if (memory < 0 || fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
		reply = reply_for(kFrame, index, memory < 0 ? B_NO_MEMORY : B_ERROR);
		channel.Send(&reply, sizeof(reply));
		return;
	}
	channel.Send(&reply, sizeof(reply), memory);
}
