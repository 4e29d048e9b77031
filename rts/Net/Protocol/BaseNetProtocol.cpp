/*
 * Builds the game's network messages and registers the length rule for their ids. The rules are
 * filled in when Get() first constructs the instance, either by a direct call or through the hook
 * installed here for the transport. A builder works out the full length, checks it where it can
 * outgrow the size field, allocates a packet of that length and streams the fields in wire order.
 * Length, stream order, registered rule and readers describe one layout, so they have to change
 * together.
 */
#include "Net/Protocol/BaseNetProtocol.h"

#include "Records/Setup/PlayerStatistics.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/WireConversion.h"
#include "Sim/Teams/TeamStatistics.h"
#include "System/GameVersion/TarnelVersion.h"

#include <cstdlib>
#include <fmt/format.h>

using netcode::RawPacket;
using PacketType = CBaseNetProtocol::PacketType;

// atoi reads leading digits only: "105.1" would give 105, and text that starts with no number
// gives 0. The header's extern declaration is what gives this const external linkage.
const uint16_t NETWORK_VERSION = static_cast<uint16_t>(std::atoi(TarnelVersion::GetMajor().c_str()));

namespace {
constexpr uint64_t U8Limit = 255;
constexpr uint64_t U16Limit = 65535;
// Leaves room for the dots, the closing NUL and the four leading bytes: 65000 + 3 + 1 + 4 = 65008,
// still within U16Limit.
constexpr size_t SystemMessageMaxChars = 65000;

// The transport sits below the catalogue; it reaches the table's filling through this hook.
[[maybe_unused]] const bool protocolDefHooksInstalled = [] {
	// This runs during static initialisation, so no explicit setup call is needed; the returned
	// true merely gives the constant a value.
	netcode::SProtocolDefHooks hooks;
	hooks.loadCatalogue = [] { CBaseNetProtocol::Get(); };
	netcode::InstallProtocolDefHooks(hooks);
	return true;
}();

// The length covers the whole message, id byte included, so builders stream length - 1 further
// bytes. It is narrowed to 32 bits here, so a variable length must be bounded beforehand.
std::shared_ptr<RawPacket> NewPacket(uint64_t length, uint8_t msgID)
{
	return std::make_shared<RawPacket>(static_cast<uint32_t>(length), msgID);
}

// Appends the values without a count, so the caller writes numParams first. With numParams 0 the
// pointer is not read; otherwise it must point to at least that many floats.
void WriteParams(RawPacket& packet, uint32_t numParams, const float* params)
{
	for (uint32_t i = 0; i < numParams; ++i)
		packet << params[i];
}

// Gives the integer sent for a map position: 1234.9 becomes 1234 and -5 becomes 0. NaN and
// infinity yield an empty optional, which turns into an exception naming the builder.
uint32_t MapCoordinate(float value, const char* builder)
{
	const std::optional<uint32_t> coordinate = netcode::WireFloatToInt<uint32_t>(value);
	if (!coordinate)
		throw netcode::PackPacketException(fmt::format("[BaseNetProto::{}] position is not finite", builder));
	return *coordinate;
}

// Common layout of the team actions: id, player, action and two parameters of one byte each, 5 in
// all. Actions with fewer parameters pass 0, because the registered length is fixed.
PacketType TeamMessage(uint8_t player, uint8_t action, uint8_t param1, uint8_t param2)
{
	auto packet = NewPacket(5, NETMSG_TEAM);
	*packet << player << action << param1 << param2;
	return packet;
}
} // namespace

namespace netcode {
// Has to run before the length is cast to its size field, since the cast would wrap silently: 304
// would be stated as 48 in one byte. A length equal to the limit passes.
void CheckPacketSize(uint64_t length, uint64_t limit, const char* builder)
{
	if (length > limit)
		throw PackPacketException(fmt::format("[BaseNetProto::{}] maximum packet-size exceeded", builder));
}
} // namespace netcode

CBaseNetProtocol& CBaseNetProtocol::Get()
{
	// A function-local static is constructed on the first call; concurrent first callers wait
	// until the constructor has finished.
	static CBaseNetProtocol instance;
	return instance;
}

