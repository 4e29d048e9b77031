/*
 * Takes one message from a participant, checks it and hands it to the code for its type.
 * ProcessPacket holds the mutex for the whole pass and drops buffers of the wrong length;
 * DispatchPacket then switches on the first byte. Handlers typically compare the player number in
 * the message with the sender, check values and permissions, and only then change server state and
 * relay through Broadcast. Content that cannot be unpacked raises UnpackPacketException, which the
 * unpacking code turns into an announcement, while a reply that cannot be built is caught once, in
 * ProcessPacket.
 */
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <cmath>
#include <cstring>
#include <fmt/printf.h>

namespace {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

/// Two map drawings closer than this count as one flood.
constexpr tarnel_time MapDrawFloodGap = tarnel_time::FromMilliSecs(50);
// The message that opens a run counts as 0, so 26 drawings in quick succession pass (0 to 25) and
// the 27th is the first to be dropped.
constexpr int32_t MaxMapDrawFlood = 25;
/// A sender gets at most one ping answer in this long.
constexpr int64_t PingReplyGapNs = 19'999'999;
/// Sync responses of every such frame are relayed, for the clients' own checks.
constexpr int32_t SyncRelayInterval = 60;

/// A field at a fixed offset; the length rule guarantees the message is long enough.
template <typename T> T Field(const netcode::RawPacket& packet, size_t offset)
{
	// Copied bytewise because fields lie at unaligned offsets, such as a float at 2. The bytes are
	// taken in the machine's own order, without conversion.
	T value;
	std::memcpy(&value, packet.data + offset, sizeof(T));
	return value;
}

bool AllFinite(std::initializer_list<float> values)
{
	return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
} // namespace

// Entry point for a participant's message. An unknown number, a null packet, a wrong length or a
// sender already leaving ends the call without an answer.
void CGameServer::ProcessPacket(unsigned playerNum, std::shared_ptr<const netcode::RawPacket> packet)
{
	std::scoped_lock lock(mutex);
	if (playerNum >= participants.size() || packet == nullptr)
		return;
	// Connections only deliver whole messages; anything else did not come from one.
	const int length = netcode::ProtocolDef::GetInstance()->PacketLength(packet->data, packet->length);
	// The length must match exactly: a 7-byte buffer that starts with a 5-byte message is dropped
	// whole. The handlers' reads at fixed offsets rest on this test, so it has to come before the
	// dispatch.
	if (length <= 0 || static_cast<uint32_t>(length) != packet->length)
		return;

	GameParticipant& p = participants[playerNum];
	if (p.state == GameParticipant::STATE_LEAVING)
		return;

	// Nothing is rolled back when a handler throws: state it changed before the failing call stays
	// changed.
	try {
		DispatchPacket(p, packet);
	} catch (const netcode::PackPacketException& e) {
		// Its reply or relay could not be built (a name too long for its size field): the message goes.
		Message(fmt::sprintf("Player %s sent a message (%d) the server could not pass on: %s", p.name,
		                     int(packet->data[0]), e.what()));
	}
}

// Compares the player number written in a message with the participant whose link delivered it,
// and announces a mismatch. Callers must stop on false, so that a client can act only under its
// own number.
bool CGameServer::CheckPlayer(const GameParticipant& p, int msgID, int claimed)
{
	if (claimed == p.id)
		return true;
	Message(fmt::sprintf(ServerTexts::WrongPlayer, msgID, p.id, claimed));
	return false;
}

void CGameServer::DispatchPacket(GameParticipant& p, const PacketPtr& packet)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// A plain reference into the shared packet; it stays valid because the caller holds the packet
	// for the whole dispatch.
	const netcode::RawPacket& raw = *packet;
	const uint8_t msgID = raw.data[0];

