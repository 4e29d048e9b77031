// The order of the players' table in the corner of the game screen (six sort
// types, each a comparison of player numbers) and the table's text: one line
// per active player with team, relation to the local player, name, CPU usage
// and ping, coloured inline. The view prints the text with the font. One
// instance, `playerRoster`. Main thread only. Unsynced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PlayerRoster {
public:
	enum SortType { Disabled = 0, Allies = 1, TeamID = 2, PlayerName = 3, PlayerCPU = 4, PlayerPing = 5 };
	using CompareFunc = int (*)(int playerA, int playerB);

	/// Disabled (false), a type 1..5 (true); other codes change nothing (false).
	bool SetSortTypeByCode(int type);
	/// A positive number acts as its code; else the first letter (either case) names the
	/// type; any other letter, or none, disables the table (false).
	bool SetSortTypeByName(const std::string& name);
	SortType GetSortType() const { return sortType; }
	const char* GetSortName() const;
	void SetCompareFunc(int type);
	/// The player numbers in the current order; `keep` hands the last order out as it was.
	const std::vector<int>& GetIndices(bool includePathingFlag, bool keep);

	/// The table's text: a header and one line per active player; empty while disabled
	/// or forbidden by the game's rules. `engineSeconds`: the engine clock's whole seconds.
	std::string MakeText(int64_t engineSeconds);

	static int CompareAllies(int a, int b);
	static int CompareTeamIDs(int a, int b);
	static int ComparePlayerNames(int a, int b);
	static int ComparePlayerCPUs(int a, int b);
	static int ComparePlayerPings(int a, int b);
	static int CompareDisabled(int a, int b);

	/// A colour channel's byte: clamped to 0.01 .. 1, times 255, truncated.
	static uint8_t Channel(float v);
	/// Cuts a formatted line to at most `limit` bytes without splitting a character or an
	/// inline colour (the byte 255 and its three colour bytes).
	static std::string CutLine(const std::string& line, size_t limit);

	SortType sortType = Allies;
	CompareFunc compareFunc = &CompareAllies;
	std::vector<int> playerIndices;
};

inline PlayerRoster playerRoster;
