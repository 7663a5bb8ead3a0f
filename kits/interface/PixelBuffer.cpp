#include "PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PagePopulator.h"
#include "ThreadPool.h"

namespace {

// Below this, malloc's own free lists do the job.
constexpr size_t kPoolMinimum = 1 << 20;
constexpr int32 kPoolMaxBuffers = 4;
constexpr size_t kPoolMaxBytes = size_t(512) << 20;
constexpr size_t kAlignment = 64;
constexpr size_t kAffordableWithoutAsking = size_t(64) << 20;
// What a receiver needs of a memfd it maps: its size fixed for good.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
// Helpers that fault in a fresh shared buffer while a decoder fills it:
// two keep ahead of one decoding thread without taking the machine.
constexpr int32 kPopulatingThreads = 2;

std::atomic<bool> sSharedMemory{false};

// The decoder's side: the mapped memfd PrepareSharedMemory was given,
// until a buffer takes it.
struct MappedMemory {
	int fd = -1;
	uint8* data = nullptr;
	size_t capacity = 0;
};

struct PreparedMemory {
	std::mutex lock;
	MappedMemory prepared;
};

PreparedMemory& prepared()
{
	static PreparedMemory* sPrepared = new PreparedMemory;
	return *sPrepared;
}

struct Pooled {
	uint8* data;
	size_t capacity;
};

// Made on first use and never destroyed, so that a bitmap made by another
// static object's constructor, or freed during exit, still finds them.
struct Pool {
	std::mutex lock;
	std::vector<Pooled> buffers; // oldest first
};

Pool& pool()
{
	static Pool* sPool = new Pool;
	return *sPool;
}

// The process's pixel memory: buffers alive, the pool's bytes (changed
// under its lock), the memory made for decoders and not decoded into, and
// what the memory kept without a picture may come to.
std::atomic<size_t> sLiveBytes{0};
std::atomic<size_t> sPooledBytes{0};
std::atomic<size_t> sPreparedBytes{0};
std::atomic<size_t> sPeakBytes{0};
std::atomic<size_t> sSpareLimit{SIZE_MAX};

void note_held()
{
	size_t held =
	    sLiveBytes.load(std::memory_order_relaxed) + sPooledBytes.load(std::memory_order_relaxed);
	size_t peak = sPeakBytes.load(std::memory_order_relaxed);
	while (held > peak &&
	       !sPeakBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
	}
}

// What the pool may keep: its own limit, and what the spare limit leaves
// beside the memory made for decoders, which is worth more.
size_t pool_room()
{
	size_t limit = sSpareLimit.load(std::memory_order_relaxed);
	size_t prepared = sPreparedBytes.load(std::memory_order_relaxed);
	return std::min(kPoolMaxBytes, limit > prepared ? limit - prepared : 0);
}

size_t round_up(size_t size)
{
	return (size + kAlignment - 1) / kAlignment * kAlignment;
}

void clear(uint8* data, size_t size)
{
	if (size < (size_t(8) << 20)) {
		memset(data, 0, size);
		return;
	}
	const size_t step = 1 << 20;
	int32 steps = static_cast<int32>((size + step - 1) / step);
	ThreadPool::Default().ParallelForEach(steps, 4, [=](int32 begin, int32 end) {
		size_t from = begin * step;
		size_t to = std::min(size, end * step);
		memset(data + from, 0, to - from);
	});
}

bool fits(size_t capacity, size_t size)
{
	return capacity >= size && capacity / 2 <= size;
}

// With the pool's lock held: the kept buffer that fits size without
// wasting more than half of it, or -1.
int32 pooled_fit(size_t size)
{
	int32 best = -1;
	for (int32 i = 0; i < static_cast<int32>(pool().buffers.size()); i++) {
		const Pooled& p = pool().buffers[i];
		if (!fits(p.capacity, size))
			continue;
		if (best < 0 || p.capacity < pool().buffers[best].capacity)
			best = i;
	}
	return best;
}

uint8* take_pooled(size_t size, size_t* capacity)
{
	std::lock_guard<std::mutex> lock(pool().lock);
	int32 best = pooled_fit(size);
	if (best < 0)
		return nullptr;
	uint8* data = pool().buffers[best].data;
	*capacity = pool().buffers[best].capacity;
	pool().buffers.erase(pool().buffers.begin() + best);
	sPooledBytes.fetch_sub(*capacity, std::memory_order_relaxed);
	return data;
}

// Drops the oldest kept buffers until at most count of them, of at most
// bytes, are left.
void trim_pool(size_t count, size_t bytes)
{
	std::vector<uint8*> dropped;
	{
		std::lock_guard<std::mutex> lock(pool().lock);
		while (!pool().buffers.empty() && (pool().buffers.size() > count ||
		                                   sPooledBytes.load(std::memory_order_relaxed) > bytes)) {
			sPooledBytes.fetch_sub(pool().buffers.front().capacity, std::memory_order_relaxed);
			dropped.push_back(pool().buffers.front().data);
			pool().buffers.erase(pool().buffers.begin());
		}
	}
	for (uint8* d : dropped)
		free(d);
}

// Faults in a fresh shared mapping a piece at a time. MAP_POPULATE would
// hold the process's memory map for the whole buffer (a 24-megapixel
// picture's worth takes over 100 ms on a busy machine), and every other
// thread that maps or unmaps meanwhile (the window drawing the picture just
// stepped to) waits for it. Between pieces they get their turn. Without
// MADV_POPULATE_WRITE (before Linux 5.14) the pages are left to the first
// write.
void populate_in_pieces(uint8* data, size_t size)
{
	const size_t piece = size_t(1) << 20;
	for (size_t from = 0; from < size; from += piece) {
		if (madvise(data + from, std::min(piece, size - from), MADV_POPULATE_WRITE) != 0)
			return;
	}
}

void give_back(uint8* data, size_t capacity)
{
	size_t room = pool_room();
	if (capacity < kPoolMinimum || capacity > room) {
		free(data);
		return;
	}
	{
		std::lock_guard<std::mutex> lock(pool().lock);
		pool().buffers.push_back({data, capacity});
		sPooledBytes.fetch_add(capacity, std::memory_order_relaxed);
	}
	trim_pool(size_t(kPoolMaxBuffers), room);
	note_held();
}

} // namespace

