// The COB thread scheduler: owns every COB thread alive after its first tick
// (in a node-based map, so a running thread never moves when others are added),
// runs the runnable ones each script tick, wakes sleepers in wake-time then id
// order, applies the additions and removals queued while threads ran, and
// batches the Lua calls COB code deferred for delivery after the frame. One
// engine exists while a game runs (`cobEngine`). Synced; main thread only.
#pragma once

#include "Sim/Units/Scripts/CobDeferredCallin.h"
#include "Sim/Units/Scripts/CobThread.h"
#include "System/creg/Creg.h"

#include <map>
#include <queue>
#include <string>
#include <vector>

class CCobInstance;
class CUnit;
class LuaHashString;

/// How COB code reaches the Lua rules, which lie above the simulation; installed by the
/// Lua side. Without them no rules handle exists for COB code.
struct SCobLuaHooks {
	/// Whether a rules handle exists.
	bool (*hasRules)() = nullptr;
	/// Synced call: writes the success flag to args[0] and results to args[1..9]; false
	/// when no rules handle took the call.
	bool (*cob2Lua)(const LuaHashString& name, const CUnit* unit, int argCount, int* args) = nullptr;
	/// Unsynced delivery of one function's queued calls to every environment that takes them.
	void (*cob2LuaBatch)(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins) = nullptr;

	static SCobLuaHooks hooks;
};

class CCobEngine {
	CR_DECLARE_STRUCT(CCobEngine)
public:
	struct SleepingThread {
		CR_DECLARE_STRUCT(SleepingThread)
		int id = -1;
		int wt = 0;
	};
	/// The queue's top is the smallest wake time, then the smallest id.
	struct CCobThreadComp {
		bool operator()(const SleepingThread& a, const SleepingThread& b) const
		{
			return (a.wt > b.wt) || (a.wt == b.wt && a.id > b.id);
		}
	};

	void Init();
	void Kill();
	void Tick(int deltaTimeMs);

	int AddThread(CCobThread&& thread);
	bool RemoveThread(int id);
	/// Sleeping threads go to the sleep queue, running ones to the next running pass.
	void ScheduleThread(const CCobThread* thread);
	/// A thread started while threads run; it joins at the next ProcessQueuedThreads.
	void QueueAddThread(CCobThread&& thread) { tickAddedThreads.push_back(std::move(thread)); }
	void QueueRemoveThread(int id) { tickRemovedThreads.push_back(id); }
	/// A destroyed script's threads must not join the engine afterwards.
	void DropQueuedThreadsOf(const CCobInstance* owner);
	void ProcessQueuedThreads();
	CCobThread* GetThread(int id);

	void AddDeferredCallin(CCobDeferredCallin&& callin);
	void RunDeferredCallins();

	/// Reported by the running thread with its position, else as outside script execution.
	void ShowScriptError(const std::string& msg);
	void SanityCheckThreads(const CCobInstance*) {}
	int GetCurrentTime() const { return currentTime; }
	// Read by the synced state dump.
	const std::map<int, CCobThread>& GetThreadInstances() const { return threadInstances; }
	const std::vector<int>& GetWaitingThreadIDs() const { return waitingThreadIDs; }
	/// The sleeping threads in the order the sleep queue releases them.
	std::vector<SleepingThread> GetSleepingThreadsInWakeOrder() const
	{
		auto queue = sleepingThreadIDs;
		std::vector<SleepingThread> ordered;
		ordered.reserve(queue.size());
		for (; !queue.empty(); queue.pop())
			ordered.push_back(queue.top());
		return ordered;
	}

	int threadCounter = 0;

private:
	/// Ticks the thread as the current one; removes it once it is dead.
	void TickThread(CCobThread* thread);
	void WakeSleepingThreads();

	std::map<int, CCobThread> threadInstances;
	std::vector<CCobThread> tickAddedThreads;
	std::vector<int> tickRemovedThreads;
	std::vector<int> runningThreadIDs;
	std::vector<int> waitingThreadIDs;
	std::map<int, std::vector<CCobDeferredCallin>> deferredCallins;
	std::priority_queue<SleepingThread, std::vector<SleepingThread>, CCobThreadComp> sleepingThreadIDs;
	CCobThread* curThread = nullptr;
	int currentTime = 0;
};

extern CCobEngine* cobEngine;
