/*
 * Checks how a console hands a typed command line to the receiver registered for its first word,
 * and how it answers the built-in "commands" itself. Receivers are registered, the map is sorted,
 * and then actions are executed; the tests read back what each receiver got or what was logged.
 */
#include "Interface/UI/Console.h"

#include "Net/Protocol/Action.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Joins command and rest with a bar, so one string shows how a line was split: "Bind a  x // note"
// arrives as "bind|a  x".
class CRecordingReceiver : public CommandReceiver {
public:
	void PushAction(const Action& action) override { received.push_back(action.command + "|" + action.extra); }
	std::vector<std::string> received;
};
} // namespace

TEST(CommandConsole, FindsTheReceiverOfExactlyTheCommandWord)
{
	CommandConsole console;
	CRecordingReceiver keys;
	CRecordingReceiver camera;
	console.AddCommandReceiver("keyload", &keys);
	console.AddCommandReceiver("bind", &keys);
	console.AddCommandReceiver("viewfps", &camera);
	// Registering the same word again must not give a second entry in the list of names below.
	console.AddCommandReceiver("keyload", &keys);
	console.SortCommandMap();

	std::vector<std::string> names;
	for (const auto& entry : console.GetCommandMap())
		names.push_back(entry.first);
	EXPECT_EQ(names, (std::vector<std::string>{"bind", "keyload", "viewfps"}));

	EXPECT_TRUE(console.ExecuteAction(Action("Bind a  x // note")));
	EXPECT_TRUE(console.ExecuteAction(Action("viewfps")));
	// Near misses: a prefix of a command, a leading slash, a longer word, an empty line and a word
	// sorting after the last entry.
	for (const char* line : {"key", "/bind a x", "keyloadx", "", "zzz"}) {
		SCOPED_TRACE(line);
		EXPECT_FALSE(console.ExecuteAction(Action(line)));
	}
	EXPECT_EQ(keys.received, (std::vector<std::string>{"bind|a  x"}));
	EXPECT_EQ(camera.received, (std::vector<std::string>{"viewfps|"}));
}

TEST(CommandConsole, CommandsListsTheRegistryWithoutCallingAReceiver)
{
	CommandConsole console;
	{
		CLogCapture capture;
		EXPECT_TRUE(console.ExecuteAction(Action("commands")));
		EXPECT_EQ(capture.AllText(), "Registered commands:\n");
	}
	CRecordingReceiver keys;
	console.AddCommandReceiver("unbind", &keys);
	console.AddCommandReceiver("bind", &keys);
	// Registered under the built-in's own name to show that the built-in still answers first.
	console.AddCommandReceiver("commands", &keys);
	console.SortCommandMap();
	CLogCapture capture;
	EXPECT_TRUE(console.ExecuteAction(Action("COMMANDS")));
	EXPECT_EQ(capture.AllText(), "Registered commands:\nbind\ncommands\nunbind\n");
	EXPECT_TRUE(keys.received.empty());
}
