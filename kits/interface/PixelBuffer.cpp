#include "PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ThreadPool.h"

namespace {

// Below this, malloc's own free lists do the job.
constexpr size_t kPoolMinimum = 1 << 20;
constexpr int32 kPoolMaxBuffers = 4;
constexpr size_t kPoolMaxBytes = size_t(512) << 20;
constexpr size_t kAlignment = 64;

struct Pooled {
	uint8* data;
	size_t capacity;
};

// Never destroyed, so that a bitmap freed during exit still finds them.
std::mutex& sPoolLock = *new std::mutex;
std::vector<Pooled>& sPool = *new std::vector<Pooled>; // oldest first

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

// A kept buffer that fits without wasting more than half of it.
uint8* take_pooled(size_t size, size_t* capacity)
{
	std::lock_guard<std::mutex> lock(sPoolLock);
	int32 best = -1;
	for (int32 i = 0; i < static_cast<int32>(sPool.size()); i++) {
		const Pooled& p = sPool[i];
		if (p.capacity < size || p.capacity / 2 > size)
			continue;
		if (best < 0 || p.capacity < sPool[best].capacity)
			best = i;
	}
	if (best < 0)
		return nullptr;
	uint8* data = sPool[best].data;
	*capacity = sPool[best].capacity;
	sPool.erase(sPool.begin() + best);
	return data;
}

void give_back(uint8* data, size_t capacity)
{
	if (capacity < kPoolMinimum || capacity > kPoolMaxBytes) {
		free(data);
		return;
	}
	std::vector<uint8*> dropped;
	{
		std::lock_guard<std::mutex> lock(sPoolLock);
		sPool.push_back({data, capacity});
		size_t total = 0;
		for (const Pooled& p : sPool)
			total += p.capacity;
		while (sPool.size() > size_t(kPoolMaxBuffers) || total > kPoolMaxBytes) {
			total -= sPool.front().capacity;
			dropped.push_back(sPool.front().data);
			sPool.erase(sPool.begin());
		}
	}
	for (uint8* d : dropped)
		free(d);
}

} // namespace

PixelBuffer::PixelBuffer(uint8* data, size_t size, size_t capacity)
    : fData(data), fSize(size), fCapacity(capacity)
{
}

PixelBuffer::~PixelBuffer()
{
	give_back(fData, fCapacity);
}

std::shared_ptr<PixelBuffer> PixelBuffer::Allocate(size_t size, bool zeroed)
{
	if (size == 0)
		size = 1;
	size_t capacity = round_up(size);
	uint8* data = nullptr;
	if (capacity >= kPoolMinimum) {
		data = take_pooled(capacity, &capacity);
		if (data != nullptr && zeroed)
			clear(data, size);
	}
	if (data == nullptr) {
		// calloc of a big block maps fresh zero pages without touching them.
		if (zeroed)
			data = static_cast<uint8*>(calloc(1, capacity));
		else
			data = static_cast<uint8*>(aligned_alloc(kAlignment, capacity));
	}
	if (data == nullptr)
		return nullptr;
	PixelBuffer* buffer = new (std::nothrow) PixelBuffer(data, size, capacity);
	if (buffer == nullptr) {
		free(data);
		return nullptr;
	}
	return std::shared_ptr<PixelBuffer>(buffer);
}

int32 PixelBuffer::CountPooled()
{
	std::lock_guard<std::mutex> lock(sPoolLock);
	return static_cast<int32>(sPool.size());
}

size_t PixelBuffer::PooledBytes()
{
	std::lock_guard<std::mutex> lock(sPoolLock);
	size_t total = 0;
	for (const Pooled& p : sPool)
		total += p.capacity;
	return total;
}

void PixelBuffer::EmptyPool()
{
	std::vector<Pooled> pool;
	{
		std::lock_guard<std::mutex> lock(sPoolLock);
		pool.swap(sPool);
	}
	for (const Pooled& p : pool)
		free(p.data);
}
