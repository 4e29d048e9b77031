/*
 * Runs COB threads one script tick at a time while the scripts themselves start, stop and
 * reschedule threads. Joined threads live in one map; the running, waiting and sleeping lists hold
 * bare ids that are looked up again before use, so an id whose thread has gone is simply skipped.
 * Tick runs the runnable threads, applies the queued additions and removals, wakes due sleepers
 * and applies the queues again. Lua calls deferred by scripts collect separately by name hash
 * until RunDeferredCallins hands them over.
 */
#include "Sim/Units/Scripts/CobEngine.h"

#include "LuaHosting/LuaHashString.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "System/Log/ILog.h"

#include <new>
#include <utility>

// Bound by hand: the lifetime macro cannot name the destructor of a nested type.
void CCobEngine::SleepingThread::_ConstructInstance(void* memory)
{
	::new (memory) SleepingThread();
}
void CCobEngine::SleepingThread::_DestructInstance(void* instance)
{
	static_cast<SleepingThread*>(instance)->~SleepingThread();
}
CR_BIND_REGISTRY(CCobEngine::SleepingThread, nullptr, creg::CF_None, &CCobEngine::SleepingThread::_ConstructInstance,
                 &CCobEngine::SleepingThread::_DestructInstance)
CR_REG_METADATA(CCobEngine::SleepingThread, (CR_MEMBER(id), CR_MEMBER(wt)))

CR_BIND(CCobEngine)
CR_REG_METADATA(CCobEngine, (CR_MEMBER(threadInstances), CR_MEMBER(tickAddedThreads), CR_MEMBER(tickRemovedThreads),
                             CR_MEMBER(runningThreadIDs), CR_MEMBER(sleepingThreadIDs), CR_IGNORED(waitingThreadIDs),
                             CR_IGNORED(curThread), CR_IGNORED(deferredCallins), CR_MEMBER(currentTime),
                             CR_MEMBER(threadCounter)))

SCobLuaHooks SCobLuaHooks::hooks;
CCobEngine* cobEngine = nullptr;

// Resets the clock, the id counter and the sleep queue but not the thread map or the other lists,
// so an engine that was already used needs Kill first.
void CCobEngine::Init()
{
	tickAddedThreads.reserve(128);
	runningThreadIDs.reserve(512);
	waitingThreadIDs.reserve(512);
	sleepingThreadIDs = {};
	curThread = nullptr;
	currentTime = 0;
	threadCounter = 0;
}

void CCobEngine::Kill()
{
	// Threads go first: destroying one can run its stop callback, and whatever that queues is then
	// emptied by the lines below.
	threadInstances.clear();
	deferredCallins.clear();
	tickAddedThreads.clear();
	tickRemovedThreads.clear();
	runningThreadIDs.clear();
	waitingThreadIDs.clear();
	sleepingThreadIDs = {};
	curThread = nullptr;
}

int CCobEngine::AddThread(CCobThread&& thread)
{
	// Only a thread without an id draws a new one; a thread that already has one keeps it.
	if (thread.id == -1)
		thread.id = threadCounter++;
	const int id = thread.id;
	CCobThread& stored = threadInstances[id];
	stored = std::move(thread);
	// The owner is read from the stored thread because the parameter has been moved from.
	if (CCobInstance* owner = stored.GetOwner())
		owner->threadIDs.push_back(id);
	return id;
}

bool CCobEngine::RemoveThread(int id)
{
	const auto it = threadInstances.find(id);
	if (it == threadInstances.end())
		return false;
	// The node is unlinked first: the thread's stop callback may reach the engine.
	auto node = threadInstances.extract(it);
	// The extracted node dies on return, so the thread is destroyed when the map no longer lists
	// it; a nested RemoveThread of the same id finds nothing and returns false.
	return true;
}

CCobThread* CCobEngine::GetThread(int id)
{
	const auto it = threadInstances.find(id);
	return (it == threadInstances.end()) ? nullptr : &it->second;
}

void CCobEngine::ScheduleThread(const CCobThread* thread)
{
	switch (thread->state) {
		// The wake time is copied as the sort key, since the queue cannot reorder an entry after
		// it is pushed.
		case CCobThread::Sleeping: sleepingThreadIDs.push({thread->id, thread->wakeTime}); return;
		case CCobThread::Running: waitingThreadIDs.push_back(thread->id); return;
		default:
			LOG_L(L_ERROR, "[COBEngine::%s] unknown state %d for thread %d", "ScheduleThread",
			      static_cast<int>(thread->state), thread->id);
			return;
	}
}

