// The running game's timed jobs: work that the game's update runs at a rate
// of its own (Lua garbage collection, the profiler's step), kept in a heap by
// the time each job is next due. Owned by the game object; main thread only.
// Unsynced: it reads the engine clock.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class JobDispatcher {
public:
	struct Job {
		/// Returning false removes the job.
		std::function<bool()> work;
		/// Engine time in milliseconds at which the job is next due. Double: a float stops
		/// resolving whole milliseconds after a few hours of play.
		double runAt = 0.0;
		/// Runs per second; the period is 1000 / rate milliseconds.
		float rate = 1.0f;
		bool immediate = false;
		/// The next run counts from the scheduled time (catching up on missed runs) instead of
		/// the time of the run.
		bool fixedRate = false;
		const char* name = "";
	};

	void AddJob(Job job);
	/// Runs every job due at the engine clock's time now.
	void Update();
	/// Runs every job due at nowMs; a fixed-rate job that is still due after its run runs again.
	void Update(double nowMs);

	std::size_t NumJobs() const { return jobs.size(); }
	/// The job due first, or null.
	const Job* Top() const { return jobs.empty() ? nullptr : &jobs.front(); }

private:
	std::vector<Job> jobs;
};
