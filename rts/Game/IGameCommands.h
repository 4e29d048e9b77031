// The command registry of one kind of action executor (unsynced or synced):
// executors by lower-cased command name, and the whole registry as JSON for
// the command listings. The registry owns its executors. Filled and read on
// the main thread. Unsynced.
#pragma once

#include "Net/Protocol/Action.h"
#include "System/StringUtil.h"

#include <json/json.h>

#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

/// Reads one number from the start of the text as formatted stream input does, in
/// the "C" locale (blanks skipped, an optional sign, trailing text ignored); 0 and
/// `failed` set when none can be read.
template <typename T> T StringToInt(const std::string& text, bool* failed = nullptr)
{
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	T value{};
	in >> value;
	if (failed != nullptr)
		*failed = in.fail();
	return in.fail() ? T{} : value;
}

/// What every action executor declares about itself.
class IActionExecutorBase {
public:
	using Arguments = std::vector<std::pair<std::string, std::string>>;

	IActionExecutorBase(std::string command, std::string description, bool cheatRequired = false,
	                    Arguments arguments = {})
	    : command(std::move(command)), description(std::move(description)), cheatRequired(cheatRequired),
	      arguments(std::move(arguments))
	{
	}
	virtual ~IActionExecutorBase() = default;

	const std::string& GetCommand() const { return command; }
	const std::string& GetDescription() const { return description; }
	bool IsCheatRequired() const { return cheatRequired; }
	/// (argument name, argument description) in declaration order.
	const Arguments& GetArguments() const { return arguments; }

private:
	std::string command;
	std::string description;
	bool cheatRequired;
	Arguments arguments;
};

/// An action as an unsynced executor gets it: from a key (maybe repeated) or the console.
class UnsyncedAction {
public:
	UnsyncedAction(const Action& action, bool repeat) : action(action), repeat(repeat) {}
	const Action& GetAction() const { return action; }
	bool IsRepeat() const { return repeat; }

private:
	const Action& action;
	bool repeat;
};

/// An action as a synced executor gets it: from a command message of a player of the table.
class SyncedAction {
public:
	SyncedAction(const Action& action, int playerID) : action(action), playerID(playerID) {}
	const Action& GetAction() const { return action; }
	int GetPlayerID() const { return playerID; }

private:
	const Action& action;
	int playerID;
};

class IUnsyncedActionExecutor : public IActionExecutorBase {
public:
	using IActionExecutorBase::IActionExecutorBase;
	/// Whether the action was handled.
	virtual bool ExecuteAction(const UnsyncedAction& action) const { return (void)action, false; }
	/// The key of the action was released; whether that was handled.
	virtual bool ExecuteRelease(const UnsyncedAction& action) const { return (void)action, false; }
};

class ISyncedActionExecutor : public IActionExecutorBase {
public:
	using IActionExecutorBase::IActionExecutorBase;
	/// Runs on every client in the same frame: synced.
	virtual void ExecuteAction(const SyncedAction& action) const { (void)action; }
};

template <class Executor> class IGameCommands {
public:
	virtual ~IGameCommands() = default;

	/// Registers the built-in executors; none exist yet.
	virtual void AddDefaultActionExecutors() {}

	/// Takes ownership; an executor under the same lower-cased name is replaced.
	void AddActionExecutor(std::unique_ptr<Executor> executor)
	{
		const std::string key = StringToLower(executor->GetCommand());
		executors[key] = std::move(executor);
	}

	/// The executor of the command, whatever its case; nullptr when there is none.
	const Executor* GetActionExecutor(const std::string& command) const
	{
		const auto it = executors.find(StringToLower(command));
		return (it == executors.end()) ? nullptr : it->second.get();
	}

	const std::map<std::string, std::unique_ptr<Executor>>& GetActionExecutors() const { return executors; }

	/// (lower-cased name, executor) of every executor, by name.
	std::vector<std::pair<std::string, const Executor*>> GetSortedActionExecutors() const
	{
		std::vector<std::pair<std::string, const Executor*>> sorted;
		for (const auto& [name, executor] : executors)
			sorted.emplace_back(name, executor.get());
		return sorted;
	}

	/// One member per command under its key; "null" for an empty registry.
	std::string JsonOutput() const
	{
		Json::Value root;
		for (const auto& [key, executor] : executors) {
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

private:
	std::map<std::string, std::unique_ptr<Executor>> executors;
};
