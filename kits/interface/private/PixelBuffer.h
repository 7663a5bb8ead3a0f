#ifndef LUMO_PIXEL_BUFFER_H
#define LUMO_PIXEL_BUFFER_H

// Kit-internal: the memory behind a bitmap's pixels.
//
// Big buffers are not handed back to the system when freed: a few of them
// are kept and given to the next bitmap that fits. Mapping and first
// touching a 96 MB picture costs about as much as decoding it, and a viewer
// stepping through a directory frees and makes one such bitmap per image.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include <SupportDefs.h>

class PixelBuffer {
public:
	// Null when the memory cannot be had, or when a big buffer would take
	// more than the system has available (see Affordable): a picture that
	// cannot be held is refused here rather than at the first drawing, or
	// by the system killing the process. Otherwise Data() is never null. A
	// zeroed buffer reads as zeros; one taken from the pool is cleared only
	// when its data is first asked for.
	static std::shared_ptr<PixelBuffer> Allocate(size_t size, bool zeroed);

	// Whether bytes more fit in the memory the system has available now
	// (MemAvailable of /proc/meminfo).
	static bool Affordable(size_t bytes);
	// Tests: pretends the system has bytes available; -1 reads the system's
	// figure again.
	static void SetMemoryAvailableForTests(int64 bytes);

	// Kept freed buffers (for tests): how many, and their bytes.
	static int32 CountPooled();
	static size_t PooledBytes();
	// Hands every kept buffer back to the system.
	static void EmptyPool();

	~PixelBuffer();
	PixelBuffer(const PixelBuffer&) = delete;
	PixelBuffer& operator=(const PixelBuffer&) = delete;

	uint8* Data() const
	{
		if (fPendingClear.load(std::memory_order_acquire))
			ClearPending();
		return fData;
	}
	size_t Size() const { return fSize; }
	size_t Capacity() const { return fCapacity; }

private:
	PixelBuffer(uint8* data, size_t size, size_t capacity, bool pendingClear);
	void ClearPending() const;

	uint8* const fData;
	mutable std::atomic<bool> fPendingClear;
	mutable std::mutex fClearLock;
	const size_t fSize;
	const size_t fCapacity;
};

#endif
