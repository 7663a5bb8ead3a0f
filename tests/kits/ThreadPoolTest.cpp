#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ThreadPool.h>
#include <ThreadStart.h>
#include <WorkGroup.h>

#include "PoolKeptBusy.h"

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

// Work handed on without waiting: every item once, all done when Wait
// returns or the group goes (the calling thread doing what no worker
// took); with no worker to take it, done at once.
TEST(ThreadPoolTest, WorkGroupDoesEveryItemOnceByTheTimeItIsDone)
{
	static ThreadPool* workerless = ThreadPool::MakeForTests(4);
	lumo::limit_thread_starts_for_tests(0);
	workerless->ParallelFor(2, 2, [](int32, int32) {});
	lumo::limit_thread_starts_for_tests(-1);
	ASSERT_EQ(workerless->CountThreads(), 1);

	struct Job {
		int32 count, pieces;
	} jobs[] = {{1, 1}, {7, 3}, {100, 100}, {5000, 64}, {3, 8}};
	enum Pool { kFree, kBusy, kWorkerless };
	for (Pool which : {kFree, kBusy, kWorkerless}) {
		SCOPED_TRACE(which == kFree   ? "the default pool"
		             : which == kBusy ? "every worker busy"
		                              : "no workers");
		ThreadPool* pool = which == kWorkerless ? workerless : &ThreadPool::Default();
		bool alone = which == kWorkerless;
		std::unique_ptr<PoolKeptBusy> busy(which == kBusy ? new PoolKeptBusy(*pool) : nullptr);
		for (bool waited : {true, false}) {
			std::vector<std::vector<std::atomic<int32>>> seen;
			for (const Job& job : jobs)
				seen.emplace_back(job.count);
			{
				WorkGroup group(*pool);
				for (size_t j = 0; j < std::size(jobs); j++) {
					group.Add(jobs[j].count, jobs[j].pieces, [&seen, j](int32 begin, int32 end) {
						for (int32 i = begin; i < end; i++)
							seen[j][i]++;
					});
					if (alone) {
						for (int32 i = 0; i < jobs[j].count; i++)
							ASSERT_EQ(seen[j][i].load(), 1) << "not done at once";
					}
				}
				if (waited)
					group.Wait();
			}
			for (size_t j = 0; j < std::size(jobs); j++) {
				for (int32 i = 0; i < jobs[j].count; i++)
					ASSERT_EQ(seen[j][i].load(), 1) << "job " << j << " at " << i;
			}
		}
	}
}

// A worker that comes free takes drawing before background work queued
// earlier: a decode never holds up a window's drawing by more than the
// piece a worker is in.
TEST(ThreadPoolTest, DrawingGoesBeforeBackgroundWork)
{
	static ThreadPool* pool = ThreadPool::MakeForTests(1);
	pool->ParallelFor(2, 2, [](int32, int32) {});
	ASSERT_EQ(pool->CountThreads(), 2);

	std::mutex lock;
	std::condition_variable changed;
	std::vector<std::string> order;
	bool firstRunning = false, drawingRunning = false, released = false;
	auto note = [&](const char* what) {
		std::lock_guard<std::mutex> held(lock);
		order.push_back(what);
		changed.notify_all();
	};
	auto awaitTrue = [&](const bool& flag) {
		std::unique_lock<std::mutex> held(lock);
		changed.wait(held, [&] { return flag; });
	};

	WorkGroup group(*pool);
	// The one worker is kept in a background piece...
	group.Add(1, 1, [&](int32, int32) {
		{
			std::lock_guard<std::mutex> held(lock);
			firstRunning = true;
			changed.notify_all();
		}
		awaitTrue(released);
		note("background");
	});
	awaitTrue(firstRunning);
	// ...while more background work is queued, then drawing, whose caller
	// is kept in its own first piece so the second waits for the worker.
	group.Add(1, 1, [&](int32, int32) { note("later background"); });
	std::thread drawer([&] {
		pool->ParallelFor(2, 2, [&](int32 begin, int32) {
			if (begin == 0) {
				{
					std::lock_guard<std::mutex> held(lock);
					drawingRunning = true;
					changed.notify_all();
				}
				std::unique_lock<std::mutex> held(lock);
				changed.wait(held, [&] { return order.size() == 3; });
			} else {
				note("drawing");
			}
		});
	});
	awaitTrue(drawingRunning);
	{
		std::lock_guard<std::mutex> held(lock);
		released = true;
	}
	changed.notify_all();
	// Not Wait yet: it would take the later background piece itself.
	{
		std::unique_lock<std::mutex> held(lock);
		changed.wait(held, [&] { return order.size() == 3; });
	}
	group.Wait();
	drawer.join();
	EXPECT_EQ(order, (std::vector<std::string>{"background", "drawing", "later background"}));
}
