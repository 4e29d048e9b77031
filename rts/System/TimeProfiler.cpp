#include "System/TimeProfiler.h"

#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/ProfilerClock.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

namespace {
constexpr std::int64_t NsPerMs = 1000000;
constexpr std::int64_t HalfSecondMs = 500;
constexpr std::uint32_t ProfilerOwnTimer = TimerNameHash("Misc::Profiler::AddTime");

struct NameTable {
	std::mutex mutex;
	std::unordered_map<std::uint32_t, std::string> hashToName;
};

// Function-local so that timers may register during static initialisation.
NameTable& GetNameTable()
{
	static NameTable table;
	return table;
}

// Every tick timer, in the order they were made; they live for the process.
struct TickTimerList {
	std::mutex mutex;
	std::vector<CTickTimer*> timers;
};

TickTimerList& GetTickTimerList()
{
	static TickTimerList list;
	return list;
}

// The nesting counts of the ScopedTimer objects, one per hash, made on any
// thread (slots are statics) and counted on the main thread only. A count's
// place never moves, so a slot keeps a pointer to it.
struct NestingCounts {
	std::mutex mutex;
	std::unordered_map<std::uint32_t, int*> byHash;
	std::deque<int> counts;
};

NestingCounts& GetNestingCounts()
{
	static NestingCounts counts;
	return counts;
}

int* NestingCountOf(std::uint32_t hash)
{
	NestingCounts& counts = GetNestingCounts();
	std::scoped_lock lock(counts.mutex);
	const auto [it, created] = counts.byHash.try_emplace(hash, nullptr);
	if (created)
		it->second = &counts.counts.emplace_back(0);
	return it->second;
}

// What ScopedTimer(hash) found before: main thread only, like the counts themselves.
int* MainThreadNestingCountOf(std::uint32_t hash)
{
	static std::unordered_map<std::uint32_t, int*> known;
	const auto [it, created] = known.try_emplace(hash, nullptr);
	if (created)
		it->second = NestingCountOf(hash);
	return it->second;
}

// One queued span: what AddTime was given, and the thread number a thread
// timer's slice goes to.
struct QueuedTime {
	std::int64_t startTime;
	std::int64_t duration;
	std::uint32_t nameHash;
	std::int32_t threadNum;
	bool showGraph;
	bool threadTimer;
};

// A ring of one thread's spans: the owner alone moves the head, the profiler,
// under the record lock, alone moves the tail. A thread that ends gives its
// ring back for the next new thread; what is left in it is still taken in.
struct TimeQueue {
	static constexpr std::uint32_t Capacity = 4096;
	std::atomic<std::uint32_t> head{0};
	alignas(64) std::atomic<std::uint32_t> tail{0};
	bool owned = false;
	std::array<QueuedTime, Capacity> entries;
};

// Every ring there is; never freed, so that a thread ending during exit still
// finds them.
struct TimeQueueList {
	std::mutex mutex;
	std::vector<TimeQueue*> queues;
};

TimeQueueList& GetTimeQueueList()
{
	static TimeQueueList* list = new TimeQueueList();
	return *list;
}

// Trivially destroyed, so that reading it costs no initialisation check.
thread_local TimeQueue* localQueue = nullptr;
// Whether this thread holds the record lock: a full ring is then emptied in place.
thread_local bool holdsProfileLock = false;

struct TimeQueueRelease {
	~TimeQueueRelease()
	{
		if (localQueue == nullptr)
			return;
		TimeQueueList& list = GetTimeQueueList();
		std::scoped_lock lock(list.mutex);
		localQueue->owned = false;
		localQueue = nullptr;
	}
};
thread_local TimeQueueRelease localQueueRelease;

TimeQueue& ClaimTimeQueue()
{
	TimeQueueList& list = GetTimeQueueList();
	{
		std::scoped_lock lock(list.mutex);
		const auto it = std::find_if(list.queues.begin(), list.queues.end(), [](const TimeQueue* q) { return !q->owned; });
		localQueue = (it != list.queues.end()) ? *it : list.queues.emplace_back(new TimeQueue());
		localQueue->owned = true;
	}
	// Touched here, at the claim, so that the thread's exit gives the ring back.
	(void)&localQueueRelease;
	return *localQueue;
}

// Unsynced colour generator; reseeded from the clock so colours differ per run.
CGlobalUnsyncedRNG profileColorRNG;

float ColorChannel()
{
	return profileColorRNG.NextFloat();
}

const CTimeProfiler::TimeRecord zeroRecord{};

std::int64_t WholeMs(std::int64_t ns)
{
	return ns / NsPerMs;
}

bool SortsBefore(std::uint32_t mode, const std::pair<std::string, CTimeProfiler::TimeRecord>& a,
                 const std::pair<std::string, CTimeProfiler::TimeRecord>& b)
{
	switch (mode) {
	case CTimeProfiler::SortByTotal:
		return a.second.total > b.second.total;
	case CTimeProfiler::SortByShare:
		return a.second.share > b.second.share;
	case CTimeProfiler::SortByPeakShare:
		return a.second.peakShare > b.second.peakShare;
	case CTimeProfiler::SortByLongest:
		return a.second.longestMs > b.second.longestMs;
	default:
		return a.first < b.first;
	}
}
} // namespace

