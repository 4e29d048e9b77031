// Server commands: text commands the hosting client or the autohost has the
// server itself execute (kicking, muting, speed limits, pausing rules, forcing
// the start, replay navigation, adding users, shutting down), and the player
// actions behind them. A word the server does not know is handed on to every
// client. Server thread, under the server mutex; no command throws.
#include "Net/Protocol/Action.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/NetExceptions.h"
#include "Records/GlobalConstants.h"
#include "System/FileSystem/SimpleParser.h"
#include "Net/Save/DemoReader.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
/// A whole number as C's atoi reads it ("12abc" is 12, no number is 0), saturated instead of overflowing.
int64_t ReadNumber(const std::string& text)
{
	const long long value = std::strtoll(text.c_str(), nullptr, 10);
	return static_cast<int64_t>(value);
}

int ReadInt(const std::string& text)
{
	// Clamps instead of truncating, so that an oversized number cannot wrap round into a valid
	// slot or team: "4294967297" becomes 2147483647, not 1, and then fails the range checks that
	// follow.
	const int64_t value = ReadNumber(text);
	return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// A speed as atof reads it; nothing unless the result is finite and positive.
std::optional<float> ReadSpeed(const std::string& text)
{
	const float speed = std::strtof(text.c_str(), nullptr);
	// Text without a number reads as 0 and is refused here, as are "nan", "inf" and values too
	// large for a float.
	if (!std::isfinite(speed) || speed <= 0.0f)
		return std::nullopt;
	return speed;
}

// Works on a copy and returns the result, so it also serves `pausable`, an atomic that cannot be
// handed over as a plain bool reference.
bool ReadBool(bool value, const std::string& text, bool inverse)
{
	InverseOrSetBool(value, text, inverse);
	return value;
}
} // namespace

/// The commands' bodies, with the server's state at hand.
struct CGameServer::ServerCommands {
	using Run = void (*)(CGameServer&, const Action&);
	struct SCommand {
		std::string_view word;
		Run run;
	};
	// The size must equal the number of entries: a shorter list would leave entries with an empty
	// word and a null `run`, which an empty command would match and call.
	static const std::array<SCommand, 29> table;