// Hands the transport one rule per listed id. A plain number is the exact total length, id byte
// included; U8 and U16 mark messages that state their own total in a one-byte or two-byte field
// right after the id.
CBaseNetProtocol::CBaseNetProtocol()
{
	using netcode::ProtocolDef;
	constexpr int32_t U8 = ProtocolDef::U8Sized;
	constexpr int32_t U16 = ProtocolDef::U16Sized;
	ProtocolDef* proto = ProtocolDef::GetInstance();

	// Each fixed number is the sum of what the builder streams: NETMSG_SHARE has the id, 3 single
	// bytes and 2 floats, 1 + 3 + 8 = 12. NETMSG_MAPDRAW is sized because its three kinds share
	// one id but differ in length.
	const std::pair<NETMSG, int32_t> rules[] = {
	    {NETMSG_KEYFRAME, 5},
	    {NETMSG_NEWFRAME, 1},
	    {NETMSG_QUIT, U16},
	    {NETMSG_STARTPLAYING, 5},
	    {NETMSG_SETPLAYERNUM, 2},
	    {NETMSG_PLAYERNAME, U8},
	    {NETMSG_CHAT, U8},
	    {NETMSG_RANDSEED, 5},
	    {NETMSG_GAMEID, 17},
	    {NETMSG_PATH_CHECKSUM, 6},
	    {NETMSG_COMMAND, U16},
	    {NETMSG_SELECT, U16},
	    {NETMSG_PAUSE, 3},
	    {NETMSG_AICOMMAND, U16},
	    {NETMSG_AICOMMANDS, U16},
	    {NETMSG_AISHARE, U16},
	    {NETMSG_USER_SPEED, 6},
	    {NETMSG_INTERNAL_SPEED, 5},
	    {NETMSG_CPU_USAGE, 5},
	    {NETMSG_DIRECT_CONTROL, 2},
	    {NETMSG_DC_UPDATE, 7},
	    {NETMSG_SHARE, 12},
	    {NETMSG_SETSHARE, 11},
	    {NETMSG_PLAYERSTAT, 22},
	    {NETMSG_GAMEOVER, U8},
	    {NETMSG_MAPDRAW, U8},
	    {NETMSG_SYNCRESPONSE, 10},
	    {NETMSG_SYSTEMMSG, U16},
	    {NETMSG_STARTPOS, 16},
	    {NETMSG_PLAYERINFO, 10},
	    {NETMSG_PLAYERLEFT, 3},
	    {NETMSG_GAMESTATE_DUMP, 5},
	    {NETMSG_LOGMSG, U16},
	    {NETMSG_LUAMSG, U16},
	    {NETMSG_TEAM, 5},
	    {NETMSG_GAMEDATA, U16},
	    {NETMSG_ALLIANCE, 4},
	    {NETMSG_CCOMMAND, U16},
	    {NETMSG_TEAMSTAT, 82},
	    {NETMSG_CLIENTDATA, U16},
	    {NETMSG_ATTEMPTCONNECT, U16},
	    {NETMSG_REJECT_CONNECT, U16},
	    {NETMSG_AI_CREATED, U8},
	    {NETMSG_AI_STATE_CHANGED, 4},
	    {NETMSG_RESERVED, 4},
	    {NETMSG_AICHEAT, U16},
	    {NETMSG_CREATE_NEWPLAYER, U16},
	    {NETMSG_AICOMMAND_ID, U16},
	    {NETMSG_CURRENT_FRAMEPROGRESS, 5},
	    {NETMSG_PING, 7},
	};
	for (const auto& [msgID, rule] : rules)
		proto->AddType(msgID, rule);
}

PacketType CBaseNetProtocol::SendKeyFrame(int32_t frameNum)
{
	auto packet = NewPacket(5, NETMSG_KEYFRAME);
	*packet << frameNum;
	return packet;
}

PacketType CBaseNetProtocol::SendNewFrame()
{
	return NewPacket(1, NETMSG_NEWFRAME);
}

PacketType CBaseNetProtocol::SendQuit(const std::string& reason)
{
	const uint64_t length = netcode::WireTextSize(reason) + 3;
	netcode::CheckPacketSize(length, U16Limit, "SendQuit");
	auto packet = NewPacket(length, NETMSG_QUIT);
	*packet << static_cast<uint16_t>(length) << reason;
	return packet;
}

