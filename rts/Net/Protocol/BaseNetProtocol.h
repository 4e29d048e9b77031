// The game protocol's message catalogue: every message id, its length rule and
// one builder per message. The single instance registers the length rules
// when it is first obtained (thread-safe, once); builders keep no state and
// may be called from any thread. Each returns a new message of exactly its
// length, shared read-only from then on. Builders throw PackPacketException
// rather than send a message whose size field would disagree with its length.
#pragma once

#include "Net/Transport/RawPacket.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlayerStatistics;
struct TeamStatistics;

enum NETMSG : uint8_t {
	NETMSG_KEYFRAME = 1,
	NETMSG_NEWFRAME = 2,
	NETMSG_QUIT = 3,
	NETMSG_STARTPLAYING = 4,
	NETMSG_SETPLAYERNUM = 5,
	NETMSG_PLAYERNAME = 6,
	NETMSG_CHAT = 7,
	NETMSG_RANDSEED = 8,
	NETMSG_GAMEID = 9,
	NETMSG_PATH_CHECKSUM = 10,
	NETMSG_COMMAND = 11,
	NETMSG_SELECT = 12,
	NETMSG_PAUSE = 13,
	NETMSG_AICOMMAND = 14,
	NETMSG_AICOMMANDS = 15,
	NETMSG_AISHARE = 16,
	NETMSG_USER_SPEED = 19,
	NETMSG_INTERNAL_SPEED = 20,
	NETMSG_CPU_USAGE = 21,
	NETMSG_DIRECT_CONTROL = 22,
	NETMSG_DC_UPDATE = 23,
	NETMSG_SHARE = 26,
	NETMSG_SETSHARE = 27,
	NETMSG_PLAYERSTAT = 29,
	NETMSG_GAMEOVER = 30,
	/// Retired and not registered: no connection delivers it.
	NETMSG_MAPDRAW_OLD = 31,
	NETMSG_MAPDRAW = 32,
	NETMSG_SYNCRESPONSE = 33,
	NETMSG_SYSTEMMSG = 35,
	NETMSG_STARTPOS = 36,
	NETMSG_PLAYERINFO = 38,
	NETMSG_PLAYERLEFT = 39,
	NETMSG_GAMESTATE_DUMP = 46,
	NETMSG_LOGMSG = 49,
	NETMSG_LUAMSG = 50,
	NETMSG_TEAM = 51,
	NETMSG_GAMEDATA = 52,
	NETMSG_ALLIANCE = 53,
	NETMSG_CCOMMAND = 54,
	NETMSG_TEAMSTAT = 60,
	NETMSG_CLIENTDATA = 61,
	NETMSG_ATTEMPTCONNECT = 65,
	NETMSG_REJECT_CONNECT = 66,
	NETMSG_AI_CREATED = 70,
	NETMSG_AI_STATE_CHANGED = 71,
	/// Registered so that framing accepts it; nothing builds it.
	NETMSG_RESERVED = 72,
	/// A skirmish AI's active cheat, applied in the same frame on every client and in the replay.
	NETMSG_AICHEAT = 73,
	NETMSG_CREATE_NEWPLAYER = 75,
	NETMSG_AICOMMAND_ID = 76,
	NETMSG_CURRENT_FRAMEPROGRESS = 77,
	NETMSG_PING = 78,
};

/// Actions of NETMSG_TEAM.
enum TEAMMSG : uint8_t {
	TEAMMSG_GIVEAWAY = 1,
	TEAMMSG_RESIGN = 2,
	TEAMMSG_JOIN_TEAM = 3,
	TEAMMSG_TEAM_DIED = 4,
};

/// Kinds of NETMSG_AICHEAT.
enum AICHEAT : uint8_t {
	AICHEAT_INCOME_MULTIPLIER = 0,
	AICHEAT_GIVE_METAL = 1,
	AICHEAT_GIVE_ENERGY = 2,
	AICHEAT_CREATE_UNIT = 3,
};
/// The length of every NETMSG_AICHEAT.
constexpr uint16_t AICheatLength = 27;

/// Kinds of NETMSG_MAPDRAW.
enum MAPDRAW : uint8_t {
	MAPDRAW_POINT = 0,
	MAPDRAW_ERASE = 1,
	MAPDRAW_LINE = 2,
};

/// The engine's major version as a number; connection attempts carry it.
extern const uint16_t NETWORK_VERSION;

class CBaseNetProtocol {
public:
	using PacketType = std::shared_ptr<const netcode::RawPacket>;

	/// The single instance; its construction fills the length table.
	static CBaseNetProtocol& Get();

