/*
 * Hands ranges of work to a thread pool, running them inline when it declines.
 */
#include "WorkGroup.h"

WorkGroup::WorkGroup(ThreadPool& pool) : fPool(pool)
{
}

WorkGroup::~WorkGroup()
{
	// The pool was given fJobs' address, so wait before it goes.
	Wait();
}

void WorkGroup::Add(int32 count, int32 pieces, std::function<void(int32, int32)> work)
{
	if (count <= 0)
		return;
	if (!fPool.StartInGroup(&fJobs, count, pieces, work))
		work(0, count);
}

void WorkGroup::Wait()
{
	fPool.WaitForGroup(&fJobs);
}
