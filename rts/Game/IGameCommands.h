// The command registry of one kind of action executor (unsynced or synced):
// executors by lower-cased command name, built in place in the registry's own
// arena and destroyed with it, the sorted listing and the whole registry as
// JSON for the command listings. Filled and read on the main thread. The
// synced registry's executors run in step on every client; the registry
// itself holds no simulation state.
#pragma once

#include "Net/Protocol/Action.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

/// Reads one number from the start of the text as formatted stream input does in the "C"
/// locale: blanks skipped, an optional sign, the digits (for floating point also a
/// fraction and an exponent), anything after them ignored. No number gives 0, a number
/// out of range the type's largest or smallest value; both set `failed`. The process
/// locale is never consulted, so a decimal comma reads the same everywhere.
template <typename T> T StringToInt(const std::string& text, bool* failed = nullptr)
{
	static_assert(std::is_arithmetic_v<T>, "numbers only");
	const auto fail = [failed](T value) {
		if (failed != nullptr)
			*failed = true;
		return value;
	};
	size_t at = 0;
	// The stream skips what isspace does in the "C" locale.
	while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
		++at;
	bool negative = false;
	if (at < text.size() && (text[at] == '+' || text[at] == '-'))
		negative = (text[at++] == '-');
	const char* first = text.data() + at;
	const char* last = text.data() + text.size();
	if constexpr (std::is_integral_v<T>) {
		// Accumulated with the sign so that the smallest value reads without overflow.
		T value = 0;
		bool overflow = false;
		const char* p = first;
		for (; p != last && *p >= '0' && *p <= '9'; ++p) {
			const int digit = *p - '0';
			if (overflow)
				continue;
			if (negative) {
				if (value < (std::numeric_limits<T>::min() + digit) / 10) {
					overflow = true;
					continue;
				}
				value = static_cast<T>(value * 10 - digit);
			} else {
				if (value > (std::numeric_limits<T>::max() - digit) / 10) {
					overflow = true;
					continue;
				}
				value = static_cast<T>(value * 10 + digit);
			}
		}
		if (p == first)
			return fail(T{});
		if (overflow)
			return fail(negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max());
		if (failed != nullptr)
			*failed = false;
		return value;
	} else {
		// A stream reads no "inf" or "nan" words, which from_chars would.
		if (first == last || !((*first >= '0' && *first <= '9') || *first == '.'))
			return fail(T{});
		T value{};
		const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
		if (r.ec == std::errc::invalid_argument)
			return fail(T{});
		if (r.ec == std::errc::result_out_of_range || !std::isfinite(value))
			return fail(negative ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max());
		if (failed != nullptr)
			*failed = false;
		return negative ? -value : value;
	}
}

/// The command word in the form every registry key has: ASCII letters lower-cased, nothing else changed.
inline std::string ActionKey(std::string name)
{
	for (char& c : name) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return name;
}

/// The action an executor is given; built on the stack for one call and never stored.
class IAction {
public:
	explicit IAction(const Action& action) : action(action) {}
	virtual ~IAction() = default;

	const Action& GetAction() const { return action; }
	const std::string& GetCmd() const { return action.command; }
	const std::string& GetArgs() const { return action.extra; }

private:
	const Action& action;
};

/// An action as an unsynced executor gets it: from a key (maybe repeating) or typed.
class UnsyncedAction : public IAction {
public:
	UnsyncedAction(const Action& action, bool isRepeat) : IAction(action), isRepeat(isRepeat) {}
	/// True only for the repeats of a held key.
	bool IsRepeat() const { return isRepeat; }

private:
	bool isRepeat;
};

/// An action as a synced executor gets it: from a command message.
class SyncedAction : public IAction {
public:
	SyncedAction(const Action& action, int playerID) : IAction(action), playerID(playerID) {}
	/// The issuing player, or 255 for a command the server sent on its own behalf.
	int GetPlayerID() const { return playerID; }

private:
	int playerID;
};

template <class ActionType, bool synced> class IActionExecutor {
public:
	using Arguments = std::vector<std::pair<std::string, std::string>>;

	IActionExecutor(std::string command, std::string description, bool cheatRequired, Arguments arguments = {})
	    : command(std::move(command)), description(std::move(description)), cheatRequired(cheatRequired),
	      arguments(std::move(arguments))
	{
	}
	IActionExecutor(const IActionExecutor&) = delete;
	IActionExecutor& operator=(const IActionExecutor&) = delete;
	virtual ~IActionExecutor() = default;

	/// Whether the action was handled.
	virtual bool Execute(const ActionType& action) const = 0;

	/// The name in the case it was registered with; lookups ignore case.
	const std::string& GetCommand() const { return command; }
	const std::string& GetDescription() const { return description; }
	bool IsCheatRequired() const { return cheatRequired; }
	/// (argument text, meaning) in the order given.
	const Arguments& GetArguments() const { return arguments; }
	static constexpr bool IsSynced() { return synced; }

private:
	std::string command;
	std::string description;
	bool cheatRequired;
	Arguments arguments;
};

/// Runs in every client's message loop between frames: reads and changes synced state only.
class ISyncedActionExecutor : public IActionExecutor<SyncedAction, true> {
public:
	ISyncedActionExecutor(std::string command, std::string description, bool cheatRequired = false)
	    : IActionExecutor(std::move(command), std::move(description), cheatRequired)
	{
	}
};

