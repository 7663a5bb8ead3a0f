#include "JxlPoolRunner.h"

#include <algorithm>
#include <atomic>

#include "ThreadPool.h"

JxlParallelRetCode JxlPoolRunner(void*, void* jpegxlOpaque, JxlParallelRunInit init,
                                 JxlParallelRunFunction function, uint32_t startRange,
                                 uint32_t endRange)
{
	if (startRange > endRange)
		return -1;
	if (startRange == endRange)
		return 0;
	ThreadPool& pool = ThreadPool::Default();
	const uint32_t count = endRange - startRange;
	const int32 threads = int32(std::min<uint32_t>(uint32_t(pool.CountThreads()), count));
	if (JxlParallelRetCode status = init(jpegxlOpaque, size_t(threads)); status != 0)
		return status;
	// One piece per thread id, each taking values as it goes: libjxl keeps
	// scratch space per thread id, so no two values of the same id may run
	// at once, and the values take very different times.
	std::atomic<uint64_t> next{startRange};
	// Decoding is background work: drawing a window goes first.
	pool.ParallelFor(
	    threads, threads,
	    [&](int32 begin, int32 end) {
		    for (int32 id = begin; id < end; id++) {
			    for (uint64_t value = next++; value < endRange; value = next++)
				    function(jpegxlOpaque, uint32_t(value), size_t(id));
		    }
	    },
	    ThreadPool::kBackground);
	return 0;
}
