#include "Game/JobDispatcher.h"

#include "System/Misc/TarnelTime.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
/// Heap order: the job with the smallest runAt on top.
bool DueLater(const JobDispatcher::Job& a, const JobDispatcher::Job& b)
{
	return a.runAt > b.runAt;
}
} // namespace

void JobDispatcher::AddJob(Job job)
{
	jobs.push_back(std::move(job));
	std::push_heap(jobs.begin(), jobs.end(), DueLater);
}

void JobDispatcher::Update()
{
	Update(static_cast<double>(tarnel_time::GetTime().ToNanoSecsi()) * 1e-6);
}

void JobDispatcher::Update(double nowMs)
{
	while (!jobs.empty() && nowMs >= jobs.front().runAt) {
		std::pop_heap(jobs.begin(), jobs.end(), DueLater);
		Job job = std::move(jobs.back());
		jobs.pop_back();
		if (!job.work())
			continue;
		// A rate of 0 or an infinite one would make a fixed-rate job due again at once, for
		// ever within this update.
		double periodMs = 1000.0 / static_cast<double>(job.rate);
		if (!std::isfinite(periodMs) || periodMs <= 0.0)
			periodMs = 1.0;
		job.runAt = (job.fixedRate ? job.runAt : nowMs) + periodMs;
		AddJob(std::move(job));
	}
}
