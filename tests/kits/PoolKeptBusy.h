#ifndef LUMO_TESTS_POOL_KEPT_BUSY_H
#define LUMO_TESTS_POOL_KEPT_BUSY_H

#include <condition_variable>
#include <mutex>
#include <thread>

#include <ThreadPool.h>

// Every thread of pool in a piece of a drawing job until the end of the
// scope, so that background work waits.
class PoolKeptBusy {
public:
	explicit PoolKeptBusy(ThreadPool& pool)
	{
		pool.ParallelFor(2, 2, [](int32, int32) {});
		const int32 threads = pool.CountThreads();
		fHolder = std::thread([this, &pool, threads] {
			pool.ParallelFor(threads, threads, [this](int32, int32) {
				std::unique_lock<std::mutex> held(fLock);
				fBusy++;
				fChanged.notify_all();
				fChanged.wait(held, [this] { return fReleased; });
			});
		});
		std::unique_lock<std::mutex> held(fLock);
		fChanged.wait(held, [this, threads] { return fBusy == threads; });
	}

	~PoolKeptBusy()
	{
		{
			std::lock_guard<std::mutex> held(fLock);
			fReleased = true;
		}
		fChanged.notify_all();
		fHolder.join();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int32 fBusy = 0;
	bool fReleased = false;
	std::thread fHolder;
};

#endif
