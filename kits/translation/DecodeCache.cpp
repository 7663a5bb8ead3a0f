#include <DecodeCache.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include <Bitmap.h>
#include <Entry.h>
#include <Errors.h>
#include <FileDecoder.h>

#include "DecoderPool.h"
#include "PixelBuffer.h"

namespace {

const uint64 kMaxDefaultBudget = uint64(1) << 30;
// Failures cost no pixels, but a folder of a million text files should
// not grow the list without end.
const size_t kMaxKnownFailures = 4096;
const size_t kMaxKnownSizes = 256;
// The background thread's nice value: it yields to the windows and to
// whatever else the user runs, yet gets on with it on an idle core.
const int kAheadNice = 10;

// What a file's content says for good: no picture, or a broken or
// oversized one. Lack of memory or a failing disk may pass; they are not
// remembered.
bool is_lasting(status_t status)
{
	switch (status) {
		case B_OK:
		case B_NO_TRANSLATOR:
		case B_ILLEGAL_DATA:
		case B_BAD_DATA:
		case B_BAD_VALUE:
		case B_BAD_TYPE:
			return true;
		default:
			return false;
	}
}

timespec now()
{
	timespec t;
	clock_gettime(CLOCK_REALTIME, &t);
	return t;
}

std::string path_of(const entry_ref& ref)
{
	if (ref.name == nullptr)
		return std::string();
	if (ref.directory_path == "/")
		return "/" + std::string(ref.name);
	return ref.directory_path + "/" + ref.name;
}

} // namespace

struct DecodeCache::Entry {
	DecodeCacheKey key;
	std::unique_ptr<BBitmap> bitmap; // null for a failure and while decoding
	status_t status = B_OK;
	uint64 bytes = 0;
	uint64 lastUse = 0;
	int32 waiters = 0;
	bool decoding = true;
	// Decoded for those waiting but not to be kept (the file changed, was
	// too new to tell apart, or does not fit): gone with the last waiter,
	// and invisible to everyone else.
	bool disposable = false;
	// Refused before its pixels were made, for want of room: those waiting
	// decode it themselves.
	bool refused = false;
};

struct DecodeCache::Wanted {
	std::string path;
	DecodeCacheKey key;
	bool resolved = false; // key holds the file's identity
	bool settled = false;  // nothing to decode for it now
	uint64 knownBytes = 0; // its size, once found not to fit
};

DecodeCache& DecodeCache::Default()
{
	static DecodeCache cache;
	return cache;
}

DecodeCache::~DecodeCache()
{
	Stop();
}

uint64 DecodeCache::DefaultBudget()
{
	uint64 available = 0;
	if (FILE* meminfo = fopen("/proc/meminfo", "re")) {
		char line[128];
		unsigned long long kib = 0;
		while (fgets(line, sizeof(line), meminfo) != nullptr) {
			if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
				available = uint64(kib) * 1024;
				break;
			}
		}
		fclose(meminfo);
	}
	if (available == 0) {
		long pages = sysconf(_SC_AVPHYS_PAGES);
		long pageSize = sysconf(_SC_PAGESIZE);
		if (pages > 0 && pageSize > 0)
			available = uint64(pages) * uint64(pageSize);
	}
	return std::min(kMaxDefaultBudget, available / 4);
}

void DecodeCache::SetBudget(uint64 bytes)
{
	std::lock_guard<std::mutex> lock(fLock);
	fBudget = bytes;
	fBudgetSet = true;
	if (FileDecoder::IsSandboxed())
		DecoderPool::Default().SetDecodingAhead(fBudget > 0);
	if (fBudget == 0) {
		fPlan.clear();
		for (auto it = fEntries.begin(); it != fEntries.end();) {
			Entry& entry = *it++;
			if (!entry.decoding && entry.waiters == 0)
				Evict(&entry);
		}
	}
	for (Wanted& wanted : fPlan)
		wanted.settled = !wanted.resolved;
	KeepBudget();
	fWorkerIdle = false;
	fChanged.notify_all();
}

uint64 DecodeCache::Budget() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fBudget;
}

void DecodeCache::Hint(const entry_ref* refs, int32 count)
{
	std::vector<std::string> paths;
	for (int32 i = 0; refs != nullptr && i < count; i++)
		paths.push_back(path_of(refs[i]));
	SetPlan(paths, false);
}

void DecodeCache::Hint(const std::vector<std::string>& paths)
{
	SetPlan(paths, false);
}