PacketType CBaseNetProtocol::SendStartPlaying(uint32_t countdown)
{
	auto packet = NewPacket(5, NETMSG_STARTPLAYING);
	*packet << countdown;
	return packet;
}

PacketType CBaseNetProtocol::SendSetPlayerNum(uint8_t myPlayerNum)
{
	auto packet = NewPacket(2, NETMSG_SETPLAYERNUM);
	*packet << myPlayerNum;
	return packet;
}

PacketType CBaseNetProtocol::SendPlayerName(uint8_t myPlayerNum, const std::string& name)
{
	// Id, size and player number make 3, so a name may have 251 characters: 251 + 1 for the NUL +
	// 3 = 255. A longer one throws and is not cut.
	const uint64_t length = netcode::WireTextSize(name) + 3;
	netcode::CheckPacketSize(length, U8Limit, "SendPlayerName");
	auto packet = NewPacket(length, NETMSG_PLAYERNAME);
	*packet << static_cast<uint8_t>(length) << myPlayerNum << name;
	return packet;
}

PacketType CBaseNetProtocol::SendRandSeed(uint32_t randSeed)
{
	auto packet = NewPacket(5, NETMSG_RANDSEED);
	*packet << randSeed;
	return packet;
}

PacketType CBaseNetProtocol::SendGameID(const std::array<uint8_t, 16>& gameID)
{
	auto packet = NewPacket(17, NETMSG_GAMEID);
	// No size goes in front: the array type fixes the count at 16, matching the registered 17.
	for (const uint8_t b : gameID)
		*packet << b;
	return packet;
}

PacketType CBaseNetProtocol::SendPathCheckSum(uint8_t myPlayerNum, uint32_t checksum)
{
	auto packet = NewPacket(6, NETMSG_PATH_CHECKSUM);
	*packet << myPlayerNum << checksum;
	return packet;
}

// The fixed part is message id 1, size 2, player 1, command id 4, timeOut 4, options 1 and
// numParams 4, together 17. Three parameters make 29 bytes; at most 16379 fit.
PacketType CBaseNetProtocol::SendCommand(uint8_t myPlayerNum, int32_t id, int32_t timeOut, uint8_t options,
                                         uint32_t numParams, const float* params)
{
	// The product is widened to 64 bits; in 32 bits a numParams of 2^30 would wrap to 0 and pass
	// the check as length 17.
	const uint64_t length = 17 + uint64_t(4) * numParams;
	netcode::CheckPacketSize(length, U16Limit, "SendCommand");
	auto packet = NewPacket(length, NETMSG_COMMAND);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << id << timeOut << options << numParams;
	WriteParams(*packet, numParams, params);
	return packet;
}

// No unit count is sent; a reader derives it as (length - 4) / 2. Ten units give 24 bytes, and an
// empty selection gives 4.
PacketType CBaseNetProtocol::SendSelect(uint8_t myPlayerNum, const std::vector<int16_t>& selectedUnitIDs)
{
	const uint64_t length = 4 + uint64_t(2) * selectedUnitIDs.size();
	netcode::CheckPacketSize(length, U16Limit, "SendSelect");
	auto packet = NewPacket(length, NETMSG_SELECT);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << selectedUnitIDs;
	return packet;
}

PacketType CBaseNetProtocol::SendPause(uint8_t myPlayerNum, uint8_t paused)
{
	auto packet = NewPacket(3, NETMSG_PAUSE);
	*packet << myPlayerNum << paused;
	return packet;
}

// An aiCommandID of -1 means none. Any other value adds four bytes ahead of the parameters and
// switches the message id, which is how a reader knows the field is there: two parameters take 29
// bytes without it, 33 with it.
PacketType CBaseNetProtocol::SendAICommand(uint8_t myPlayerNum, uint8_t aiID, uint8_t aiTeamID, int16_t unitID,
                                           int32_t id, int32_t aiCommandID, int32_t timeOut, uint8_t options,
                                           uint32_t numParams, const float* params)
{
	const bool withCommandID = (aiCommandID != -1);
	const uint64_t length = (withCommandID ? 25 : 21) + uint64_t(4) * numParams;
	netcode::CheckPacketSize(length, U16Limit, "SendAICommand");
	auto packet = NewPacket(length, withCommandID ? NETMSG_AICOMMAND_ID : NETMSG_AICOMMAND);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << aiID << aiTeamID << unitID << id << timeOut << options
	        << numParams;
	if (withCommandID)
		*packet << aiCommandID;
	WriteParams(*packet, numParams, params);
	return packet;
}

