#include "DecoderPool.h"

#include <algorithm>
#include <climits>
#include <new>
#include <cstdlib>
#include <unistd.h>

#include <Bitmap.h>

#include "DecoderFrameSource.h"
#include "DecoderProcess.h"
#include "DecoderProtocol.h"
#include "PixelBuffer.h"

#ifndef LUMO_LIBEXEC_DIR
#define LUMO_LIBEXEC_DIR "libexec"
#endif

namespace {

// How long a decoder may take to start and lock itself down.
constexpr bigtime_t kStartTimeout = 10000000;

bool is_program(const std::string& path)
{
	return access(path.c_str(), X_OK) == 0;
}

} // namespace

DecoderPool& DecoderPool::Default()
{
	static DecoderPool* sPool = new DecoderPool;
	return *sPool;
}

DecoderPool::DecoderPool() : fPath(DecoderPath())
{
	// LUMO_DECODER_TIMEOUT: the watchdog's seconds, for slow machines and
	// for tests.
	if (const char* seconds = getenv("LUMO_DECODER_TIMEOUT"); seconds != nullptr) {
		double value = atof(seconds);
		if (value > 0)
			fTimeout = static_cast<bigtime_t>(value * 1e6);
	}
	fStarter = std::thread([this] { StarterLoop(); });
	fStarter.detach();
}

std::string DecoderPool::DecoderPath()
{
	const char* chosen = getenv("LUMO_DECODER");
	if (chosen != nullptr && chosen[0] != '\0')
		return chosen;
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0)
		return LUMO_LIBEXEC_DIR "/lumoview/lumo-decoder";
	std::string folder(self, static_cast<size_t>(length));
	folder.erase(folder.find_last_of('/') + 1);
	// The build tree has it beside the programs; an install, in libexec.
	std::string beside = folder + "lumo-decoder";
	if (is_program(beside))
		return beside;
	return folder + "../" LUMO_LIBEXEC_DIR "/lumoview/lumo-decoder";
}

void DecoderPool::SetDecoderPath(const std::string& path)
{
	std::lock_guard<std::mutex> lock(fLock);
	fPath = path;
	fPathGeneration++;
	fStartStatus = B_OK;
	fFirstStart = true;
	while (!fReady.empty()) {
		fUsed.push_back(std::move(fReady.front()));
		fReady.pop_front();
	}
	fChanged.notify_all();
}

void DecoderPool::RoomChanged()
{
	std::lock_guard<std::mutex> lock(fLock);
	fChanged.notify_all();
}

void DecoderPool::SetDecodingAhead(bool on)
{
	std::lock_guard<std::mutex> lock(fLock);
	fDecodingAhead = on;
	fChanged.notify_all();
}

int32 DecoderPool::Wanted() const
{
	int32 wanted;
	if (fDecodingAhead)
		wanted = fFirstDecodeDone ? 2 : 1;
	else
		wanted = fDecoding == 0 ? 1 : 0;
	// A caller waits for a decoder whatever is kept: one a common decoder
	// handed its file on to, or one whose ready decoder was found dead.
	return std::max(wanted, fWaiting);
}

void DecoderPool::SetTimeout(bigtime_t timeout)
{
	std::lock_guard<std::mutex> lock(fLock);
	fTimeout = timeout > 0 ? timeout : 1;
}

bigtime_t DecoderPool::Timeout() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fTimeout;
}