// The record lock, with this thread's note that it holds it.
class CTimeProfiler::ProfileLock {
public:
	explicit ProfileLock(const CTimeProfiler& profiler) : profiler(profiler) { profiler.LockProfiles(); }
	~ProfileLock() { profiler.UnlockProfiles(); }
	ProfileLock(const ProfileLock&) = delete;
	ProfileLock& operator=(const ProfileLock&) = delete;

private:
	const CTimeProfiler& profiler;
};

void CTimeProfiler::LockProfiles() const
{
	profileMutex.lock();
	holdsProfileLock = true;
}

void CTimeProfiler::UnlockProfiles() const
{
	holdsProfileLock = false;
	profileMutex.unlock();
}

CTimeProfiler& CTimeProfiler::GetInstance()
{
	static CTimeProfiler instance;
	return instance;
}

CTimeProfiler::CTimeProfiler()
{
	for (const char* name : {"Misc::Profiler::AddTime", "Lua::Callins::Synced", "Lua::Callins::Unsynced",
	                         "Lua::CollectGarbage::Synced", "Lua::CollectGarbage::Unsynced"})
		RegisterTimer(name);

	ResetState();
}

bool CTimeProfiler::RegisterTimer(const char* name)
{
	const std::uint32_t hash = TimerNameHash(name);
	NameTable& table = GetNameTable();
	std::scoped_lock lock(table.mutex);

	const auto it = table.hashToName.find(hash);
	if (it == table.hashToName.end()) {
		table.hashToName.emplace(hash, name);
		return true;
	}
	if (it->second == name)
		return true;

	LOG_L(L_ERROR, "[%s] timer hash collision: %s <=> %s", "RegisterTimer", name, it->second.c_str());
	return false;
}

bool CTimeProfiler::UnRegisterTimer(const char* name)
{
	NameTable& table = GetNameTable();
	std::scoped_lock lock(table.mutex);
	return table.hashToName.erase(TimerNameHash(name)) > 0;
}

void CTimeProfiler::AddTime(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
                            bool specialTimer, bool threadTimer)
{
	const std::int64_t t0 = profiler_clock::NowNs();

	if (enabled.load()) {
		const ProfileLock lock(*this);
		AddTimeRaw(nameHash, startTime, duration, showGraph, threadTimer);
		AddTimeRaw(ProfilerOwnTimer, t0, profiler_clock::NowNs() - t0, false, false);
		return;
	}
	if (!specialTimer)
		return;

	AddTimeRaw(nameHash, startTime, duration, showGraph, threadTimer);
	AddTimeRaw(ProfilerOwnTimer, t0, profiler_clock::NowNs() - t0, false, false);
}

void CTimeProfiler::QueueTime(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
                              bool specialTimer, bool threadTimer)
{
	if (!specialTimer && !enabled.load(std::memory_order_relaxed))
		return;
	TimeQueue& queue = (localQueue != nullptr) ? *localQueue : ClaimTimeQueue();
	const std::uint32_t head = queue.head.load(std::memory_order_relaxed);
	if (head - queue.tail.load(std::memory_order_acquire) == TimeQueue::Capacity) {
		// Rare: nobody read the profiler for thousands of spans.
		if (holdsProfileLock) {
			DrainQueuesRaw(true);
		} else {
			const ProfileLock lock(*this);
			DrainQueuesRaw(true);
		}
	}
	queue.entries[head % TimeQueue::Capacity] = {startTime, duration, nameHash,
	                                             threadTimer ? ThreadPool::GetThreadNum() : 0, showGraph, threadTimer};
	queue.head.store(head + 1, std::memory_order_release);
}

