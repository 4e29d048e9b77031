/*
 * Orders the players by a chosen criterion and writes them out as a coloured text table. The
 * SetSortType methods store sortType and the matching compareFunc together; MakeText then has
 * GetIndices sort the player numbers with that function and formats one row for each active
 * player. The comparisons take player numbers, not records, and return -1 when the first goes
 * ahead, 1 when the second does and 0 for a tie. They read gs, gu and the player table afresh on
 * each call, so the order follows the current game state.
 */
#include "Game/Players/PlayerRoster.h"

#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/GlobalConfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {
// A number outside the table yields one shared default player, inactive and with ping 0, so the
// comparisons need no null checks.
const CPlayer& P(int playerNum)
{
	static const CPlayer none;
	const CPlayer* p = playerHandler.Player(playerNum);
	return (p != nullptr) ? *p : none;
}

// Gives -1 for a team that does not exist, which spectators may carry.
int AllyTeamOfTeam(int team)
{
	return teamHandler.ValidTeam(team) ? teamHandler.AllyTeamOf(team) : -1;
}

/// What every comparison but the disabled one settles first: active players, then (before
/// the first frame) the players still waiting to load. 0 when undecided.
int CommonStart(int a, int b)
{
	const CPlayer& pa = P(a);
	const CPlayer& pb = P(b);
	if (pa.active != pb.active)
		return pa.active ? -1 : 1;
	// Before the first frame a ping of -1 marks a player still waiting, so -1 goes ahead of a ping
	// of 40; once frames run, ping plays no part here.
	if (gs->frameNum == -1) {
		const bool wa = (pa.ping == -1), wb = (pb.ping == -1);
		if (wa != wb)
			return wa ? -1 : 1;
	}
	return 0;
}

/// -1 when only a holds, 1 when only b, else 0.
int First(bool a, bool b)
{
	if (a == b)
		return 0;
	return a ? -1 : 1;
}

int Ascending(int a, int b)
{
	return (a < b) ? -1 : (a > b) ? 1 : 0;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	// vsnprintf returns the length the full text would have had, or a negative number on failure.
	// The clamp turns 1500 into the 1023 bytes really stored and a failure into an empty string.
	return std::string(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof(buffer)) - 1)));
}
} // namespace

// Returns true only when a real sort was chosen. Disabled takes effect yet returns false, while a
// code outside the range returns false and leaves the present sort as it was.
bool PlayerRoster::SetSortTypeByCode(int type)
{
	if (type == Disabled) {
		sortType = Disabled;
		SetCompareFunc(Disabled);
		return false;
	}
	if (type < Allies || type > PlayerPing)
		return false;
	sortType = static_cast<SortType>(type);
	SetCompareFunc(type);
	return true;
}

bool PlayerRoster::SetSortTypeByName(const std::string& name)
{
	// atoi gives 0 for text that does not start with a number, so names fall through to the
	// letter. Only the first letter counts, which lets each text from GetSortName select its own
	// sort again; "Disabled" gets there through the default case.
	if (const int code = std::atoi(name.c_str()); code > 0)
		return SetSortTypeByCode(code);
	const char letter = name.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
	switch (letter) {
	case 'a':
		return SetSortTypeByCode(Allies);
	case 't':
		return SetSortTypeByCode(TeamID);
	case 'n':
		return SetSortTypeByCode(PlayerName);
	case 'c':
		return SetSortTypeByCode(PlayerCPU);
	case 'p':
		return SetSortTypeByCode(PlayerPing);
	default:
		SetSortTypeByCode(Disabled);
		return false;
	}
}

const char* PlayerRoster::GetSortName() const
{
	switch (sortType) {
	case Allies:
		return "Allies";
	case TeamID:
		return "TeamID";
	case PlayerName:
		return "Name";
	case PlayerCPU:
		return "CPU Usage";
	case PlayerPing:
		return "Ping";
	default:
		return "Disabled";
	}
}

void PlayerRoster::SetCompareFunc(int type)
{
	switch (type) {
	case Disabled:
		compareFunc = &CompareDisabled;
		break;
	case TeamID:
		compareFunc = &CompareTeamIDs;
		break;
	case PlayerName:
		compareFunc = &ComparePlayerNames;
		break;
	case PlayerCPU:
		compareFunc = &ComparePlayerCPUs;
		break;
	case PlayerPing:
		compareFunc = &ComparePlayerPings;
		break;
	default:
		compareFunc = &CompareAllies;
		break;
	}
}