	switch (msgID) {
	case NETMSG_KEYFRAME: {
		const int32_t frame = Field<int32_t>(raw, 1);
		// The confirmed frame only moves forward and never past the server's own. With serverFrame
		// 100 and 80 confirmed, 90 is taken, while 70 and 120 are ignored.
		if (frame <= serverFrame && frame > p.lastConfirmedFrame)
			p.lastConfirmedFrame = frame;
	} break;
	case NETMSG_QUIT: ProcessQuit(p); break;
	case NETMSG_STARTPLAYING: {
		// Only the host's client can ask for the start, and once the game runs the request has no
		// effect.
		if (p.local && !gameStarted)
			CheckForGameStart(true);
	} break;
	case NETMSG_PLAYERNAME: ProcessPlayerName(p, packet); break;
	case NETMSG_CHAT: ProcessChat(p, packet); break;
	case NETMSG_PATH_CHECKSUM: {
		if (CheckPlayer(p, msgID, raw.data[1]))
			Broadcast(proto.SendPathCheckSum(raw.data[1], Field<uint32_t>(raw, 2)));
	} break;
	case NETMSG_COMMAND: RelayChecked(p, packet, 3, "Player %s sent invalid Command: %s"); break;
	case NETMSG_SELECT: RelayChecked(p, packet, 3, "Player %s sent invalid Select: %s"); break;
	case NETMSG_PAUSE: ProcessPause(p, raw); break;
	case NETMSG_AICOMMAND:
	case NETMSG_AICOMMANDS:
	case NETMSG_AISHARE:
	case NETMSG_AICOMMAND_ID:
	case NETMSG_AICHEAT: ProcessAIOrder(p, packet); break;
	case NETMSG_USER_SPEED: ProcessUserSpeed(p, raw); break;
	case NETMSG_CPU_USAGE: ProcessCpuUsage(p, raw); break;
	case NETMSG_DIRECT_CONTROL:
	case NETMSG_DC_UPDATE: ProcessUnitControl(p, raw); break;
	case NETMSG_SHARE:
	case NETMSG_SETSHARE: ProcessShare(p, raw); break;
	case NETMSG_PLAYERSTAT: {
		if (CheckPlayer(p, msgID, raw.data[1])) {
			// The statistics follow the type and player bytes directly and are copied as raw
			// memory, so the layout of p.stats has to match the message.
			std::memcpy(&p.stats, raw.data + 2, sizeof(p.stats));
			Broadcast(packet);
		}
	} break;
	case NETMSG_GAMEOVER: ProcessGameOver(p, packet); break;
	case NETMSG_MAPDRAW: ProcessMapDraw(p, packet); break;
	case NETMSG_SYNCRESPONSE: ProcessSyncResponse(p, raw); break;
	case NETMSG_SYSTEMMSG: {
		try {
			netcode::UnpackPacket reader(packet, 3);
			uint8_t player = 0;
			std::string text;
			reader >> player >> text;
			// The text is packed anew from the fields that were read instead of relaying the
			// sender's bytes.
			if (CheckPlayer(p, msgID, player))
				Broadcast(proto.SendSystemMessage(player, text));
		} catch (const netcode::UnpackPacketException& e) {
			Message(fmt::sprintf("Player %d sent invalid SystemMessage: %s", p.id, e.what()));
		}
	} break;
	case NETMSG_STARTPOS: ProcessStartPos(p, raw); break;
	case NETMSG_GAMESTATE_DUMP: ProcessGameStateDump(p, packet); break;
	case NETMSG_LOGMSG: {
		RelayChecked(p, packet, 3, "[GameServer::%s][NETMSG_LOGMSG] exception \"%s\" from player \"%s\"", false);
	} break;
	case NETMSG_LUAMSG: {
		// While a demo is played, Lua messages from the watchers are dropped without a reply.
		if (demoReader != nullptr)
			break;
		// The autohost gets the message only if it was relayed; a wrong player number or a failed
		// read keeps it from both.
		if (RelayChecked(p, packet, 3, "[GameServer::%s][NETMSG_LUAMSG] exception \"%s\" from player \"%s\"", false) &&
		    autohost != nullptr)
			autohost->SendLuaMsg(raw.data, raw.length);
	} break;
	case NETMSG_TEAM: ProcessTeamMessage(p, raw); break;
	case NETMSG_ALLIANCE: ProcessAlliance(p, raw); break;
	case NETMSG_CCOMMAND: ProcessCommandMessage(p, packet); break;
	case NETMSG_TEAMSTAT: {
		// Team statistics go to the autohost alone, as raw bytes; the other participants do not
		// get them.
		if (autohost != nullptr)
			autohost->Send(raw.data, raw.length);
	} break;
	case NETMSG_CLIENTDATA: RelayChecked(p, packet, 3, "Player %s sent invalid ClientData: %s"); break;
	case NETMSG_AI_CREATED: ProcessAICreated(p, packet); break;
	case NETMSG_AI_STATE_CHANGED: ProcessAIStateChanged(p, packet); break;
	case NETMSG_PING: ProcessPing(p, raw); break;
	default: {
		Message(fmt::sprintf(ServerTexts::UnknownNetmsg, int(msgID), p.id));
	} break;
	}
}

