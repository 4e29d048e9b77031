// A lock whose implementation can be switched at run time between a real mutex
// and one that does nothing, behind one lockable interface. Owners switch it
// only while no other thread can take it (between loading phases); lock and
// unlock are callable from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace tarnel {
/// The lockable interface both forms share; a scoped lock keeps a pointer to
/// the form it locked, so it always releases that one.
class mutex_wrapper_concept {
public:
	virtual ~mutex_wrapper_concept() = default;
	virtual void lock() = 0;
	virtual bool try_lock() = 0;
	virtual void unlock() = 0;
};

/// Locking succeeds at once and guards nothing.
class noop_mutex {
public:
	void lock() {}
	bool try_lock() { return true; }
	void unlock() {}
};

template <typename Mutex> class mutex_wrapper final : public mutex_wrapper_concept {
public:
	void lock() override { mutex.lock(); }
	bool try_lock() override { return mutex.try_lock(); }
	void unlock() override { mutex.unlock(); }
	Mutex& Get() { return mutex; }
	const Mutex& Get() const { return mutex; }

private:
	Mutex mutex;
};

/// Index 0: the no-op form; index 1: a real mutex of type Mutex (active at start).
template <typename Mutex> class WrappedSync {
public:
	static constexpr std::size_t NoopIndex = 0;
	static constexpr std::size_t RealIndex = 1;

	void SetActive(std::size_t index) { active.store(index == NoopIndex ? NoopIndex : RealIndex); }
	std::size_t GetActive() const { return active.load(); }
	/// The form active now; lock it through a scoped lock that keeps this pointer.
	mutex_wrapper_concept* GetActiveMutex() { return forms[active.load()]; }
	/// The real form whichever is active, for questions only it can answer.
	Mutex& Real() { return real.Get(); }
	const Mutex& Real() const { return real.Get(); }

	void lock() { GetActiveMutex()->lock(); }
	bool try_lock() { return GetActiveMutex()->try_lock(); }
	void unlock() { GetActiveMutex()->unlock(); }

private:
	mutex_wrapper<noop_mutex> noop;
	mutex_wrapper<Mutex> real;
	std::array<mutex_wrapper_concept*, 2> forms = {&noop, &real};
	std::atomic<std::size_t> active = RealIndex;
};
} // namespace tarnel