/// Runs on the local program only; what must reach every client it sends as a message.
class IUnsyncedActionExecutor : public IActionExecutor<UnsyncedAction, false> {
public:
	using IActionExecutor::IActionExecutor;
	IUnsyncedActionExecutor(std::string command, std::string description)
	    : IActionExecutor(std::move(command), std::move(description), false)
	{
	}
	/// The key of the action was released; whether that was handled.
	virtual bool ExecuteRelease(const UnsyncedAction& action) const { return (void)action, false; }
};

template <class ExecutorType> class IGameCommands {
public:
	using SortedExecutors = std::vector<std::pair<std::string, ExecutorType*>>;
	static constexpr size_t ArenaBytes = 65536;

	IGameCommands() { actionExecutors.reserve(64); }
	IGameCommands(const IGameCommands&) = delete;
	IGameCommands& operator=(const IGameCommands&) = delete;
	virtual ~IGameCommands()
	{
		// Every executor lives in the arena, registered or not.
		for (ExecutorType* executor : allocated)
			executor->~ExecutorType();
	}

	virtual void AddDefaultActionExecutors() = 0;

	/// Registers under the lower-cased name; a name already present keeps its first executor.
	void AddActionExecutor(ExecutorType* executor)
	{
		if (executor == nullptr)
			return;
		actionExecutors.emplace(ActionKey(executor->GetCommand()), executor);
	}

	/// The executor of the command whatever its case; nullptr when there is none.
	ExecutorType* GetActionExecutor(const std::string& name) const
	{
		// Every pressed key with bound actions looks up here: a short word is lower-cased
		// on the stack and found without building a string.
		char key[64];
		if (name.size() > sizeof(key)) {
			const auto it = actionExecutors.find(ActionKey(name));
			return (it == actionExecutors.end()) ? nullptr : it->second;
		}
		for (size_t i = 0; i < name.size(); ++i) {
			const char c = name[i];
			key[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
		}
		const auto it = actionExecutors.find(std::string_view(key, name.size()));
		return (it == actionExecutors.end()) ? nullptr : it->second;
	}

	/// Every (lower-cased name, executor), ascending by name; valid until the next call.
	const SortedExecutors& GetSortedActionExecutors() const
	{
		sortedActionExecutors.clear();
		sortedActionExecutors.reserve(actionExecutors.size());
		for (const auto& entry : actionExecutors)
			sortedActionExecutors.emplace_back(entry.first, entry.second);
		std::sort(sortedActionExecutors.begin(), sortedActionExecutors.end(),
		          [](const auto& a, const auto& b) { return a.first < b.first; });
		return sortedActionExecutors;
	}

	size_t NumActionExecutors() const { return actionExecutors.size(); }

	/// One member per command under its lower-cased key, in key order; null for an empty registry.
	std::string JsonOutput() const
	{
		Json::Value root;
		for (const auto& [key, executor] : actionExecutors) {
			Json::Value entry(Json::objectValue);
			entry["command"] = executor->GetCommand();
			entry["description"] = executor->GetDescription();
			entry["cheatRequired"] = executor->IsCheatRequired();
			Json::Value arguments(Json::objectValue);
			for (const auto& [name, text] : executor->GetArguments())
				arguments[name] = text;
			entry["arguments"] = arguments;
			root[key] = entry;
		}
		Json::StreamWriterBuilder writer;
		writer["indentation"] = "   ";
		return Json::writeString(writer, root) + "\n";
	}

	/// Builds an executor in the arena; nullptr when it has no room left. The registry
	/// destroys it; registering it is the caller's.
	template <class ExecutorClass, typename... Args> ExecutorClass* AllocActionExecutor(Args&&... args)
	{
		static_assert(std::is_base_of_v<ExecutorType, ExecutorClass>, "an executor of this registry");
		// Rounded up to the class's alignment: an executor at an odd offset would be misaligned.
		const size_t offset = (executorMemoryUsed + alignof(ExecutorClass) - 1) & ~(alignof(ExecutorClass) - 1);
		if (alignof(ExecutorClass) > alignof(std::max_align_t) || offset + sizeof(ExecutorClass) > ArenaBytes)
			return nullptr;
		ExecutorClass* executor = ::new (executorMemory + offset) ExecutorClass(std::forward<Args>(args)...);
		executorMemoryUsed = offset + sizeof(ExecutorClass);
		allocated.push_back(executor);
		return executor;
	}

	size_t GetExecutorMemoryUsed() const { return executorMemoryUsed; }

protected:
	/// Takes the name out of the lookups; the executor stays in the arena until the registry goes.
	void RemoveActionExecutor(const std::string& name) { actionExecutors.erase(ActionKey(name)); }
	/// Registers a kept executor or withdraws it, leaving another one of its name alone.
	void SetExecutorRegistered(ExecutorType* executor, bool registered)
	{
		if (executor == nullptr)
			return;
		if (registered)
			AddActionExecutor(executor);
		else if (GetActionExecutor(executor->GetCommand()) == executor)
			RemoveActionExecutor(executor->GetCommand());
	}

private:
	/// Looks names up as views as well as strings.
	struct SKeyHash {
		using is_transparent = void;
		size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
	};
	std::unordered_map<std::string, ExecutorType*, SKeyHash, std::equal_to<>> actionExecutors;
	/// Scratch of the listing: refilled by each call, so a const registry can list itself.
	mutable SortedExecutors sortedActionExecutors;
	std::vector<ExecutorType*> allocated;
	alignas(std::max_align_t) unsigned char executorMemory[ArenaBytes];
	size_t executorMemoryUsed = 0;
};