// The result refers to playerIndices itself, so the next sorting call reorders what the caller
// holds. With keep, no new sort is made.
const std::vector<int>& PlayerRoster::GetIndices(bool includePathingFlag, bool keep)
{
	(void)includePathingFlag;
	const size_t n = static_cast<size_t>(std::max(playerHandler.NumPlayers(), 0));
	if (playerIndices.size() != n)
		playerIndices.assign(n, 0);
	if (keep)
		return playerIndices;
	// Starting again from 0, 1, 2 makes ties fall back to number order; without it the stable sort
	// would carry over the last call's order.
	std::iota(playerIndices.begin(), playerIndices.end(), 0);
	// Stable: players that compare equal keep their number order on every frame.
	const CompareFunc compare = compareFunc;
	std::stable_sort(playerIndices.begin(), playerIndices.end(), [compare](int a, int b) { return compare(a, b) < 0; });
	return playerIndices;
}

// Each test decides only when those before it tie. For a local player 2 on team 4, playing, the
// order is player 2, the rest of team 4, the other players of its ally team, then the remaining
// ones by ally team, team and number, with spectators last.
int PlayerRoster::CompareAllies(int a, int b)
{
	if (const int r = CommonStart(a, b); r != 0)
		return r;
	const CPlayer& pa = P(a);
	const CPlayer& pb = P(b);
	if (const int r = First(!pa.spectator, !pb.spectator); r != 0)
		return r;
	if (const int r = First(a == gu->myPlayerNum, b == gu->myPlayerNum); r != 0)
		return r;
	if (const int r = First(pa.team == gu->myTeam, pb.team == gu->myTeam); r != 0)
		return r;
	const int allyA = AllyTeamOfTeam(pa.team), allyB = AllyTeamOfTeam(pb.team);
	if (const int r = First(allyA == gu->myAllyTeam, allyB == gu->myAllyTeam); r != 0)
		return r;
	if (const int r = Ascending(allyA, allyB); r != 0)
		return r;
	if (const int r = Ascending(pa.team, pb.team); r != 0)
		return r;
	return Ascending(a, b);
}

int PlayerRoster::CompareTeamIDs(int a, int b)
{
	if (const int r = CommonStart(a, b); r != 0)
		return r;
	if (const int r = Ascending(P(a).team, P(b).team); r != 0)
		return r;
	return Ascending(a, b);
}

