#ifndef LUMO_DECODER_POOL_H
#define LUMO_DECODER_POOL_H

// Kit-internal: decoder processes started ahead, so that a decode never
// waits for one to start and lock itself down. One process serves one
// file and is then killed and reaped (by the pool's starter thread, off
// the decode's path); a crash, a hang past the timeout or a broken message
// is that file's failure, and the next file gets a fresh process.
//
// The starter thread both starts the processes and reaps them. It is the
// decoders' parent thread, so that their parent-death signal follows the
// pool's life, not that of whichever thread first asked for a decode.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SupportDefs.h>

class BBitmap;
class DecoderProcess;
class FrameSource;

class DecoderPool {
public:
	// The process's pool, made on first use and never destroyed (its
	// decoders die with the process).
	static DecoderPool& Default();

	// Decodes the first frame of the open file fd in a decoder process
	// (the caller keeps fd). B_OK with *outBitmap the caller's (or
	// B_PARTIAL_READ with the part of a file cut short); otherwise
	// the translator's error, B_TIMED_OUT for a decoder stopped by the
	// watchdog, B_ERROR for one that died or broke the protocol, or
	// B_ENTRY_NOT_FOUND when no decoder program can be found. With maxBytes
	// (0: no limit) a picture whose pixels would take more outside the
	// memory prepared for the decoder is refused before they are made:
	// B_NO_MEMORY, with *outNeededBytes what they would take.
	// With outTranslator and outType, also which translator took the file
	// and as what format (0 when none did); with outAnimated, whether the
	// file has frames after the first.
	status_t Decode(int fd, BBitmap** outBitmap, uint64 maxBytes = 0,
	                uint64* outNeededBytes = nullptr, uint32* outTranslator = nullptr,
	                uint32* outType = nullptr, bool* outAnimated = nullptr);

	// The room for memory kept without a picture may have grown: memory
	// for the next decoder is made if it now fits.
	void RoomChanged();
	// Whether pictures are decoded ahead (the decode-ahead cache has a
	// budget). Then a decode ahead may run beside the window's own, and two
	// decoders are kept ready; otherwise one, started once a decode is
	// over, with the common formats' modules only unless the last file
	// needed every module. On until said otherwise.
	void SetDecodingAhead(bool on);
	// Starts a frame session over the open file fd in a decoder process of
	// its own (the caller keeps fd, and deletes *outFrames). That decoder
	// is out of the pool until the session is deleted; ordinary decodes
	// get fresh ones meanwhile. Statuses as Decode's; B_NO_TRANSLATOR for a
	// still picture.
	status_t OpenFrames(int fd, FrameSource** outFrames);
	// Takes back the decoder of a frame session, to be killed and reaped.
	void Retire(std::unique_ptr<DecoderProcess> process);

	// The watchdog: how long one file may take, in microseconds (10 s).
	void SetTimeout(bigtime_t timeout);
	bigtime_t Timeout() const;

	// For tests: waits until every used decoder is reaped and the warm
	// ones are ready, then says how many processes the pool holds (all of
	// them warm ones), and in outCommon how many of them are common ones.
	int32 Settle(int32* outCommon = nullptr);
	// For tests that count the pool's processes: the launch is over, and
	// as many decoders are kept warm as after a first decode.
	void EndLaunch();
	// For tests: what the warm decoders hold in this process, their
	// sockets and the memory prepared for them (a descriptor and a
	// mapping each).
	void CountHeld(int32* outDescriptors, int32* outMappings) const;
	// The lockdown a warm decoder reports (DecoderProtocol::LockdownFlags), 0
	// when none can be started.
	uint32 Lockdown();
	// The decoder program: LUMO_DECODER, else lumo-decoder beside the
	// running program, else in the install's libexec folder.
	static std::string DecoderPath();
	// For tests: decoders from now on are the program at path, started as
	// at launch (the first with the common formats' modules only); the
	// warm ones of the old program are stopped.
	void SetDecoderPath(const std::string& path);

private:
	DecoderPool();
	void StarterLoop();
	// The next warm decoder (with everyModule, one that has every module),
	// waiting for one until deadline: B_OK, B_TIMED_OUT, or why none can
	// be started.
	status_t TakeReady(bigtime_t deadline, std::unique_ptr<DecoderProcess>* outProcess,
	                   bool everyModule);
	bool DecodingAhead() const;
	// Whether the file just opened needed a decoder with every module.
	void NoteKindNeeded(bool everyModule);
	// With fLock held: whether callers wait for more decoders with every
	// module than are ready or starting.
	bool EveryModuleShort() const;
	// With fLock held: how many decoders to keep ready or starting.
	int32 Wanted() const;
	// With fLock held: whether the starter has work.
	bool StarterHasWork() const;
	// With askRoom, only if the memory fits in the room for spare memory.
	bool NeedsPreparing(bool askRoom = true) const;
	// Waits (unlocked) for a decoder just started and adds it to the warm
	// ones; lock is unlocked on entry and on return.
	void FinishStart(std::unique_ptr<DecoderProcess> process, status_t status, uint32 generation,
	                 bool common, std::unique_lock<std::mutex>& lock);

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<std::unique_ptr<DecoderProcess>> fReady;
	std::vector<std::unique_ptr<DecoderProcess>> fUsed;
	bool fDecodingAhead = true;
	// Until the first decode is over only one decoder is kept: the
	// program's launch and its first picture have the machine's cores to
	// themselves, and a program that decodes one file starts one decoder.
	// Without decoding ahead none is started while a file is decoded: the
	// next is wanted only when the user steps on, and its kind is known
	// once the file is open.
	bool fFirstDecodeDone = false;
	int32 fDecoding = 0; // Decode calls under way
	int32 fWaiting = 0;  // callers waiting for a ready decoder
	int32 fWaitingForEvery = 0; // of them, those handed on by a common one
	bool fLastNeededEvery = false;
	int32 fStarting = 0;
	int32 fStartingCommon = 0;
	bool fFirstStart = true;
	bool fReaping = false;
	// Why the last start failed; B_OK while decoders start.
	status_t fStartStatus = B_OK;
	bool fRetry = false;
	bigtime_t fTimeout = 10000000;
	std::string fPath;
	uint32 fPathGeneration = 0;
	uint64 fLastPictureBytes = 0;
	uint64 fFailedPreparing = 0; // the size memory could not be had for
	std::thread fStarter;
};

#endif
