// Objects that carry out actions registered under names (CommandReceiver: the
// key bindings, the camera handler) and the registry that finds them by an
// action's command word (CommandConsole, the global `gameCommandConsole`). The
// registry does not own its receivers, which outlive it. Main thread only.
// Unsynced.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Action;

class CommandReceiver {
public:
	virtual ~CommandReceiver() = default;
	/// Called with every action whose command word this receiver registered.
	virtual void PushAction(const Action& action) = 0;

	/// Adds (name, this) to the console's list unsorted; names are lower case.
	void RegisterAction(const std::string& name);
	/// Every registrar calls it once after its last RegisterAction.
	static void SortRegisteredActions();
};

class CommandConsole {
public:
	/// Sorts the registry by name and keeps the first entry of each name.
	void SortCommandMap();
	/// Whether the action was handled: the "commands" listing, or a receiver was called.
	bool ExecuteAction(const Action& action);

	void AddCommandReceiver(const std::string& name, CommandReceiver* receiver);
	const std::vector<std::pair<std::string, CommandReceiver*>>& GetCommandMap() const { return commandMap; }

private:
	std::vector<std::pair<std::string, CommandReceiver*>> commandMap;
};

extern CommandConsole gameCommandConsole;
