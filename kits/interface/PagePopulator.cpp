#include "PagePopulator.h"

#include <algorithm>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Small enough that a stop waits for little, big enough that a helper
// spends its time in the kernel rather than in the loop.
constexpr size_t kPiece = size_t(1) << 20;

} // namespace

PagePopulator::PagePopulator(uint8* data, size_t size, int32 threads)
    : fData(data), fSize(size), fNext(static_cast<int64>((size + kPiece - 1) / kPiece) - 1)
{
	if (data == nullptr || size < kWorthwhile)
		return;
	threads = std::max<int32>(1, threads);
	fThreads.reserve(static_cast<size_t>(threads));
	for (int32 i = 0; i < threads; i++) {
		try {
			fThreads.emplace_back([this] { Run(); });
		} catch (...) {
			// Fewer helpers (or none): the owner faults in the rest.
			break;
		}
	}
}

PagePopulator::~PagePopulator()
{
	fStop.store(true, std::memory_order_relaxed);
	Wait();
}

void PagePopulator::Wait()
{
	for (std::thread& thread : fThreads) {
		if (thread.joinable())
			thread.join();
	}
}

void PagePopulator::Run()
{
	while (!fStop.load(std::memory_order_relaxed)) {
		int64 piece = fNext.fetch_sub(1, std::memory_order_relaxed);
		if (piece < 0)
			return;
		size_t from = static_cast<size_t>(piece) * kPiece;
		size_t length = std::min(kPiece, fSize - from);
		// The mapping starts on a page; pieces are whole pages but the last.
		if (madvise(fData + from, length, MADV_POPULATE_WRITE) != 0) {
			fStop.store(true, std::memory_order_relaxed);
			return;
		}
	}
}
