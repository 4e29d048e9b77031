/*
 * Decides for each line whether its source may log, from allowances of lines and bytes that
 * elapsed time refills. Admit charges a line or starts a drop; Admit, Settle and Close can end
 * one, and ReportEnd then logs and clears the counts. A per-thread pointer names the budget in
 * force.
 */
#include "System/Log/LogBudget.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <chrono>

namespace {
thread_local CLogBudget* currentBudget = nullptr;
} // namespace

std::int64_t CLogBudget::Now()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

void CLogBudget::Refill(std::int64_t nowNs)
{
	// Zero means no time was seen yet, so the first call adds nothing. Half a second adds 50 lines
	// and 32 KiB, up to the burst size.
	if (lastNs != 0 && nowNs > lastNs) {
		const double seconds = static_cast<double>(nowNs - lastNs) * 1e-9;
		lines = std::min(BurstLines, lines + seconds * LinesPerSecond);
		bytesLeft = std::min(BurstBytes, bytesLeft + seconds * BytesPerSecond);
	}
	lastNs = std::max(lastNs, nowNs);
}

bool CLogBudget::CanResume(std::size_t bytes) const
{
	// From empty, the 100 lines take one second and the 51.2 KiB take 0.8 seconds, before the
	// line's own bytes.
	return lines >= BurstLines / 10 && bytesLeft >= BurstBytes / 10 + static_cast<double>(bytes);
}

bool CLogBudget::Admit(std::size_t bytes, std::int64_t nowNs)
{
	Refill(nowNs);
	if (dropping) {
		if (!CanResume(bytes)) {
			++droppedLines;
			droppedBytes += bytes;
			return false;
		}
		ReportEnd();
	}
	if (lines >= 1.0 && bytesLeft >= static_cast<double>(bytes)) {
		lines -= 1.0;
		bytesLeft -= static_cast<double>(bytes);
		return true;
	}
	dropping = true;
	// The line refused now is the first one counted.
	droppedLines = 1;
	droppedBytes = bytes;
	// Logged past the budget: this line must reach the log whatever the source did.
	const CLogBudgetScope unbudgeted(nullptr);
	LOG_L(L_WARNING,
	      "[%s] logs too much: its lines are dropped until it logs less (at most %d lines and %d KiB a second after "
	      "a burst of %d lines and %d KiB)",
	      name.c_str(), static_cast<int>(LinesPerSecond), static_cast<int>(BytesPerSecond / 1024),
	      static_cast<int>(BurstLines), static_cast<int>(BurstBytes / 1024));
	return false;
}

void CLogBudget::Settle(std::int64_t nowNs)
{
	if (!dropping)
		return;
	Refill(nowNs);
	if (CanResume(0))
		ReportEnd();
}

void CLogBudget::Close()
{
	if (dropping)
		ReportEnd();
}

void CLogBudget::ReportEnd()
{
	dropping = false;
	const CLogBudgetScope unbudgeted(nullptr);
	LOG_L(L_WARNING, "[%s] logs less again: %llu of its lines (%llu bytes) were dropped", name.c_str(),
	      static_cast<unsigned long long>(droppedLines), static_cast<unsigned long long>(droppedBytes));
	droppedLines = 0;
	droppedBytes = 0;
}

// Each scope keeps the pointer it replaces, so scopes must end in reverse order on the thread that
// made them.
CLogBudgetScope::CLogBudgetScope(CLogBudget* budget) : previous(currentBudget)
{
	currentBudget = budget;
}

CLogBudgetScope::~CLogBudgetScope()
{
	currentBudget = previous;
}

CLogBudget* CLogBudgetScope::Current()
{
	return currentBudget;
}