void DecodeCache::HintAtLaunch(const std::vector<std::string>& paths)
{
	SetPlan(paths, true);
}

void DecodeCache::SetPlan(const std::vector<std::string>& paths, bool launch)
{
	// Identities are taken here, outside the lock, so that the plan knows
	// the files already kept under another spelling of their path.
	std::deque<Wanted> plan;
	for (const std::string& path : paths) {
		Wanted wanted;
		wanted.path = path;
		wanted.resolved = DecodeCacheKey::Of(path.c_str(), &wanted.key);
		wanted.settled = !wanted.resolved;
		plan.push_back(std::move(wanted));
	}

	std::lock_guard<std::mutex> lock(fLock);
	if (fStopped || fBudget == 0)
		return;
	for (Wanted& wanted : plan) {
		if (wanted.resolved)
			wanted.knownBytes = KnownSize(wanted.key);
	}
	fPlan = std::move(plan);
	fLaunchPlan = launch;
	if (!fWorkerStarted) {
		fWorkerStarted = true;
		fWorker = std::thread([this] { WorkerLoop(); });
	}
	fWorkerIdle = false;
	fChanged.notify_all();
}

status_t DecodeCache::Acquire(const char* path, BBitmap** outBitmap)
{
	*outBitmap = nullptr;
	DecodeCacheKey key;
	bool keyed = DecodeCacheKey::Of(path, &key);

	std::unique_lock<std::mutex> lock(fLock);
	if (!keyed || fBudget == 0) {
		fStatistics.directDecodes++;
		lock.unlock();
		return FileDecoder::DecodeFile(path, outBitmap);
	}

	bool waited = false;
	while (Entry* entry = Find(key)) {
		if (entry->decoding) {
			// Decoding ahead already: wait for it rather than decode twice.
			if (!waited)
				fStatistics.awaited++;
			waited = true;
			entry->waiters++;
			fChanged.wait(lock, [entry] { return !entry->decoding; });
			entry->waiters--;
			if (entry->refused) {
				// Not made for want of room ahead; it is wanted now.
				if (entry->waiters == 0)
					Evict(entry);
				continue;
			}
			if (entry->disposable) {
				status_t status = entry->status;
				if (entry->bitmap != nullptr)
					*outBitmap = new BBitmap(entry->bitmap.get());
				if (entry->waiters == 0)
					Evict(entry);
				return status;
			}
			continue;
		}
		fStatistics.hits++;
		entry->lastUse = ++fUseClock;
		status_t status = entry->status;
		if (entry->bitmap != nullptr) {
			*outBitmap = new BBitmap(entry->bitmap.get());
			MakeCurrent(entry);
		}
		// A failure leaves the picture on screen where it was; the file it
		// stood for has been asked for, so it is no longer ahead.
		std::erase_if(fPlan, [&key](const Wanted& w) { return w.resolved && w.key == key; });
		return status;
	}

	// Nobody has it: decode here, and mark it so that the background
	// thread leaves it alone meanwhile.
	fEntries.push_back(Entry{});
	Entry* entry = &fEntries.back();
	entry->key = key;
	fStatistics.directDecodes++;
	lock.unlock();

	BBitmap* bitmap = nullptr;
	status_t status = FileDecoder::DecodeFile(path, &bitmap);
	DecodeCacheKey after;
	bool unchanged = DecodeCacheKey::Of(path, &after) && after == key;
	bool keep = unchanged && is_lasting(status) && !key.IsRacy(now());

	lock.lock();
	entry->decoding = false;
	entry->status = status;
	entry->lastUse = ++fUseClock;
	if (bitmap != nullptr)
		entry->bitmap.reset(new BBitmap(bitmap));
	if (!keep || fBudget == 0 || fStopped) {
		entry->disposable = true;
		if (entry->waiters == 0)
			Evict(entry);
	} else if (entry->bitmap != nullptr) {
		entry->bytes = uint64(entry->bitmap->BitsLength());
		fHeldBytes += entry->bytes;
		MakeCurrent(entry);
	} else {
		ForgetOldFailures();
	}
	std::erase_if(fPlan, [&key](const Wanted& w) { return w.resolved && w.key == key; });
	UpdatePeak();
	fChanged.notify_all();
	*outBitmap = bitmap;
	return status;
}

void DecodeCache::Stop()
{
	std::thread worker;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopped = true;
		fPlan.clear();
		fChanged.notify_all();
		worker = std::move(fWorker);
	}
	if (worker.joinable())
		worker.join();
}

