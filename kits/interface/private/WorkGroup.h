#ifndef LUMO_WORK_GROUP_H
#define LUMO_WORK_GROUP_H

// Kit-internal: background work handed to the thread pool without waiting
// for it, so the thread that hands it on can go on with its own (a decoder
// converting the colours of the rows it has finished while it decodes the
// next). Each Add queues a job behind every drawing job; Wait returns when
// all are done, the calling thread taking pieces meanwhile.
//
//   WorkGroup conversions;
//   for (band...) { decode band; conversions.Add(rows, pieces, convert); }
//   conversions.Wait();
//
// The destructor waits as well, so whatever the work points into must
// outlive the group. A group belongs to the thread that made it: Add and
// Wait are not to be called from several threads at once.

#include <functional>

#include <SupportDefs.h>

#include "ThreadPool.h"

class WorkGroup {
public:
	explicit WorkGroup(ThreadPool& pool = ThreadPool::Default());
	~WorkGroup();
	WorkGroup(const WorkGroup&) = delete;
	WorkGroup& operator=(const WorkGroup&) = delete;

	// Queues work(begin, end) over [0, count) in at most `pieces' pieces
	// and returns; with no worker to take it, does it at once.
	void Add(int32 count, int32 pieces, std::function<void(int32, int32)> work);
	void Wait();

private:
	ThreadPool& fPool;
	// Jobs added and not yet known to be done, linked through the job.
	ThreadPool::Job* fJobs = nullptr;
};

#endif
