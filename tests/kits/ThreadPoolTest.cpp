#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include <ThreadStart.h>
#include <ThreadPool.h>

// Every item is worked on exactly once, however the work is split, also
// when several threads hand the pool work at the same time.
TEST(ThreadPoolTest, EveryItemExactlyOnce)
{
	ThreadPool& pool = ThreadPool::Default();
	struct Case {
		int32 count, pieces;
	} cases[] = {{1, 1}, {1, 8}, {7, 3}, {100, 100}, {1000, 7}, {5000, 64}};
	for (const Case& c : cases) {
		std::vector<std::atomic<int32>> seen(c.count);
		pool.ParallelFor(c.count, c.pieces, [&](int32 begin, int32 end) {
			for (int32 i = begin; i < end; i++)
				seen[i]++;
		});
		for (int32 i = 0; i < c.count; i++)
			ASSERT_EQ(seen[i].load(), 1) << c.count << "/" << c.pieces << " at " << i;
	}

	std::vector<std::thread> callers;
	std::vector<int64> sums(6, 0);
	for (size_t t = 0; t < sums.size(); t++) {
		callers.emplace_back([&pool, &sums, t] {
			for (int32 round = 0; round < 20; round++) {
				std::atomic<int64> sum{0};
				pool.ParallelForEach(10000, 10, [&](int32 begin, int32 end) {
					int64 part = 0;
					for (int32 i = begin; i < end; i++)
						part += i;
					sum += part;
				});
				sums[t] += sum;
			}
		});
	}
	for (std::thread& t : callers)
		t.join();
	for (int64 s : sums)
		EXPECT_EQ(s, 20 * int64(10000) * 9999 / 2);
}

// When the system gives fewer threads than asked for, or none, every item
// is still worked on once, by the threads there are.
TEST(ThreadPoolTest, MakesDoWithTheThreadsItGets)
{
	struct Case {
		int32 allowed;
		int32 threads;
	} cases[] = {{0, 1}, {2, 3}};
	// Kept for the process (in storage no destructor empties), as a pool's
	// workers may outlive the test.
	static ThreadPool* pools[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case& c = cases[i];
		ThreadPool* pool = pools[i] = ThreadPool::MakeForTests(4);
		lumo::limit_thread_starts_for_tests(c.allowed);
		std::vector<std::atomic<int32>> seen(1000);
		pool->ParallelFor(1000, 16, [&](int32 begin, int32 end) {
			for (int32 i = begin; i < end; i++)
				seen[i]++;
		});
		lumo::limit_thread_starts_for_tests(-1);
		for (int32 i = 0; i < 1000; i++)
			ASSERT_EQ(seen[i].load(), 1) << c.allowed << " threads allowed, at " << i;
		EXPECT_EQ(pool->CountThreads(), c.threads);
	}
}
