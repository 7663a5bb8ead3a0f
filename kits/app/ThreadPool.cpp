#include "ThreadPool.h"

#include <algorithm>
#include <new>

#include "ThreadStart.h"

struct ThreadPool::Job {
	Job(const std::function<void(int32, int32)>* work, int32 count, int32 pieces, Priority priority)
	    : work(work), count(count), pieces(pieces), priority(priority)
	{
	}

	const std::function<void(int32, int32)>* work;
	int32 count;
	int32 pieces;
	Priority priority;
	int32 next = 0;
	int32 finished = 0;
	// A WorkGroup's job owns its work, and is one of the group's list.
	std::function<void(int32, int32)> owned;
	Job* nextInGroup = nullptr;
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

bool ThreadPool::HasWorkers()
{
	std::call_once(fStarted, [this] { StartWorkers(); });
	return fThreadCount.load() > 0;
}

ThreadPool::Job* ThreadPool::NextJob()
{
	for (std::deque<Job*>& queue : fQueues) {
		if (!queue.empty())
			return queue.front();
	}
	return nullptr;
}

void ThreadPool::Enqueue(Job* job)
{
	fQueues[job->priority].push_back(job);
}

bool ThreadPool::ClaimPiece(Job* job, int32* piece)
{
	if (job->next >= job->pieces)
		return false;
	*piece = job->next++;
	if (job->next == job->pieces) {
		std::deque<Job*>& queue = fQueues[job->priority];
		auto it = std::find(queue.begin(), queue.end(), job);
		if (it != queue.end())
			queue.erase(it);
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
		Job* job;
		fWork.wait(lock, [this, &job] { return (job = NextJob()) != nullptr; });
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
                             const std::function<void(int32, int32)>& work, Priority priority)
{
	if (count <= 0)
		return;
	pieces = std::clamp(pieces, 1, count);
	if (pieces == 1 || !HasWorkers()) {
		work(0, count);
		return;
	}

	Job job(&work, count, pieces, priority);
	std::unique_lock<std::mutex> lock(fLock);
	Enqueue(&job);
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
                                 const std::function<void(int32, int32)>& work, Priority priority)
{
	minPerPiece = std::max(minPerPiece, 1);
	int32 pieces = std::min(CountThreads() * 2, std::max(count / minPerPiece, 1));
	ParallelFor(count, pieces, work, priority);
}

bool ThreadPool::StartInGroup(Job** group, int32 count, int32 pieces,
                              std::function<void(int32, int32)>& work)
{
	pieces = std::clamp(pieces, 1, count);
	Job* job = HasWorkers() ? new (std::nothrow) Job(nullptr, count, pieces, kBackground) : nullptr;
	if (job == nullptr)
		return false;
	job->owned = std::move(work);
	job->work = &job->owned;

	Job* done = nullptr;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Jobs that are done are dropped as new ones come, so a long
		// decode keeps only those still in flight.
		for (Job** link = group; *link != nullptr;) {
			Job* old = *link;
			if (old->finished == old->pieces) {
				*link = old->nextInGroup;
				old->nextInGroup = done;
				done = old;
			} else {
				link = &old->nextInGroup;
			}
		}
		job->nextInGroup = *group;
		*group = job;
		Enqueue(job);
	}
	if (pieces >= fThreadCount.load()) {
		fWork.notify_all();
	} else {
		for (int32 i = 0; i < pieces; i++)
			fWork.notify_one();
	}
	while (done != nullptr) {
		Job* next = done->nextInGroup;
		delete done;
		done = next;
	}
	return true;
}

void ThreadPool::WaitForGroup(Job** group)
{
	if (*group == nullptr)
		return;
	std::unique_lock<std::mutex> lock(fLock);
	// Newest first: the caller has just written what they work on.
	for (Job* job = *group; job != nullptr; job = job->nextInGroup) {
		int32 piece;
		while (ClaimPiece(job, &piece)) {
			lock.unlock();
			RunPiece(job, piece);
			lock.lock();
			++job->finished;
		}
	}
	fDone.wait(lock, [group] {
		for (Job* job = *group; job != nullptr; job = job->nextInGroup) {
			if (job->finished != job->pieces)
				return false;
		}
		return true;
	});
	Job* jobs = *group;
	*group = nullptr;
	lock.unlock();
	while (jobs != nullptr) {
		Job* next = jobs->nextInGroup;
		delete jobs;
		jobs = next;
	}
}
