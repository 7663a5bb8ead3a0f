#ifndef LUMO_PAGE_POPULATOR_H
#define LUMO_PAGE_POPULATOR_H

// Kit-internal: faults in the pages of a fresh mapping on helper threads
// while its owner fills it. The first touch of a big shared buffer costs
// about as much as decoding a picture into it; done by the decoding thread
// itself, page by page, the two costs add up. The helpers start at the far
// end and work towards the start, where the owner begins writing, so the
// two rarely meet on a page; the owner's writes then find their pages in
// place.
//
// The contents are never touched (MADV_POPULATE_WRITE prepares the pages
// as a write would, without writing), so it is safe however far the owner
// has got. Where the kernel cannot do that (before Linux 5.14) the helpers
// stop at once and the owner faults its pages in itself, as before.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include <SupportDefs.h>

class PagePopulator {
public:
	// Starts on [data, data + size) at once, with up to `threads' helpers.
	PagePopulator(uint8* data, size_t size, int32 threads);
	// Stops the helpers and waits for them: only then may the mapping go.
	~PagePopulator();
	PagePopulator(const PagePopulator&) = delete;
	PagePopulator& operator=(const PagePopulator&) = delete;

	// Below this a buffer is faulted in faster than a helper starts.
	static constexpr size_t kWorthwhile = size_t(4) << 20;

	// Waits until the helpers are done (tests).
	void Wait();

private:
	void Run();

	uint8* const fData;
	const size_t fSize;
	// The next piece to prepare, counting down to 0; below 0 all are done
	// or taken.
	std::atomic<int64> fNext;
	std::atomic<bool> fStop{false};
	std::vector<std::thread> fThreads;
};

#endif