PixelBuffer::PixelBuffer(uint8* data, size_t size, size_t capacity, bool pendingClear)
    : fData(data), fPendingClear(pendingClear), fSize(size), fCapacity(capacity)
{
	sLiveBytes.fetch_add(fCapacity, std::memory_order_relaxed);
	note_held();
}

PixelBuffer::~PixelBuffer()
{
	fPopulator.reset();
	sLiveBytes.fetch_sub(fCapacity, std::memory_order_relaxed);
	if (fPrepared)
		sPreparedBytes.fetch_sub(fCapacity, std::memory_order_relaxed);
	if (fMapped != 0) {
		munmap(fData, fMapped);
		if (fMemory >= 0)
			close(fMemory);
		return;
	}
	give_back(fData, fCapacity);
}

// Only a zeroed buffer taken from the pool waits to be cleared.
void PixelBuffer::ClearPending() const
{
	std::lock_guard<std::mutex> lock(fClearLock);
	if (!fPendingClear.load(std::memory_order_acquire))
		return;
	clear(fData, fSize);
	fPendingClear.store(false, std::memory_order_release);
}

std::shared_ptr<PixelBuffer> PixelBuffer::Allocate(size_t size, bool zeroed)
{
	if (size == 0)
		size = 1;
	if (sSharedMemory.load(std::memory_order_relaxed))
		return AllocateShared(size); // a fresh or prepared memfd reads as zeros
	size_t capacity = round_up(size);
	if (!Affordable(capacity)) {
		// What the pool keeps is the first thing to give up.
		EmptyPool();
		if (!Affordable(capacity))
			return nullptr;
	}
	uint8* data = nullptr;
	bool pendingClear = false;
	if (capacity >= kPoolMinimum) {
		data = take_pooled(capacity, &capacity);
		// A bitmap that comes to share another's pixels, or is dropped
		// unused, never clears 96 MB.
		pendingClear = data != nullptr && zeroed;
	}
	if (data == nullptr) {
		// calloc of a big block maps fresh zero pages without touching them:
		// the memory is promised now, so a failure shows here and not at
		// the first drawing.
		if (zeroed)
			data = static_cast<uint8*>(calloc(1, capacity));
		else
			data = static_cast<uint8*>(aligned_alloc(kAlignment, capacity));
	}
	if (data == nullptr)
		return nullptr;
	PixelBuffer* buffer = new (std::nothrow) PixelBuffer(data, size, capacity, pendingClear);
	if (buffer == nullptr) {
		free(data);
		return nullptr;
	}
	return std::shared_ptr<PixelBuffer>(buffer);
}

