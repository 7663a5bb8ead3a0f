#include "ThreadPool.h"

#include <algorithm>

#include "ThreadStart.h"

struct ThreadPool::Job {
	const std::function<void(int32, int32)>* work;
	int32 count;
	int32 pieces;
	int32 next = 0;
	int32 finished = 0;
};

ThreadPool& ThreadPool::Default()
{
	// Never destroyed: workers may still be parked on its condition when
	// the process exits.
	static ThreadPool* pool = [] {
		int32 cores = static_cast<int32>(std::thread::hardware_concurrency());
		return new ThreadPool(std::clamp(cores - 1, 1, 15));
	}();
	return *pool;
}

ThreadPool::ThreadPool(int32 threads) : fThreadCount(threads)
{
}

ThreadPool* ThreadPool::MakeForTests(int32 threads)
{
	return new ThreadPool(threads);
}

void ThreadPool::StartWorkers()
{
	// The system may give fewer threads than asked for, or none: the pool
	// works with those it got, the calling thread doing the rest.
	int32 started = 0;
	for (int32 i = 0; i < fThreadCount.load(); i++) {
		std::thread worker;
		if (lumo::start_thread(&worker, [this] { WorkerLoop(); }) != B_OK)
			break;
		worker.detach();
		started++;
	}
	fThreadCount.store(started);
}

bool ThreadPool::ClaimPiece(Job* job, int32* piece)
{
	if (job->next >= job->pieces)
		return false;
	*piece = job->next++;
	if (job->next == job->pieces) {
		auto it = std::find(fQueue.begin(), fQueue.end(), job);
		if (it != fQueue.end())
			fQueue.erase(it);
	}
	return true;
}

void ThreadPool::RunPiece(Job* job, int32 piece)
{
	int64 begin = static_cast<int64>(job->count) * piece / job->pieces;
	int64 end = static_cast<int64>(job->count) * (piece + 1) / job->pieces;
	if (begin < end)
		(*job->work)(static_cast<int32>(begin), static_cast<int32>(end));
}

void ThreadPool::WorkerLoop()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fWork.wait(lock, [this] { return !fQueue.empty(); });
		Job* job = fQueue.front();
		int32 piece;
		if (!ClaimPiece(job, &piece))
			continue;
		lock.unlock();
		RunPiece(job, piece);
		lock.lock();
		if (++job->finished == job->pieces)
			fDone.notify_all();
	}
}

void ThreadPool::ParallelFor(int32 count, int32 pieces,
                             const std::function<void(int32, int32)>& work)
{
	if (count <= 0)
		return;
	pieces = std::clamp(pieces, 1, count);
	if (pieces > 1)
		std::call_once(fStarted, [this] { StartWorkers(); });
	if (pieces == 1 || fThreadCount.load() == 0) {
		work(0, count);
		return;
	}

	Job job{&work, count, pieces};
	std::unique_lock<std::mutex> lock(fLock);
	fQueue.push_back(&job);
	fWork.notify_all();
	int32 piece;
	while (ClaimPiece(&job, &piece)) {
		lock.unlock();
		RunPiece(&job, piece);
		lock.lock();
		++job.finished;
	}
	// Every piece is claimed; once all are finished no worker looks at the
	// job again, so it may leave this stack frame.
	fDone.wait(lock, [&job] { return job.finished == job.pieces; });
}

void ThreadPool::ParallelForEach(int32 count, int32 minPerPiece,
                                 const std::function<void(int32, int32)>& work)
{
	minPerPiece = std::max(minPerPiece, 1);
	int32 pieces = std::min(CountThreads() * 2, std::max(count / minPerPiece, 1));
	ParallelFor(count, pieces, work);
}