int PlayerRoster::ComparePlayerNames(int a, int b)
{
	if (const int r = CommonStart(a, b); r != 0)
		return r;
	// Works on lower-cased copies, so "Bob" and "bob" tie and the lower player number goes first.
	std::string na = P(a).name, nb = P(b).name;
	for (std::string* s : {&na, &nb}) {
		for (char& c : *s)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	const int r = std::strcmp(na.c_str(), nb.c_str());
	return (r < 0) ? -1 : (r > 0) ? 1 : 0;
}

int PlayerRoster::ComparePlayerCPUs(int a, int b)
{
	if (const int r = CommonStart(a, b); r != 0)
		return r;
	const float ca = P(a).cpuUsage, cb = P(b).cpuUsage;
	// a usage that is not a number sorts last, so that the order stays a total one
	if (std::isnan(ca) || std::isnan(cb))
		return First(!std::isnan(ca), !std::isnan(cb));
	return (ca < cb) ? -1 : (ca > cb) ? 1 : 0;
}

int PlayerRoster::ComparePlayerPings(int a, int b)
{
	if (const int r = CommonStart(a, b); r != 0)
		return r;
	return Ascending(P(a).ping, P(b).ping);
}

// Skips CommonStart on purpose of plain number order: inactive players keep their place.
int PlayerRoster::CompareDisabled(int a, int b)
{
	return Ascending(a, b);
}

uint8_t PlayerRoster::Channel(float v)
{
	// NaN would pass through clamp, and converting it to an integer is undefined, so it is
	// replaced first. The floor keeps the byte above zero: 0 gives 2, 0.5 gives 127 and 1 gives
	// 255.
	const float c = std::isnan(v) ? 0.01f : std::clamp(v, 0.01f, 1.0f);
	return static_cast<uint8_t>(c * 255.0f);
}

// Advances by whole units, so neither a UTF-8 character nor a colour code is split. With limit
// 127, a three-byte character starting at 125 would end at 128, so the line stops at 125.
std::string PlayerRoster::CutLine(const std::string& line, size_t limit)
{
	size_t at = 0;
	while (at < line.size()) {
		const unsigned char c = static_cast<unsigned char>(line[at]);
		size_t len = 1;
		// Byte 255 opens a colour code with three colour bytes after it. It must be tested before
		// the 0xE0 case, which would also match it and count only three.
		if (c == 255)
			len = 4;
		else if (c >= 0xF0 && c <= 0xF7)
			len = 4;
		else if (c >= 0xE0)
			len = 3;
		else if (c >= 0xC0)
			len = 2;
		if (at + len > limit)
			break;
		at += len;
	}
	// A sequence cut short at the end of the line can carry the position past its size, hence the
	// min.
	return line.substr(0, std::min(at, line.size()));
}

std::string PlayerRoster::MakeText(int64_t engineSeconds)
{
	if (sortType == Disabled || !modInfo.allowEnginePlayerlist)
		return {};
	const std::vector<int>& indices = GetIndices(true, false);
	const bool blink = (engineSeconds & 128) != 0;
	// a line is cut where a 128-byte buffer would end it
	constexpr size_t LineBytes = 127;

	std::string text = Format("\xff%c%c%c \tNu\tm   \tUser name   \tCPU  \tPing", 255, 255, 63);
	for (const int num : indices) {
		const CPlayer* p = playerHandler.Player(num);
		if (p == nullptr || !p->active)
			continue;
		const char marker = (gu->spectating && !p->spectator && p->team == gu->myTeam) ? '-' : ' ';
		std::string line;
		// For a waiting player cpuUsage carries a packed integer instead of a load. 517 is 2 * 256
		// + 5: the low bit gives "PC", the mask 254 gives 4 and the shift gives 2, shown as 2000.
		if (gs->frameNum == -1 && p->ping == -1) {
			const int n = static_cast<int>(p->cpuUsage);
			line = Format("\xff%c%c%c%c \t%i \t%s   \t\xff%c%c%c%s   \t%s-%d  \t%d", 255, 255, 255, marker, p->team, "",
			              255, 255, 255, p->name.c_str(), (n & 1) ? "PC" : "BO", n & 254, (n >> 8) * 1000);
		} else {
			const bool spectator = p->spectator;
			uint8_t row[3] = {255, 255, 255};
			uint8_t nameColour[3] = {255, 255, 255};
			const char* status = "S";
			if (!spectator) {
				const int ally = AllyTeamOfTeam(p->team);
				const int myAlly = AllyTeamOfTeam(gu->myTeam);
				if (ally == gu->myAllyTeam) {
					status = "A";
					row[0] = 1, row[1] = 255, row[2] = 1;
				} else if (myAlly >= 0 && ally >= 0 && teamHandler.IsAlly(myAlly, ally)) {
					status = "E+";
					row[0] = 1, row[1] = 1, row[2] = 255;
				} else {
					status = "E";
					row[0] = 255, row[1] = 1, row[2] = 1;
				}
				if (teamHandler.ValidTeam(p->team)) {
					const CTeam* team = teamHandler.Team(p->team);
					// At least 1, so that a black team colour puts no zero byte into the text.
					for (int i = 0; i < 3; ++i)
						nameColour[i] = std::max<uint8_t>(team->color[i], 1);
				}
			}
			const float cpu = p->cpuUsage;
			// Red rises and green falls with the load: 0 is green, 0.375 has both at 255 and 0.75
			// is red. Ping does the same, with 250 still green, 625 at both full and 1000 red.
			uint8_t cpuRed = Channel(2.0f * cpu / 0.75f);
			uint8_t cpuGreen = Channel(2.0f * (1.0f - cpu / 0.75f));
			uint8_t pingRed = Channel(static_cast<float>(p->ping - 250) / 375.0f);
			const uint8_t pingGreen = Channel(static_cast<float>(1000 - p->ping) / 375.0f);
			if (!spectator) {
				// Dims the red in the blink phase when a playing client is heavily loaded and the
				// game runs below 99% of the wanted speed, such as under 1.98 for a wanted 2.
				if (cpu > 0.75f && gs->speedFactor < gs->wantedSpeedFactor * 0.99f && blink) {
					cpuRed = 127;
					if (globalConfig.reconnectTimeout <= 0)
						cpuGreen = 2;
				}
				// The timeout is scaled by 1000 to compare with a ping in milliseconds: 15 means
				// pings above 15000.
				if (globalConfig.reconnectTimeout > 0 && p->ping > globalConfig.reconnectTimeout * 1000 && blink)
					pingRed = 127;
			}
			line = Format("\xff%c%c%c%c \t%i \t%s   \t\xff%c%c%c%s   \t\xff%c%c%c%.0f%%  \t\xff%c%c%c%dms", row[0],
			              row[1], row[2], marker, p->team, status, nameColour[0], nameColour[1], nameColour[2],
			              p->name.c_str(), cpuRed, cpuGreen, 2, cpu * 100.0f, pingRed, pingGreen, 2, p->ping);
		}
		// The break goes before each row, so the text ends without one, and it does not count
		// towards the row's 127 bytes.
		text += "\n";
		text += CutLine(line, LineBytes);
	}
	return text;
}