// Relays the packet unchanged once the player byte at playerOffset matches the sender, and returns
// true only then. The failure text must fit nameFirst: with it, two strings are filled in, name
// and error; without it three, the function's name, the error and the player's name.
bool CGameServer::RelayChecked(GameParticipant& p, const PacketPtr& packet, size_t playerOffset, const char* failure,
                               bool nameFirst)
{
	const uint8_t msgID = packet->data[0];
	try {
		netcode::UnpackPacket reader(packet, playerOffset);
		uint8_t player = 0;
		reader >> player;
		if (!CheckPlayer(p, msgID, player))
			return false;
		Broadcast(packet);
		return true;
	} catch (const netcode::UnpackPacketException& e) {
		if (nameFirst)
			Message(fmt::sprintf(failure, p.name, e.what()));
		else
			Message(fmt::sprintf(failure, "ProcessPacket", e.what(), p.name));
	}
	return false;
}

void CGameServer::ProcessQuit(GameParticipant& p)
{
	// Read before Kill, so that the choice below rests on the state the player quit from. A slot
	// is vacated only for someone who had not yet got into the game.
	const bool inGame = p.state >= GameParticipant::STATE_IN_GAME;
	Message(fmt::sprintf(ServerTexts::PlayerLeft, p.KindName(), p.name, " normal quit"));
	Broadcast(CBaseNetProtocol::Get().SendPlayerLeft(p.id, 1));
	p.Kill("[GameServer] user exited", true);
	if (autohost != nullptr)
		autohost->SendPlayerLeft(p.id, 1);
	// Joining and quitting over and over must not use the slots up either.
	if (!inGame)
		VacateSlot(p);
}

void CGameServer::ProcessPlayerName(GameParticipant& p, const PacketPtr& packet)
{
	try {
		netcode::UnpackPacket reader(packet, 2);
		uint8_t player = 0;
		std::string name;
		reader >> player >> name;
		if (!CheckPlayer(p, NETMSG_PLAYERNAME, player))
			return;
		// Thrown here to reach the handler below, so a bad name is reported like an unreadable
		// one. It happens before any assignment, so the old name and state stay.
		if (HasControlCharacters(name))
			throw netcode::UnpackPacketException(ServerTexts::ControlCharactersInName);

		p.name = name;
		p.state = GameParticipant::STATE_IN_GAME;
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		Broadcast(proto.SendPlayerInfo(player, 0.0f, 0));
		// With false as the second argument, the join text goes to the host's client only; the
		// other participants learn of the player from the packets around it.
		Message(fmt::sprintf(ServerTexts::PlayerJoined, p.KindName(), p.name), false);
		Broadcast(proto.SendPlayerName(player, name));
		if (autohost != nullptr)
			autohost->SendPlayerJoined(player, name);
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Player %d sent invalid PlayerName: %s", p.id, e.what()));
	}
}

void CGameServer::ProcessChat(GameParticipant& p, const PacketPtr& packet)
{
	try {
		const ChatMessage msg(packet);
		if (!CheckPlayer(p, NETMSG_CHAT, msg.fromPlayer))
			return;
		// The first mute flag stands for chat, the second for map drawing, see ProcessMapDraw. A
		// muted player gets no notice.
		if (!muteFlags[p.id].first)
			GotChatMessage(msg);
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Player %s sent invalid ChatMessage: %s", p.name, e.what()));
	}
}

void CGameServer::ProcessPause(GameParticipant& p, const netcode::RawPacket& raw)
{
	if (!CheckPlayer(p, NETMSG_PAUSE, raw.data[1]))
		return;
	const bool wantPause = raw.data[2] != 0;
	if (!wantPause)
		syncErrorFrame = 0;

	// If pausing is switched off, the host alone may still do it. If it is on, players may too,
	// and spectators only while a demo is played.
	if (!pausable && !p.local)
		return;
	if (pausable && p.spectator && !p.local) {
		if (demoReader == nullptr) {
			PrivateMessage(p.id, "Spectators cannot pause the game");
			return;
		}
	}

	// Cleared for every accepted request, so that no frame time left from before the change
	// carries over into it.
	frameTimeLeft = 0.0f;
	if (demoReader != nullptr) {
		// A replay's pause is a toggle: watchers may not agree on what they asked for.
		paused = !paused;
		// In a replay the change is announced as text only; no pause packet is sent, unlike in a
		// live game below.
		Message(fmt::sprintf("%s %s the demo", p.name, paused ? "paused" : "unpaused"));
		return;
	}
	paused = wantPause;
	Broadcast(CBaseNetProtocol::Get().SendPause(p.id, wantPause ? 1 : 0));
}