DecodeCache::Statistics DecodeCache::GetStatistics()
{
	std::lock_guard<std::mutex> lock(fLock);
	Statistics statistics = fStatistics;
	statistics.heldBytes = fHeldBytes;
	statistics.currentBytes = fCurrent != nullptr ? fCurrent->bytes : 0;
	statistics.pictures = 0;
	statistics.knownFailures = 0;
	for (const Entry& entry : fEntries) {
		if (entry.decoding || entry.disposable)
			continue;
		if (entry.bitmap != nullptr)
			statistics.pictures++;
		else
			statistics.knownFailures++;
	}
	return statistics;
}

void DecodeCache::WaitUntilIdle()
{
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [this] { return fStopped || !fWorkerStarted || fWorkerIdle; });
}

void DecodeCache::Clear()
{
	std::unique_lock<std::mutex> lock(fLock);
	fPlan.clear();
	fChanged.wait(lock, [this] {
		return std::none_of(fEntries.begin(), fEntries.end(),
		                    [](const Entry& e) { return e.decoding || e.waiters > 0; });
	});
	fEntries.clear();
	fKnownSizes.clear();
	fCurrent = nullptr;
	fHeldBytes = 0;
	fStatistics = Statistics{};
	ShareRoom();
}

void DecodeCache::WorkerLoop()
{
	bool niced = false;
	std::unique_lock<std::mutex> lock(fLock);
	while (!fStopped) {
		Wanted* wanted = fBudget > 0 ? NextWanted() : nullptr;
		if (wanted == nullptr) {
			fWorkerIdle = true;
			fChanged.notify_all();
			fChanged.wait(lock);
			continue;
		}
		// The files named at launch are what the window will show first;
		// later ones must not take a core from it. Linux does not let a
		// thread take back a priority it gave up, so this is done once.
		if (!fLaunchPlan && !niced) {
			niced = true;
			setpriority(PRIO_PROCESS, gettid(), kAheadNice);
		}
		DecodeAhead(lock, wanted->path, wanted->key);
	}
	fWorkerIdle = true;
	fChanged.notify_all();
}

DecodeCache::Wanted* DecodeCache::NextWanted()
{
	// Trying a file costs a decoder even when it is refused, so one whose
	// likely size would not fit is not tried.
	uint64 likely = LikelyBytes();
	for (size_t i = 0; i < fPlan.size(); i++) {
		Wanted& wanted = fPlan[i];
		if (wanted.settled)
			continue;
		if (Entry* entry = Find(wanted.key)) {
			// Kept already, or being decoded by the one who asked for it.
			if (!entry->decoding)
				wanted.settled = true;
			continue;
		}
		// Farther files never push out nearer ones, and one that does not
		// fit beside the nearer ones will not until they change: it is
		// passed over, and a farther one that fits is decoded meanwhile.
		uint64 needed = std::max<uint64>(wanted.knownBytes != 0 ? wanted.knownBytes : likely, 1);
		if (BytesNearerThan(int32(i)) + needed > fBudget)
			continue;
		return &wanted;
	}
	return nullptr;
}