	static void Relay(CGameServer& s, const Action& a) { s.RelayCommand(a); }
	static void Kick(CGameServer& s, const Action& a)
	{
		// A prefix match can pick somebody the sender did not mean, so the hosting client is
		// exempt here. Without a local client `localClientPlayer` is -1 and nobody is exempt.
		const int num = s.MatchPlayerName(a.extra);
		if (num >= 0 && num != s.localClientPlayer)
			s.KickPlayer(num);
	}
	static void KickByNum(CGameServer& s, const Action& a)
	{
		// An empty argument would read as 0 and kick player 0.
		if (!a.extra.empty())
			s.KickPlayer(ReadInt(a.extra));
	}
	static void Mute(CGameServer& s, const Action& a) { s.MuteCommand(a, false); }
	static void MuteByNum(CGameServer& s, const Action& a) { s.MuteCommand(a, true); }
	static void AIControl(CGameServer& s, const Action& a)
	{
		if (a.extra.empty()) {
			LOG_SL("GameServer", L_WARNING, "[%s] missing argument, usage: /%s <player-name>", "PushAction", "aictrl");
			return;
		}
		const int num = s.MatchPlayerName(a.extra);
		// Each call flips the bar, so repeating the command lifts it again.
		if (num >= 0)
			s.aiControlBarred[num] = !s.aiControlBarred[num];
	}
	static void AIControlByNum(CGameServer& s, const Action& a)
	{
		if (a.extra.empty()) {
			LOG_SL("GameServer", L_WARNING, "[%s] missing argument, usage: /%s <player-id>", "PushAction", "aictrlbynum");
			return;
		}
		const int num = ReadInt(a.extra);
		if (num >= 0 && num < static_cast<int>(s.participants.size()))
			s.aiControlBarred[num] = !s.aiControlBarred[num];
	}
	static void SetMinSpeed(CGameServer& s, const Action& a)
	{
		const std::optional<float> speed = ReadSpeed(a.extra);
		if (!speed)
			return;
		// Keeps the minimum at or below the maximum: with a maximum of 3, "setminspeed 5" gives a
		// minimum of 3.
		s.minUserSpeed = std::min(*speed, s.maxUserSpeed);
		// Asks for the current speed again in the server's name, so that the changed limit takes
		// effect on the running game at once.
		s.UserSpeedChange(s.userSpeed, ServerPlayer);
	}
	static void SetMaxSpeed(CGameServer& s, const Action& a)
	{
		const std::optional<float> speed = ReadSpeed(a.extra);
		if (!speed)
			return;
		// The counterpart of the rule in SetMinSpeed: with a minimum of 0.5, "setmaxspeed 0.3"
		// gives 0.5.
		const float newMax = std::max(*speed, s.minUserSpeed);
		// A maximum of 0.2 or less is ignored and the old one stays. The test comes after the
		// raise to the minimum, so a small argument still passes when the minimum is above 0.2.
		if (newMax <= 0.2f)
			return;
		s.maxUserSpeed = newMax;
		s.UserSpeedChange(s.userSpeed, ServerPlayer);
	}
	// The command is worded as a prohibition while the flag is a permission, hence the inverse
	// reading; `nospecdraw` does the same.
	static void NoPause(CGameServer& s, const Action& a) { s.pausable = ReadBool(s.pausable, a.extra, true); }
	static void NoHelp(CGameServer& s, const Action& a)
	{
		// The server updates its own flag first, then passes the unchanged command on so that the
		// clients can follow.
		s.noHelperAIs = ReadBool(s.noHelperAIs, a.extra, false);
		s.RelayCommand(a);
	}
	static void Cheat(CGameServer& s, const Action& a)
	{
		s.cheating = ReadBool(s.cheating, a.extra, false);
		s.RelayCommand(a);
	}
	static void NoSpecDraw(CGameServer& s, const Action& a)
	{
		s.allowSpecDraw = ReadBool(s.allowSpecDraw, a.extra, true);
		s.RelayCommand(a);
	}
	static void ForceStart(CGameServer& s, const Action&)
	{
		if (!s.gameStarted)
			s.CheckForGameStart(true);
	}
	static void Skip(CGameServer& s, const Action& a)
	{
		// The reader exists only while a replay is being served, so the command does nothing in a
		// live game or after the replay's end.
		if (s.demoReader != nullptr)
			s.SkipTo(SkipTarget(a.extra, s.serverFrame));
	}
	static void SingleStep(CGameServer& s, const Action&)
	{
		// Stepping only makes sense while the frame clock stands still; in a running game the
		// command is ignored.
		if (!s.paused)
			return;
		// A replay's frames come when their records are due: make the next one due now.
		if (s.demoReader != nullptr)
			s.playbackTime = std::max(s.demoReader->GetNextReadTime() + 0.001f, s.demoReader->GetNextPacketTime());
		s.CreateNewFrame(true, true);
	}
	static void Spec(CGameServer& s, const Action& a)
	{
		const int num = s.MatchPlayerName(a.extra);
		if (num >= 0)
			s.SpecPlayer(num);
	}
	static void SpecByNum(CGameServer& s, const Action& a)
	{
		if (!a.extra.empty())
			s.SpecPlayer(ReadInt(a.extra));
	}
	static void Pause(CGameServer& s, const Action& a)
	{
		if (s.gameStarted)
			s.paused = ReadBool(s.paused, a.extra, false);
	}
	static void Kill(CGameServer& s, const Action&)
	{
		LOG_SL("GameServer", L_NOTICE, "Server killed!");
		s.quitRequested = true;
	}
	static void AddUser(CGameServer& s, const Action& a) { s.AddUserCommand(a); }
};

// Order is free, since the lookup is linear, but the words' hashes must differ: the search stops
// at the first equal hash. All words of `commandBlacklist` are here, plus "pause", "kill" and
// "adduser". The entries that run Relay behave just as an unknown word would.
const std::array<CGameServer::ServerCommands::SCommand, 29> CGameServer::ServerCommands::table = {{
    {"kick", &Kick},
    {"kickbynum", &KickByNum},
    {"mute", &Mute},
    {"mutebynum", &MuteByNum},
    {"aictrl", &AIControl},
    {"aictrlbynum", &AIControlByNum},
    {"setminspeed", &SetMinSpeed},
    {"setmaxspeed", &SetMaxSpeed},
    {"nopause", &NoPause},
    {"nohelp", &NoHelp},
    {"cheat", &Cheat},
    {"nospecdraw", &NoSpecDraw},
    {"forcestart", &ForceStart},
    {"skip", &Skip},
    {"singlestep", &SingleStep},
    {"spec", &Spec},
    {"specbynum", &SpecByNum},
    {"pause", &Pause},
    {"kill", &Kill},
    {"adduser", &AddUser},
    {"nospectatorchat", &Relay},
    {"desync", &Relay},
    {"godmode", &Relay},
    {"globallos", &Relay},
    {"nocost", &Relay},
    {"reloadcob", &Relay},
    {"reloadcegs", &Relay},
    {"devlua", &Relay},
    {"editdefs", &Relay},
}};