void CTimeProfiler::DrainQueuesRaw(bool keep)
{
	const std::int64_t t0 = profiler_clock::NowNs();
	bool drained = false;
	TimeQueueList& list = GetTimeQueueList();
	std::scoped_lock lock(list.mutex);
	for (TimeQueue* queue : list.queues) {
		std::uint32_t tail = queue->tail.load(std::memory_order_relaxed);
		const std::uint32_t head = queue->head.load(std::memory_order_acquire);
		if (tail == head)
			continue;
		for (; keep && tail != head; ++tail) {
			const QueuedTime& e = queue->entries[tail % TimeQueue::Capacity];
			if (e.threadTimer && static_cast<std::size_t>(e.threadNum) < threadProfiles.size())
				threadProfiles[static_cast<std::size_t>(e.threadNum)].emplace_back(e.startTime, e.startTime + e.duration);
			RecordRaw(e.nameHash, e.duration, e.duration, e.showGraph);
		}
		queue->tail.store(head, std::memory_order_release);
		drained = true;
	}
	if (!drained || !keep)
		return;
	const std::int64_t cost = profiler_clock::NowNs() - t0;
	RecordRaw(ProfilerOwnTimer, cost, cost, false);
}

void CTimeProfiler::CollectTickTimersRaw()
{
	const std::int64_t t0 = profiler_clock::NowNs();
	bool collected = false;
	TickTimerList& list = GetTickTimerList();
	std::scoped_lock lock(list.mutex);
	for (CTickTimer* timer : list.timers) {
		const std::int64_t spent = timer->spentTicks.load(std::memory_order_relaxed);
		if (spent == timer->collectedTicks)
			continue;
		const std::int64_t longest = timer->longestTicks.load(std::memory_order_relaxed);
		timer->collections.fetch_add(1, std::memory_order_relaxed);
		RecordRaw(timer->nameHash, profiler_clock::TicksToNs(spent - timer->collectedTicks),
		          profiler_clock::TicksToNs(longest), false);
		timer->collectedTicks = spent;
		collected = true;
	}
	if (!collected)
		return;
	const std::int64_t cost = profiler_clock::NowNs() - t0;
	RecordRaw(ProfilerOwnTimer, cost, cost, false);
}

void CTimeProfiler::AddTimeRaw(std::uint32_t nameHash, std::int64_t startTime, std::int64_t duration, bool showGraph,
                               bool threadTimer)
{
	if (threadTimer) {
		const auto threadNum = static_cast<std::size_t>(ThreadPool::GetThreadNum());
		if (threadNum < threadProfiles.size())
			threadProfiles[threadNum].emplace_back(startTime, profiler_clock::NowNs());
	}

	RecordRaw(nameHash, duration, duration, showGraph);
}

void CTimeProfiler::RecordRaw(std::uint32_t nameHash, std::int64_t spent, std::int64_t longest, bool showGraph)
{
	const auto [it, created] = profiles.try_emplace(nameHash);
	TimeRecord& record = it->second;
	record.total += spent;
	record.intervalSum += spent;

	const float longestMs = static_cast<float>(longest) * 0.000001f;
	record.newLongest = (record.longestMs > 0.0f && record.longestMs < longestMs);
	record.longestMs = std::max(record.longestMs, longestMs);

	if (!created) {
		record.updateSlots[currentSlot] += spent;
		return;
	}
	for (float& channel : record.color)
		channel = ColorChannel();
	record.showGraph = showGraph;
	++resortRequests;
}

void CTimeProfiler::Update()
{
	{
		// Before the slot moves on: what was measured belongs to the step that ends.
		const ProfileLock lock(*this);
		DrainQueuesRaw(true);
		CollectTickTimersRaw();
	}
	if (!enabled.load()) {
		UpdateRaw();
		ResortProfilesRaw();
		RefreshProfilesRaw();
		return;
	}

	const ProfileLock lock(*this);
	// Shares change every step, so any order but the name order goes stale.
	if (sortMode != SortByName)
		++resortRequests;
	UpdateRaw();
	ResortProfilesRaw();
	RefreshProfilesRaw();
	CleanupOldThreadProfiles();
}

void CTimeProfiler::UpdateRaw()
{
	currentSlot = (currentSlot + 1) % UpdateSlots;
	for (auto& [hash, record] : profiles)
		record.updateSlots[currentSlot] = 0;

	const std::int64_t now = profiler_clock::NowNs();
	const float intervalMs = static_cast<float>(WholeMs(now - lastHalfSecondStep));
	if (intervalMs > static_cast<float>(HalfSecondMs)) {
		for (auto& [hash, record] : profiles) {
			record.newLongest = false;
			record.share = static_cast<float>(WholeMs(record.intervalSum)) / intervalMs;
			record.intervalSum = 0;
			record.newPeak = (record.share > record.peakShare);
			if (record.newPeak)
				record.peakShare = record.share;
		}
		lastHalfSecondStep = now;
	}

	// Long spikes fade out during every sixth second of engine time.
	if ((now / (NsPerMs * 1000)) % 6 == 0) {
		for (auto& [hash, record] : profiles)
			record.longestMs *= 0.5f;
	}
}

