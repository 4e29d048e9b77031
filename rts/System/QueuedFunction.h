// Deferred calls: a function pointer with copies of its arguments, queued by one
// thread and executed later by another (the main thread runs the window calls
// other threads ask for). An object is owned by its queue; the queue's owner
// guards it. Unsynced.
#pragma once

#include <tuple>
#include <type_traits>

namespace tarnel {
class QueuedFunction {
public:
	virtual ~QueuedFunction() = default;
	virtual void Execute() const = 0;
};

/// Holds `func` and a copy of each argument; a text passed by reference is stored as an owned copy.
template <typename R, typename... Args> class TypedQueuedFunction : public QueuedFunction {
public:
	using Func = R (*)(Args...);

	template <typename... Values>
	explicit TypedQueuedFunction(Func func, Values&&... values) : func(func), args(std::forward<Values>(values)...)
	{
	}

	void Execute() const override
	{
		std::apply([this](const auto&... a) { func(a...); }, args);
	}

private:
	Func func;
	std::tuple<std::decay_t<Args>...> args;
};
} // namespace tarnel