namespace {

std::atomic<int64> sAvailableForTests{-1};

// MemAvailable of /proc/meminfo: what the system can give without
// swapping, the page cache it would drop included.
int64 memory_available()
{
	int64 forTests = sAvailableForTests.load(std::memory_order_relaxed);
	if (forTests >= 0)
		return forTests;
	int64 available = -1;
	if (FILE* info = fopen("/proc/meminfo", "re")) {
		char line[128];
		while (fgets(line, sizeof(line), info) != nullptr) {
			long long kilobytes;
			if (sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) {
				available = int64(kilobytes) * 1024;
				break;
			}
		}
		fclose(info);
	}
	return available;
}

} // namespace

bool PixelBuffer::Affordable(size_t bytes)
{
	// Small buffers cannot tip the balance; they spare the reading.
	if (bytes < kAffordableWithoutAsking)
		return true;
	int64 available = memory_available();
	// Without the figure (no /proc), the allocation itself decides.
	return available < 0 || int64(bytes) <= available;
}

void PixelBuffer::SetMemoryAvailableForTests(int64 bytes)
{
	sAvailableForTests.store(bytes, std::memory_order_relaxed);
}

void PixelBuffer::UseSharedMemory()
{
	sSharedMemory.store(true, std::memory_order_relaxed);
}

void PixelBuffer::PrepareSharedMemory(int fd, size_t size)
{
	void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
	if (data == MAP_FAILED) {
		close(fd);
		return;
	}
	MappedMemory old;
	{
		std::lock_guard<std::mutex> lock(prepared().lock);
		old = prepared().prepared;
		prepared().prepared = {fd, static_cast<uint8*>(data), size};
	}
	if (old.fd >= 0) {
		munmap(old.data, old.capacity);
		close(old.fd);
	}
}

