/*
 * Defines the unsynced chat and console commands and puts them into a registry one group at a
 * time. Each command is a small executor class whose Execute reads the action's argument text and
 * hands it on: to the game's network chat, the config handler, the shared input line, the console
 * history or the host. The two private-message commands share Words and SendChat, and the two help
 * commands look into both command registries. Bad arguments are answered with a logged warning,
 * and the action still counts as handled.
 */
#include "Game/ChatActionExecutors.h"

#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/UnsyncedActionExecutors.h"

#include "Game/ConsoleHistory.h"
#include "Game/Game.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/NetProtocol.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace {
// The callers read two pieces at most: the first word, and in words[1] the text that follows it.
// For "bob hello there" they take "bob" as the name and "hello there" as the message.
std::vector<std::string> Words(const std::string& text)
{
	return CSimpleParser::Tokenize(text, 1);
}

// Without a running game the text is dropped silently. The destination is a player number, or -1
// from "Say", which names no single player.
void SendChat(const std::string& text, int destination)
{
	if (game != nullptr)
		game->SendNetChat(text, destination);
}

class SayActionExecutor : public IUnsyncedActionExecutor {
public:
	SayActionExecutor() : IUnsyncedActionExecutor("Say", "Say something in (public) chat") {}
	bool Execute(const UnsyncedAction& action) const override
	{
		SendChat(action.GetAction().extra, -1);
		return true;
	}
};

class SayPrivateActionExecutor : public IUnsyncedActionExecutor {
public:
	SayPrivateActionExecutor()
	    : IUnsyncedActionExecutor("W", "Say something in private to a specific player, by player-name")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		const std::vector<std::string> words = Words(action.GetAction().extra);
		if (words.empty()) {
			LOG_L(L_WARNING, "/w: wrong syntax (which is '/w %%playername')");
			return true;
		}
		// A negative number means that no player has this name.
		const int playerID = playerHandler.Player(words[0]);
		if (playerID < 0) {
			LOG_L(L_WARNING, "/w: Player not found: %s", words[0].c_str());
			return true;
		}
		// A name with nothing after it still sends, with an empty message.
		SendChat((words.size() > 1) ? words[1] : "", playerID);
		return true;
	}
};

class SayPrivateByPlayerIDActionExecutor : public IUnsyncedActionExecutor {
public:
	SayPrivateByPlayerIDActionExecutor()
	    : IUnsyncedActionExecutor("WByNum", "Say something in private to a specific player, by player-ID")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		const std::vector<std::string> words = Words(action.GetAction().extra);
		// Starts as true so that an empty argument ends in the syntax warning. The 0 that stands
		// in for the missing word would otherwise pass as the number of a real player.
		bool failed = true;
		const int playerID = words.empty() ? 0 : StringToInt<int>(words[0], &failed);
		if (failed) {
			LOG_L(L_WARNING, "/WByNum: wrong syntax (which is '/WByNum %%playerid')");
			return true;
		}
		// The numbers past the players name allies, spectators and everyone: not a private message.
		if (playerID < 0 || playerID >= playerHandler.NumPlayers()) {
			LOG_L(L_WARNING, "Player-ID invalid: %i", playerID);
			return true;
		}
		// Here the number is a valid index: with four players only 0 to 3 get this far.
		SendChat((words.size() > 1) ? words[1] : "", playerID);
		return true;
	}
};

class EchoActionExecutor : public IUnsyncedActionExecutor {
public:
	EchoActionExecutor() : IUnsyncedActionExecutor("Echo", "Write a string to the log file") {}
	bool Execute(const UnsyncedAction& action) const override
	{
		// The text is passed as an argument, never as the format, so a percent sign in it is
		// printed as it stands.
		LOG_L(L_NOTICE, "%s", action.GetAction().extra.c_str());
		return true;
	}
};

