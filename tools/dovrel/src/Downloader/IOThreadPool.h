// Takes the file steps of a parallel HTTP run off the thread that drives the
// transfers: a fixed set of workers, each with its own bounded task queue, so
// the steps of one download run in order while different downloads proceed
// side by side. Callbacks that tasks hand back run only on the driving thread.
// The driving thread constructs the pool, submits, pulls results and finishes;
// one pool per run. Unsynced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace moodycamel {
template <typename T> class BlockingReaderWriterCircularBuffer;
template <typename T, size_t MAX_BLOCK_SIZE> class BlockingReaderWriterQueue;
} // namespace moodycamel

class IOThreadPool {
public:
	using Callback = std::function<void()>;
	/// A file step; what it returns runs later on the driving thread.
	using Task = std::function<std::optional<Callback>()>;

	/// Where one download's tasks go: a worker of a pool that outlives the handle's use.
	struct Handle {
		IOThreadPool* pool = nullptr;
		unsigned int worker = 0;
		/// Blocks while that worker's queue is full.
		void submit(Task task) const;
	};

	/// workers >= 1; queueSize is each worker's task capacity.
	IOThreadPool(uint32_t workers, uint32_t queueSize);
	/// Finishes first when that was not done.
	~IOThreadPool();
	IOThreadPool(const IOThreadPool&) = delete;
	IOThreadPool& operator=(const IOThreadPool&) = delete;

	/// A worker drawn uniformly at random.
	Handle getHandle();
	/// Runs the callbacks already waiting, without waiting for more.
	void pullResults();
	/// Waits until every queued task ran and runs their callbacks; then the workers end.
	void finish();
	unsigned int workerCount() const { return count; }

private:
	/// An empty task or callback is the marker that closes a worker's queues.
	using Job = Task;
	using Result = Callback;
	using JobQueue = moodycamel::BlockingReaderWriterCircularBuffer<Job>;
	using ResultQueue = moodycamel::BlockingReaderWriterQueue<Result, 512>;

	void worker(unsigned int index);

	unsigned int count;
	std::vector<std::thread> workers;
	std::vector<std::unique_ptr<JobQueue>> jobQueues;
	std::vector<std::unique_ptr<ResultQueue>> resultQueues;
	std::minstd_rand random;
	std::uniform_int_distribution<unsigned int> workerDistribution;
};