status_t DecoderPool::Decode(int fd, BBitmap** outBitmap, uint64 maxBytes, uint64* outNeededBytes,
                            uint32* outTranslator, uint32* outType, bool* outAnimated)
{
	*outBitmap = nullptr;
	if (outNeededBytes != nullptr)
		*outNeededBytes = 0;
	if (outAnimated != nullptr)
		*outAnimated = false;
	bigtime_t deadline;
	{
		std::lock_guard<std::mutex> lock(fLock);
		deadline = DecoderProcess::Now() + fTimeout;
		fDecoding++;
	}
	// A warm decoder may have died while it waited (nothing of the file
	// reached it then): the file gets one more. A common decoder hands a
	// file of another kind on to the next, which has every module.
	status_t status = B_ERROR;
	int32 deaths = 0;
	bool handedOn = false;
	while (true) {
		std::unique_ptr<DecoderProcess> process;
		status = TakeReady(deadline, &process, handedOn);
		if (status != B_OK) {
			std::lock_guard<std::mutex> lock(fLock);
			fDecoding--;
			fChanged.notify_all();
			return status;
		}
		// Without decoding ahead the decoder kept ready is of the kind the
		// last file needed; a decoder with every module says which
		// translator took the file, and so whether a common one would do.
		uint32 translator = 0, type = 0;
		bool learnKind = !process->IsCommon() && !DecodingAhead();
		status = process->Open(fd, deadline, maxBytes,
		                       outTranslator != nullptr || learnKind ? &translator : nullptr,
		                       outType != nullptr || learnKind ? &type : nullptr);
		if (outTranslator != nullptr)
			*outTranslator = translator;
		if (outType != nullptr)
			*outType = type;
		bool opened = status == B_OK;
		bool more = false;
		bool handOn =
		    !handedOn && process->IsCommon() && status == DecoderProtocol::kNeedsEveryModule;
		if (opened || handOn)
			NoteKindNeeded(handOn
			               || (learnKind && !DecoderProtocol::IsCommonTranslator(translator)));
		if (opened)
			status = process->ReadFrame(0, outBitmap, deadline, nullptr, &more);
		if (outNeededBytes != nullptr)
			*outNeededBytes = process->NeededBytes();
		if (outAnimated != nullptr)
			*outAnimated = *outBitmap != nullptr && more;
		// The watchdog: a decoder past its time is stopped now, not when
		// the starter gets to it.
		if (status == B_TIMED_OUT)
			process->Kill();
		std::lock_guard<std::mutex> lock(fLock);
		fUsed.push_back(std::move(process));
		if (*outBitmap != nullptr)
			fLastPictureBytes = static_cast<uint64>((*outBitmap)->BitsLength());
		fChanged.notify_all();
		if (opened)
			break;
		if (handOn) {
			handedOn = true;
			continue;
		}
		if (status != B_ERROR || ++deaths >= 2)
			break;
	}
	std::lock_guard<std::mutex> lock(fLock);
	fDecoding--;
	fFirstDecodeDone = true;
	fChanged.notify_all();
	return status;
}

status_t DecoderPool::OpenFrames(int fd, FrameSource** outFrames)
{
	*outFrames = nullptr;
	bigtime_t deadline = DecoderProcess::Now() + Timeout();
	// As for a decode: one more decoder for one found dead, and a common
	// decoder hands a file of another kind on.
	status_t status = B_ERROR;
	int32 deaths = 0;
	bool handedOn = false;
	while (true) {
		std::unique_ptr<DecoderProcess> process;
		status = TakeReady(deadline, &process, handedOn);
		if (status != B_OK)
			return status;
		status = process->OpenFrames(fd, deadline);
		if (status == B_OK) {
			*outFrames = new (std::nothrow) DecoderFrameSource(std::move(process));
			if (*outFrames != nullptr)
				return B_OK;
			return B_NO_MEMORY;
		}
		bool handOn =
		    !handedOn && process->IsCommon() && status == DecoderProtocol::kNeedsEveryModule;
		if (status == B_TIMED_OUT)
			process->Kill();
		Retire(std::move(process));
		if (handOn) {
			handedOn = true;
			continue;
		}
		if (status != B_ERROR || ++deaths >= 2)
			break;
	}
	return status;
}

void DecoderPool::Retire(std::unique_ptr<DecoderProcess> process)
{
	if (process == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fLock);
	fUsed.push_back(std::move(process));
	fChanged.notify_all();
}

