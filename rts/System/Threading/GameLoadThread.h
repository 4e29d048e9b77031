// A thread for one long job beside the main loop (the game load, the thread
// pool's workers): named "gameload", in the deterministic floating-point
// mode, its failures handed to the main loop through the fatal-error report
// instead of ending the process on that thread. The owner joins it, at the
// latest when the object is destroyed. Used from the owner's thread only; the
// job protects what it shares by its own means. Unsynced.
#pragma once

#include <functional>
#include <thread>

class CGameLoadThread {
public:
	CGameLoadThread() = default;
	/// Starts the thread at once; `f` is moved into it.
	explicit CGameLoadThread(std::function<void()> f);
	~CGameLoadThread() { join(); }

	CGameLoadThread(CGameLoadThread&& other) noexcept = default;
	/// Joins this object's own thread first: a running thread is never dropped.
	CGameLoadThread& operator=(CGameLoadThread&& other) noexcept;
	CGameLoadThread(const CGameLoadThread&) = delete;
	CGameLoadThread& operator=(const CGameLoadThread&) = delete;

	/// Waits for the thread; does nothing once joined or moved from.
	void join();

private:
	static void WrapFunc(const std::function<void()>& f);

	std::thread thread;
};