	PacketType SendKeyFrame(int32_t frameNum);
	PacketType SendNewFrame();
	PacketType SendQuit(const std::string& reason);
	/// countdown in milliseconds; 0 starts now.
	PacketType SendStartPlaying(uint32_t countdown);
	PacketType SendSetPlayerNum(uint8_t myPlayerNum);
	PacketType SendPlayerName(uint8_t myPlayerNum, const std::string& name);
	PacketType SendRandSeed(uint32_t randSeed);
	PacketType SendGameID(const std::array<uint8_t, 16>& gameID);
	PacketType SendPathCheckSum(uint8_t myPlayerNum, uint32_t checksum);
	PacketType SendCommand(uint8_t myPlayerNum, int32_t id, int32_t timeOut, uint8_t options, uint32_t numParams,
	                       const float* params);
	PacketType SendSelect(uint8_t myPlayerNum, const std::vector<int16_t>& selectedUnitIDs);
	PacketType SendPause(uint8_t myPlayerNum, uint8_t paused);
	/// NETMSG_AICOMMAND when aiCommandID is -1, else NETMSG_AICOMMAND_ID.
	PacketType SendAICommand(uint8_t myPlayerNum, uint8_t aiID, uint8_t aiTeamID, int16_t unitID, int32_t id,
	                         int32_t aiCommandID, int32_t timeOut, uint8_t options, uint32_t numParams,
	                         const float* params);
	PacketType SendAIShare(uint8_t myPlayerNum, uint8_t aiID, uint8_t sourceTeam, uint8_t destTeam, float metal,
	                       float energy, const std::vector<int16_t>& unitIDs);
	/// A cheat of `kind` (AICHEAT_*): the amount is the income factor or the resources given;
	/// the unit definition and position are those of a created unit (and ignored otherwise).
	PacketType SendAICheat(uint8_t myPlayerNum, uint8_t aiID, uint8_t aiTeamID, uint8_t kind, float amount,
	                       int32_t unitDefID, float x, float y, float z);
	PacketType SendUserSpeed(uint8_t myPlayerNum, float userSpeed);
	PacketType SendInternalSpeed(float internalSpeed);
	PacketType SendCPUUsage(float cpuUsage);
	PacketType SendDirectControl(uint8_t myPlayerNum);
	/// heading and pitch in steps of pi/32768 radians.
	PacketType SendDirectControlUpdate(uint8_t myPlayerNum, uint8_t status, int16_t heading, int16_t pitch);
	PacketType SendShare(uint8_t myPlayerNum, uint8_t shareTeam, uint8_t shareUnits, float shareMetal,
	                     float shareEnergy);
	PacketType SendSetShare(uint8_t myPlayerNum, uint8_t myTeam, float metalShareFraction, float energyShareFraction);
	PacketType SendPlayerStat(uint8_t myPlayerNum, const PlayerStatistics& currentStats);
	PacketType SendTeamStat(uint8_t teamNum, const TeamStatistics& currentStats);
	PacketType SendGameOver(uint8_t myPlayerNum, const std::vector<uint8_t>& winningAllyTeams);
	/// World positions become unsigned integers (truncated, clamped at 0 and the
	/// u32 maximum); a NaN or infinite position throws PackPacketException.
	PacketType SendMapErase(uint8_t myPlayerNum, float x, float z);
	PacketType SendMapDrawPoint(uint8_t myPlayerNum, float x, float z, const std::string& label, bool fromLua);
	PacketType SendMapDrawLine(uint8_t myPlayerNum, float x1, float z1, float x2, float z2, bool fromLua);
	PacketType SendSyncResponse(uint8_t myPlayerNum, int32_t frameNum, uint32_t checksum);
	/// Texts longer than 65000 characters are cut there and end in "...".
	PacketType SendSystemMessage(uint8_t myPlayerNum, std::string message);
	PacketType SendStartPos(uint8_t myPlayerNum, uint8_t teamNum, uint8_t readyState, float x, float y, float z);
	/// The wire carries the CPU usage before the ping.
	PacketType SendPlayerInfo(uint8_t myPlayerNum, float cpuUsage, int32_t ping);
	/// reason: 0 connection lost or replaced, 1 normal quit, 2 kicked.
	PacketType SendPlayerLeft(uint8_t myPlayerNum, uint8_t reason);
	PacketType SendGameStateDump(uint32_t frameNum);
	PacketType SendLogMsg(uint8_t myPlayerNum, uint8_t logLevel, const std::string& message);
	/// script: 100 rules, 300 gaia, 2000 user interface; mode 0, 'a' or 's'.
	PacketType SendLuaMsg(uint8_t myPlayerNum, uint16_t script, uint8_t mode, const std::vector<uint8_t>& msg);
	PacketType SendGiveAwayEverything(uint8_t myPlayerNum, uint8_t giveToTeam, uint8_t takeFromTeam);
	PacketType SendResign(uint8_t myPlayerNum);
	PacketType SendJoinTeam(uint8_t myPlayerNum, uint8_t wantedTeamNum);
	PacketType SendTeamDied(uint8_t myPlayerNum, uint8_t whichTeam);
	PacketType SendSetAllied(uint8_t myPlayerNum, uint8_t whichAllyTeam, uint8_t state);
	PacketType SendClientData(uint8_t myPlayerNum, const std::vector<uint8_t>& clientData);
	/// The wire carries the reconnect flag before the loss factor.
	PacketType SendAttemptConnect(const std::string& name, const std::string& passwd, const std::string& version,
	                              const std::string& platform, int netloss, bool reconnect = false);
	PacketType SendRejectConnect(const std::string& reason);
	PacketType SendAICreated(uint8_t myPlayerNum, uint8_t whichSkirmishAI, uint8_t team, const std::string& name);
	PacketType SendAIStateChanged(uint8_t myPlayerNum, uint8_t whichSkirmishAI, uint8_t newState);
	PacketType SendCreateNewPlayer(uint8_t playerNum, bool spectator, uint8_t teamNum, const std::string& playerName);
	PacketType SendCurrentFrameProgress(int32_t frameNum);
	/// localTime: the sender's clock in milliseconds.
	PacketType SendPing(uint8_t myPlayerNum, uint8_t pingTag, float localTime);

private:
	CBaseNetProtocol();
};

namespace netcode {
/// Bytes a text takes on the wire: up to its first NUL, plus one NUL.
inline size_t WireTextSize(const std::string& text)
{
	const size_t nul = text.find('\0');
	return ((nul == std::string::npos) ? text.size() : nul) + 1;
}

/// Throws PackPacketException "[BaseNetProto::<builder>] maximum packet-size
/// exceeded" when a message of `length` bytes would not fit `limit`.
void CheckPacketSize(uint64_t length, uint64_t limit, const char* builder);
} // namespace netcode