PacketType CBaseNetProtocol::SendAIShare(uint8_t myPlayerNum, uint8_t aiID, uint8_t sourceTeam, uint8_t destTeam,
                                         float metal, float energy, const std::vector<int16_t>& unitIDs)
{
	// Id 1, size 2, four single bytes and two floats make 15; the unit ids follow without a count.
	const uint64_t length = 15 + uint64_t(2) * unitIDs.size();
	netcode::CheckPacketSize(length, U16Limit, "SendAIShare");
	auto packet = NewPacket(length, NETMSG_AISHARE);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << aiID << sourceTeam << destTeam << metal << energy
	        << unitIDs;
	return packet;
}

// AICheatLength is a uint16_t, so streaming it writes exactly the two-byte size field; another
// type would shift the fields behind it. Every kind sends all fields: 1 + 2 + 4 + 5 * 4 = 27.
PacketType CBaseNetProtocol::SendAICheat(uint8_t myPlayerNum, uint8_t aiID, uint8_t aiTeamID, uint8_t kind,
                                         float amount, int32_t unitDefID, float x, float y, float z)
{
	// sized like the other AI messages, so that the server sorts it by its AI id alike
	auto packet = NewPacket(AICheatLength, NETMSG_AICHEAT);
	*packet << AICheatLength << myPlayerNum << aiID << aiTeamID << kind << amount << unitDefID << x << y << z;
	return packet;
}

PacketType CBaseNetProtocol::SendUserSpeed(uint8_t myPlayerNum, float userSpeed)
{
	auto packet = NewPacket(6, NETMSG_USER_SPEED);
	*packet << myPlayerNum << userSpeed;
	return packet;
}

PacketType CBaseNetProtocol::SendInternalSpeed(float internalSpeed)
{
	auto packet = NewPacket(5, NETMSG_INTERNAL_SPEED);
	*packet << internalSpeed;
	return packet;
}

PacketType CBaseNetProtocol::SendCPUUsage(float cpuUsage)
{
	auto packet = NewPacket(5, NETMSG_CPU_USAGE);
	*packet << cpuUsage;
	return packet;
}

PacketType CBaseNetProtocol::SendDirectControl(uint8_t myPlayerNum)
{
	auto packet = NewPacket(2, NETMSG_DIRECT_CONTROL);
	*packet << myPlayerNum;
	return packet;
}

PacketType CBaseNetProtocol::SendDirectControlUpdate(uint8_t myPlayerNum, uint8_t status, int16_t heading,
                                                     int16_t pitch)
{
	auto packet = NewPacket(7, NETMSG_DC_UPDATE);
	*packet << myPlayerNum << status << heading << pitch;
	return packet;
}

PacketType CBaseNetProtocol::SendShare(uint8_t myPlayerNum, uint8_t shareTeam, uint8_t shareUnits, float shareMetal,
                                       float shareEnergy)
{
	auto packet = NewPacket(12, NETMSG_SHARE);
	*packet << myPlayerNum << shareTeam << shareUnits << shareMetal << shareEnergy;
	return packet;
}

PacketType CBaseNetProtocol::SendSetShare(uint8_t myPlayerNum, uint8_t myTeam, float metalShareFraction,
                                          float energyShareFraction)
{
	auto packet = NewPacket(11, NETMSG_SETSHARE);
	*packet << myPlayerNum << myTeam << metalShareFraction << energyShareFraction;
	return packet;
}

PacketType CBaseNetProtocol::SendPlayerStat(uint8_t myPlayerNum, const PlayerStatistics& currentStats)
{
	auto packet = NewPacket(22, NETMSG_PLAYERSTAT);
	*packet << myPlayerNum << currentStats.numCommands << currentStats.unitCommands << currentStats.mousePixels
	        << currentStats.mouseClicks << currentStats.keyPresses;
	return packet;
}

