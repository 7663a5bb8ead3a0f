#include "DecoderProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <Bitmap.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>

#include "DecoderChannel.h"
#include "DecoderProtocol.h"
#include "PixelBuffer.h"
#include "SanitizedBuild.h"

extern char** environ;

using namespace DecoderProtocol;

namespace {

// The sanitizers report on stderr.
constexpr bool kKeepStderr = kSanitizedBuild;

// The decoder gets none of the viewer's environment but what its runtime
// and its test hooks read.
bool passed_to_decoder(const char* entry)
{
	static const char* const kNames[] = {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS=",
		"LUMO_DECODER_TRACE=", "LIBHEIF_PLUGIN_PATH="};
	for (const char* name : kNames) {
		if (strncmp(entry, name, strlen(name)) == 0)
			return true;
	}
	return false;
}

int milliseconds_until(bigtime_t deadline)
{
	bigtime_t left = deadline - DecoderProcess::Now();
	if (left <= 0)
		return 0;
	return static_cast<int>(std::min<bigtime_t>(left / 1000 + 1, INT32_MAX));
}

} // namespace

bigtime_t DecoderProcess::Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

DecoderProcess* DecoderProcess::Start(const char* path, status_t* outStatus, bool common)
{
	int sockets[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
		*outStatus = B_NO_MORE_FDS;
		return nullptr;
	}
	// Above the decoder's own number, so that the dup2 below always makes
	// a fresh descriptor without close-on-exec.
	int theirs = fcntl(sockets[1], F_DUPFD_CLOEXEC, kSocket + 1);
	close(sockets[1]);
	if (theirs < 0) {
		close(sockets[0]);
		*outStatus = B_NO_MORE_FDS;
		return nullptr;
	}

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	// LUMO_DECODER_TRACE (Lockdown.cpp) reports on stderr.
	const char* trace = getenv("LUMO_DECODER_TRACE");
	const bool keepStderr = kKeepStderr || (trace != nullptr && trace[0] != '\0');
	// A module that does not load is an installation fault the user should
	// hear of, and the decoders are where modules load: the first decoder
	// of each kind a process starts keeps our stderr while it loads them,
	// and lets go of it before it reads a byte of a file. Later ones would
	// only say the same again, once for every picture.
	static std::atomic<bool> said[2];
	const bool sayModuleFaults = !keepStderr && !said[common ? 1 : 0].exchange(true);
	if (!keepStderr && !sayModuleFaults)
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, theirs, kSocket);
	posix_spawn_file_actions_addclosefrom_np(&actions, kSocket + 1);

	// A decoder starts with the signals a fresh program has.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	std::string parent = std::to_string(getpid());
	std::vector<char*> argv = {const_cast<char*>(path), const_cast<char*>("--parent"),
	                           parent.data()};
	if (common)
		argv.push_back(const_cast<char*>("--common"));
	if (sayModuleFaults)
		argv.push_back(const_cast<char*>("--stderr-until-lockdown"));
	argv.push_back(nullptr);
	std::vector<char*> environment;
	for (char** e = environ; e != nullptr && *e != nullptr; e++) {
		if (passed_to_decoder(*e))
			environment.push_back(*e);
	}
	// The decoder lives elsewhere (libexec) but reads the viewer's modules.
	std::string modules = "LUMO_TRANSLATOR_PATH=" + BTranslatorRoster::DefaultFolders();
	environment.push_back(modules.data());
	environment.push_back(nullptr);

	pid_t pid = -1;
	int error = posix_spawn(&pid, path, &actions, &attributes, argv.data(), environment.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(theirs);
	if (error != 0) {
		close(sockets[0]);
		*outStatus = error == ENOENT ? B_ENTRY_NOT_FOUND : B_ERROR;
		return nullptr;
	}
	DecoderProcess* process = new (std::nothrow) DecoderProcess(pid, sockets[0], common);
	if (process == nullptr) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		close(sockets[0]);
		*outStatus = B_NO_MEMORY;
		return nullptr;
	}
	*outStatus = B_OK;
	return process;
}

DecoderProcess::~DecoderProcess()
{
	close(fSocket);
	// A decoder that finished its file exits when its socket closes; one
	// that did not is stopped here. Either way it is reaped before we go,
	// and only then may its prepared memory go to another.
	Kill();
	while (waitpid(fPid, nullptr, 0) < 0 && errno == EINTR) {
	}
	fPrepared.reset();
}

void DecoderProcess::Kill()
{
	if (!fKilled) {
		kill(fPid, SIGKILL);
		fKilled = true;
	}
	fBroken = true;
}

status_t DecoderProcess::Receive(uint32 op, uint32 frame, void* out, int* outFD,
	bigtime_t deadline)
{
	if (fBroken)
		return B_ERROR;
	Reply& reply = *static_cast<Reply*>(out);
	DecoderChannel channel(fSocket);
	status_t status = channel.Receive(&reply, sizeof(reply), outFD, milliseconds_until(deadline));
	if (status == B_OK && (reply.magic != kMagic || reply.op != op || reply.frame != frame))
		status = B_BAD_DATA;
	if (status != B_OK) {
		if (outFD != nullptr && *outFD >= 0) {
			close(*outFD);
			*outFD = -1;
		}
		Kill();
		return status;
	}
	return B_OK;
}