// Checks the sender and the general rules for AI orders, then relays the packet as it came. While
// a demo is played, an order that passes the checks is dropped silently.
void CGameServer::ProcessAIOrder(GameParticipant& p, const PacketPtr& packet)
{
	const uint8_t msgID = packet->data[0];
	const char* failure = "Player %s sent invalid AICommand: %s";
	if (msgID == NETMSG_AICOMMANDS)
		failure = "Player %s sent invalid AICommands: %s";
	else if (msgID == NETMSG_AISHARE)
		failure = "Player %s sent invalid AIShare: %s";
	else if (msgID == NETMSG_AICHEAT)
		failure = "Player %s sent invalid AICheat: %s";

	try {
		netcode::UnpackPacket reader(packet, 3);
		uint8_t player = 0;
		reader >> player;
		if (!CheckPlayer(p, msgID, player))
			return;
		// An AI may cheat only where nobody else plays: its host would otherwise change the game for all.
		if (msgID == NETMSG_AICHEAT && participants.size() > 1) {
			Message(fmt::sprintf(failure, p.name, "cheats need a game of one player"));
			return;
		}
		if (noHelperAIs)
			Message(fmt::sprintf(ServerTexts::NoHelperAI, p.name, p.id));
		else if (demoReader == nullptr)
			Broadcast(packet);
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf(failure, p.name, e.what()));
	}
}

void CGameServer::ProcessUserSpeed(GameParticipant& p, const netcode::RawPacket& raw)
{
	// The player byte is not checked: the request counts as the sender's own whatever it says.
	const float speed = Field<float>(raw, 2);
	// Has to come before UserSpeedChange, so that only finite speeds reach the speed control.
	if (!std::isfinite(speed)) {
		Message(fmt::sprintf("Player %s sent invalid UserSpeed: not a finite number", p.name));
		return;
	}
	// The host, any player who is not a spectator and, during a demo, everyone may ask for a
	// speed.
	if (p.local || !p.spectator || demoReader != nullptr)
		UserSpeedChange(speed, p.id);
	else
		PrivateMessage(p.id, "Spectators cannot change game speed");
}

void CGameServer::ProcessCpuUsage(GameParticipant& p, const netcode::RawPacket& raw)
{
	const float usage = Field<float>(raw, 1);
	// Needed ahead of the range limits: comparisons with NaN are false, so clamp and max would
	// both return it unchanged. A finite 1.7 becomes 1.0 once the game has started and stays 1.7
	// before.
	if (!std::isfinite(usage)) {
		Message(fmt::sprintf("Player %s sent invalid CPUUsage: not a finite number", p.name));
		return;
	}
	// Speed control sorts and divides by the loads: keep them in their range. Before
	// the start the field carries the path finder's loading progress, which others show.
	p.cpuUsage = gameStarted ? std::clamp(usage, 0.0f, 1.0f) : std::max(usage, 0.0f);
}

void CGameServer::ProcessUnitControl(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t msgID = raw.data[0];
	const uint8_t player = raw.data[1];
	// The player number is tested first, so a mismatch is announced even during a demo, where the
	// message itself has no effect.
	if (!CheckPlayer(p, msgID, player) || demoReader != nullptr)
		return;

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	if (msgID == NETMSG_DC_UPDATE) {
		Broadcast(proto.SendDirectControlUpdate(player, raw.data[2], Field<int16_t>(raw, 3), Field<int16_t>(raw, 5)));
		return;
	}
	// Only taking control of a unit is refused to spectators here; updates have already been
	// relayed above.
	if (p.spectator)
		Message(fmt::sprintf("Error: spectator %s tried direct-controlling a unit", p.name));
	else
		Broadcast(proto.SendDirectControl(player));
}

