// How many processors a benchmark's threads really had: the processors the
// process may run on, and the processor time it used over a stretch of wall
// time, which on a busy machine falls short of the threads a pool asked for.
// Used on the benchmark's own thread; not synced.
#pragma once

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>

namespace tarnel::bench {
/// The processors the affinity mask allows this process.
inline int AllowedCpus()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return 0;
	return CPU_COUNT(&set);
}

/// The calling thread's processor time in seconds.
inline double ThreadCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

/// Processor time of the whole process over wall time, between Start and Stop; several
/// stretches add up. 8 threads busy on 8 free processors give 8.
class CProcessorUse {
public:
	void Start()
	{
		cpu0 = ProcessCpuSeconds();
		wall0 = std::chrono::steady_clock::now();
	}
	void Stop()
	{
		cpu += ProcessCpuSeconds() - cpu0;
		wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
	}
	double Processors() const { return (wall > 0.0) ? cpu / wall : 0.0; }
	double Cpu() const { return cpu; }
	double Wall() const { return wall; }

private:
	static double ProcessCpuSeconds()
	{
		rusage u{};
		getrusage(RUSAGE_SELF, &u);
		return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
	}
	double cpu0 = 0.0, cpu = 0.0, wall = 0.0;
	std::chrono::steady_clock::time_point wall0;
};
} // namespace tarnel::bench