status_t DecoderProcess::WaitReady(bigtime_t deadline)
{
	Reply reply;
	status_t status = Receive(kReady, 0, &reply, nullptr, deadline);
	if (status != B_OK)
		return status == B_TIMED_OUT ? B_TIMED_OUT : B_ERROR;
	if (reply.version != kVersion || reply.status != B_OK) {
		Kill();
		return B_ERROR;
	}
	fLockdown = reply.flags;
	return B_OK;
}

void DecoderProcess::Prepare(std::shared_ptr<PixelBuffer> memory)
{
	fPrepareAsked = true;
	if (fBroken || memory == nullptr || memory->SharedMemory() < 0)
		return;
	Request request{kMagic, kPrepare, 0, 0, memory->Size()};
	if (DecoderChannel(fSocket).Send(&request, sizeof(request), memory->SharedMemory()) != B_OK) {
		Kill();
		return;
	}
	fPrepared = std::move(memory);
}

status_t DecoderProcess::Open(int fd, bigtime_t deadline, uint64 maxBytes, uint32* outTranslator,
                              uint32* outType)
{
	if (fBroken)
		return B_ERROR;
	fMaxBytes = maxBytes;
	DecoderChannel channel(fSocket);
	const bool identify = outTranslator != nullptr && outType != nullptr;
	Request open{kMagic, kOpen, 0, identify ? uint32(kIdentify) : 0u, 0};
	Request first{kMagic, kFrame, 0, 0, maxBytes};
	if (channel.Send(&open, sizeof(open), fd) != B_OK
		|| channel.Send(&first, sizeof(first)) != B_OK) {
		Kill();
		return B_ERROR;
	}
	fFrameRequested = true;
	fNextFrame = 0;
	Reply reply;
	status_t status = Receive(kOpen, 0, &reply, nullptr, deadline);
	if (status != B_OK)
		return status;
	if (identify) {
		*outTranslator = reply.translator;
		*outType = reply.type;
	}
	return reply.status;
}

status_t DecoderProcess::ReadFrame(uint32 index, BBitmap** outBitmap, bigtime_t deadline,
	bigtime_t* outDelay, bool* outMore)
{
	*outBitmap = nullptr;
	if (fBroken)
		return B_ERROR;
	if (!fFrameRequested || fNextFrame != index) {
		if (fFrameRequested) {
			// The answer to the earlier request comes first; it is not
			// wanted any more.
			BBitmap* unwanted = nullptr;
			status_t status = ReadFrame(fNextFrame, &unwanted, deadline);
			delete unwanted;
			if (fBroken)
				return status;
		}
		Request request{kMagic, kFrame, index, 0, fMaxBytes};
		if (DecoderChannel(fSocket).Send(&request, sizeof(request)) != B_OK) {
			Kill();
			return B_ERROR;
		}
		fNextFrame = index;
		fFrameRequested = true;
	}
	fFrameRequested = false;

	Reply reply;
	int memory = -1;
	status_t status = Receive(kFrame, index, &reply, &memory, deadline);
	if (status != B_OK)
		return status;
	// A picture comes with B_OK, or with B_PARTIAL_READ for a file cut short.
	bool picture = reply.status == B_OK || reply.status == B_PARTIAL_READ;
	if (!picture) {
		if (memory >= 0) {
			close(memory);
			Kill();
			return B_BAD_DATA;
		}
		if (reply.status == B_NO_MEMORY && fMaxBytes != 0 && reply.neededBytes > 0)
			fNeededBytes = reply.neededBytes;
		// Only errors are believed: a "status" that is no error is not one
		// a translator gives.
		return reply.status < B_OK ? reply.status : B_BAD_DATA;
	}
	// What a decoder says of its picture is checked like a file's header:
	// it is no more trusted than the file was.
	bool inPrepared = (reply.flags & kInPreparedMemory) != 0;
	int64 rowBytes = reply.bytesPerRow;
	bool sane = (inPrepared ? memory < 0 && fPrepared != nullptr : memory >= 0) && reply.width > 0 && reply.height > 0
		&& int64(reply.width) * reply.height <= B_TRANSLATOR_MAX_PIXELS && rowBytes > 0
		&& rowBytes * reply.height <= INT32_MAX;
	std::shared_ptr<PixelBuffer> pixels;
	if (sane && inPrepared) {
		pixels = fPrepared; // the bitmap checks that the picture fits
		pixels->CloseSharedMemory();
	}
	else if (sane)
		pixels = PixelBuffer::AdoptSharedMemory(memory, static_cast<size_t>(rowBytes * reply.height));
	if (pixels == nullptr) {
		if (memory >= 0)
			close(memory);
		Kill();
		return B_BAD_DATA;
	}
	BBitmap* bitmap = new (std::nothrow) BBitmap(BRect(0, 0, reply.width - 1, reply.height - 1),
		static_cast<color_space>(reply.colorSpace), reply.bytesPerRow, std::move(pixels));
	if (bitmap == nullptr || bitmap->InitCheck() != B_OK) {
		delete bitmap;
		Kill();
		return bitmap == nullptr ? B_NO_MEMORY : B_BAD_DATA;
	}
	if (outDelay != nullptr)
		*outDelay = reply.delay;
	if (outMore != nullptr)
		*outMore = (reply.flags & kMoreFrames) != 0;
	*outBitmap = bitmap;
	return reply.status;
}

