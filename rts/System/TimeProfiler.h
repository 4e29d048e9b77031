// Named timers that measure where the engine's time goes: scope objects carry
// the djb2 hash of a timer name and add their span to the singleton profiler.
// ScopedTimer and ScopedTickTimer are for the main thread; ScopedMtTimer and
// the profiler's AddTime and QueueTime may run on any thread. The scope timers
// queue their spans on a list of the measuring thread's own, without a lock;
// the profiler takes the lists in whenever it steps or is read. Lock order:
// record lock, then queue list lock, then tick timer list lock, then name
// lock. Unsynced.
#pragma once

#include "System/ProfilerClock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

/// djb2 over the name's bytes taken as signed characters, in unsigned 32-bit arithmetic.
constexpr std::uint32_t TimerNameHash(std::string_view name)
{
	std::uint32_t hash = 5381;
	for (const char c : name)
		hash = hash * 33 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
	return hash;
}

class CTimeProfiler {
public:
	static constexpr std::size_t UpdateSlots = 128;

	struct TimeRecord {
		std::int64_t total = 0;       ///< ns since the last reset
		std::int64_t intervalSum = 0; ///< ns since the last half-second step
		std::array<std::int64_t, UpdateSlots> updateSlots{};
		float longestMs = 0.0f;
		float share = 0.0f; ///< of the last half-second interval, 0 to 1
		float peakShare = 0.0f;
		std::array<float, 3> color{};
		bool newPeak = false;
		bool newLongest = false;
		bool showGraph = false;
	};

	using TimeSlice = std::pair<std::int64_t, std::int64_t>;

	enum SortMode : std::uint32_t { SortByName = 0, SortByTotal, SortByShare, SortByPeakShare, SortByLongest };

	static CTimeProfiler& GetInstance();

	/// False on a hash collision with a different registered name.
	static bool RegisterTimer(const char* name);
	/// True when a name of that hash was registered and is now removed.
	static bool UnRegisterTimer(const char* name);

	/// Records one measurement (times in ns); a no-op while disabled unless special.
	void AddTime(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
	             bool specialTimer, bool threadTimer);
	/// What AddTime records, put on the calling thread's own queue: no lock, no
	/// look-up. The records see it once the profiler steps, refreshes, is read
	/// (GetTimeRecord) or is locked by a reader (ToggleLock).
	void QueueTime(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
	               bool specialTimer, bool threadTimer);
	/// The periodic step: rolls the update slots and the half-second shares forward.
	void Update();
	void RefreshProfiles();
	/// Clears every record and disables the profiler.
	void ResetState();
	/// The record of name, or a shared all-zero record; valid until the next reset.
	const TimeRecord& GetTimeRecord(const char* name) const;
	/// true takes the record lock, false releases it; for readers of the lists below.
	void ToggleLock(bool lock);
	void PrintProfilingInfo() const;
	/// Drops the pool threads' slices older than half a second; under the record lock.
	void CleanupOldThreadProfiles();

	const std::vector<std::pair<std::string, TimeRecord>>& GetSortedProfiles() const { return sortedProfiles; }
	std::vector<std::pair<std::string, TimeRecord>>& GetSortedProfiles() { return sortedProfiles; }
	const std::vector<std::deque<TimeSlice>>& GetThreadProfiles() const { return threadProfiles; }

	std::uint32_t sortMode = SortByName;
	std::atomic<bool> enabled{false};

private:
	CTimeProfiler();

	void AddTimeRaw(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
	                bool threadTimer);
	/// Adds spent ns, whose longest single span was longest, to the record of the hash.
	void RecordRaw(std::uint32_t nameHash, std::int64_t spent, std::int64_t longest, bool showGraph);
	/// Moves what the tick timers measured since the last collection into the records.
	void CollectTickTimersRaw();
	/// Records every queued span (or, when keep is false, drops them); under the record lock.
	void DrainQueuesRaw(bool keep);
	void LockProfiles() const;
	void UnlockProfiles() const;
	class ProfileLock;
	void UpdateRaw();
	void ResortProfilesRaw();
	void RefreshProfilesRaw();

	std::unordered_map<std::uint32_t, TimeRecord> profiles;
	std::vector<std::pair<std::string, TimeRecord>> sortedProfiles;
	/// The live record of each display entry, in the same order; a record's place
	/// in the map holds until the next reset, which empties both lists.
	std::vector<const TimeRecord*> sortedSources;
	std::vector<std::deque<TimeSlice>> threadProfiles;
	std::int64_t lastHalfSecondStep = 0;
	std::uint32_t currentSlot = 0;
	std::uint32_t resortRequests = 0;
	mutable std::mutex profileMutex;
};