void CGameServer::ProcessShare(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t msgID = raw.data[0];
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, msgID, player) || demoReader != nullptr)
		return;

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const uint8_t team = raw.data[2];
	// The two layouts differ by one byte: Share has an extra byte at 3, which puts its amounts at
	// 4 and 8, while SetShare has them at 3 and 7.
	if (msgID == NETMSG_SHARE) {
		const float metal = Field<float>(raw, 4);
		const float energy = Field<float>(raw, 8);
		if (!AllFinite({metal, energy}))
			Message(fmt::sprintf("Player %s sent invalid Share: not a finite number", p.name));
		else
			Broadcast(proto.SendShare(player, team, raw.data[3], metal, energy));
		return;
	}
	const float metal = Field<float>(raw, 3);
	const float energy = Field<float>(raw, 7);
	if (!AllFinite({metal, energy}))
		Message(fmt::sprintf("Player %s sent invalid SetShare: not a finite number", p.name));
	else
		Broadcast(proto.SendSetShare(player, team, metal, energy));
}

void CGameServer::ProcessGameOver(GameParticipant& p, const PacketPtr& packet)
{
	try {
		netcode::UnpackPacket reader(packet, 1);
		uint8_t size = 0;
		uint8_t player = 0;
		reader >> size >> player;
		if (!CheckPlayer(p, NETMSG_GAMEOVER, player))
			return;
		// The size byte counts the whole message, including type, size and player, so a size of 5
		// means two winners. At 3 or below no list is read and winningAllyTeams keeps what it
		// held.
		if (size > 3) {
			std::vector<uint8_t> winners(size - 3);
			reader >> winners;
			winningAllyTeams = std::move(winners);
		}
		if (autohost != nullptr)
			autohost->SendGameOver(player, winningAllyTeams);
		Broadcast(CBaseNetProtocol::Get().SendGameOver(player, winningAllyTeams));
		// Every client sends it; the held rejoins hear the end once.
		if (!gameEnded) {
			gameEnded = true;
			for (SHeldRejoin& h : heldRejoins)
				TellGameEnded(*h.link);
		}
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Player %s sent invalid GameOver: %s", p.name, e.what()));
	}
}

void CGameServer::ProcessMapDraw(GameParticipant& p, const PacketPtr& packet)
{
	try {
		netcode::UnpackPacket reader(packet, 2);
		uint8_t player = 0;
		reader >> player;
		// A muted player's drawings return here, before the flood counter is touched.
		if (!CheckPlayer(p, NETMSG_MAPDRAW, player) || muteFlags[p.id].second)
			return;

		const tarnel_time now = clock->Now();
		SMapDrawFlood& flood = mapDrawFlood[p.id];
		// Measured from the sender's previous drawing, and lastTime moves on for dropped ones as
		// well. Someone who keeps drawing stays blocked until they pause for at least 50 ms, which
		// sets the count back to 0.
		flood.count = (now - flood.lastTime < MapDrawFloodGap) ? flood.count + 1 : 0;
		flood.lastTime = now;
		if (flood.count > MaxMapDrawFlood)
			return;
		if (allowSpecDraw || !p.spectator)
			Broadcast(packet);
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Player %s sent invalid MapDraw: %s", p.name, e.what()));
	}
}

void CGameServer::ProcessSyncResponse(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_SYNCRESPONSE, player))
		return;
	const int32_t frame = Field<int32_t>(raw, 2);
	const uint32_t checksum = Field<uint32_t>(raw, 6);

	// Checksums are stored only for frames still waiting for answers, so responses to other frames
	// cannot make the map grow.
	if (pendingSyncFrames.count(frame) != 0)
		p.syncResponses[frame] = checksum;
	if (frame <= serverFrame && frame > p.lastConfirmedFrame)
		p.lastConfirmedFrame = frame;
	// Follows the host's own client separately, with the same rule: forward only and not beyond
	// serverFrame.
	if (p.id == localClientPlayer && frame <= serverFrame && frame > localAnsweredFrame)
		localAnsweredFrame = frame;

	// Only frames that exist, each once: a client could otherwise make every client relay any number of them.
	int32_t& lastRelayed = lastRelayedSyncFrames[p.id];
	// With serverFrame 130, a response for 120 is relayed once. After it 60 is too old, 125 is not
	// a multiple of 60, and 180 does not exist yet.
	if (frame % SyncRelayInterval == 0 && frame <= serverFrame && frame > lastRelayed) {
		lastRelayed = frame;
		Broadcast(CBaseNetProtocol::Get().SendSyncResponse(player, frame, checksum));
	}
}