// Streams 20 members into the 80 bytes left after id and team number. They are written one by one,
// so the order here is the wire order whatever the struct's layout; adding a member means raising
// 82 here and in the table.
PacketType CBaseNetProtocol::SendTeamStat(uint8_t teamNum, const TeamStatistics& s)
{
	auto packet = NewPacket(82, NETMSG_TEAMSTAT);
	*packet << teamNum << s.frame << s.metalUsed << s.energyUsed << s.metalProduced << s.energyProduced << s.metalExcess
	        << s.energyExcess << s.metalReceived << s.energyReceived << s.metalSent << s.energySent << s.damageDealt
	        << s.damageReceived << s.unitsProduced << s.unitsDied << s.unitsReceived << s.unitsSent << s.unitsCaptured
	        << s.unitsOutCaptured << s.unitsKilled;
	return packet;
}

PacketType CBaseNetProtocol::SendGameOver(uint8_t myPlayerNum, const std::vector<uint8_t>& winningAllyTeams)
{
	// One byte per winning ally team, without a count: a reader takes length - 3. An empty list
	// gives 3, and more than 252 teams throw.
	const uint64_t length = 3 + uint64_t(winningAllyTeams.size());
	netcode::CheckPacketSize(length, U8Limit, "SendGameOver");
	auto packet = NewPacket(length, NETMSG_GAMEOVER);
	*packet << static_cast<uint8_t>(length) << myPlayerNum << winningAllyTeams;
	return packet;
}

// The kind byte after the player number tells a reader which layout follows. Four single bytes and
// two 4-byte coordinates make the constant 12.
PacketType CBaseNetProtocol::SendMapErase(uint8_t myPlayerNum, float x, float z)
{
	const uint32_t ux = MapCoordinate(x, "SendMapErase");
	const uint32_t uz = MapCoordinate(z, "SendMapErase");
	auto packet = NewPacket(12, NETMSG_MAPDRAW);
	*packet << uint8_t(12) << myPlayerNum << uint8_t(MAPDRAW_ERASE) << ux << uz;
	return packet;
}

PacketType CBaseNetProtocol::SendMapDrawPoint(uint8_t myPlayerNum, float x, float z, const std::string& label,
                                              bool fromLua)
{
	// Converting first means that a position that is not finite throws before a packet is
	// allocated.
	const uint32_t ux = MapCoordinate(x, "SendMapDrawPoint");
	const uint32_t uz = MapCoordinate(z, "SendMapDrawPoint");
	// The 12 bytes of an erase plus the fromLua byte make 13, which leaves 241 characters for the
	// label and one byte for its NUL.
	const uint64_t length = netcode::WireTextSize(label) + 13;
	netcode::CheckPacketSize(length, U8Limit, "SendMapDrawPoint");
	auto packet = NewPacket(length, NETMSG_MAPDRAW);
	*packet << static_cast<uint8_t>(length) << myPlayerNum << uint8_t(MAPDRAW_POINT) << ux << uz << uint8_t(fromLua)
	        << label;
	return packet;
}

// Four single bytes, four coordinates of 4 bytes and the fromLua byte make 21. Nothing in it
// varies in length, so no size check is needed.
PacketType CBaseNetProtocol::SendMapDrawLine(uint8_t myPlayerNum, float x1, float z1, float x2, float z2, bool fromLua)
{
	const uint32_t ux1 = MapCoordinate(x1, "SendMapDrawLine");
	const uint32_t uz1 = MapCoordinate(z1, "SendMapDrawLine");
	const uint32_t ux2 = MapCoordinate(x2, "SendMapDrawLine");
	const uint32_t uz2 = MapCoordinate(z2, "SendMapDrawLine");
	auto packet = NewPacket(21, NETMSG_MAPDRAW);
	*packet << uint8_t(21) << myPlayerNum << uint8_t(MAPDRAW_LINE) << ux1 << uz1 << ux2 << uz2 << uint8_t(fromLua);
	return packet;
}

PacketType CBaseNetProtocol::SendSyncResponse(uint8_t myPlayerNum, int32_t frameNum, uint32_t checksum)
{
	auto packet = NewPacket(10, NETMSG_SYNCRESPONSE);
	*packet << myPlayerNum << frameNum << checksum;
	return packet;
}