void CTimeProfiler::ResortProfilesRaw()
{
	if (resortRequests == 0)
		return;
	resortRequests = 0;

	sortedProfiles.clear();
	sortedProfiles.reserve(profiles.size());
	std::vector<std::pair<const TimeRecord*, std::size_t>> sources;
	sources.reserve(profiles.size());
	{
		NameTable& table = GetNameTable();
		std::scoped_lock lock(table.mutex);
		for (const auto& [hash, record] : profiles) {
			const auto name = table.hashToName.find(hash);
			if (name != table.hashToName.end()) {
				sources.emplace_back(&record, sortedProfiles.size());
				sortedProfiles.emplace_back(name->second, record);
				continue;
			}
			LOG_L(L_ERROR, "[%s] timer with hash %u wasn't registered", "ResortProfilesRaw", hash);
			table.hashToName.emplace(hash, "???");
		}
	}

	// Sorted as indices, so that each entry's live record goes along with it.
	const std::uint32_t mode = sortMode;
	std::sort(sources.begin(), sources.end(), [&](const auto& a, const auto& b) {
		return SortsBefore(mode, sortedProfiles[a.second], sortedProfiles[b.second]);
	});
	std::vector<std::pair<std::string, TimeRecord>> sorted;
	sorted.reserve(sources.size());
	sortedSources.clear();
	for (const auto& [record, index] : sources) {
		sorted.push_back(std::move(sortedProfiles[index]));
		sortedSources.push_back(record);
	}
	sortedProfiles = std::move(sorted);
}

void CTimeProfiler::RefreshProfilesRaw()
{
	for (std::size_t i = 0; i < sortedProfiles.size(); ++i) {
		TimeRecord& shown = sortedProfiles[i].second;
		const bool showGraph = shown.showGraph;
		shown = *sortedSources[i];
		shown.showGraph = showGraph;
	}
}

void CTimeProfiler::RefreshProfiles()
{
	const ProfileLock lock(*this);
	DrainQueuesRaw(true);
	CollectTickTimersRaw();
	RefreshProfilesRaw();
}

void CTimeProfiler::CleanupOldThreadProfiles()
{
	const std::int64_t cutoff = profiler_clock::NowNs() - HalfSecondMs * NsPerMs;
	const std::size_t count = std::min(static_cast<std::size_t>(ThreadPool::GetNumThreads()), threadProfiles.size());

	for (std::size_t i = 0; i < count; ++i) {
		std::deque<TimeSlice>& slices = threadProfiles[i];
		while (!slices.empty() && slices.front().second < cutoff)
			slices.pop_front();
	}
}

void CTimeProfiler::ResetState()
{
	const ProfileLock lock(*this);
	DrainQueuesRaw(false);
	{
		// What the tick timers measured so far is dropped with the records, their
		// longest spans too: counted as a collection, the next span starts afresh
		// instead of reporting one measured before the reset.
		TickTimerList& list = GetTickTimerList();
		std::scoped_lock timersLock(list.mutex);
		for (CTickTimer* timer : list.timers) {
			timer->collectedTicks = timer->spentTicks.load(std::memory_order_relaxed);
			timer->collections.fetch_add(1, std::memory_order_relaxed);
		}
	}
	profiles.clear();
	sortedProfiles.clear();
	sortedSources.clear();
	threadProfiles.clear();
	threadProfiles.resize(static_cast<std::size_t>(ThreadPool::GetMaxThreads()));

	lastHalfSecondStep = profiler_clock::NowNs();
	profileColorRNG.SetSeed(static_cast<std::uint64_t>(WholeMs(lastHalfSecondStep)), false);
	currentSlot = 0;
	resortRequests = 0;
	enabled.store(false);
}

const CTimeProfiler::TimeRecord& CTimeProfiler::GetTimeRecord(const char* name) const
{
	{
		// The singleton is never const itself; a reader sees the latest spans and sums.
		const ProfileLock lock(*this);
		const_cast<CTimeProfiler*>(this)->DrainQueuesRaw(true);
		const_cast<CTimeProfiler*>(this)->CollectTickTimersRaw();
	}
	const std::uint32_t hash = TimerNameHash(name);
	std::optional<ProfileLock> lock;
	if (enabled.load())
		lock.emplace(*this);

	const auto it = profiles.find(hash);
	return (it != profiles.end()) ? it->second : zeroRecord;
}