void DecodeCache::DecodeAhead(std::unique_lock<std::mutex>& lock, std::string path,
                              DecodeCacheKey hinted)
{
	lock.unlock();
	DecodeCacheKey key;
	bool keyed = DecodeCacheKey::Of(path.c_str(), &key);
	lock.lock();
	if (!keyed || key.IsRacy(now()) || key != hinted) {
		// Gone, or changed since the hint, or too new to be told apart
		// from its next content: the window decodes it when it comes.
		if (int32 index = PlanIndex(hinted); index >= 0)
			fPlan[index].settled = true;
		return;
	}
	if (Find(key) != nullptr)
		return;
	// Its pixels may take what the nearer pictures, the farther ones
	// expected to fit beside them and the memory made for the next decoder
	// leave of the budget (a picture that lands in that memory takes
	// nothing more), and freed buffers kept for reuse give way to it. So a
	// picture far bigger than its neighbours (a decompression bomb among
	// photos) does not take the room they would have. Never 0, which would
	// set no limit.
	int32 planned = PlanIndex(key);
	uint64 taken = (planned >= 0 ? BytesNearerThan(planned) + BytesExpectedAfter(planned)
	                             : fHeldBytes) +
	               PixelBuffer::PreparedBytes();
	uint64 limit = fBudget > taken ? fBudget - taken : 1;
	PixelBuffer::SetSpareLimit(PixelBuffer::PreparedBytes());
	fEntries.push_back(Entry{});
	Entry* entry = &fEntries.back();
	entry->key = key;
	fStatistics.aheadDecodes++;
	lock.unlock();

	BBitmap* bitmap = nullptr;
	uint64 needed = 0;
	status_t status = FileDecoder::DecodeFileWithin(path.c_str(), limit, &bitmap, &needed);
	DecodeCacheKey after;
	bool unchanged = DecodeCacheKey::Of(path.c_str(), &after) && after == key;

	lock.lock();
	entry->decoding = false;
	entry->status = status;
	entry->bitmap.reset(bitmap);
	entry->lastUse = ++fUseClock;
	if (entry->bitmap != nullptr)
		entry->bytes = uint64(entry->bitmap->BitsLength());
	int32 index = PlanIndex(key);
	Wanted* wanted = index >= 0 ? &fPlan[index] : nullptr;
	if (needed != 0) {
		// Refused before its pixels were made: tried again only once the
		// plan, the budget or the nearer pictures change, and only if its
		// size fits then. It made no picture ahead.
		fStatistics.refused++;
		fStatistics.aheadDecodes--;
		RememberSize(key, needed);
		if (wanted != nullptr) {
			wanted->knownBytes = needed;
			wanted->settled = true;
		}
		entry->refused = true;
		entry->disposable = true;
		if (entry->waiters == 0)
			Evict(entry);
		ShareRoom();
		fChanged.notify_all();
		return;
	}
	bool keep = unchanged && is_lasting(status) && fBudget > 0 && !fStopped;
	bool fits = true;
	if (keep && entry->bitmap != nullptr && entry->waiters == 0) {
		// Held only if it fits beside what is nearer than it; otherwise
		// it waits for room, now that its size is known.
		uint64 nearer = wanted != nullptr ? BytesNearerThan(index) : fHeldBytes;
		fits = nearer + entry->bytes <= fBudget;
	}
	if (wanted != nullptr) {
		// Tried once, whatever came of it, unless it is to come back when
		// there is room.
		wanted->settled = fits;
		if (!fits)
			wanted->knownBytes = entry->bytes;
	}
	if (!fits)
		RememberSize(key, entry->bytes);
	if (!keep || !fits) {
		entry->disposable = true;
		if (entry->waiters == 0)
			Evict(entry);
	} else if (entry->bitmap != nullptr) {
		fHeldBytes += entry->bytes;
		// Asked for while it was decoded: it is the picture on screen as
		// soon as the one waiting wakes.
		if (entry->waiters > 0)
			MakeCurrent(entry);
		else
			KeepBudget();
	} else {
		ForgetOldFailures();
	}
	UpdatePeak();
	fChanged.notify_all();
}

DecodeCache::Entry* DecodeCache::Find(const DecodeCacheKey& key)
{
	for (Entry& entry : fEntries)
		if (!entry.disposable && entry.key == key)
			return &entry;
	return nullptr;
}

int32 DecodeCache::PlanIndex(const DecodeCacheKey& key) const
{
	for (size_t i = 0; i < fPlan.size(); i++)
		if (fPlan[i].resolved && fPlan[i].key == key)
			return int32(i);
	return -1;
}

uint64 DecodeCache::LikelyBytes() const
{
	// A file not yet tried is taken to be like the smallest picture met:
	// the one on screen or one of the plan.
	uint64 likely = fCurrent != nullptr ? fCurrent->bytes : 0;
	for (const Wanted& wanted : fPlan) {
		uint64 bytes = wanted.resolved ? KeptBytes(wanted.key) : 0;
		if (bytes == 0)
			bytes = wanted.knownBytes;
		if (bytes != 0 && (likely == 0 || bytes < likely))
			likely = bytes;
	}
	return likely;
}

uint64 DecodeCache::KeptBytes(const DecodeCacheKey& key) const
{
	for (const Entry& entry : fEntries) {
		if (entry.bitmap != nullptr && !entry.decoding && !entry.disposable && entry.key == key)
			return entry.bytes;
	}
	return 0;
}

