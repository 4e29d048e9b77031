// The game's actions and chat: the actions a key, the console or Lua gives
// (run here, sent to the server, or offered to Lua as a chat line), the synced
// actions that arrive in command messages, the chat lines this player sends
// and the ones that arrive, the chat input line's geometry and the script
// reload. Sender and player numbers come from the network and replays: each
// is checked against the player table before it names a player.
#include "Game/Game.h"

#include "ExternalAI/EngineOutHandler.h"
#include "Game/Actions/ActionSupport.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Game/GameView.h"
#include "Game/NetCommands.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "Sound/IAudioChannel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {
/// The line and its sound: a shown chat line is logged and the chat sound played.
void ShowChat(const std::string& line)
{
	LOG_L(L_NOTICE, "%s", line.c_str());
	if (game != nullptr)
		Channels::UserInterface->PlaySample(game->chatSound, 5.0f);
}

std::string Format(const char* format, const std::string& a, const std::string& b)
{
	const int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
	std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
	std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
	text.resize(text.size() - 1);
	return text;
}

std::string SenderLabel(const CPlayer& sender)
{
	const std::string name = NetCommands::Escaped(sender.name);
	if (!sender.spectator)
		return "<" + name + "> ";
	if (sender.isFromDemo)
		return "[" + name + " (replay)] ";
	return "[" + name + "] ";
}

/// Whether the local user sees a line a playing sender sent to its allies.
bool AlliedWithMe(const CPlayer& sender)
{
	if (sender.spectator || !teamHandler.ValidTeam(sender.team))
		return false;
	const int allyTeam = teamHandler.AllyTeamOf(sender.team);
	return teamHandler.ValidAllyTeam(allyTeam) && teamHandler.ValidAllyTeam(gu->myAllyTeam) &&
	       teamHandler.IsAlly(allyTeam, gu->myAllyTeam);
}

/// A line to every player: with noSpectatorChat a spectator's line reaches spectators only.
void ShowPublic(const std::string& label, const std::string& text, bool fromSpectator, bool noSpectatorChat)
{
	if (noSpectatorChat && fromSpectator) {
		if (gu->spectating)
			ShowChat(Format("%sSpectators: %s", label, text));
		return;
	}
	ShowChat(label + text);
}

void ShowPrivate(const CPlayer& sender, int senderNum, int receiverNum, const std::string& label,
                 const std::string& text)
{
	const CPlayer* receiver = playerHandler.Player(receiverNum);
	const std::string receiverName = NetCommands::Escaped(receiver->name);
	if (sender.isFromDemo) {
		LOG_L(L_NOTICE, "%s whispered %s: %s", label.c_str(), receiverName.c_str(), text.c_str());
	} else if (receiverNum == gu->myPlayerNum && sender.spectator == gu->spectating) {
		ShowChat(Format("%sPrivate: %s", label, text));
	} else if (senderNum == gu->myPlayerNum) {
		LOG_L(L_NOTICE, "You whispered %s: %s", receiverName.c_str(), text.c_str());
	}
}
} // namespace

bool CGame::ActionPressed(const Action& action, bool isRepeat)
{
	if (UnsyncedGameCommands* unsynced = UnsyncedGameCommands::GetInstance();
	    unsynced != nullptr && unsynced->ActionPressed(action, isRepeat))
		return true;
	if (CGameServer::IsServerCommand(action.command)) {
		Actions::SendCommand(action);
		return true;
	}
	return GameView().ConsoleAction(action);
}

bool CGame::ProcessAction(const Action& action, bool isRepeat)
{
	if (ActionPressed(action, isRepeat))
		return true;
	// Both are always asked: a layout may want the line even when the user interface took it.
	const bool byUI = GameView().UIChatMessage(action.rawline).value_or(false);
	GameView().MenuChatAction(action.rawline);
	return byUI;
}

bool CGame::ActionReleased(const Action& action)
{
	const UnsyncedGameCommands* unsynced = UnsyncedGameCommands::GetInstance();
	return unsynced != nullptr && unsynced->ActionReleased(action);
}

bool CGame::ProcessCommandText(const std::string& text)
{
	if (text.size() <= 2 || text[0] != '/' || text[1] == '/')
		return false;
	ProcessAction(Action(text.substr(1)), false);
	return true;
}

void CGame::ActionReceived(const Action& action, int playerNum)
{
	// Command messages come from peers and replays: only a player of the table, or the
	// server on its own behalf, acts.
	if (!playerHandler.IsValidPlayer(playerNum) && playerNum != ChatMessage::SERVER_PLAYER) {
		LOG_L(L_WARNING, "[Game::%s] action \"%s\" from invalid player %d ignored", "ActionReceived",
		      NetCommands::Escaped(action.command, 64).c_str(), playerNum);
		return;
	}
	const SyncedGameCommands* synced = SyncedGameCommands::GetInstance();
	if (synced != nullptr && synced->ExecuteReceived(action, playerNum))
		return;
	// Before the first frame no synced script exists to take it.
	if (gs->frameNum == -1)
		return;
	// A received action carries its word and arguments, not the line as typed.
	const std::string line = action.extra.empty() ? action.command : action.command + " " + action.extra;
	eventHandler.SyncedActionFallback(line, playerNum);
}

