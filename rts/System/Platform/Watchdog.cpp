/*
 * Detects threads that stop making progress by comparing, at a regular interval, the time each
 * watched thread last cleared its timer with the current time. Install resets the shared tables
 * and starts the detector; threads then register under a number, clear their timers through one of
 * the ClearTimer overloads, and deregister. Numbers point to per-thread records, so a thread
 * holding two numbers shares one timer and is watched under the later one. Registration changes
 * hold wdmutex, while clears and the detector's check read atomics without it. Overdue timers lead
 * to a warning and stack traces from CrashHandler.
 */
#include "System/Platform/Watchdog.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/CrashHandler.h"
#include "System/Platform/Misc.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

// Both 0 and -1 disable detection, since Install turns each value below 1 into a zero timeout.
CONFIG(int, HangTimeout)
    .defaultValue(60)
    .minimumValue(-1)
    .maximumValue(600)
    .description("Number of seconds that, if spent in the same code segment, indicate a hang; -1 to disable.");

namespace Watchdog {
namespace {
	constexpr unsigned int NumSlots = WDT_LAST;
	// Indexed by WatchdogThreadnum, so the order must follow the enum. These are also the names
	// that ClearTimer accepts.
	constexpr const char* threadNames[NumSlots] = {"main", "load", "audio", "vfsi"};

	// State of a number, as opposed to the thread behind it. The rank orders registrations, with 0
	// meaning not registered.
	struct WatchDogThreadSlot {
		std::atomic<bool> isPrimary{false};
		std::atomic<bool> isWatched{false};
		std::atomic<std::uint32_t> registrationRank{0};
	};

	// State of a thread, shared by the numbers it registered under; useCount counts those numbers,
	// and 0 marks the record as free. A lastClear of 0 means disarmed.
	struct WatchDogThreadInfo {
		std::atomic<std::int64_t> lastClear{0};
		Threading::NativeThreadHandle threadHandle{};
		Threading::NativeThreadId nativeId{};
		std::atomic<std::int32_t> useCount{0};
		std::shared_ptr<Threading::ThreadControls> controls;
	};

	// Index NumSlots is the "none" record and slot that free numbers point to.
	std::array<WatchDogThreadSlot, NumSlots + 1> threadSlots;
	// Never destroyed either (see hangDetectorThread below): a detector still
	// running while the process exits reads the records and their controls.
	std::array<WatchDogThreadInfo, NumSlots + 1>& registeredThreadsData =
	    *new std::array<WatchDogThreadInfo, NumSlots + 1>();
	// The record behind each number. Null until the first Install, afterwards either a thread's
	// record or the "none" record.
	std::array<std::atomic<WatchDogThreadInfo*>, NumSlots> registeredThreads{};
	std::unordered_map<std::uint32_t, unsigned int>& threadNumTable =
	    *new std::unordered_map<std::uint32_t, unsigned int>();

	std::uint32_t curorder = 0;
	tarnel_time hangTimeout;
	tarnel_time checkInterval = tarnel_time::FromSecs(1);
	// Tells the detector to leave its loop, whereas detectorRunning tells the clearing functions
	// whether timers matter at all.
	std::atomic<bool> hangDetectorThreadInterrupted{false};
	std::atomic<bool> detectorRunning{false};
	// Never destroyed: the process may end through exit() while the detector
	// still runs, and destroying a running thread object would abort instead.
	std::thread& hangDetectorThread = *new std::thread();
	std::mutex wdmutex;
	// Never destroyed either, for the same reason: the detector may still wait on them.
	// Stopping wakes it, so an exit does not wait out the rest of a check interval.
	std::mutex& sleepMutex = *new std::mutex();
	std::condition_variable& sleepWake = *new std::condition_variable();

	WatchDogThreadInfo* NoneRecord()
	{
		return &registeredThreadsData[NumSlots];
	}

	std::uint32_t HashName(const char* name)
	{
		// Multiplies by 33 and adds each character, wrapping at 32 bits: "a" gives 5381 * 33 + 97
		// = 177670. The cast to signed char keeps the result equal on platforms where plain char
		// is unsigned.
		std::uint32_t h = 5381;
		for (const char* p = name; *p != '\0'; ++p)
			h = h * 33 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
		return h;
	}

	std::int64_t Now()
	{
		return tarnel_time::GetTime().ToNanoSecsi();
	}

	// Install and Uninstall call this with wdmutex held and no detector started yet or the old one
	// joined.
	void ResetAll()
	{
		for (WatchDogThreadInfo& info : registeredThreadsData) {
			info.lastClear.store(0);
			info.threadHandle = {};
			info.nativeId = {};
			info.useCount.store(0);
			info.controls.reset();
		}
		for (auto& ptr : registeredThreads)
			ptr.store(NoneRecord());
		for (WatchDogThreadSlot& slot : threadSlots) {
			slot.isPrimary.store(false);
			slot.isWatched.store(false);
			slot.registrationRank.store(0);
		}
	}

