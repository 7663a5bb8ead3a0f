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

class PagePopulator;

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

	// Pictures decoded in a decoder process come back in memfds.
	//
	// The viewer's side: a buffer of at least size bytes in a memfd sealed
	// against shrinking and growing, mapped shared with its pages in place,
	// to be handed to a decoder (SharedMemory()) that decodes straight into
	// it. Made ahead, while no one waits: mapping 96 MB while a picture is
	// awaited costs more than decoding it elsewhere may.
	static std::shared_ptr<PixelBuffer> AllocateForDecoder(size_t size);
	// Closes the memfd of such a buffer once a decoder has put its picture
	// in it: the mapping keeps the memory, and a bitmap kept for long keeps
	// no descriptor.
	void CloseSharedMemory();
	// The viewer's side, for a picture the decoder put in memory of its
	// own: maps the first size bytes of the sealed memfd fd privately (a
	// write gives the writer its own pages; the sender cannot shrink
	// them). Null, and fd left open, when fd is not such a memfd or is
	// shorter than size. On success fd is closed: the mapping keeps the
	// memory alive until the buffer goes.
	static std::shared_ptr<PixelBuffer> AdoptSharedMemory(int fd, size_t size);
	// The same for the canvas of an animation, which the decoder writes
	// each frame into: mapped shared and read-only, so that every frame is
	// seen where it lies.
	static std::shared_ptr<PixelBuffer> MapSharedMemory(int fd, size_t size);

	// The decoder's side: from then on every buffer is a memfd of its own,
	// mapped shared, so that the finished picture can be handed over as it
	// lies instead of being copied. A big fresh one has its pages faulted
	// in by helper threads while the decoder fills it (PagePopulator).
	static void UseSharedMemory();
	// The decoder's side: fd (taken over) is a memfd of size bytes from
	// AllocateForDecoder; it is mapped now, pages and all, and given to the
	// next buffer that fits it (one that needs more than half of it).
	static void PrepareSharedMemory(int fd, size_t size);
	// The memfd behind a buffer made in one of these ways (the buffer
	// keeps it open); -1 for any other buffer.
	int SharedMemory() const { return fMemory; }
	// The decoder's side: whether this buffer lies in the memory that
	// PrepareSharedMemory was given.
	bool InPreparedMemory() const { return fInPrepared; }

	// Kept freed buffers (for tests): how many, and their bytes.
	static int32 CountPooled();
	static size_t PooledBytes();
	// Hands every kept buffer back to the system.
	static void EmptyPool();

	// Memory kept without a picture in it, kept freed buffers and memory
	// made for a decoder that has not decoded into it yet, holds at most
	// bytes from now on (what the pool keeps beyond goes back to the
	// system at once); SIZE_MAX, the default, leaves the pool its own
	// limits. The decode-ahead cache sets it to what its budget leaves.
	static void SetSpareLimit(size_t bytes);
	// Whether memory of bytes more may be made for a decoder within that.
	static bool MaySpare(size_t bytes);
	// Memory made for decoders (AllocateForDecoder) not yet decoded into.
	static size_t PreparedBytes();
	// Whether a buffer of size would lie in memory this process holds
	// already: a kept freed buffer, or (in a decoder) the memory
	// PrepareSharedMemory was given.
	static bool WouldReuse(size_t size);

	// The pixel memory this process holds, in bytes: every buffer alive,
	// and the freed ones kept; the most it was since the last reset.
	static size_t HeldBytes();
	static size_t PeakHeldBytes();
	static void ResetPeakHeldBytes();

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
	static std::shared_ptr<PixelBuffer> AllocateShared(size_t size);
	static std::shared_ptr<PixelBuffer> MapSealed(int fd, size_t size, int protection, int flags);
	void ClearPending() const;

	uint8* const fData;
	mutable std::atomic<bool> fPendingClear;
	mutable std::mutex fClearLock;
	const size_t fSize;
	const size_t fCapacity;
	// A mapping of fMapped bytes (munmapped, never pooled), and the memfd
	// behind it while this process holds it.
	size_t fMapped = 0;
	int fMemory = -1;
	bool fInPrepared = false;
	// Made for a decoder, and no picture in it yet.
	bool fPrepared = false;
	// Stopped before the mapping goes.
	std::unique_ptr<PagePopulator> fPopulator;
};

#endif