void CGame::StartSkip(int toFrame)
{
	// The server fast-forwards on its own; the client has nothing to prepare.
	(void)toFrame;
}

void CGame::EndSkip() {}

void CGame::SendNetChat(std::string message, int destination)
{
	if (message.empty())
		return;
	if (destination == -1) {
		destination = ChatMessage::TO_EVERYONE;
		if (message.size() >= 2 && message[1] == ':') {
			const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
			if (kind == 'a' || kind == 's') {
				destination = (kind == 'a') ? ChatMessage::TO_ALLIES : ChatMessage::TO_SPECTATORS;
				message.erase(0, 2);
			}
		}
	}
	if (clientNet != nullptr)
		clientNet->Send(
		    std::shared_ptr<const netcode::RawPacket>(ChatMessage(gu->myPlayerNum, destination, message).Pack()));
}

void CGame::HandleChatMsg(const ChatMessage& msg)
{
	const int from = msg.fromPlayer;
	if (from < 0)
		return;
	const std::string text = NetCommands::Escaped(msg.msg);
	const int numPlayers = playerHandler.NumPlayers();
	if (from >= numPlayers) {
		if (from != ChatMessage::SERVER_PLAYER)
			return;
		if (!text.empty() && msg.destination == ChatMessage::TO_SPECTATORS && gu->spectating)
			ShowChat(Format("%sSpectators: %s", "> ", text));
		else if (!text.empty() && msg.destination == ChatMessage::TO_EVERYONE)
			ShowChat("> " + text);
		CEngineOutHandler::GetInstance()->SendChatMessage(msg.msg, from);
		return;
	}
	const CPlayer& sender = *playerHandler.Player(from);
	if (!text.empty())
		ShowPlayerChat(sender, msg.destination, text);
	CEngineOutHandler::GetInstance()->SendChatMessage(msg.msg, from);
}

void CGame::ShowPlayerChat(const CPlayer& sender, int destination, const std::string& text)
{
	const std::string label = SenderLabel(sender);
	const int senderNum = sender.playerNum;
	switch (destination) {
	case ChatMessage::TO_ALLIES:
		if (gu->spectating || AlliedWithMe(sender))
			ShowChat(Format("%sAllies: %s", label, text));
		return;
	case ChatMessage::TO_SPECTATORS:
		if (senderNum == gu->myPlayerNum || gu->spectating)
			ShowChat(Format("%sSpectators: %s", label, text));
		return;
	case ChatMessage::TO_EVERYONE:
		ShowPublic(label, text, sender.spectator, noSpectatorChat);
		return;
	default:
		if (playerHandler.IsValidPlayer(destination))
			ShowPrivate(sender, senderNum, destination, label, text);
		return;
	}
}

void CGame::ParseInputTextGeometry(const std::string& geometry)
{
	if (geometry == "default") {
		ParseInputTextGeometry("0.26 0.73 0.02 0.028");
		return;
	}
	// The classic locale whatever the user's: a decimal comma must not change the reading.
	std::istringstream in(geometry);
	in.imbue(std::locale::classic());
	float values[4] = {};
	for (float& v : values) {
		if (!(in >> v) || !std::isfinite(v))
			return;
	}
	gameTextInput.inputPosX = values[0];
	gameTextInput.inputPosY = values[1];
	gameTextInput.inputSizeX = values[2];
	gameTextInput.inputSizeY = values[3];
	gameTextInput.ViewResize();
	if (configHandler != nullptr)
		configHandler->SetString("InputTextGeo", geometry);
}

void CGame::ReloadCOB(const std::string& unitDefName, int playerNum)
{
	(void)playerNum;
	if (!gs->cheatEnabled) {
		LOG_L(L_WARNING, "[Game::%s] can only be used if cheating is enabled", "ReloadCOB");
		return;
	}
	if (unitDefName.empty()) {
		LOG_L(L_WARNING, "[Game::%s] missing UnitDef name", "ReloadCOB");
		return;
	}
	const UnitDef* def = (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByName(unitDefName) : nullptr;
	if (def == nullptr) {
		LOG_L(L_WARNING, "[Game::%s] unknown UnitDef name: \"%s\"", "ReloadCOB",
		      NetCommands::Escaped(unitDefName, 256).c_str());
		return;
	}
	if (unitScriptEngine != nullptr)
		unitScriptEngine->ReloadScripts(def);
}
