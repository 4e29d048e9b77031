// Thread roles (main, game-load, audio, file-system initialisation, watchdog),
// thread names, the start-up hand-shake of new threads, per-thread controls and
// the shared error record of a failing non-main thread. Any thread may call
// these; roles are written by the thread taking the role. Unsynced.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Threading {
using NativeThreadHandle = pthread_t;
using NativeThreadId = pthread_t;

/// The per-thread handle shared by a thread, the watchdog and the crash handler.
struct ThreadControls {
	NativeThreadHandle nativeHandle{};
	bool isRunning = false;
	std::mutex startMutex;
	std::condition_variable startSignal;
	/// Set by a new thread once its controls are set up; guarded by startMutex.
	bool started = false;

	/// Threads cannot be stopped from outside here; always reports success.
	bool Suspend() { return true; }
	/// Counterpart of Suspend; always reports that nothing was resumed.
	bool Resume() { return false; }
};

/// The record through which a worker thread hands a fatal error to the main loop.
struct Error {
	char caption[512];
	char message[512];
	std::uint32_t flags;
};

void SetMainThread();
/// Keeps the main thread's controls when loading runs on the main thread.
void SetGameLoadThread();
void SetAudioThread();
void SetFileSysThread();
void SetWatchDogThread();

/// True once a thread has taken the main role; test and tool programs may have none.
bool HasMainThread();
bool IsMainThread();
bool IsMainThread(NativeThreadId threadId);
bool IsGameLoadThread();
bool IsGameLoadThread(NativeThreadId threadId);
bool IsAudioThread();
bool IsAudioThread(NativeThreadId threadId);
bool IsFileSysThread();
bool IsFileSysThread(NativeThreadId threadId);
bool IsWatchDogThread();
bool IsWatchDogThread(NativeThreadId threadId);

/// Names the calling thread; the kernel keeps at most 15 bytes, so longer names are cut.
void SetThreadName(const std::string& name);
NativeThreadHandle GetCurrentThread();
NativeThreadId GetCurrentThreadId();

/// Starts a thread running f and returns once it runs. When controlsOut is
/// given, the new thread stores its controls there before the call returns.
/// f runs inside the fatal-error catch list (CatchFatalErrors): an escaping
/// error becomes the thread error handed to the main loop, the thread ends.
std::thread CreateNewThread(std::function<void()> f, std::shared_ptr<ThreadControls>* controlsOut = nullptr);
/// The same for a thread that carries `name` from its start.
std::thread CreateNewThread(const std::string& name, std::function<void()> f,
                            std::shared_ptr<ThreadControls>* controlsOut = nullptr);
/// Starts one thread per function, all carrying `name` and running inside the
/// fatal-error catch list like CreateNewThread's, in the order of `fs`, without
/// waiting for any of them to run. When the system refuses a thread, the ones
/// started before it are returned.
std::vector<std::thread> CreateNewThreads(const std::string& name, std::vector<std::function<void()>> fs);
/// Replaces controls by new ones describing the calling thread.
void SetupCurrentThreadControls(std::shared_ptr<ThreadControls>& controls);
/// The calling thread's controls; empty for threads that never set theirs up.
std::shared_ptr<ThreadControls> GetCurrentThreadControls();

const Error* GetThreadErrorC();
/// Written once per failure by the failing thread, read by the main loop.
Error* GetThreadErrorM();
} // namespace Threading