uint64 DecodeCache::BytesExpectedAfter(int32 planIndex) const
{
	// The farther files, at their kept, known or likely sizes, in the order
	// of the plan, as long as they fit together with the nearer ones and
	// a picture of the likely size at planIndex.
	uint64 likely = LikelyBytes();
	uint64 total = BytesNearerThan(planIndex) + likely;
	uint64 expected = 0;
	for (size_t j = size_t(planIndex) + 1; j < fPlan.size(); j++) {
		const Wanted& wanted = fPlan[j];
		if (!wanted.resolved || wanted.key == fPlan[planIndex].key)
			continue;
		uint64 bytes = KeptBytes(wanted.key);
		if (bytes == 0)
			bytes = wanted.knownBytes != 0 ? wanted.knownBytes : likely;
		if (total + bytes > fBudget)
			break;
		total += bytes;
		expected += bytes;
	}
	return expected;
}

uint64 DecodeCache::BytesNearerThan(int32 planIndex) const
{
	uint64 bytes = 0;
	for (const Entry& entry : fEntries) {
		if (&entry == fCurrent || entry.bitmap == nullptr || entry.decoding || entry.disposable)
			continue;
		int32 index = PlanIndex(entry.key);
		if (index >= 0 && index < planIndex)
			bytes += entry.bytes;
	}
	return bytes;
}

void DecodeCache::MakeCurrent(Entry* entry)
{
	if (fCurrent == entry)
		return;
	if (fCurrent != nullptr)
		fHeldBytes += fCurrent->bytes;
	fCurrent = entry;
	fHeldBytes -= entry->bytes;
	// The picture that was on screen now counts, and may have to go.
	KeepBudget();
}

void DecodeCache::Evict(Entry* entry)
{
	if (entry == fCurrent)
		fCurrent = nullptr;
	else if (!entry->decoding && !entry->disposable && entry->bitmap != nullptr)
		fHeldBytes -= entry->bytes;
	fEntries.remove_if([entry](const Entry& e) { return &e == entry; });
}

void DecodeCache::KeepBudget()
{
	while (fHeldBytes > fBudget) {
		// Farthest first: what no hint names, the least recently used of
		// those first; then the hinted files from the far end.
		Entry* victim = nullptr;
		int64 victimRank = -1;
		for (Entry& entry : fEntries) {
			if (&entry == fCurrent || entry.bitmap == nullptr || entry.decoding ||
			    entry.disposable || entry.waiters > 0)
				continue;
			int32 index = PlanIndex(entry.key);
			int64 rank = index < 0 ? INT64_MAX - int64(entry.lastUse) : index;
			if (rank > victimRank) {
				victim = &entry;
				victimRank = rank;
			}
		}
		if (victim == nullptr)
			break;
		int32 index = PlanIndex(victim->key);
		if (index >= 0) {
			fPlan[index].knownBytes = victim->bytes;
			fPlan[index].settled = false;
		}
		RememberSize(victim->key, victim->bytes);
		Evict(victim);
	}
	ShareRoom();
}

void DecodeCache::ForgetOldFailures()
{
	size_t failures = 0;
	for (const Entry& entry : fEntries)
		if (!entry.decoding && entry.bitmap == nullptr)
			failures++;
	while (failures > kMaxKnownFailures) {
		Entry* oldest = nullptr;
		for (Entry& entry : fEntries)
			if (!entry.decoding && !entry.disposable && entry.bitmap == nullptr &&
			    entry.waiters == 0 && PlanIndex(entry.key) < 0 &&
			    (oldest == nullptr || entry.lastUse < oldest->lastUse))
				oldest = &entry;
		if (oldest == nullptr)
			break;
		Evict(oldest);
		failures--;
	}
}

void DecodeCache::UpdatePeak()
{
	fStatistics.peakHeldBytes = std::max(fStatistics.peakHeldBytes, fHeldBytes);
	ShareRoom();
}

void DecodeCache::ShareRoom()
{
	// A program that never set a budget leaves the pool its own limits.
	if (!fBudgetSet)
		return;
	PixelBuffer::SetSpareLimit(fBudget > fHeldBytes ? size_t(fBudget - fHeldBytes) : 0);
	if (FileDecoder::IsSandboxed())
		DecoderPool::Default().RoomChanged();
}

void DecodeCache::RememberSize(const DecodeCacheKey& key, uint64 bytes)
{
	std::erase_if(fKnownSizes, [&key](const auto& known) { return known.first == key; });
	fKnownSizes.emplace_back(key, bytes);
	if (fKnownSizes.size() > kMaxKnownSizes)
		fKnownSizes.pop_front();
}

uint64 DecodeCache::KnownSize(const DecodeCacheKey& key) const
{
	for (const auto& known : fKnownSizes) {
		if (known.first == key)
			return known.second;
	}
	return 0;
}