// Takes the text by value so that it can shorten its own copy. An overlong text is cut here, where
// the other text builders throw; the cut bounds the total, which is why no CheckPacketSize call
// follows.
PacketType CBaseNetProtocol::SendSystemMessage(uint8_t myPlayerNum, std::string message)
{
	if (message.size() > SystemMessageMaxChars) {
		message.resize(SystemMessageMaxChars);
		message += "...";
	}
	const uint64_t length = netcode::WireTextSize(message) + 4;
	auto packet = NewPacket(length, NETMSG_SYSTEMMSG);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << message;
	return packet;
}

PacketType CBaseNetProtocol::SendStartPos(uint8_t myPlayerNum, uint8_t teamNum, uint8_t readyState, float x, float y,
                                          float z)
{
	auto packet = NewPacket(16, NETMSG_STARTPOS);
	*packet << myPlayerNum << teamNum << readyState << x << y << z;
	return packet;
}

PacketType CBaseNetProtocol::SendPlayerInfo(uint8_t myPlayerNum, float cpuUsage, int32_t ping)
{
	auto packet = NewPacket(10, NETMSG_PLAYERINFO);
	*packet << myPlayerNum << cpuUsage << ping;
	return packet;
}

PacketType CBaseNetProtocol::SendPlayerLeft(uint8_t myPlayerNum, uint8_t reason)
{
	auto packet = NewPacket(3, NETMSG_PLAYERLEFT);
	*packet << myPlayerNum << reason;
	return packet;
}

PacketType CBaseNetProtocol::SendGameStateDump(uint32_t frameNum)
{
	auto packet = NewPacket(5, NETMSG_GAMESTATE_DUMP);
	*packet << frameNum;
	return packet;
}

PacketType CBaseNetProtocol::SendLogMsg(uint8_t myPlayerNum, uint8_t logLevel, const std::string& message)
{
	const uint64_t length = netcode::WireTextSize(message) + 5;
	netcode::CheckPacketSize(length, U16Limit, "SendLogMsg");
	auto packet = NewPacket(length, NETMSG_LOGMSG);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << logLevel << message;
	return packet;
}

PacketType CBaseNetProtocol::SendLuaMsg(uint8_t myPlayerNum, uint16_t script, uint8_t mode,
                                        const std::vector<uint8_t>& msg)
{
	// Id 1, size 2, player 1, script 2 and mode 1 make 7. The payload is raw bytes, not text:
	// zeros inside it count and no NUL is added.
	const uint64_t length = 7 + uint64_t(msg.size());
	netcode::CheckPacketSize(length, U16Limit, "SendLuaMsg");
	auto packet = NewPacket(length, NETMSG_LUAMSG);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << script << mode << msg;
	return packet;
}

// giveToTeam travels first and takeFromTeam second; both are plain bytes, so swapping them would
// still compile but reverse the transfer.
PacketType CBaseNetProtocol::SendGiveAwayEverything(uint8_t myPlayerNum, uint8_t giveToTeam, uint8_t takeFromTeam)
{
	return TeamMessage(myPlayerNum, TEAMMSG_GIVEAWAY, giveToTeam, takeFromTeam);
}

PacketType CBaseNetProtocol::SendResign(uint8_t myPlayerNum)
{
	return TeamMessage(myPlayerNum, TEAMMSG_RESIGN, 0, 0);
}

PacketType CBaseNetProtocol::SendJoinTeam(uint8_t myPlayerNum, uint8_t wantedTeamNum)
{
	return TeamMessage(myPlayerNum, TEAMMSG_JOIN_TEAM, wantedTeamNum, 0);
}

PacketType CBaseNetProtocol::SendTeamDied(uint8_t myPlayerNum, uint8_t whichTeam)
{
	return TeamMessage(myPlayerNum, TEAMMSG_TEAM_DIED, whichTeam, 0);
}

PacketType CBaseNetProtocol::SendSetAllied(uint8_t myPlayerNum, uint8_t whichAllyTeam, uint8_t state)
{
	auto packet = NewPacket(4, NETMSG_ALLIANCE);
	*packet << myPlayerNum << whichAllyTeam << state;
	return packet;
}

