/*
 * Keeps the process-wide choice of action targets and the small parsing, logging and sending
 * helpers the executors share. Get falls back to a static default object until Set installs
 * another, and the default's menu calls go on to GameView. Both SendCommand forms meet in the one
 * taking an Action, where a missing link or an oversized text becomes a false return.
 */
#include "Game/Actions/ActionSupport.h"

#include "Game/Actions/ActionTargets.h"
#include "Game/GameView.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <memory>

namespace {
IActionTargets defaultTargets;
// Not owned: whoever installs an object must call Set(nullptr) before destroying it, or Get would
// hand out a dangling reference.
IActionTargets* installedTargets = nullptr;
} // namespace

IActionTargets& IActionTargets::Get()
{
	return (installedTargets != nullptr) ? *installedTargets : defaultTargets;
}

// The menu's Lua is the view's: a program without one has no menu to reload or tell.
void IActionTargets::EnableLuaMenu(bool enableCommand)
{
	GameView().EnableLuaMenu(enableCommand);
}

void IActionTargets::DisableLuaMenu()
{
	GameView().DisableLuaMenu();
}

bool IActionTargets::LuaMenuChat(const std::string& line, int playerNum)
{
	// An empty optional, when nothing could answer, becomes the same false as a line not taken.
	return GameView().MenuChatMessage(line, playerNum).value_or(false);
}

void IActionTargets::Set(IActionTargets* targets)
{
	installedTargets = targets;
}

namespace Actions {
std::vector<std::string> Words(const std::string& text)
{
	return CSimpleParser::Tokenize(text, 0);
}

void LogSwitch(const char* subject, bool enabled)
{
	LOG_L(L_NOTICE, "%s is %s!", subject, enabled ? "enabled" : "disabled");
}

bool Switched(bool value, const std::string& text, bool inverse)
{
	// The parameter is a copy, so the caller's flag changes only when the caller assigns the
	// result.
	InverseOrSetBool(value, text, inverse);
	return value;
}

bool SendCommand(const Action& action)
{
	if (clientNet == nullptr)
		return false;
	try {
		clientNet->Send(std::shared_ptr<const netcode::RawPacket>(CommandMessage(action, gu->myPlayerNum).Pack()));
	} catch (const netcode::PackPacketException&) {
		// Lua and AIs hand in texts of any length: one that does not fit a message is refused here.
		LOG_L(L_WARNING, "command /%s refused: its text does not fit one network message (%u bytes)",
		      EscapeForLog(action.command, 64).c_str(),
		      static_cast<unsigned>(action.command.size() + action.extra.size()));
		return false;
	}
	return true;
}

bool SendCommand(const std::string& line)
{
	return SendCommand(Action(line));
}
} // namespace Actions