void CGameServer::ProcessStartPos(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_STARTPOS, player))
		return;
	if (gameSetup->startPosType != 2) {
		Message(fmt::sprintf(ServerTexts::NoStartposChange, p.name));
		return;
	}
	const uint8_t team = raw.data[2];
	// Must precede the use of team as an index into teams further down.
	if (!IsTeam(team)) {
		Message(fmt::sprintf("Invalid teamID %d in NETMSG_STARTPOS from player %d", int(team), p.id));
		return;
	}
	const bool hostsTeamAI = !getSkirmishAIIds(skirmishAIs, team, p.id).empty();
	// A player may place their own team and any team whose AI they host: one on team 1 hosting an
	// AI on team 3 may send 1 or 3. A spectator can place only through a hosted AI.
	if (!hostsTeamAI && (team != p.team || p.spectator)) {
		Message(fmt::sprintf("Player %d sent spoofed NETMSG_STARTPOS with teamID %d", p.id, int(team)));
		return;
	}
	const uint8_t readyState = raw.data[3];
	const float x = Field<float>(raw, 4);
	const float y = Field<float>(raw, 8);
	const float z = Field<float>(raw, 12);
	if (!AllFinite({x, y, z})) {
		Message(fmt::sprintf("Player %s sent invalid StartPos: not a finite number", p.name));
		return;
	}

	teams[team].startPos = float3(x, y, z);
	// The ready flag is the sender's, even when the position is for the team of an AI they host.
	// Any value but 0 counts as ready, while the byte itself is passed on unchanged.
	p.readyToStart = (readyState != 0);
	Broadcast(CBaseNetProtocol::Get().SendStartPos(player, team, readyState, x, y, z));
	if (autohost != nullptr)
		autohost->SendPlayerReady(player, readyState);
}

void CGameServer::ProcessGameStateDump(GameParticipant& p, const PacketPtr& packet)
{
	// Every client writes a dump file: only the host may ask all of them.
	if (!p.local) {
		Message(fmt::sprintf("Player %s may not request a game state dump", p.name));
		return;
	}
	LOG_SL("GameServer", L_NOTICE, "Server broadcast game state collection request.");
	Broadcast(packet);
}

void CGameServer::ProcessAlliance(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_ALLIANCE, player))
		return;
	const uint8_t allyTeam = raw.data[2];
	// A player cannot set the relation of their own ally team to itself.
	if (allyTeam == AllyTeamOf(p)) {
		Message(fmt::sprintf("Player %s tried to send spoofed alliance message", p.name));
		return;
	}
	// With fixed alliances the request is dropped without a word.
	if (!gameSetup->fixedAllies)
		Broadcast(CBaseNetProtocol::Get().SendSetAllied(player, allyTeam, raw.data[3]));
}

void CGameServer::ProcessCommandMessage(GameParticipant& p, const PacketPtr& packet)
{
	try {
		const CommandMessage msg(packet);
		// A wrong player number is ignored silently here, unlike in the handlers that use
		// CheckPlayer.
		if (msg.GetPlayerID() != p.id)
			return;
		const Action& action = msg.GetAction();
		// Commands the server does not know as its own are relayed for the clients to act on. Its
		// own are executed only for the host and refused to everybody else.
		if (!IsServerCommand(action.command))
			Broadcast(packet);
		else if (p.local)
			PushAction(action, false);
		else
			Message(fmt::sprintf(ServerTexts::CommandNotAllowed, p.id, action.command));
	} catch (const netcode::UnpackPacketException& e) {
		Message(fmt::sprintf("Player %s sent invalid CommandMessage: %s", p.name, e.what()));
	}
}

void CGameServer::ProcessPing(GameParticipant& p, const netcode::RawPacket& raw)
{
	const uint8_t player = raw.data[1];
	if (!CheckPlayer(p, NETMSG_PING, player))
		return;
	const tarnel_time now = clock->Now();
	// Exactly 19,999,999 ns after the last answer is still too soon; 20 ms is enough. Dropped
	// pings do not move the stored time, so a steady stream still gets an answer about every 20
	// ms.
	if ((now - lastPingReplyTimes[p.id]).ToNanoSecsi() <= PingReplyGapNs)
		return;
	lastPingReplyTimes[p.id] = now;
	// The answer goes to the sender alone and returns the byte and the float from the request
	// unchanged.
	p.SendData(CBaseNetProtocol::Get().SendPing(player, raw.data[2], Field<float>(raw, 3)));
}