PacketType CBaseNetProtocol::SendClientData(uint8_t myPlayerNum, const std::vector<uint8_t>& clientData)
{
	// Raw bytes again, with no terminator; an empty vector gives a message of 4.
	const uint64_t length = 4 + uint64_t(clientData.size());
	netcode::CheckPacketSize(length, U16Limit, "SendClientData");
	auto packet = NewPacket(length, NETMSG_CLIENTDATA);
	*packet << static_cast<uint16_t>(length) << myPlayerNum << clientData;
	return packet;
}

// NETWORK_VERSION goes ahead of the texts, so it sits at a fixed offset whatever their lengths.
// netloss is narrowed to one byte, so only values from 0 to 255 arrive unchanged.
PacketType CBaseNetProtocol::SendAttemptConnect(const std::string& name, const std::string& passwd,
                                                const std::string& version, const std::string& platform, int netloss,
                                                bool reconnect)
{
	using netcode::WireTextSize;
	// The 7 counts id 1, size 2, NETWORK_VERSION 2, reconnect 1 and netloss 1. Each text brings
	// its own NUL, which separates it from the next, so four empty texts make 11.
	const uint64_t length =
	    7 + WireTextSize(name) + WireTextSize(passwd) + WireTextSize(version) + WireTextSize(platform);
	netcode::CheckPacketSize(length, U16Limit, "SendAttemptConnect");
	auto packet = NewPacket(length, NETMSG_ATTEMPTCONNECT);
	*packet << static_cast<uint16_t>(length) << NETWORK_VERSION << name << passwd << version << platform
	        << uint8_t(reconnect) << static_cast<uint8_t>(netloss);
	return packet;
}

PacketType CBaseNetProtocol::SendRejectConnect(const std::string& reason)
{
	const uint64_t length = netcode::WireTextSize(reason) + 3;
	netcode::CheckPacketSize(length, U16Limit, "SendRejectConnect");
	auto packet = NewPacket(length, NETMSG_REJECT_CONNECT);
	*packet << static_cast<uint16_t>(length) << reason;
	return packet;
}

PacketType CBaseNetProtocol::SendAICreated(uint8_t myPlayerNum, uint8_t whichSkirmishAI, uint8_t team,
                                           const std::string& name)
{
	// Five single bytes come before the name, which leaves it 249 characters and a NUL within 255.
	const uint64_t length = netcode::WireTextSize(name) + 5;
	netcode::CheckPacketSize(length, U8Limit, "SendAICreated");
	auto packet = NewPacket(length, NETMSG_AI_CREATED);
	*packet << static_cast<uint8_t>(length) << myPlayerNum << whichSkirmishAI << team << name;
	return packet;
}

PacketType CBaseNetProtocol::SendAIStateChanged(uint8_t myPlayerNum, uint8_t whichSkirmishAI, uint8_t newState)
{
	auto packet = NewPacket(4, NETMSG_AI_STATE_CHANGED);
	*packet << myPlayerNum << whichSkirmishAI << newState;
	return packet;
}

PacketType CBaseNetProtocol::SendCreateNewPlayer(uint8_t playerNum, bool spectator, uint8_t teamNum,
                                                 const std::string& playerName)
{
	// The two-byte size field lets names through that SendPlayerName would reject for length. Id
	// 1, size 2 and three single bytes make 6.
	const uint64_t length = netcode::WireTextSize(playerName) + 6;
	netcode::CheckPacketSize(length, U16Limit, "SendCreateNewPlayer");
	auto packet = NewPacket(length, NETMSG_CREATE_NEWPLAYER);
	*packet << static_cast<uint16_t>(length) << playerNum << uint8_t(spectator) << teamNum << playerName;
	return packet;
}

PacketType CBaseNetProtocol::SendCurrentFrameProgress(int32_t frameNum)
{
	auto packet = NewPacket(5, NETMSG_CURRENT_FRAMEPROGRESS);
	*packet << frameNum;
	return packet;
}

PacketType CBaseNetProtocol::SendPing(uint8_t myPlayerNum, uint8_t pingTag, float localTime)
{
	// Id, player and tag take one byte each and the clock four, 7 in all.
	auto packet = NewPacket(7, NETMSG_PING);
	*packet << myPlayerNum << pingTag << localTime;
	return packet;
}