status_t DecoderProcess::OpenFrames(int fd, bigtime_t deadline)
{
	if (fBroken)
		return B_ERROR;
	DecoderChannel channel(fSocket);
	Request open{kMagic, kOpen, 0, 0, 0};
	Request frames{kMagic, kOpenFrames, 0, 0, 0};
	if (channel.Send(&open, sizeof(open), fd) != B_OK
		|| channel.Send(&frames, sizeof(frames)) != B_OK) {
		Kill();
		return B_ERROR;
	}
	fFrameRequests = 1;
	Reply reply;
	status_t status = Receive(kOpen, 0, &reply, nullptr, deadline);
	if (status == B_OK)
		status = reply.status;
	Reply opened;
	if (status == B_OK && (status = Receive(kOpenFrames, 0, &opened, nullptr, deadline)) == B_OK)
		status = opened.status;
	return status;
}

status_t DecoderProcess::AskFrames(uint32 op, void* reply, int* outFD, bigtime_t deadline)
{
	if (fBroken || fFrameRequests == 0)
		return B_ERROR;
	uint32 number = fFrameRequests++;
	Request request{kMagic, op, number, 0, 0};
	if (DecoderChannel(fSocket).Send(&request, sizeof(request)) != B_OK) {
		Kill();
		return B_ERROR;
	}
	return Receive(op, number, reply, outFD, deadline);
}

status_t DecoderProcess::Rewind(bigtime_t deadline)
{
	Reply reply;
	status_t status = AskFrames(kRewind, &reply, nullptr, deadline);
	if (status != B_OK)
		return status;
	return reply.status <= B_OK ? reply.status : B_BAD_DATA;
}

status_t DecoderProcess::NextFrame(Frame* outFrame, bigtime_t deadline)
{
	*outFrame = Frame();
	Reply reply;
	int memory = -1;
	status_t status = AskFrames(kNextFrame, &reply, &memory, deadline);
	if (status != B_OK)
		return status;
	if (reply.status != B_OK) {
		if (memory >= 0) {
			close(memory);
			Kill();
			return B_BAD_DATA;
		}
		return reply.status < B_OK ? reply.status : B_BAD_DATA;
	}
	// Checked like a file's header, as a still picture's is.
	int64 rowBytes = reply.bytesPerRow;
	int32 bytesPerPixel = reply.colorSpace == B_RGBA32 || reply.colorSpace == B_RGB32 ? 4 : 0;
	bool sane = bytesPerPixel != 0 && reply.width > 0 && reply.height > 0
		&& int64(reply.width) * reply.height <= B_TRANSLATOR_MAX_PIXELS
		&& rowBytes >= int64(reply.width) * bytesPerPixel && rowBytes * reply.height <= INT32_MAX
		&& reply.playCount >= 0;
	size_t bytes = sane ? static_cast<size_t>(rowBytes * reply.height) : 0;
	bool inPrepared = (reply.flags & kInPreparedMemory) != 0;
	bool inLast = (reply.flags & kInLastMemory) != 0;
	std::shared_ptr<PixelBuffer> pixels;
	if (sane && inPrepared && !inLast && memory < 0 && fPrepared != nullptr) {
		pixels = fPrepared;
		pixels->CloseSharedMemory();
	} else if (sane && inLast && !inPrepared && memory < 0) {
		pixels = fCanvas;
	} else if (sane && !inPrepared && !inLast && memory >= 0) {
		pixels = PixelBuffer::MapSharedMemory(memory, bytes);
		if (pixels != nullptr) {
			memory = -1; // taken by the mapping
			fCanvas = pixels;
		}
	}
	if (pixels == nullptr || pixels->Size() < bytes) {
		if (memory >= 0)
			close(memory);
		Kill();
		return B_BAD_DATA;
	}
	outFrame->pixels = std::move(pixels);
	outFrame->width = reply.width;
	outFrame->height = reply.height;
	outFrame->bytesPerRow = reply.bytesPerRow;
	outFrame->colorSpace = reply.colorSpace;
	outFrame->delay = reply.delay >= 0 ? reply.delay : 0;
	outFrame->playCount = reply.playCount;
	return B_OK;
}