status_t DecoderPool::TakeReady(bigtime_t deadline, std::unique_ptr<DecoderProcess>* outProcess,
                                bool everyModule)
{
	std::unique_lock<std::mutex> lock(fLock);
	auto fitting = [&] {
		return std::find_if(fReady.begin(), fReady.end(), [everyModule](const auto& process) {
			return !everyModule || !process->IsCommon();
		});
	};
	if (fitting() == fReady.end() && fStartStatus != B_OK) {
		// The last start failed: one more try, for this file.
		fRetry = true;
		fStartStatus = B_OK;
		fChanged.notify_all();
	}
	if (fitting() == fReady.end()) {
		// Counted among the decoders wanted until one is ready.
		fWaiting++;
		fWaitingForEvery += everyModule ? 1 : 0;
		fChanged.notify_all();
		status_t status = B_OK;
		while (fitting() == fReady.end() && status == B_OK) {
			if (fStartStatus != B_OK && fStarting == 0)
				status = fStartStatus;
			else if (fChanged.wait_for(lock,
			                           std::chrono::microseconds(deadline - DecoderProcess::Now()))
			             == std::cv_status::timeout
			         && fitting() == fReady.end()) {
				status = B_TIMED_OUT;
			}
		}
		fWaiting--;
		fWaitingForEvery -= everyModule ? 1 : 0;
		if (status != B_OK)
			return status;
	}
	auto found = fitting();
	*outProcess = std::move(*found);
	fReady.erase(found);
	fChanged.notify_all();
	return B_OK;
}

bool DecoderPool::DecodingAhead() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDecodingAhead;
}

void DecoderPool::NoteKindNeeded(bool everyModule)
{
	std::lock_guard<std::mutex> lock(fLock);
	fLastNeededEvery = everyModule;
}

bool DecoderPool::EveryModuleShort() const
{
	int32 every = fStarting - fStartingCommon;
	for (const auto& process : fReady)
		every += process->IsCommon() ? 0 : 1;
	return fWaitingForEvery > every;
}

bool DecoderPool::StarterHasWork() const
{
	if (!fUsed.empty() || NeedsPreparing())
		return true;
	if (static_cast<int32>(fReady.size()) + fStarting >= Wanted() && !EveryModuleShort())
		return false;
	return fStartStatus == B_OK || fRetry;
}

// Only the decoder next in line gets memory: each prepared one holds a
// picture's worth, and the next after it has the time a picture is looked
// at to get its own. That memory holds no picture yet, so it comes out of
// what the decode-ahead budget leaves (none when decoding ahead is off).
bool DecoderPool::NeedsPreparing(bool askRoom) const
{
	if (fLastPictureBytes == 0 || fLastPictureBytes == fFailedPreparing || fReady.empty())
		return false;
	if (askRoom && !PixelBuffer::MaySpare(static_cast<size_t>(fLastPictureBytes)))
		return false;
	for (const auto& process : fReady) {
		if (process->WasPrepared())
			return false;
	}
	return true;
}

