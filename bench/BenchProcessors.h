// How many processors a parallel benchmark really had: the processor time the whole
// process used over the wall time that passed. On a shared machine the scheduler may
// give a pool of eight workers much less than eight, and a scaling figure means
// nothing without it. Started and read on the benchmark's thread; not synced.
#pragma once

#include <chrono>
#include <ctime>

namespace tarnel::bench {
class CProcessorsGot {
public:
	CProcessorsGot() : wall(std::chrono::steady_clock::now()), cpu(ProcessSeconds()) {}

	/// Processor seconds per wall second since construction.
	double Read() const
	{
		const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
		return (w > 0.0) ? (ProcessSeconds() - cpu) / w : 0.0;
	}

private:
	static double ProcessSeconds()
	{
		timespec ts{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
		return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
	}

	std::chrono::steady_clock::time_point wall;
	double cpu;
};
} // namespace tarnel::bench