// One class for two commands: "TSet" writes to the overlay, "Set" to the persistent settings. The
// flag picks the name, the description and the target of the write.
class SetActionExecutor : public IUnsyncedActionExecutor {
public:
	explicit SetActionExecutor(bool overlay)
	    : IUnsyncedActionExecutor(
	          overlay ? "TSet" : "Set",
	          std::string("Set a config key=value pair") +
	              (overlay ? " in the overlay, meaning it will not be persisted for future games" : "")),
	      useOverlay(overlay)
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		const std::vector<std::string> words = Words(action.GetAction().extra);
		// Both a key and a value are required, so "/set SomeKey" alone is refused and changes
		// nothing.
		if (words.size() != 2) {
			LOG_L(L_WARNING, "/%s: wrong syntax (which is '/%s %%cfgtag %%cfgvalue')", GetCommand().c_str(),
			      GetCommand().c_str());
			return true;
		}
		if (configHandler == nullptr)
			return true;
		// Key bindings and Lua's SendCommands run this action too, so a read-only key (one
		// that widens what content may do) is set in the settings file only, by hand.
		if (configHandler->IsReadOnly(words[0])) {
			LOG_L(L_WARNING, "/%s: key \"%s\" is read-only; only the settings file sets it", GetCommand().c_str(),
			      words[0].c_str());
			return true;
		}
		// Lines content runs (SendCommands) set only what content may, within its handle's budget.
		if (configHandler->RunningContentCommands()) {
			// Stays empty on success. Otherwise it holds the end of the sentence logged below,
			// from whichever check refused first: the general rule for the key and the value's
			// size, or the write charged to the content's handle.
			std::string why;
			if (const char* refusal = ConfigHandler::ContentRefusal(words[0], words[1].size(), useOverlay))
				why = refusal;
			else
				why = configHandler->SetContentString(configHandler->ContentCommandsHandle(), words[0], words[1],
				                                      useOverlay);
			if (!why.empty())
				LOG_L(L_WARNING, "/%s: key \"%s\" is %s", GetCommand().c_str(), words[0].c_str(), why.c_str());
			return true;
		}
		// Reached only outside content commands, so neither the content rules nor a budget apply
		// to this write.
		configHandler->SetString(words[0], words[1], useOverlay);
		return true;
	}

private:
	bool useOverlay;
};

// Opens the input line for typing. Four registrations differ only in the name, the destination
// prefix and whether that prefix replaces the one in use.
class ChatActionExecutor : public IUnsyncedActionExecutor {
public:
	ChatActionExecutor(const std::string& suffix, std::string chatPrefix, bool setsPrefix)
	    : IUnsyncedActionExecutor("Chat" + suffix, "Starts waiting for intput to be sent to " + suffix),
	      chatPrefix(std::move(chatPrefix)), setsPrefix(setsPrefix)
	{
	}
	bool Execute(const UnsyncedAction& /*action*/) const override
	{
		GameControllerTextInput& line = gameTextInput;
		if (line.hooks.startTextInput)
			line.hooks.startTextInput();
		// Plain "Chat" keeps the destination used last.
		if (setsPrefix)
			line.inputPrefix = chatPrefix;
		line.isWriting = true;
		line.isPromptMode = true;
		line.skipNextChar = false;
		line.promptText = "Say: ";
		// Must follow the choice of the prefix above, since the line starts out as a copy of it.
		// After "ChatAlly" the text is "a:" and the cursor stands at 2, behind the prefix.
		line.inputText = line.inputPrefix;
		line.cursorPos = static_cast<int>(line.inputText.size());
		// Browsing starts again behind the newest line, wherever the previous use of the input
		// line left off.
		gameConsoleHistory.ResetPosition();
		return true;
	}

private:
	std::string chatPrefix;
	bool setsPrefix;
};

class PasteTextActionExecutor : public IUnsyncedActionExecutor {
public:
	PasteTextActionExecutor()
	    : IUnsyncedActionExecutor("PasteText",
	                              "Paste either the argument string(s) or the content of the clip-board to chat input")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		// Takes the raw line instead of the argument text, and passes on the input line's own
		// answer as the result.
		return gameTextInput.CheckHandlePasteCommand(action.GetAction().rawline);
	}
};

class BufferTextActionExecutor : public IUnsyncedActionExecutor {
public:
	BufferTextActionExecutor()
	    : IUnsyncedActionExecutor("BufferText", "Write the argument string(s) directly to the console history")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		// "buffertext" and one blank.
		constexpr size_t CommandBytes = 11;
		const std::string& rawline = action.GetAction().rawline;
		// Something must follow the blank: "buffertext hi" has 13 bytes and stores "hi", while
		// "buffertext " has exactly 11 and is refused. AddLine also takes off a chat destination
		// prefix, so "a:hi" is stored as "hi".
		if (rawline.size() > CommandBytes)
			gameConsoleHistory.AddLine(rawline.substr(CommandBytes));
		else
			LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
		return true;
	}
};

class InputTextGeoActionExecutor : public IUnsyncedActionExecutor {
public:
	InputTextGeoActionExecutor()
	    : IUnsyncedActionExecutor("InputTextGeo", "Move and/or resize the input-text field (the \"Say: \" thing)")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		if (action.GetAction().extra.empty()) {
			LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
			return true;
		}
		if (game != nullptr)
			game->ParseInputTextGeometry(action.GetAction().extra);
		return true;
	}
};

