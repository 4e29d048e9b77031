#include "System/Threading/Threading.h"

#include "System/Platform/ErrorHandler.h"

#include <array>
#include <atomic>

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

	void ThreadStart(const std::string& name, const std::function<void()>& f,
	                 std::shared_ptr<ThreadControls>* controlsOut, ThreadControls* temporary)
	{
		if (!name.empty())
			SetThreadName(name);
		if (controlsOut != nullptr)
			SetupCurrentThreadControls(*controlsOut);

		{
			std::scoped_lock lock(temporary->startMutex);
			temporary->started = true;
			temporary->startSignal.notify_one();
		}
		// The creator may destroy the temporary from here on.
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
	ThreadControls temporary;
	std::unique_lock lock(temporary.startMutex);
	std::thread thread(ThreadStart, name, std::move(f), controlsOut, &temporary);
	temporary.startSignal.wait(lock, [&temporary] { return temporary.started; });
	return thread;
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
