// The budget of log lines and bytes of one source that strangers write (the
// code of a Lua state): a bucket that refills at a steady rate, so that a burst
// passes and a flood does not. Past it the source's lines are dropped; one line
// says so when dropping starts, and one gives the count of the dropped lines
// and bytes when its lines pass again or the source closes. A scope charges
// every line its thread logs meanwhile to a budget. A budget is used on one
// thread at a time. Unsynced: what passes depends on the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CLogBudget {
public:
	static constexpr double LinesPerSecond = 100.0;
	static constexpr double BurstLines = 1000.0;
	static constexpr double BytesPerSecond = 64.0 * 1024.0;
	static constexpr double BurstBytes = 512.0 * 1024.0;

	CLogBudget() = default;
	/// Reports a drop still going on.
	~CLogBudget() { Close(); }
	CLogBudget(const CLogBudget&) = delete;
	CLogBudget& operator=(const CLogBudget&) = delete;

	/// The name the budget's own lines give the source.
	void SetName(std::string sourceName) { name = std::move(sourceName); }
	/// Whether a line of that many bytes passes at the time (Now's clock).
	bool Admit(std::size_t bytes, std::int64_t nowNs);
	/// Ends a drop once the bucket has refilled by then, also when the source has gone quiet.
	void Settle(std::int64_t nowNs);
	/// Ends a drop still going on; the bucket stays as it is.
	void Close();
	bool IsDropping() const { return dropping; }

	/// A steady clock, in nanoseconds.
	static std::int64_t Now();

private:
	void Refill(std::int64_t nowNs);
	/// The bucket holds enough again to end a drop with a line of that many bytes: a
	/// source logging at the rate's edge would otherwise switch on and off with every line.
	bool CanResume(std::size_t bytes) const;
	void ReportEnd();

	std::string name = "Lua";
	double lines = BurstLines;
	double bytesLeft = BurstBytes;
	std::int64_t lastNs = 0;
	bool dropping = false;
	std::uint64_t droppedLines = 0;
	std::uint64_t droppedBytes = 0;
};

/// While it lives, every line its thread logs is charged to the budget and dropped past
/// it; scopes nest, the innermost counts. A null budget lifts the charge meanwhile.
class CLogBudgetScope {
public:
	explicit CLogBudgetScope(CLogBudget* budget);
	~CLogBudgetScope();
	CLogBudgetScope(const CLogBudgetScope&) = delete;
	CLogBudgetScope& operator=(const CLogBudgetScope&) = delete;

	/// The budget of the thread's innermost scope, or null.
	static CLogBudget* Current();

private:
	CLogBudget* previous;
};