std::shared_ptr<PixelBuffer> PixelBuffer::AllocateShared(size_t size)
{
	size_t capacity = round_up(size);
	MappedMemory memory;
	bool reused = false;
	{
		std::lock_guard<std::mutex> lock(prepared().lock);
		MappedMemory& ready = prepared().prepared;
		if (ready.fd >= 0 && ready.capacity >= capacity && ready.capacity / 2 < capacity) {
			memory = ready;
			ready = MappedMemory();
			reused = true;
		}
	}
	if (!reused) {
		memory.capacity = capacity;
		memory.fd = memfd_create("lumo-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
		if (memory.fd < 0)
			return nullptr;
		void* data = MAP_FAILED;
		if (ftruncate(memory.fd, static_cast<off_t>(capacity)) == 0)
			data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
		if (data == MAP_FAILED) {
			close(memory.fd);
			return nullptr;
		}
		memory.data = static_cast<uint8*>(data);
	}
	PixelBuffer* buffer = new (std::nothrow) PixelBuffer(memory.data, size, memory.capacity, false);
	if (buffer == nullptr) {
		munmap(memory.data, memory.capacity);
		close(memory.fd);
		return nullptr;
	}
	buffer->fMapped = memory.capacity;
	buffer->fMemory = memory.fd;
	buffer->fInPrepared = reused;
	if (!reused && memory.capacity >= PagePopulator::kWorthwhile) {
		buffer->fPopulator.reset(
		    new (std::nothrow) PagePopulator(memory.data, memory.capacity, kPopulatingThreads));
	}
	return std::shared_ptr<PixelBuffer>(buffer);
}

std::shared_ptr<PixelBuffer> PixelBuffer::AllocateForDecoder(size_t size)
{
	size_t capacity = round_up(size);
	int fd = memfd_create("lumo-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return nullptr;
	void* data = MAP_FAILED;
	if (ftruncate(fd, static_cast<off_t>(capacity)) == 0
		&& fcntl(fd, F_ADD_SEALS, kRequiredSeals) == 0) {
		data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	}
	if (data == MAP_FAILED) {
		close(fd);
		return nullptr;
	}
	populate_in_pieces(static_cast<uint8*>(data), capacity);
	PixelBuffer* buffer = new (std::nothrow) PixelBuffer(static_cast<uint8*>(data), capacity,
		capacity, false);
	if (buffer == nullptr) {
		munmap(data, capacity);
		close(fd);
		return nullptr;
	}
	buffer->fMapped = capacity;
	buffer->fMemory = fd;
	buffer->fPrepared = true;
	sPreparedBytes.fetch_add(capacity, std::memory_order_relaxed);
	// What it holds is worth more than a kept freed buffer.
	trim_pool(size_t(kPoolMaxBuffers), pool_room());
	return std::shared_ptr<PixelBuffer>(buffer);
}

void PixelBuffer::CloseSharedMemory()
{
	if (fPrepared) {
		fPrepared = false;
		sPreparedBytes.fetch_sub(fCapacity, std::memory_order_relaxed);
	}
	if (fMemory >= 0) {
		close(fMemory);
		fMemory = -1;
	}
}

std::shared_ptr<PixelBuffer> PixelBuffer::AdoptSharedMemory(int fd, size_t size)
{
	return MapSealed(fd, size, PROT_READ | PROT_WRITE, MAP_PRIVATE);
}

std::shared_ptr<PixelBuffer> PixelBuffer::MapSharedMemory(int fd, size_t size)
{
	return MapSealed(fd, size, PROT_READ, MAP_SHARED);
}

std::shared_ptr<PixelBuffer> PixelBuffer::MapSealed(int fd, size_t size, int protection, int flags)
{
	if (size == 0)
		return nullptr;
	int seals = fcntl(fd, F_GET_SEALS);
	struct stat st;
	if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals || fstat(fd, &st) != 0
		|| st.st_size < 0 || static_cast<uint64>(st.st_size) < size) {
		return nullptr;
	}
	void* data = mmap(nullptr, size, protection, flags, fd, 0);
	if (data == MAP_FAILED)
		return nullptr;
	PixelBuffer* buffer = new (std::nothrow) PixelBuffer(static_cast<uint8*>(data), size, size, false);
	if (buffer == nullptr) {
		munmap(data, size);
		return nullptr;
	}
	buffer->fMapped = size;
	close(fd);
	return std::shared_ptr<PixelBuffer>(buffer);
}

int32 PixelBuffer::CountPooled()
{
	std::lock_guard<std::mutex> lock(pool().lock);
	return static_cast<int32>(pool().buffers.size());
}

size_t PixelBuffer::PooledBytes()
{
	std::lock_guard<std::mutex> lock(pool().lock);
	size_t total = 0;
	for (const Pooled& p : pool().buffers)
		total += p.capacity;
	return total;
}

void PixelBuffer::EmptyPool()
{
	trim_pool(0, 0);
}

void PixelBuffer::SetSpareLimit(size_t bytes)
{
	sSpareLimit.store(bytes, std::memory_order_relaxed);
	trim_pool(size_t(kPoolMaxBuffers), pool_room());
}

bool PixelBuffer::MaySpare(size_t bytes)
{
	size_t limit = sSpareLimit.load(std::memory_order_relaxed);
	size_t prepared = sPreparedBytes.load(std::memory_order_relaxed);
	return prepared <= limit && bytes <= limit - prepared;
}

size_t PixelBuffer::PreparedBytes()
{
	return sPreparedBytes.load(std::memory_order_relaxed);
}

bool PixelBuffer::WouldReuse(size_t size)
{
	size_t capacity = round_up(std::max<size_t>(size, 1));
	if (sSharedMemory.load(std::memory_order_relaxed)) {
		std::lock_guard<std::mutex> lock(prepared().lock);
		const MappedMemory& ready = prepared().prepared;
		return ready.fd >= 0 && ready.capacity >= capacity && ready.capacity / 2 < capacity;
	}
	if (capacity < kPoolMinimum)
		return false;
	std::lock_guard<std::mutex> lock(pool().lock);
	return pooled_fit(capacity) >= 0;
}

size_t PixelBuffer::HeldBytes()
{
	return sLiveBytes.load(std::memory_order_relaxed) +
	       sPooledBytes.load(std::memory_order_relaxed);
}

size_t PixelBuffer::PeakHeldBytes()
{
	return sPeakBytes.load(std::memory_order_relaxed);
}

void PixelBuffer::ResetPeakHeldBytes()
{
	sPeakBytes.store(HeldBytes(), std::memory_order_relaxed);
}