	bool IsInUseBy(unsigned int num, Threading::NativeThreadId id)
	{
		const WatchDogThreadInfo* info = registeredThreads[num].load();
		// The null test covers calls before the first Install. The use count is checked as well
		// because a freed record holds an empty thread id.
		return info != nullptr && info != NoneRecord() && info->useCount.load() != 0 &&
		       pthread_equal(info->nativeId, id) != 0;
	}

	/// Of the numbers the thread is registered under, only the latest registered one is watched.
	void ElectActiveSlot(Threading::NativeThreadId id)
	{
		// Starts from the spare slot, whose rank stays 0, so a number whose rank was just zeroed
		// cannot win. With "main" at rank 1 and "load" at rank 2 on one thread, "load" is watched.
		unsigned int best = NumSlots;
		for (unsigned int i = 0; i < NumSlots; ++i) {
			if (!IsInUseBy(i, id))
				continue;
			threadSlots[i].isWatched.store(false);
			if (threadSlots[i].registrationRank.load() > threadSlots[best].registrationRank.load())
				best = i;
		}
		if (best != NumSlots)
			threadSlots[best].isWatched.store(true);
	}

	void SleepCheckInterval()
	{
		std::unique_lock lock(sleepMutex);
		// The predicate is tested before waiting and after each wake-up, so a stop requested
		// earlier returns at once and a spurious wake-up does not shorten the interval.
		sleepWake.wait_for(lock, std::chrono::nanoseconds(checkInterval.ToNanoSecsi()),
		                   [] { return hangDetectorThreadInterrupted.load(); });
	}

	void ReportHang(const std::array<bool, NumSlots>& hung)
	{
		LOG_L(L_WARNING, "[Watchdog] Hang detection triggered for Tarnel %s.", TarnelVersion::GetFull().c_str());
		LOG_L(L_WARNING, "\t(in threads: {%s,%s,%s,%s}={%d,%d,%d,%d})", threadNames[0], threadNames[1], threadNames[2],
		      threadNames[3], hung[0], hung[1], hung[2], hung[3]);

		// A thread may deregister meanwhile and drop its controls: take shared copies
		// under the registration lock, and suspend the threads after releasing it.
		std::array<std::shared_ptr<Threading::ThreadControls>, NumSlots> controls;
		{
			std::scoped_lock lock(wdmutex);
			// Copies the controls of each watched thread, not just the hung ones, since a hang may
			// be caused by what another thread is doing. A thread has one watched number at most,
			// so it is not traced twice.
			for (unsigned int i = 0; i < NumSlots; ++i) {
				if (threadSlots[i].isWatched.load())
					controls[i] = registeredThreads[i].load()->controls;
			}
		}
		CrashHandler::PrepareStacktrace(L_WARNING);
		for (unsigned int i = 0; i < NumSlots; ++i) {
			if (controls[i] != nullptr)
				CrashHandler::SuspendedStacktrace(controls[i].get(), threadNames[i]);
		}
		CrashHandler::CleanupStacktrace(L_WARNING);
	}

	void HangDetectorLoop()
	{
		// Must come before the first report: SuspendedStacktrace clears the timer of its calling
		// thread, and without this mark MayClear would let that through and log an error for the
		// unregistered detector.
		Threading::SetWatchDogThread();

		while (!hangDetectorThreadInterrupted.load()) {
			const std::int64_t now = Now();
			std::array<bool, NumSlots> hung{};
			bool anyHung = false;
			for (unsigned int i = 0; i < NumSlots; ++i) {
				if (!threadSlots[i].isWatched.load())
					continue;
				WatchDogThreadInfo* info = registeredThreads[i].load();
				const std::int64_t t = info->lastClear.load(std::memory_order_relaxed);
				// With a timeout of 60 s and a last clear at 100 s, a check at 160 s passes and
				// one at 161 s reports. The timer then restarts at 161 s, so the next report needs
				// a check later than 221 s.
				if (t > 0 && now - t > hangTimeout.ToNanoSecsi()) {
					hung[i] = anyHung = true;
					// The same hang is reported again only after another full timeout.
					info->lastClear.store(now, std::memory_order_relaxed);
				}
			}
			if (anyHung)
				ReportHang(hung);
			SleepCheckInterval();
		}
	}

	std::string HangTimeoutSetting()
	{
		// Before the settings exist (tools, tests) the declared default applies.
		if (configHandler == nullptr)
			return cfgdataHangTimeout.defaultValue.ToString();
		return configHandler->GetString("HangTimeout");
	}