void CCobEngine::ProcessQueuedThreads()
{
	// Removals first: an id queued by a signal may belong to a thread being added.
	// Taken out of the member while they run (a removal may queue more), and their
	// storage handed back afterwards.
	std::vector<int> removed;
	removed.swap(tickRemovedThreads);
	for (int id : removed)
		RemoveThread(id);
	removed.clear();
	// If a removal queued further ids, they stay in the member for the next call and the old
	// buffer is let go.
	if (tickRemovedThreads.empty())
		tickRemovedThreads.swap(removed);

	std::vector<CCobThread> added;
	added.swap(tickAddedThreads);
	for (CCobThread& t : added)
		AddThread(std::move(t));
	added.clear();
	if (tickAddedThreads.empty())
		tickAddedThreads.swap(added);
}

void CCobEngine::DropQueuedThreadsOf(const CCobInstance* owner)
{
	for (std::size_t i = 0; i < tickAddedThreads.size();) {
		if (tickAddedThreads[i].GetOwner() != owner) {
			// The index advances only past kept threads; after an erase the next thread has moved
			// into slot i.
			++i;
			continue;
		}
		tickAddedThreads[i].Orphan();
		tickAddedThreads.erase(tickAddedThreads.begin() + static_cast<std::ptrdiff_t>(i));
	}
}

void CCobEngine::TickThread(CCobThread* thread)
{
	// Kept in a local so that the depth is raised and lowered on the same script even if the
	// thread loses its owner during its tick.
	CCobInstance* owner = thread->GetOwner();
	if (owner != nullptr)
		++owner->runningDepth;
	curThread = thread;
	const int id = thread->id;
	// The owner may lose the thread while it runs, but not die: a script is never
	// replaced while its depth is above 0.
	const bool alive = thread->Tick();
	if (owner != nullptr)
		--owner->runningDepth;
	if (!alive)
		RemoveThread(id);
	curThread = nullptr;
}

void CCobEngine::Tick(int deltaTimeMs)
{
	// The clock moves before any thread runs, so the whole tick sees one time.
	currentTime += deltaTimeMs;
	for (int id : runningThreadIDs) {
		if (CCobThread* t = GetThread(id))
			TickThread(t);
	}
	// Threads that reschedule themselves during the pass go to the waiting list, which keeps the
	// loop above from iterating a growing vector. An id added after this swap is run two ticks
	// later, because the next tick swaps it in only after its own pass.
	runningThreadIDs.swap(waitingThreadIDs);
	waitingThreadIDs.clear();

	// Applied before waking, so that a sleeper removed during the running pass is not woken; the
	// second call applies what the woken threads queued.
	ProcessQueuedThreads();
	WakeSleepingThreads();
	ProcessQueuedThreads();
}

void CCobEngine::WakeSleepingThreads()
{
	while (!sleepingThreadIDs.empty()) {
		const SleepingThread top = sleepingThreadIDs.top();
		CCobThread* t = GetThread(top.id);
		if (t == nullptr) {
			sleepingThreadIDs.pop();
			continue;
		}
		// The comparison is strict: with the clock at 66, a thread due at 65 wakes now and one due
		// at 66 waits for a later tick. The top has the earliest wake time, so the rest can wait
		// too.
		if (t->wakeTime >= currentTime)
			return;
		sleepingThreadIDs.pop();
		switch (t->state) {
			case CCobThread::Sleeping:
				t->state = CCobThread::Running;
				TickThread(t);
				break;
			case CCobThread::Dead: RemoveThread(top.id); break;
			default:
				LOG_L(L_ERROR, "[COBEngine::%s] unknown state %d for thread %d", "WakeSleepingThreads",
				      static_cast<int>(t->state), t->id);
				break;
		}
	}
}

void CCobEngine::AddDeferredCallin(CCobDeferredCallin&& callin)
{
	deferredCallins[callin.funcHash].push_back(std::move(callin));
}

void CCobEngine::RunDeferredCallins()
{
	// The keys are copied because the map changes during delivery. Each batch leaves the map
	// before its hook runs, so a call deferred by the hook under the same name starts a new batch;
	// without a hook the batch is dropped.
	std::vector<int> keys;
	keys.reserve(deferredCallins.size());
	for (const auto& entry : deferredCallins)
		keys.push_back(entry.first);
	for (int key : keys) {
		const auto it = deferredCallins.find(key);
		std::vector<CCobDeferredCallin> batch = std::move(it->second);
		deferredCallins.erase(it);
		if (batch.empty() || SCobLuaHooks::hooks.cob2LuaBatch == nullptr)
			continue;
		const LuaHashString name(batch.front().funcName.c_str());
		SCobLuaHooks::hooks.cob2LuaBatch(name, batch);
	}
}

void CCobEngine::ShowScriptError(const std::string& msg)
{
	if (curThread != nullptr) {
		curThread->ShowError(msg.c_str());
		return;
	}
	LOG_L(L_ERROR, "[COBEngine::%s] \"%s\" outside script execution", "ShowScriptError", msg.c_str());
}