/// The sums of one always-on timer of the call-in kind: its measurements cost two
/// reads of the tick count and a few stores, and the profiler collects the sums
/// into the record of the name whenever it steps or is read. A static object;
/// measured on the main thread, collected under the record lock.
class CTickTimer {
public:
	/// Registers the name and the timer with the profiler.
	explicit CTickTimer(const char* name);
	CTickTimer(const CTickTimer&) = delete;
	CTickTimer& operator=(const CTickTimer&) = delete;

	std::uint32_t NameHash() const { return nameHash; }

private:
	friend class ScopedTickTimer;
	friend class CTimeProfiler;

	void Add(std::int64_t ticks)
	{
		spentTicks.store(spentTicks.load(std::memory_order_relaxed) + ticks, std::memory_order_relaxed);
		// A collection took the longest span so far: this one starts the next.
		if (const std::uint32_t round = collections.load(std::memory_order_relaxed); round != longestRound) {
			longestRound = round;
			longestTicks.store(0, std::memory_order_relaxed);
		}
		if (ticks > longestTicks.load(std::memory_order_relaxed))
			longestTicks.store(ticks, std::memory_order_relaxed);
	}

	std::uint32_t nameHash;
	/// Open scopes; only the outermost one measures.
	int depth = 0;
	/// Written by the measuring thread only; the collector keeps what it took.
	std::atomic<std::int64_t> spentTicks{0};
	std::atomic<std::int64_t> longestTicks{0};
	std::uint32_t longestRound = 0;
	/// Bumped by each collection that took the longest span and by each reset.
	std::atomic<std::uint32_t> collections{0};
	/// The collector's: spentTicks as of the last collection.
	std::int64_t collectedTicks = 0;
};

/// Main thread only: scopes of one tick timer nest and only the outermost one measures.
class ScopedTickTimer {
public:
	explicit ScopedTickTimer(CTickTimer& timer) : timer(timer)
	{
		if (timer.depth++ == 0)
			startTicks = profiler_clock::Ticks();
	}
	~ScopedTickTimer()
	{
		if (--timer.depth == 0)
			timer.Add(profiler_clock::Ticks() - startTicks);
	}
	ScopedTickTimer(const ScopedTickTimer&) = delete;
	ScopedTickTimer& operator=(const ScopedTickTimer&) = delete;

private:
	CTickTimer& timer;
	std::int64_t startTicks = 0;
};

/// A timer name resolved once, where it is measured (a static of the call site):
/// its hash and the nesting count that every ScopedTimer of that hash shares,
/// so that a scope's start and end look nothing up.
class CTimerSlot {
public:
	/// Registers the name with the profiler.
	explicit CTimerSlot(const char* name);
	/// A name registered elsewhere; one never registered is listed as "???".
	explicit CTimerSlot(std::uint32_t nameHash);

	std::uint32_t NameHash() const { return nameHash; }

private:
	friend class ScopedTimer;

	std::uint32_t nameHash;
	/// Open ScopedTimer objects of the hash; main thread only, lives for the process.
	int* depth;
};

class BasicTimer {
public:
	explicit BasicTimer(std::uint32_t nameHash);
	/// ns since construction.
	std::int64_t GetDuration() const;

protected:
	std::uint32_t nameHash;
	std::int64_t startTime;
};

/// Main thread only: timers of one hash nest and only the outermost one records.
class ScopedTimer : public BasicTimer {
public:
	explicit ScopedTimer(std::uint32_t nameHash, bool autoShowGraph = false, bool specialTimer = false);
	explicit ScopedTimer(const CTimerSlot& slot, bool autoShowGraph = false, bool specialTimer = false);
	~ScopedTimer();
	ScopedTimer(const ScopedTimer&) = delete;
	ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
	bool autoShowGraph;
	bool specialTimer;
	/// The shared count of open timers of the hash, when construction counted this
	/// one; a disabled, plain timer skips all bookkeeping.
	int* depth = nullptr;
};

/// Any thread; records a thread slice as well, without nesting.
class ScopedMtTimer : public BasicTimer {
public:
	explicit ScopedMtTimer(std::uint32_t nameHash, bool autoShowGraph = false);
	~ScopedMtTimer();
	ScopedMtTimer(const ScopedMtTimer&) = delete;
	ScopedMtTimer& operator=(const ScopedMtTimer&) = delete;

private:
	bool autoShowGraph;
};

/// Logs its lifetime in whole milliseconds at Notice level when it ends.
class ScopedOnceTimer {
public:
	/// format receives "~ScopedOnceTimer", the name and the milliseconds, e.g. "[%s][%s] %ims".
	explicit ScopedOnceTimer(const char* name, const char* format = "[%s][%s] %ims");
	explicit ScopedOnceTimer(const std::string& name, const char* format = "[%s][%s] %ims");
	~ScopedOnceTimer();
	ScopedOnceTimer(const ScopedOnceTimer&) = delete;
	ScopedOnceTimer& operator=(const ScopedOnceTimer&) = delete;

	std::int64_t GetDuration() const;

private:
	std::int64_t startTime;
	char name[128];
	char format[128];
};