void CTimeProfiler::ToggleLock(bool lock)
{
	if (!lock) {
		UnlockProfiles();
		return;
	}
	// The reader walks the thread slices and records: they hold every span so far.
	LockProfiles();
	DrainQueuesRaw(true);
}

void CTimeProfiler::PrintProfilingInfo() const
{
	if (sortedProfiles.empty())
		return;

	LOG_L(L_NOTICE, "%35s|%18s|%s", "Part", "Total Time", "Time of the last 0.5s");
	for (const auto& [name, record] : sortedProfiles) {
		LOG_L(L_NOTICE, "%35s %16.2fms %5.2f%%", name.c_str(), static_cast<float>(record.total) * 0.000001f,
		      record.share * 100.0f);
	}
}

CTickTimer::CTickTimer(const char* name) : nameHash(TimerNameHash(name))
{
	CTimeProfiler::RegisterTimer(name);
	TickTimerList& list = GetTickTimerList();
	std::scoped_lock lock(list.mutex);
	list.timers.push_back(this);
}

BasicTimer::BasicTimer(std::uint32_t nameHash) : nameHash(nameHash), startTime(profiler_clock::NowNs()) {}

std::int64_t BasicTimer::GetDuration() const
{
	return profiler_clock::NowNs() - startTime;
}

CTimerSlot::CTimerSlot(const char* name) : nameHash(TimerNameHash(name)), depth(NestingCountOf(nameHash))
{
	CTimeProfiler::RegisterTimer(name);
}

CTimerSlot::CTimerSlot(std::uint32_t nameHash) : nameHash(nameHash), depth(NestingCountOf(nameHash)) {}

ScopedTimer::ScopedTimer(std::uint32_t nameHash, bool autoShowGraph, bool specialTimer)
    : BasicTimer(nameHash), autoShowGraph(autoShowGraph), specialTimer(specialTimer)
{
	// A disabled profiler drops plain timers anyway; skipping the count keeps them cheap.
	if (!specialTimer && !CTimeProfiler::GetInstance().enabled.load(std::memory_order_relaxed))
		return;
	depth = MainThreadNestingCountOf(nameHash);
	++*depth;
}

ScopedTimer::ScopedTimer(const CTimerSlot& slot, bool autoShowGraph, bool specialTimer)
    : BasicTimer(slot.nameHash), autoShowGraph(autoShowGraph), specialTimer(specialTimer)
{
	if (!specialTimer && !CTimeProfiler::GetInstance().enabled.load(std::memory_order_relaxed))
		return;
	depth = slot.depth;
	++*depth;
}

ScopedTimer::~ScopedTimer()
{
	if (depth == nullptr || --*depth > 0)
		return;
	CTimeProfiler::GetInstance().QueueTime(nameHash, startTime, GetDuration(), autoShowGraph, specialTimer, false);
}

ScopedMtTimer::ScopedMtTimer(std::uint32_t nameHash, bool autoShowGraph)
    : BasicTimer(nameHash), autoShowGraph(autoShowGraph)
{
}

ScopedMtTimer::~ScopedMtTimer()
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	if (!profiler.enabled.load(std::memory_order_relaxed))
		return;
	profiler.QueueTime(nameHash, startTime, GetDuration(), autoShowGraph, false, true);
}

ScopedOnceTimer::ScopedOnceTimer(const char* name, const char* format) : startTime(profiler_clock::NowNs())
{
	std::strncpy(this->name, name, sizeof(this->name) - 1);
	this->name[sizeof(this->name) - 1] = '\0';
	std::strncpy(this->format, format, sizeof(this->format) - 1);
	this->format[sizeof(this->format) - 1] = '\0';
}

ScopedOnceTimer::ScopedOnceTimer(const std::string& name, const char* format) : ScopedOnceTimer(name.c_str(), format) {}

ScopedOnceTimer::~ScopedOnceTimer()
{
	// The format comes from the caller's code, never from outside input.
	log_frontend_record(L_NOTICE, LOG_SECTION_DEFAULT, format, "~ScopedOnceTimer", name,
	                    static_cast<int>(WholeMs(GetDuration())));
}

std::int64_t ScopedOnceTimer::GetDuration() const
{
	return profiler_clock::NowNs() - startTime;
}