void DecoderPool::StarterLoop()
{
	std::unique_lock<std::mutex> lock(fLock);
	while (true) {
		fChanged.wait(lock, [this] { return StarterHasWork(); });
		if (!fUsed.empty()) {
			std::vector<std::unique_ptr<DecoderProcess>> used;
			used.swap(fUsed);
			fReaping = true;
			lock.unlock();
			used.clear(); // kills what still runs, and reaps
			lock.lock();
			fReaping = false;
			fChanged.notify_all();
			continue;
		}
		if (NeedsPreparing()) {
			uint64 bytes = fLastPictureBytes;
			lock.unlock();
			std::shared_ptr<PixelBuffer> memory
				= PixelBuffer::AllocateForDecoder(static_cast<size_t>(bytes));
			lock.lock();
			// The memory just made counts against the room already.
			if (memory == nullptr)
				fFailedPreparing = bytes;
			else if (NeedsPreparing(false))
				fReady.front()->Prepare(std::move(memory));
			fChanged.notify_all();
			continue;
		}
		if ((static_cast<int32>(fReady.size()) + fStarting >= Wanted() && !EveryModuleShort())
			|| (fStartStatus != B_OK && !fRetry)) {
			continue;
		}
		// The first decoder has the modules of the common formats only and
		// is ready in about half the time: the picture named at launch is
		// waiting for it. One with every module starts once the first decode
		// is over (before, it would take cores from the launch and from that
		// decode: five decoders started within a launch used twice the CPU
		// of the viewer itself), or at once for a picture of another kind,
		// which the first hands on. After a change of program both start,
		// the second once the first is ready.
		// Without decoding ahead, one decoder waits for the next file, and
		// it is a common one unless the last file needed every module.
		bool common = fFirstStart || (!fDecodingAhead && !fLastNeededEvery && !EveryModuleShort());
		bool alsoFull = fFirstStart && fFirstDecodeDone && fDecodingAhead;
		fFirstStart = false;
		fStarting += alsoFull ? 2 : 1;
		fStartingCommon += common ? 1 : 0;
		fRetry = false;
		std::string path = fPath;
		uint32 generation = fPathGeneration;
		lock.unlock();
		status_t status;
		std::unique_ptr<DecoderProcess> process(
		    DecoderProcess::Start(path.c_str(), &status, common));
		FinishStart(std::move(process), status, generation, common, lock);
		if (alsoFull) {
			std::unique_ptr<DecoderProcess> other(DecoderProcess::Start(path.c_str(), &status));
			FinishStart(std::move(other), status, generation, false, lock);
		}
		lock.lock();
	}
}

void DecoderPool::FinishStart(std::unique_ptr<DecoderProcess> process, status_t status,
                              uint32 generation, bool common, std::unique_lock<std::mutex>& lock)
{
	if (process != nullptr)
		status = process->WaitReady(DecoderProcess::Now() + kStartTimeout);
	if (status != B_OK)
		process.reset();
	lock.lock();
	fStarting--;
	fStartingCommon -= common ? 1 : 0;
	fStartStatus = status;
	if (process != nullptr && generation != fPathGeneration)
		fUsed.push_back(std::move(process)); // a decoder of the old program
	else if (process != nullptr)
		fReady.push_back(std::move(process));
	fChanged.notify_all();
	lock.unlock();
}

void DecoderPool::EndLaunch()
{
	std::lock_guard<std::mutex> lock(fLock);
	fFirstDecodeDone = true;
	fChanged.notify_all();
}

int32 DecoderPool::Settle(int32* outCommon)
{
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [this] {
		return fUsed.empty() && !fReaping && fStarting == 0 && !NeedsPreparing()
			&& (static_cast<int32>(fReady.size()) >= Wanted() || fStartStatus != B_OK);
	});
	if (outCommon != nullptr) {
		*outCommon = static_cast<int32>(std::count_if(
			fReady.begin(), fReady.end(), [](const auto& process) { return process->IsCommon(); }));
	}
	return static_cast<int32>(fReady.size());
}

void DecoderPool::CountHeld(int32* outDescriptors, int32* outMappings) const
{
	std::lock_guard<std::mutex> lock(fLock);
	*outDescriptors = 0;
	*outMappings = 0;
	for (const auto& process : fReady) {
		*outDescriptors += process->HoldsPrepared() ? 2 : 1;
		*outMappings += process->HoldsPrepared() ? 1 : 0;
	}
}

uint32 DecoderPool::Lockdown()
{
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [this] {
		return !fReady.empty() || (fStartStatus != B_OK && fStarting == 0);
	});
	return fReady.empty() ? 0 : fReady.front()->Lockdown();
}
