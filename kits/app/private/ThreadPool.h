#ifndef LUMO_THREAD_POOL_H
#define LUMO_THREAD_POOL_H

// Kit-internal: a small fixed set of worker threads for splitting one job
// (the rows of a scaled picture, a big fill) across the cores. The workers
// are started on first use and live as long as the process; when the
// system gives fewer threads, the pool makes do with those, or with the
// calling thread alone.
//
// Work comes at two priorities. Drawing, which a window waits for, is
// always taken before background work (converting a decoded picture's
// colours, perhaps one the view will only show later), so a decode never
// holds up a window by more than the piece a worker is in. Background work
// may also be queued without waiting for it, through a WorkGroup.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <SupportDefs.h>

class ThreadPool {
public:
	enum Priority {
		kDrawing,
		kBackground,
	};

	static ThreadPool& Default();

	// Calls work(begin, end) on pieces that together cover [0, count), at
	// most `pieces' of them, on the workers and the calling thread; returns
	// when every piece is done. Safe to call from several threads at once.
	void ParallelFor(int32 count, int32 pieces, const std::function<void(int32, int32)>& work,
	                 Priority priority = kDrawing);
	// Pieces of at least minPerPiece items, as many as there are threads.
	void ParallelForEach(int32 count, int32 minPerPiece,
	                     const std::function<void(int32, int32)>& work,
	                     Priority priority = kDrawing);

	// The calling thread and the workers: those asked for until the first
	// split job starts them, then those the system gave.
	int32 CountThreads() const { return fThreadCount.load() + 1; }

	// Tests: a pool of its own, which lives as long as the process.
	static ThreadPool* MakeForTests(int32 threads);

private:
	friend class WorkGroup;
	struct Job;

	explicit ThreadPool(int32 threads);
	void StartWorkers();
	// Starts the workers if need be: false when there are none.
	bool HasWorkers();
	void WorkerLoop();
	// With fLock held: the job a worker serves next, or null.
	Job* NextJob();
	void Enqueue(Job* job);
	// With fLock held: takes the next piece of job.
	bool ClaimPiece(Job* job, int32* piece);
	void RunPiece(Job* job, int32 piece);
	// WorkGroup's: queues work as a job on the list *group, or says false
	// (work untouched) when it must be done at once; waits for the list.
	bool StartInGroup(Job** group, int32 count, int32 pieces,
	                  std::function<void(int32, int32)>& work);
	void WaitForGroup(Job** group);

	std::atomic<int32> fThreadCount;
	std::once_flag fStarted;
	std::mutex fLock;
	std::condition_variable fWork;
	std::condition_variable fDone;
	// One queue per priority, drawing first.
	std::deque<Job*> fQueues[2];
	std::vector<std::thread> fThreads;
};

#endif