	bool MayClear()
	{
		return detectorRunning.load() && !Threading::IsWatchDogThread();
	}

	void WriteTimer(WatchDogThreadInfo* info, bool disarm)
	{
		info->lastClear.store(disarm ? 0 : Now());
	}
} // namespace

void Install()
{
	Install(HangTimeoutSetting());
}

void Install(const std::string& hangTimeoutText)
{
	// Text that is not a number reads as 0 and so disables the detector, just like "-1".
	const int secs = std::atoi(hangTimeoutText.c_str());
	Install(tarnel_time::FromSecs(secs < 1 ? 0 : secs), tarnel_time::FromSecs(1));
}

void Install(tarnel_time timeout, tarnel_time interval)
{
	std::scoped_lock lock(wdmutex);
	// Done before the early returns below, so threads can register and deregister normally even
	// when no detector runs; clears then return at once because detectorRunning is still false.
	ResetAll();
	threadNumTable.clear();
	for (unsigned int i = 0; i < NumSlots; ++i)
		threadNumTable[HashName(threadNames[i])] = i;

	if (Platform::IsRunningInDebugger()) {
		LOG_L(L_NOTICE, "[WatchDog::%s] disabled (gdb detected)", "Install");
		return;
	}
	if (timeout <= tarnel_notime) {
		LOG_L(L_NOTICE, "[WatchDog::%s] disabled", "Install");
		return;
	}
	// The timeout and interval are plain variables, so they must be set before the thread that
	// reads them is created.
	hangTimeout = timeout;
	checkInterval = interval;
	detectorRunning.store(true);
	// cleared for a detector installed again after an uninstall, which would otherwise stop at once
	hangDetectorThreadInterrupted.store(false);
	hangDetectorThread = Threading::CreateNewThread("watchdog", HangDetectorLoop);
	LOG_L(L_NOTICE, "[WatchDog::%s] installed (hang-timeout: %is)", "Install", static_cast<int>(timeout.ToSecsi()));
}

void Uninstall()
{
	LOG("[WatchDog::%s][1] hangDetectorThread=%p (joinable=%d)", "Uninstall", static_cast<void*>(&hangDetectorThread),
	    hangDetectorThread.joinable() ? 1 : 0);
	if (!hangDetectorThread.joinable())
		return;

	{
		// The flag is set under the mutex the detector waits with. Otherwise it could change
		// between the detector's test and its wait, the notification would be lost, and the join
		// would last a full interval.
		std::scoped_lock wake(sleepMutex);
		hangDetectorThreadInterrupted.store(true);
	}
	sleepWake.notify_all();
	LOG("[WatchDog::%s][2]", "Uninstall");
	// Joined before taking the registration lock: a hang report in progress takes that lock.
	hangDetectorThread.join();
	std::scoped_lock lock(wdmutex);
	detectorRunning.store(false);
	LOG("[WatchDog::%s][3]", "Uninstall");
	ResetAll();
	threadNumTable.clear();
}

void RegisterThread(WatchdogThreadnum num, bool primary)
{
	std::scoped_lock lock(wdmutex);
	// Refuses a number already in use, even by the same thread; it must be deregistered first.
	if (num >= NumSlots || (registeredThreads[num].load() != nullptr && registeredThreads[num].load()->useCount != 0)) {
		LOG_L(L_ERROR, "[Watchdog::%s] Invalid thread number %u", "RegisterThread", static_cast<unsigned>(num));
		return;
	}
	const Threading::NativeThreadId self = Threading::GetCurrentThreadId();
	WatchDogThreadInfo* record = nullptr;
	// Looks for a record this thread already owns, then for a free one. The record's index need
	// not match the number.
	for (unsigned int i = 0; i < NumSlots && record == nullptr; ++i) {
		WatchDogThreadInfo& info = registeredThreadsData[i];
		if (info.useCount.load() != 0 && pthread_equal(info.nativeId, self) != 0)
			record = &info;
	}
	for (unsigned int i = 0; i < NumSlots && record == nullptr; ++i) {
		if (registeredThreadsData[i].useCount.load() == 0)
			record = &registeredThreadsData[i];
	}
	if (record == nullptr) {
		LOG_L(L_ERROR, "[Watchdog::%s] Internal error", "RegisterThread");
		return;
	}
	registeredThreads[num].store(record);
	record->threadHandle = Threading::GetCurrentThread();
	record->nativeId = self;
	record->lastClear.store(Now());
	record->useCount.fetch_add(1);
	LOG_L(L_NOTICE, "[WatchDog::%s] registering controls for thread [%s]", "RegisterThread", threadNames[num]);
	record->controls = Threading::GetCurrentThreadControls();

	threadSlots[num].isPrimary.store(primary);
	// Ranks start at 1, above the spare slot's 0. Electing comes last, so a new record is filled
	// in before the detector looks at it.
	threadSlots[num].registrationRank.store(++curorder);
	ElectActiveSlot(self);
}

bool DeregisterThread(WatchdogThreadnum num)
{
	std::scoped_lock lock(wdmutex);
	WatchDogThreadInfo* record = num < NumSlots ? registeredThreads[num].load() : nullptr;
	if (record == nullptr || record == NoneRecord() || record->useCount.load() == 0) {
		LOG_L(L_ERROR, "[Watchdog::%s] invalid thread number %u", "DeregisterThread", static_cast<unsigned>(num));
		return false;
	}
	threadSlots[num].isPrimary.store(false);
	threadSlots[num].registrationRank.store(0);
	threadSlots[num].isWatched.store(false);
	// Needs the record's id and use count intact, so it precedes the release below. If the main
	// thread gives up "load", "main" becomes watched again with the same running timer.
	ElectActiveSlot(record->nativeId);

	// The main thread giving up "load" keeps the controls it shares with "main".
	if (num == WDT_MAIN || !Threading::IsMainThread()) {
		LOG_L(L_NOTICE, "[WatchDog::%s] deregistering controls for thread [%s]", "DeregisterThread", threadNames[num]);
		record->controls.reset();
	}
	// fetch_sub returns the earlier count, so 1 means this was the thread's last number and the
	// record becomes free.
	if (record->useCount.fetch_sub(1) == 1) {
		record->lastClear.store(0);
		record->threadHandle = {};
		record->nativeId = {};
	}
	registeredThreads[num].store(NoneRecord());
	return true;
}

bool DeregisterCurrentThread()
{
	// The main role is tested first, so a main thread that also holds "load" gives up "main" here.
	if (Threading::IsMainThread())
		return DeregisterThread(WDT_MAIN);
	if (Threading::IsGameLoadThread())
		return DeregisterThread(WDT_LOAD);
	if (Threading::IsAudioThread())
		return DeregisterThread(WDT_AUDIO);
	if (Threading::IsFileSysThread())
		return DeregisterThread(WDT_VFSI);
	return false;
}

// Clearing one number also resets the other numbers of that thread, because the time is kept in
// their shared record.
void ClearTimer(WatchdogThreadnum num, bool disarm)
{
	if (!MayClear())
		return;
	WatchDogThreadInfo* record = num < NumSlots ? registeredThreads[num].load() : nullptr;
	if (record == nullptr || record->useCount.load() == 0) {
		LOG_L(L_ERROR, "[Watchdog::%s(num)] Invalid thread %d", "ClearTimer", static_cast<int>(num));
		return;
	}
	WriteTimer(record, disarm);
}

void ClearTimer(const char* name, bool disarm)
{
	if (!MayClear())
		return;
	const auto it = threadNumTable.find(HashName(name));
	WatchDogThreadInfo* record =
	    (it != threadNumTable.end() && it->second < NumSlots) ? registeredThreads[it->second].load() : nullptr;
	if (record == nullptr || record->useCount.load() == 0) {
		LOG_L(L_ERROR, "[Watchdog::%s(name)] Invalid thread name \"%s\"", "ClearTimer", name);
		return;
	}
	WriteTimer(record, disarm);
}

void ClearTimer(const Threading::NativeThreadId* threadId, bool disarm)
{
	if (!MayClear())
		return;
	const Threading::NativeThreadId id = threadId != nullptr ? *threadId : Threading::GetCurrentThreadId();
	unsigned int num = 0;
	for (; num < NumSlots; ++num) {
		WatchDogThreadInfo* record = registeredThreads[num].load();
		// The spare record is skipped so that its empty id is never compared. If no number
		// matches, the loop ends with num at 4, which the error line prints.
		if (record == NoneRecord() || pthread_equal(record->nativeId, id) == 0)
			continue;
		if (record->useCount.load() == 0)
			break;
		WriteTimer(record, disarm);
		return;
	}
	LOG_L(L_ERROR, "[Watchdog::%s(id)] Invalid thread %d (_threadId=%p)", "ClearTimer", static_cast<int>(num),
	      static_cast<const void*>(threadId));
}

void ClearTimers(bool disarm, bool onlyPrimary)
{
	if (!detectorRunning.load())
		return;
	for (unsigned int i = 0; i < NumSlots; ++i) {
		if (onlyPrimary && !threadSlots[i].isPrimary.load())
			continue;
		// Unregistered numbers write to the spare record, which belongs to no thread.
		WriteTimer(registeredThreads[i].load(), disarm);
	}
}

bool HasThread(WatchdogThreadnum num)
{
	if (num >= NumSlots)
		return false;
	const WatchDogThreadInfo* record = registeredThreads[num].load();
	return record != nullptr && record != NoneRecord();
}

} // namespace Watchdog
