/*
 * Keeps a flat list of name and receiver pairs that registration appends to and sorting puts in
 * order without repeats. Actions are found in it by binary search, so a name added after the last
 * sort may be missed until the next one.
 */
#include "Interface/UI/Console.h"

#include "Net/Protocol/Action.h"
#include "System/Log/ILog.h"

#include <algorithm>

CommandConsole gameCommandConsole;

namespace {
using Entry = std::pair<std::string, CommandReceiver*>;

// Compares names alone, so receivers of one name count as equal and a null receiver will do in a
// search key.
bool NameLess(const Entry& a, const Entry& b)
{
	return a.first < b.first;
}
} // namespace

void CommandReceiver::RegisterAction(const std::string& name)
{
	gameCommandConsole.AddCommandReceiver(name, this);
}

void CommandReceiver::SortRegisteredActions()
{
	gameCommandConsole.SortCommandMap();
}

void CommandConsole::AddCommandReceiver(const std::string& name, CommandReceiver* receiver)
{
	commandMap.emplace_back(name, receiver);
}

void CommandConsole::SortCommandMap()
{
	// Stable, so that of two receivers under one name the first registered wins.
	std::stable_sort(commandMap.begin(), commandMap.end(), NameLess);
	commandMap.erase(std::unique(commandMap.begin(), commandMap.end(),
	                             [](const Entry& a, const Entry& b) { return a.first == b.first; }),
	                 commandMap.end());
}

bool CommandConsole::ExecuteAction(const Action& action)
{
	// Answered before the search, so a receiver registered as "commands" is not reached.
	if (action.command == "commands") {
		LOG_L(L_NOTICE, "Registered commands:");
		for (const Entry& entry : commandMap)
			LOG_L(L_NOTICE, "%s", entry.first.c_str());
		return true;
	}
	const auto it = std::lower_bound(commandMap.begin(), commandMap.end(), Entry{action.command, nullptr}, NameLess);
	// lower_bound may stop at the next greater name: "move" among "look" and "next" lands on
	// "next".
	if (it == commandMap.end() || it->first != action.command)
		return false;
	it->second->PushAction(action);
	return true;
}
