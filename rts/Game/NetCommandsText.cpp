// The text and data players and the server exchange during a game: chat,
// system messages, log lines forwarded from other clients, messages between
// the Lua scripts of different clients, map drawings and the client data
// players report about their setup. Every text a peer wrote reaches the log
// escaped.
#include "Game/NetCommands.h"

#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Records/Setup/ClientSetup.h"
#include "LuaSynced/LuaHandle.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Log/Level.h"

#include <algorithm>
#include <string>
#include <vector>

CONFIG(bool, LogClientData).defaultValue(false);

LOG_REGISTER_SECTION_GLOBAL("Net")

namespace NetCommands {
namespace {
	/// Client data arrives compressed; its text is a few kilobytes, never more than this.
	constexpr size_t MaxClientDataBytes = size_t(1) << 20;
	/// Long texts (system messages, client data) are cut in the log past this.
	constexpr size_t MaxLoggedTextBytes = 65536;

	int TextPacketLength(const PacketPtr& packet)
	{
		return static_cast<int>(packet->length);
	}

	void Chat(CGame& game, const PacketPtr& packet)
	{
		try {
			const ChatMessage msg(packet);
			game.HandleChatMsg(msg);
			game.AddTraffic(msg.fromPlayer, packet->data[0], TextPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_CHAT", e);
		}
	}

	void SystemMessage(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 4);
			std::string text;
			unpack >> text;
			LOG_L(L_NOTICE, "%s", Escaped(text, MaxLoggedTextBytes).c_str());
			game.AddTraffic(ServerSender, packet->data[0], TextPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_SYSTEMMSG", e);
		}
	}

	bool ForwardedLevel(int level)
	{
		switch (level) {
		case LOG_LEVEL_INFO:
		case LOG_LEVEL_NOTICE:
		case LOG_LEVEL_WARNING:
		case LOG_LEVEL_ERROR:
		case LOG_LEVEL_FATAL:
			return true;
		default:
			return false;
		}
	}

	/// The size field, which must say the message's own length.
	void CheckSize(netcode::UnpackPacket& unpack, const PacketPtr& packet, const char* failure)
	{
		uint16_t size = 0;
		unpack >> size;
		if (size != packet->length)
			throw netcode::UnpackPacketException(failure);
	}

	void LogMessage(CGame&, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 1);
			CheckSize(unpack, packet, "invalid size");
			uint8_t playerNum = 0, level = 0;
			std::string text;
			unpack >> playerNum;
			const CPlayer* player = ValidPlayer(playerNum);
			if (player == nullptr)
				throw netcode::UnpackPacketException("invalid player number");
			unpack >> level >> text;
			// The dump is for the log: its own section keeps it off a player's console below a
			// warning, and a section's lines below a notice would not reach the log at all.
			if (ForwardedLevel(level))
				log_frontend_record(std::max<int>(level, LOG_LEVEL_NOTICE), "Net",
				                    "[Game::%s][LOGMSG] sender=\"%s\" string=\"%s\"",
				                    Caller, Escaped(player->name).c_str(), Escaped(text, MaxLoggedTextBytes).c_str());
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_LOGMSG", e);
		}
	}

	void LuaMessage(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 1);
			CheckSize(unpack, packet, "invalid packet-size");
			uint8_t playerNum = 0, mode = 0;
			uint16_t script = 0;
			unpack >> playerNum;
			if (ValidPlayer(playerNum) == nullptr)
				throw netcode::UnpackPacketException("invalid player number");
			unpack >> script >> mode;
			std::vector<uint8_t> data(unpack.GetRemaining());
			unpack >> data;
			CLuaHandle::HandleLuaMsg(playerNum, script, mode, data);
			game.AddTraffic(playerNum, packet->data[0], TextPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_LUAMSG", e);
		}
	}

	void MapDraw(CGame& game, const PacketPtr& packet)
	{
		const int playerNum = (inMapDrawer != nullptr) ? inMapDrawer->GotNetMsg(packet) : -1;
		if (playerNum >= 0)
			game.AddTraffic(playerNum, packet->data[0], TextPacketLength(packet));
	}

	void ClientData(CGame& game, const PacketPtr& packet)
	{
		if (!configHandler->Get<bool>("LogClientData"))
			return;
		try {
			netcode::UnpackPacket unpack(packet, 1);
			uint16_t size = 0;
			uint8_t playerNum = 0;
			unpack >> size >> playerNum;
			const CPlayer* player = ValidPlayer(playerNum);
			if (player == nullptr) {
				LOG_L(L_ERROR, "Invalid player number (%i) in NETMSG_CLIENTDATA", int(playerNum));
				return;
			}
			if (size < 4 || size > packet->length)
				throw netcode::UnpackPacketException("invalid size");
			std::vector<uint8_t> compressed(size - 4u);
			unpack >> compressed;
			const std::string text = ClientData::GetUncompressed(compressed, MaxClientDataBytes);
			if (text.empty()) {
				LOG_L(L_ERROR, "Corrupt Client Data received from player %d", int(playerNum));
				return;
			}
			LOG_SL("Net", L_NOTICE, "[Game::%s] Client Data for player %d (%s): \n%s", Caller, int(playerNum),
			      Escaped(player->name).c_str(), Escaped(text, MaxLoggedTextBytes).c_str());
			game.AddTraffic(ServerSender, packet->data[0], TextPacketLength(packet));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_CLIENTDATA", e);
		}
	}
} // namespace

void AddTextHandlers(HandlerTable& table)
{
	table[NETMSG_CHAT] = &Chat;
	table[NETMSG_MAPDRAW] = &MapDraw;
	table[NETMSG_SYSTEMMSG] = &SystemMessage;
	table[NETMSG_LOGMSG] = &LogMessage;
	table[NETMSG_LUAMSG] = &LuaMessage;
	table[NETMSG_CLIENTDATA] = &ClientData;
}
} // namespace NetCommands
