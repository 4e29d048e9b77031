#include "Downloader/IOThreadPool.h"

#include "Hooks.h"
#include "System/Threading/Threading.h"

#if defined(__SANITIZE_THREAD__) && !defined(__clang__) && !defined(AE_TSAN_ANNOTATE_RELEASE)
// The queues synchronise through standalone fences, which ThreadSanitizer does not
// model. Their library annotates the fences for it only where the compiler has
// __has_feature; this switches the same annotations on for the other compiler.
namespace moodycamel {
inline int ae_tsan_global;
}
extern "C" void AnnotateHappensBefore(const char*, int, void*);
extern "C" void AnnotateHappensAfter(const char*, int, void*);
#define AE_TSAN_ANNOTATE_RELEASE() AnnotateHappensBefore(__FILE__, __LINE__, &::moodycamel::ae_tsan_global)
#define AE_TSAN_ANNOTATE_ACQUIRE() AnnotateHappensAfter(__FILE__, __LINE__, &::moodycamel::ae_tsan_global)
#endif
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
	if (task) // an empty one would close the worker
		pool->jobQueues[worker]->wait_enqueue(std::move(task));
}

void IOThreadPool::pullResults()
{
	for (const auto& queue : resultQueues) {
		Result result;
		while (queue->try_dequeue(result)) {
			// the close marker only follows finish's own, which is taken there
			if (result)
				result();
		}
	}
}

void IOThreadPool::finish()
{
	for (const auto& queue : jobQueues)
		queue->wait_enqueue(Job());
	for (const auto& queue : resultQueues) {
		for (;;) {
			Result result;
			queue->wait_dequeue(result);
			if (!result)
				break;
			result();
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
		if (!job) {
			results.enqueue(Result());
			return;
		}
		std::optional<Callback> callback = job();
		if (callback && *callback)
			results.enqueue(std::move(*callback));
	}
}