// With `serverFrame` 300 and 30 frames per second, "f90" gives 90, "f+90" gives 390, "10" gives
// 300 and "+10" gives 600. Text without a number counts as 0.
int32_t CGameServer::SkipTarget(const std::string& arg, int32_t serverFrame)
{
	const bool inFrames = arg.starts_with('f');
	const std::string rest = inFrames ? arg.substr(1) : arg;
	const bool relative = rest.starts_with('+');
	// 64 bits hold any product of a saturated number and 30; the frame counter does not.
	int64_t target = ReadNumber(relative ? rest.substr(1) : rest);
	// Must come before the multiplication: a 64-bit number saturated by ReadNumber would overflow
	// when scaled.
	target = std::clamp<int64_t>(target, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
	if (!inFrames)
		target *= GAME_SPEED;
	if (relative)
		target += serverFrame;
	// Clamps last, because scaling and adding can leave the 32-bit range, and a negative number,
	// or "+0" at frame -1, would give a negative frame.
	return static_cast<int32_t>(std::clamp<int64_t>(target, 0, std::numeric_limits<int32_t>::max()));
}

void CGameServer::PushAction(const Action& action, bool /*fromAutohost*/)
{
	// Several commands end in actions that lock the same mutex again, such as KickPlayer, which
	// works because it is recursive.
	std::scoped_lock lock(mutex);
	const uint32_t hash = CommandHash(action.command);
	const auto entry = std::find_if(ServerCommands::table.begin(), ServerCommands::table.end(),
	                                [&](const auto& c) { return CommandHash(c.word) == hash; });
	// A word that only shares the hash is no command of the server's.
	if (entry == ServerCommands::table.end() || entry->word != action.command) {
		RelayCommand(action);
		return;
	}
	entry->run(*this, action);
}

void CGameServer::RelayCommand(const Action& action)
{
	try {
		// Packing happens before the broadcast, so a command that cannot be packed reaches no
		// client at all; catching the exception here keeps it from leaving PushAction.
		Broadcast(std::shared_ptr<const netcode::RawPacket>(CommandMessage(action, ServerPlayer).Pack()));
	} catch (const netcode::PackPacketException& e) {
		LOG_SL("GameServer", L_WARNING, "[%s] command \"%s\" not relayed: %s", "PushAction",
		       EscapeForLog(action.command).c_str(), e.what());
	}
}

// The lowest number wins among several matches: with "Alpha" in slot 0 and "Alpine" in slot 1,
// "alp" finds 0 and "alpi" finds 1. Participants without a link match too, so callers that need a
// connection must check it.
int CGameServer::MatchPlayerName(const std::string& prefix) const
{
	// Every name begins with the empty string, so without this test a missing argument would
	// select the first participant.
	if (prefix.empty())
		return -1;
	const std::string wanted = StringToLower(prefix);
	for (const GameParticipant& p : participants) {
		if (StringToLower(p.name).starts_with(wanted))
			return p.id;
	}
	return -1;
}

void CGameServer::MuteCommand(const Action& action, bool byNumber)
{
	const char* word = byNumber ? "mutebynum" : "mute";
	const char* usage = byNumber ? "<player-id>" : "<player-name>";
	if (action.extra.empty()) {
		LOG_SL("GameServer", L_WARNING, "[%s] missing argument, usage: /%s %s [chatmute] [drawmute]", "PushAction",
		       word, usage);
		return;
	}
	const std::vector<std::string> tokens = CSimpleParser::Tokenize(action.extra);
	if (tokens.empty() || tokens.size() > 3) {
		LOG_SL("GameServer", L_WARNING, "[%s] incorrect arguments, usage: /%s %s [chatmute] [drawmute]", "PushAction",
		       word, usage);
		return;
	}
	const int num = byNumber ? ReadInt(tokens[0]) : MatchPlayerName(tokens[0]);
	// No name match is no mute; a wrong number is the player action's to report.
	if (!byNumber && num < 0)
		return;
	// Both start as true rather than from the slot's present flags, so a command with only a name
	// mutes chat and drawing, and repeating it changes nothing.
	bool chat = true;
	bool draw = true;
	if (tokens.size() > 1)
		InverseOrSetBool(chat, tokens[1], false);
	if (tokens.size() > 2)
		InverseOrSetBool(draw, tokens[2], false);
	MutePlayer(num, chat, draw);
}

void CGameServer::AddUserCommand(const Action& action)
{
	// Users can be added only when the server was set up to allow it; otherwise the command is
	// dropped without a log line.
	if (!whiteListAdditionalPlayers)
		return;
	const std::vector<std::string> tokens = CSimpleParser::Tokenize(action.extra);
	if (tokens.size() < 2) {
		LOG_SL("GameServer", L_WARNING,
		       "[%s] failed to add player/spectator password, usage: /adduser <player-name> <password> [spectator] "
		       "[team]",
		       "PushAction");
		return;
	}
	const std::string& name = tokens[0];
	const std::string& password = tokens[1];
	// The third token counts only when it is a single character: "0" adds a player, "1" a
	// spectator. A missing or longer token, such as "false", adds a spectator.
	const bool spectator = (tokens.size() > 2 && tokens[2].size() == 1) ? tokens[2] != "0" : true;
	const int team = (tokens.size() > 3) ? ReadInt(tokens[3]) : 0;

	// Compares the whole name with its letter case, unlike MatchPlayerName. A known name only gets
	// the new password; its spectator state and team stay, whatever the command says.
	const auto existing = std::find_if(participants.begin(), participants.end(),
	                                   [&](const GameParticipant& p) { return p.name == name; });
	if (existing != participants.end()) {
		existing->SetValue("password", password);
		LOG_SL("GameServer", L_NOTICE, "[%s] changed the password of client \"%s\"", "PushAction",
		       EscapeForLog(name).c_str());
		return;
	}
	// The slot and the team are checked there; a refusal is logged there.
	if (AddAdditionalUser(name, password, false, spectator, team, -1) < 0)
		return;
	LOG_SL("GameServer", L_NOTICE, "[%s] added %s \"%s\" to team %d", "PushAction", spectator ? "spectator" : "player",
	       EscapeForLog(name).c_str(), team);
}

bool CGameServer::IsConnected(int playerNum) const
{
	// The range tests come first because the index may be any number typed by a user; only then
	// may the slot be read.
	return playerNum >= 0 && playerNum < static_cast<int>(participants.size()) && participants[playerNum].HasLink() &&
	       participants[playerNum].state != GameParticipant::STATE_LEAVING;
}

void CGameServer::MutePlayer(int playerNum, bool muteChat, bool muteDraw)
{
	std::scoped_lock lock(mutex);
	// Needs a slot but no link, so a participant can be muted while disconnected.
	if (playerNum < 0 || playerNum >= static_cast<int>(participants.size())) {
		LOG_SL("GameServer", L_WARNING, "[%s] invalid playerNum %d", "MutePlayer", playerNum);
		return;
	}
	muteFlags[playerNum] = {muteChat, muteDraw};
}

void CGameServer::KickPlayer(int playerNum)
{
	std::scoped_lock lock(mutex);
	if (!IsConnected(playerNum)) {
		Message(fmt::sprintf("Attempt to kick user %d who is not connected", playerNum));
		return;
	}
	GameParticipant& p = participants[playerNum];
	// The announcements go out before Kill, while the participant still has its link. Clients and
	// autohost get the same reason number, so change both together.
	Message(fmt::sprintf(ServerTexts::PlayerLeft, p.KindName(), p.name, "kicked"));
	Broadcast(CBaseNetProtocol::Get().SendPlayerLeft(static_cast<uint8_t>(playerNum), 2));
	p.Kill("Kicked from the battle", true);
	if (autohost != nullptr)
		autohost->SendPlayerLeft(static_cast<uint8_t>(playerNum), 2);
}

void CGameServer::SpecPlayer(int playerNum)
{
	std::scoped_lock lock(mutex);
	// Must precede the spectator test, which indexes the slot without a range check of its own.
	if (!IsConnected(playerNum)) {
		Message(fmt::sprintf("Attempt to spec user %d who is not connected", playerNum));
		return;
	}
	if (participants[playerNum].spectator) {
		Message(fmt::sprintf("Attempt to spec user %d who is spectating already", playerNum));
		return;
	}
	Message(fmt::sprintf(ServerTexts::PlayerResigned, participants[playerNum].name, "forced spec"));
	ResignPlayer(playerNum);
}
