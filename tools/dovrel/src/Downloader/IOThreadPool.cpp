#include "Downloader/IOThreadPool.h"

#include "Hooks.h"
#include "System/Threading/Threading.h"

#include <readerwriterqueue/readerwritercircularbuffer.h>
#include <readerwriterqueue/readerwriterqueue.h>

namespace {
uint32_t LehmerSeed()
{
	const uint32_t seed = DownloaderHooks::NextSeed() % 2147483647u;
	return seed == 0 ? 1 : seed;
}
} // namespace

IOThreadPool::IOThreadPool(uint32_t workerCount, uint32_t queueSize)
    : count(workerCount > 0 ? workerCount : 1), random(LehmerSeed()), workerDistribution(0, count - 1)
{
	workers.reserve(count);
	jobQueues.reserve(count);
	resultQueues.reserve(count);
	for (unsigned int i = 0; i < count; ++i) {
		jobQueues.push_back(std::make_unique<JobQueue>(queueSize));
		resultQueues.push_back(std::make_unique<ResultQueue>(queueSize));
		workers.push_back(Threading::CreateNewThread("dovrel-io", [this, i] { worker(i); }));
	}
}

IOThreadPool::~IOThreadPool()
{
	if (!workers.empty())
		finish();
}

IOThreadPool::Handle IOThreadPool::getHandle()
{
	return Handle{this, workerDistribution(random)};
}

void IOThreadPool::Handle::submit(Task task) const
{
	pool->jobQueues[worker]->wait_enqueue(Job(std::move(task)));
}

void IOThreadPool::pullResults()
{
	for (const auto& queue : resultQueues) {
		Result result;
		while (queue->try_dequeue(result)) {
			// a Close only follows finish's own marker, which is taken there
			if (auto* callback = std::get_if<Callback>(&result))
				(*callback)();
		}
	}
}

void IOThreadPool::finish()
{
	for (const auto& queue : jobQueues)
		queue->wait_enqueue(Job(Close{}));
	for (const auto& queue : resultQueues) {
		for (;;) {
			Result result;
			queue->wait_dequeue(result);
			if (std::holds_alternative<Close>(result))
				break;
			std::get<Callback>(result)();
		}
	}
	for (std::thread& thread : workers)
		thread.join();
	workers.clear();
}

void IOThreadPool::worker(unsigned int index)
{
	JobQueue& jobs = *jobQueues[index];
	ResultQueue& results = *resultQueues[index];
	for (;;) {
		Job job;
		jobs.wait_dequeue(job);
		if (std::holds_alternative<Close>(job)) {
			results.enqueue(Result(Close{}));
			return;
		}
		if (std::optional<Callback> callback = std::get<Task>(job)())
			results.enqueue(Result(std::move(*callback)));
	}
}
