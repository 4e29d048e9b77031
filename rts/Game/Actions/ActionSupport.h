// Helpers the executors share: the words of an argument text, the state
// message, and sending a command message to the server that refuses a text
// too long for one message instead of throwing. Main thread. Unsynced.
#pragma once

#include <string>
#include <vector>

class Action;

namespace Actions {
/// The blank- and tab-separated words of the text.
std::vector<std::string> Words(const std::string& text);
/// "%s is %s!" at Notice with "enabled" or "disabled".
void LogSwitch(const char* subject, bool enabled);
/// The flag after the on/off rule: empty toggles, else the text's truth value.
bool Switched(bool value, const std::string& text, bool inverse = false);
/// Sends the action as a command message of the local player; false (with a warning)
/// when it does not fit one message or there is no link.
bool SendCommand(const Action& action);
/// The same for a command line ("word arguments").
bool SendCommand(const std::string& line);
} // namespace Actions
