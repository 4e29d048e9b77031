// The message functions of the unsynced control API: local messages with the
// players' names put in, chat lines to other players and Lua messages to the
// environments of every client, which leave as network messages from the local
// player.
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/LuaUtils.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Transport/RawPacket.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::uint16_t RulesScript = 100;
constexpr std::uint16_t GaiaScript = 300;
constexpr std::uint16_t UIScript = 2000;

const SLuaLocalPlayerHooks& MessageHooks()
{
	return InstalledHooks<SLuaLocalPlayerHooks>();
}

// The text with every "<PLAYERn>" tag replaced by player n's name, left to right; a tag
// inside a name stays. A malformed tag or one naming no active, named player raises.
std::string ExpandPlayerTags(lua_State* L, const std::string& text)
{
	static constexpr std::string_view Tag = "<PLAYER";
	std::string out;
	size_t from = 0;
	while (true) {
		const size_t at = text.find(Tag, from);
		if (at == std::string::npos)
			break;
		size_t pos = at + Tag.size();
		while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0)
			++pos;
		const bool negative = pos < text.size() && text[pos] == '-';
		if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
			++pos;
		const size_t digits = pos;
		long long number = 0;
		for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0; ++pos) {
			// Past any player slot the value only has to stay invalid, never overflow.
			if (number < 1000000)
				number = number * 10 + (text[pos] - '0');
		}
		if (pos == digits || pos >= text.size() || text[pos] != '>')
			luaL_error(L, "Bad message format: %s", text.c_str());
		const int player = static_cast<int>(negative ? -number : number);
		const std::string name = (player >= 0 && player < MessageHooks().playerCount())
		                             ? MessageHooks().activePlayerName(player)
		                             : std::string();
		if (name.empty())
			luaL_error(L, "Invalid player number %d in message", player);
		out.append(text, from, at - from);
		out += name;
		from = pos + 1;
	}
	out.append(text, from, std::string::npos);
	return out;
}

void PrintMessage(lua_State* L, const std::string& text)
{
	// Short texts cannot hold a tag.
	const std::string expanded = (text.size() <= 6) ? text : ExpandPlayerTags(L, text);
	LOG_L(L_NOTICE, "%s", expanded.c_str());
}

// The one text argument of a chat call, its bytes in full; a different call raises `usage`.
std::string ChatText(lua_State* L, int arguments, const char* usage)
{
	if (lua_gettop(L) != arguments || lua_isstring(L, 1) == 0)
		luaL_error(L, "%s", usage);
	return luaL_checksstring(L, 1);
}

void SendChat(const std::string& text, int destination)
{
	if (text.empty())
		return;
	MessageHooks().send(
	    std::shared_ptr<const netcode::RawPacket>(ChatMessage(gu->myPlayerNum, destination, text).Pack()));
}

int SendLuaMessage(lua_State* L, const char* caller, std::uint16_t script, std::uint8_t mode)
{
	const std::string text = luaL_checksstring(L, 1);
	const std::vector<std::uint8_t> bytes(text.begin(), text.end());
	CBaseNetProtocol::PacketType packet;
	std::string packError;
	try {
		packet = CBaseNetProtocol::Get().SendLuaMsg(static_cast<std::uint8_t>(gu->myPlayerNum), script, mode, bytes);
	} catch (const std::exception& e) {
		packError = e.what();
	}
	if (!packError.empty())
		luaL_error(L, "%s() packet error: %s", caller, packError.c_str());
	MessageHooks().send(std::move(packet));
	return 0;
}
} // namespace

int LuaUnsyncedCtrl::SendMessage(lua_State* L)
{
	PrintMessage(L, luaL_checksstring(L, 1));
	return 0;
}

int LuaUnsyncedCtrl::SendMessageToSpectators(lua_State* L)
{
	if (gu->spectating)
		PrintMessage(L, luaL_checksstring(L, 1));
	return 0;
}

// The addressee is read first: a missing message is an error only where it would print.
int LuaUnsyncedCtrl::SendMessageToPlayer(lua_State* L)
{
	if (luaL_checkinteger(L, 1) == gu->myPlayerNum)
		PrintMessage(L, luaL_checksstring(L, 2));
	return 0;
}

