// Named timers that measure where the engine's time goes: scope objects carry
// the djb2 hash of a timer name and add their span to the singleton profiler.
// ScopedTimer is for the main thread; ScopedMtTimer and the profiler's
// AddTime may run on any thread. Lock order: record lock, then name lock. Unsynced.
#pragma once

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

	const std::vector<std::pair<std::string, TimeRecord>>& GetSortedProfiles() const { return sortedProfiles; }
	std::vector<std::pair<std::string, TimeRecord>>& GetSortedProfiles() { return sortedProfiles; }
	const std::vector<std::deque<TimeSlice>>& GetThreadProfiles() const { return threadProfiles; }

	std::uint32_t sortMode = SortByName;
	std::atomic<bool> enabled{false};

private:
	CTimeProfiler();

	void AddTimeRaw(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
	                bool threadTimer);
	void UpdateRaw();
	void ResortProfilesRaw();
	void RefreshProfilesRaw();
	void CleanupOldThreadProfiles();

	std::unordered_map<std::uint32_t, TimeRecord> profiles;
	std::vector<std::pair<std::string, TimeRecord>> sortedProfiles;
	std::vector<std::deque<TimeSlice>> threadProfiles;
	std::int64_t lastHalfSecondStep = 0;
	std::uint32_t currentSlot = 0;
	std::uint32_t resortRequests = 0;
	mutable std::mutex profileMutex;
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
	~ScopedTimer();
	ScopedTimer(const ScopedTimer&) = delete;
	ScopedTimer& operator=(const ScopedTimer&) = delete;

private:
	bool autoShowGraph;
	bool specialTimer;
	/// Whether construction counted this timer; a disabled, plain timer skips all bookkeeping.
	bool counted = false;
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
