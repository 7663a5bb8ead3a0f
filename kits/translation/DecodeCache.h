#ifndef LUMO_DECODE_CACHE_H
#define LUMO_DECODE_CACHE_H

// Decode-ahead: decoded pictures kept for the files the user is about to
// see, so that showing the next one costs no decode.
//
// BTranslationUtils::GetBitmap(path) asks the cache first. A kept picture
// is handed out as a new bitmap sharing its pixels copy-on-write; a file
// being decoded ahead when it is asked for is awaited, not decoded twice;
// a file found to be no picture is answered at once with the status its
// decode gave. Entries are keyed by the file's identity (DecodeCacheKey),
// so a file changed, replaced or deleted since it was decoded is never
// served: it is decoded afresh, or fails as the decode does.
//
// The viewer only says where the user is headed (Hint); the cache decodes
// those files, nearest first, on one background thread at a lower
// priority than the windows, and drops what is no longer wanted. Memory:
// the picture last handed out (the one on screen) plus at most the budget;
// when the budget is reached the entries farthest from the user go first,
// and nothing is decoded ahead that would push out a nearer one. A picture
// decoded ahead is refused before its pixels are made when they would not
// fit in what the nearer ones leave of the budget; its size is remembered,
// so it is tried again only when there is room for it. Pixel memory kept
// without a picture in it (freed buffers kept for reuse, memory made for
// the next decoder) comes out of the budget too. A budget of 0 keeps
// nothing and decodes nothing ahead; it is the default, so that programs
// which only convert files pay nothing for the cache.
//
// Every function may be called from any thread. None blocks on a decode
// but Acquire (for the file asked for) and WaitUntilIdle.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <DecodeCacheKey.h>
#include <SupportDefs.h>

class BBitmap;
struct entry_ref;

class DecodeCache {
public:
	static DecodeCache& Default();

	// The smaller of 1 GiB and a quarter of the memory available now.
	static uint64 DefaultBudget();

	void SetBudget(uint64 bytes);
	uint64 Budget() const;

	// The files the user is headed for, nearest first; replaces the files
	// given before, so what is no longer named is not decoded (a decode
	// already running ends, and its picture is the first to go).
	void Hint(const entry_ref* refs, int32 count);
	void Hint(const std::vector<std::string>& paths);
	// The same for the files named when the program starts, in the order
	// they will be asked for. These are decoded at the normal priority,
	// since nothing is on screen yet; what is hinted later is not.
	void HintAtLaunch(const std::vector<std::string>& paths);

	// What GetBitmap(path) does with the default roster: a kept picture,
	// an awaited one, or a decode in the calling thread, which is then
	// kept as the picture on screen. B_OK with *outBitmap a new bitmap the
	// caller owns; otherwise the decode's status and a null bitmap.
	status_t Acquire(const char* path, BBitmap** outBitmap);

	// Ends the background thread; waits for a decode it is running. The
	// program calls it before it exits, so no decode runs while the
	// libraries are torn down. Hints after it are ignored.
	void Stop();

	// For tests and benchmarks.
	struct Statistics {
		uint64 heldBytes;     // kept pixels, the picture on screen not counted
		uint64 peakHeldBytes; // the most heldBytes ever was
		uint64 currentBytes;  // the picture on screen
		int32 pictures;       // kept pictures, the one on screen included
		int32 knownFailures;  // files remembered as no picture
		int32 aheadDecodes;   // pictures decoded ahead, on the background thread
		int32 directDecodes;  // decodes run by Acquire, in the caller's thread
		int32 hits;           // Acquire answered from what was kept
		int32 awaited;        // Acquire that waited for a decode ahead
		int32 refused;        // decodes ahead refused for their size
	};
	Statistics GetStatistics();
	// Returns once nothing more is to be decoded ahead for now.
	void WaitUntilIdle();
	// Forgets every kept picture and failure and the hints, and zeroes the
	// statistics; waits for a running decode.
	void Clear();

	~DecodeCache();

private:
	struct Entry;
	struct Wanted;

	DecodeCache() = default;
	DecodeCache(const DecodeCache&) = delete;
	DecodeCache& operator=(const DecodeCache&) = delete;

	void SetPlan(const std::vector<std::string>& paths, bool launch);
	void WorkerLoop();
	// With fLock held: the next wanted file to decode ahead, or null.
	Wanted* NextWanted();
	// Called with fLock held, and returns with it; drops it while decoding.
	void DecodeAhead(std::unique_lock<std::mutex>& lock, std::string path, DecodeCacheKey hinted);
	// With fLock held.
	Entry* Find(const DecodeCacheKey& key);
	// Where the file stands among the hinted ones; -1 when not hinted.
	int32 PlanIndex(const DecodeCacheKey& key) const;
	uint64 BytesNearerThan(int32 planIndex) const;
	// What the files after planIndex are expected to take beside it.
	uint64 BytesExpectedAfter(int32 planIndex) const;
	// The size a file not yet tried is taken to have.
	uint64 LikelyBytes() const;
	// The bytes of the picture kept for key; 0 when none is.
	uint64 KeptBytes(const DecodeCacheKey& key) const;
	void MakeCurrent(Entry* entry);
	void Evict(Entry* entry);
	void KeepBudget();
	void ForgetOldFailures();
	void UpdatePeak();
	// Gives what the budget leaves to the memory kept without a picture.
	void ShareRoom();
	void RememberSize(const DecodeCacheKey& key, uint64 bytes);
	uint64 KnownSize(const DecodeCacheKey& key) const;

	mutable std::mutex fLock;
	// Signalled when a decode ends, the plan or the budget changes.
	std::condition_variable fChanged;
	std::list<Entry> fEntries;
	std::deque<Wanted> fPlan;
	Entry* fCurrent = nullptr;
	uint64 fBudget = 0;
	uint64 fHeldBytes = 0;
	bool fLaunchPlan = false;
	bool fWorkerIdle = true;
	bool fStopped = false;
	bool fWorkerStarted = false;
	bool fBudgetSet = false;
	uint64 fUseClock = 0;
	// The sizes of pictures found not to fit, most recent last.
	std::deque<std::pair<DecodeCacheKey, uint64>> fKnownSizes;
	Statistics fStatistics{};
	std::thread fWorker;
};

#endif
