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
	// Null when the memory cannot be had. A zeroed buffer reads as zeros.
	// A big zeroed buffer takes its memory only when its data is first
	// asked for: a bitmap that comes to share another's pixels, or is
	// dropped unused, never clears 96 MB. Data() is null then if the memory
	// cannot be had.
	static std::shared_ptr<PixelBuffer> Allocate(size_t size, bool zeroed);

	// For the decoder process: from then on every buffer is a memfd of its
	// own, mapped shared, so that the finished picture can be handed to
	// the viewer as it lies (SharedMemory()) instead of being copied.
	static void UseSharedMemory();
	// The memfd behind a buffer made that way (the buffer keeps it open);
	// -1 for any other buffer.
	int SharedMemory() const { return fMemory; }
	// The viewer's side: maps the first size bytes of the sealed memfd fd
	// privately (a write gives the writer its own pages; the sender's can
	// never change under it, nor shrink). Null, and fd left open, when fd
	// is not such a memfd or is shorter than size. On success fd is
	// closed: the mapping keeps the memory alive until the buffer goes.
	static std::shared_ptr<PixelBuffer> AdoptSharedMemory(int fd, size_t size);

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
		uint8* data = fData.load(std::memory_order_acquire);
		return data != nullptr ? data : Materialize();
	}
	size_t Size() const { return fSize; }
	size_t Capacity() const { return fCapacity; }

private:
	PixelBuffer(uint8* data, size_t size, size_t capacity);
	static std::shared_ptr<PixelBuffer> AllocateShared(size_t size);
	uint8* Materialize() const;

	mutable std::atomic<uint8*> fData;
	mutable std::mutex fMaterializeLock;
	size_t fSize;
	mutable size_t fCapacity;
	// A mapping of fMapped bytes (munmapped, never pooled), and the memfd
	// behind it when this process made it.
	size_t fMapped = 0;
	int fMemory = -1;
};

#endif