int LuaUnsyncedCtrl::SendMessageToTeam(lua_State* L)
{
	if (luaL_checkinteger(L, 1) == gu->myTeam)
		PrintMessage(L, luaL_checksstring(L, 2));
	return 0;
}

int LuaUnsyncedCtrl::SendMessageToAllyTeam(lua_State* L)
{
	if (luaL_checkinteger(L, 1) == gu->myAllyTeam)
		PrintMessage(L, luaL_checksstring(L, 2));
	return 0;
}

int LuaUnsyncedCtrl::SendPublicChat(lua_State* L)
{
	SendChat(ChatText(L, 1, "Incorrect arguments to Tarnel.SendPublicChat(message string)"), ChatMessage::TO_EVERYONE);
	return 0;
}

int LuaUnsyncedCtrl::SendAllyChat(lua_State* L)
{
	SendChat(ChatText(L, 1, "Incorrect arguments to Tarnel.SendAllyChat(message string)"), ChatMessage::TO_ALLIES);
	return 0;
}

int LuaUnsyncedCtrl::SendSpectatorChat(lua_State* L)
{
	SendChat(ChatText(L, 1, "Incorrect arguments to Tarnel.SendSpectatorChat(message string)"),
	         ChatMessage::TO_SPECTATORS);
	return 0;
}

int LuaUnsyncedCtrl::SendPrivateChat(lua_State* L)
{
	const std::string text =
	    ChatText(L, 2, "Incorrect arguments to Tarnel.SendPrivateChat(message string, playerID integer)");
	const auto player = luaL_checkinteger(L, 2);
	if (player < 0 || player >= MessageHooks().playerCount())
		luaL_error(L, "Error in function '%s': Invalid Player ID %d", "SendPrivateChat", static_cast<int>(player));
	SendChat(text, static_cast<int>(player));
	return 0;
}

int LuaUnsyncedCtrl::SendLuaUIMsg(lua_State* L)
{
	const std::string mode = luaL_optsstring(L, 2, "");
	if (!mode.empty() && mode[0] != 'a' && mode[0] != 's')
		luaL_error(L, "Unknown SendLuaUIMsg() mode");
	return SendLuaMessage(L, "SendLuaUIMsg", UIScript, mode.empty() ? 0 : static_cast<std::uint8_t>(mode[0]));
}

int LuaUnsyncedCtrl::SendLuaGaiaMsg(lua_State* L)
{
	return SendLuaMessage(L, "SendLuaGaiaMsg", GaiaScript, 0);
}

int LuaUnsyncedCtrl::SendLuaRulesMsg(lua_State* L)
{
	return SendLuaMessage(L, "SendLuaRulesMsg", RulesScript, 0);
}

int LuaUnsyncedCtrl::SetLogSectionFilterLevel(lua_State* L)
{
	const int level = LuaUtils::ParseLogLevel(L, 2);
	if (level < 0)
		return luaL_error(L, "Incorrect arguments to Tarnel.SetLogSectionFilterLevel(logsection, loglevel)");
	// A name past the run-time section limits is refused (with a warning) by the register
	// call. The empty name is the default section's own: a script must not silence the
	// engine's log through it either.
	const char* section = luaL_checkstring(L, 1);
	if (section[0] == '\0') {
		LOG_L(L_WARNING, "[%s] the default log section's level is not for scripts to set", "SetLogSectionFilterLevel");
		return 0;
	}
	log_frontend_register_runtime_section(level, section);
	return 0;
}

int LuaUnsyncedRead::GetLogSections(lua_State* L)
{
	const int count = log_filter_section_getNumRegisteredSections();
	lua_createtable(L, 0, count);
	for (int i = 0; i < count; ++i) {
		const char* name = log_filter_section_getRegisteredIndex(i);
		if (name == nullptr)
			continue;
		lua_pushstring(L, name);
		lua_pushnumber(L, static_cast<float>(log_filter_section_getMinLevel(name)));
		lua_rawset(L, -3);
	}
	return 1;
}