class SendActionExecutor : public IUnsyncedActionExecutor {
public:
	SendActionExecutor()
	    : IUnsyncedActionExecutor("Send", "Send a string as raw network message to the game host (for debugging only)")
	{
	}
	bool Execute(const UnsyncedAction& action) const override
	{
		// The argument text becomes an action of its own, so the word "Send" is not part of what
		// goes out.
		Actions::SendCommand(Action(action.GetAction().extra));
		return true;
	}
};

// A template because the two registries hold different executor types. A registry that does not
// exist lists nothing.
template <class Executor> void ListExecutors(IGameCommands<Executor>* registry, const char* kind)
{
	if (registry == nullptr)
		return;
	for (const auto& [name, executor] : registry->GetSortedActionExecutors()) {
		LOG_L(L_NOTICE, "/%-30s  (%s)  %s", executor->GetCommand().c_str(), kind, executor->GetDescription().c_str());
	}
}

class CommandListActionExecutor : public IUnsyncedActionExecutor {
public:
	CommandListActionExecutor()
	    : IUnsyncedActionExecutor(
	          "CommandList", "Prints all the available chat commands with description (if available) to the console")
	{
	}
	bool Execute(const UnsyncedAction& /*action*/) const override
	{
		LOG_L(L_NOTICE, "Chat commands plus description");
		LOG_L(L_NOTICE, "==============================");
		// The two leading blanks make the word as wide as "unsynced", which keeps the descriptions
		// in one column.
		ListExecutors(SyncedGameCommands::GetInstance(), "  synced");
		ListExecutors(UnsyncedGameCommands::GetInstance(), "unsynced");
		return true;
	}
};

class CommandHelpActionExecutor : public IUnsyncedActionExecutor {
public:
	CommandHelpActionExecutor() : IUnsyncedActionExecutor("CommandHelp", "Prints info about a specific chat command") {}
	bool Execute(const UnsyncedAction& action) const override
	{
		const std::vector<std::string> words = Words(action.GetAction().extra);
		if (words.empty()) {
			LOG_L(L_WARNING, "missing command-name");
			return true;
		}
		// The lookup uses the lower-case name, while the warning at the end repeats the name as it
		// was typed.
		const std::string name = StringToLower(words[0]);
		const UnsyncedGameCommands* unsynced = UnsyncedGameCommands::GetInstance();
		const SyncedGameCommands* synced = SyncedGameCommands::GetInstance();
		// The unsynced registry is asked first, so a name known to both prints only its unsynced
		// entry. A missing registry counts as having no match.
		if (const auto* executor = (unsynced != nullptr) ? unsynced->GetActionExecutor(name) : nullptr) {
			Print(*executor, "unsynced");
			return true;
		}
		if (const auto* executor = (synced != nullptr) ? synced->GetActionExecutor(name) : nullptr) {
			Print(*executor, "  synced");
			return true;
		}
		LOG_L(L_WARNING, "No chat command registered with name \"%s\" (case-insensitive)", words[0].c_str());
		return true;
	}

private:
	template <class Executor> static void Print(const Executor& executor, const char* kind)
	{
		LOG_L(L_NOTICE, "/%-30s  (%s)  %s", executor.GetCommand().c_str(), kind, executor.GetDescription().c_str());
	}
};
} // namespace

// Adds one group per call, so the caller can register other actions between the groups and keep
// its own order.
void AddChatActionExecutors(UnsyncedGameCommands& commands, EChatGroup group)
{
	using UnsyncedActions::Add;
	switch (group) {
	case EChatGroup::Say:
		Add<SayActionExecutor>(commands);
		Add<SayPrivateActionExecutor>(commands);
		Add<SayPrivateByPlayerIDActionExecutor>(commands);
		Add<EchoActionExecutor>(commands);
		Add<SetActionExecutor>(commands, true);
		Add<SetActionExecutor>(commands, false);
		return;
	case EChatGroup::Chat:
		Add<ChatActionExecutor>(commands, "", "", false);
		// An empty prefix that is set, unlike plain "Chat" above: after "ChatAlly" this one clears
		// "a:", while plain "Chat" would keep it.
		Add<ChatActionExecutor>(commands, "All", "", true);
		Add<ChatActionExecutor>(commands, "Ally", "a:", true);
		Add<ChatActionExecutor>(commands, "Spec", "s:", true);
		return;
	case EChatGroup::Text:
		Add<PasteTextActionExecutor>(commands);
		Add<BufferTextActionExecutor>(commands);
		Add<InputTextGeoActionExecutor>(commands);
		return;
	case EChatGroup::Send:
		Add<SendActionExecutor>(commands);
		return;
	case EChatGroup::Listing:
		Add<CommandListActionExecutor>(commands);
		Add<CommandHelpActionExecutor>(commands);
		return;
	}
}
