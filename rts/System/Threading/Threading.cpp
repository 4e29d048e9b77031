#include "System/Threading/Threading.h"

#include "System/Platform/CrashHandler.h"
#include "System/Platform/ErrorHandler.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace Threading {
namespace {
	enum ThreadRole { RoleMain = 0, RoleGameLoad, RoleAudio, RoleFileSys, RoleWatchDog, RoleCount };

	// Roles are read by other threads while being recorded (the main thread asks
	// about the game-load thread during loading), hence atomics.
	std::array<std::atomic<NativeThreadId>, RoleCount> nativeThreadIDs{};

	thread_local std::shared_ptr<ThreadControls> localThreadControls;

	Error threadError{};

	void RecordRole(ThreadRole role)
	{
		nativeThreadIDs[role].store(GetCurrentThreadId());
	}

	bool HasRole(ThreadRole role, NativeThreadId threadId)
	{
		const NativeThreadId recorded = nativeThreadIDs[role].load();
		// An unrecorded role holds 0 and matches no thread.
		return recorded != NativeThreadId{} && pthread_equal(recorded, threadId) != 0;
	}

	/// Where new threads report that they run; lives on the creator's stack.
	struct SStartGate {
		std::mutex mutex;
		std::condition_variable signal;
		std::size_t started = 0;

		void WaitFor(std::size_t count)
		{
			std::unique_lock lock(mutex);
			signal.wait(lock, [this, count] { return started == count; });
		}
	};

	void ThreadStart(const std::string& name, const std::function<void()>& f,
	                 std::shared_ptr<ThreadControls>* controlsOut, SStartGate* gate)
	{
		// A stack overflow on this thread must still find a stack for its report.
		CrashHandler::SetupThreadAltStack();
		if (!name.empty())
			SetThreadName(name);
		if (controlsOut != nullptr)
			SetupCurrentThreadControls(*controlsOut);

		if (gate != nullptr) {
			std::scoped_lock lock(gate->mutex);
			++gate->started;
			gate->signal.notify_one();
		}
		// The creator may destroy the gate from here on.
		CatchFatalErrors(f);
	}
} // namespace

void SetMainThread()
{
	RecordRole(RoleMain);
	SetupCurrentThreadControls(localThreadControls);
}

void SetGameLoadThread()
{
	RecordRole(RoleGameLoad);
	if (!IsMainThread())
		SetupCurrentThreadControls(localThreadControls);
}

void SetAudioThread()
{
	RecordRole(RoleAudio);
}

void SetFileSysThread()
{
	RecordRole(RoleFileSys);
	SetupCurrentThreadControls(localThreadControls);
}

void SetWatchDogThread()
{
	RecordRole(RoleWatchDog);
}

bool HasMainThread()
{
	return nativeThreadIDs[RoleMain].load() != NativeThreadId{};
}
bool IsMainThread()
{
	return HasRole(RoleMain, GetCurrentThreadId());
}
bool IsMainThread(NativeThreadId threadId)
{
	return HasRole(RoleMain, threadId);
}
bool IsGameLoadThread()
{
	return HasRole(RoleGameLoad, GetCurrentThreadId());
}
bool IsGameLoadThread(NativeThreadId threadId)
{
	return HasRole(RoleGameLoad, threadId);
}
bool IsAudioThread()
{
	return HasRole(RoleAudio, GetCurrentThreadId());
}
bool IsAudioThread(NativeThreadId threadId)
{
	return HasRole(RoleAudio, threadId);
}
bool IsFileSysThread()
{
	return HasRole(RoleFileSys, GetCurrentThreadId());
}
bool IsFileSysThread(NativeThreadId threadId)
{
	return HasRole(RoleFileSys, threadId);
}
bool IsWatchDogThread()
{
	return HasRole(RoleWatchDog, GetCurrentThreadId());
}
bool IsWatchDogThread(NativeThreadId threadId)
{
	return HasRole(RoleWatchDog, threadId);
}

void SetThreadName(const std::string& name)
{
	// The kernel rejects names longer than 15 bytes instead of cutting them.
	const std::string shortName = name.substr(0, 15);
	pthread_setname_np(pthread_self(), shortName.c_str());
}

NativeThreadHandle GetCurrentThread()
{
	return pthread_self();
}
NativeThreadId GetCurrentThreadId()
{
	return pthread_self();
}

std::thread CreateNewThread(std::function<void()> f, std::shared_ptr<ThreadControls>* controlsOut)
{
	return CreateNewThread(std::string(), std::move(f), controlsOut);
}

std::thread CreateNewThread(const std::string& name, std::function<void()> f,
                            std::shared_ptr<ThreadControls>* controlsOut)
{
	SStartGate gate;
	std::thread thread(ThreadStart, name, std::move(f), controlsOut, &gate);
	gate.WaitFor(1);
	return thread;
}

std::vector<std::thread> CreateNewThreads(const std::string& name, std::vector<std::function<void()>> fs)
{
	// No waiting: on a busy machine each start can take a scheduler slice, and
	// nothing here is handed over that the creator would have to wait for.
	std::vector<std::thread> threads;
	threads.reserve(fs.size());
	try {
		for (std::function<void()>& f : fs)
			threads.emplace_back(ThreadStart, name, std::move(f), nullptr, nullptr);
	} catch (const std::system_error&) {
		// The system refused one: the caller gets those that were started.
	}
	return threads;
}

void SetupCurrentThreadControls(std::shared_ptr<ThreadControls>& controls)
{
	auto fresh = std::make_shared<ThreadControls>();
	fresh->nativeHandle = GetCurrentThread();
	controls = std::move(fresh);
}

std::shared_ptr<ThreadControls> GetCurrentThreadControls()
{
	return localThreadControls;
}

const Error* GetThreadErrorC()
{
	return &threadError;
}
Error* GetThreadErrorM()
{
	return &threadError;
}
} // namespace Threading
