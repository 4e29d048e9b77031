// Turns one order a player gave to his network selection into the commands of
// the single units, identically on every client: a drag line becomes a
// formation front with units of a kind spread along it, row behind row; an
// ALT move builds such a front across the line from the group to the target; a
// CTRL move keeps the group's shape at the pace of its slowest member; an area
// attack becomes one attack per enemy in the area, nearest to the group first.
// Reads only synced state (which players control which teams comes from the
// player table the order is checked against, NetSelections.h) and computes in
// single precision in a fixed order. One instance, `selectedUnitsAI`. Main
// thread only. Synced.
#pragma once

#include "Records/Command.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "System/float3.h"

#include <cstdint>
#include <utility>
#include <vector>

class CUnit;

class CSelectedUnitsHandlerAI {
public:
	/// Spreads the command over the player's network selection, `unitIDs` (in the announced
	/// order), to the units of the teams `players` lets the player order. An ALT move gets
	/// three more parameters. Whether any unit took part.
	bool GiveCommandNet(Command& c, int playerNum, const std::vector<int>& unitIDs, const INetOrderPlayers& players);

	void CalculateGroupData(int playerNum, bool queueing);
	static float3 LastQueuePosition(const CUnit* unit);
	void CreateUnitOrder(std::vector<std::pair<float, int>>& out, int playerNum);
	void MakeFormationFrontOrder(const Command& c, int playerNum);
	float3 MoveToPos(float3 nextCornerPos, const float3& dir, const CUnit* unit, const Command& c,
	                 std::vector<std::pair<int, Command>>* frontcmds, bool* pushed);
	bool SelectAttackNet(const Command& c, int playerNum);
	void SelectCircleUnits(const float3& pos, float radius, int playerNum, std::vector<int>& out);
	void SelectRectangleUnits(const float3& pos0, const float3& pos1, int playerNum, std::vector<int>& out);

	/// The last order was a WAIT that its client must acknowledge to the wait manager (the
	/// ordering player's own client does, outside the synced code).
	bool WaitToAcknowledge() const { return waitToAcknowledge; }

	// The group figures of the last order.
	float3 centerCoor;
	float3 frontCenter;
	float3 frontEnd;
	float sumLength = 0.0f;
	float avgLength = 0.0f;
	float frontLength = 0.0f;
	float addSpace = 0.0f;
	float minMaxSpeed = 0.0f;

	// Reused between orders: emptied, never freed.
	std::vector<std::pair<float, int>> sortedUnits;
	std::vector<std::pair<float, std::vector<int>>> sortedUnitGroups;
	std::vector<std::pair<int, Command>> frontMoveCommands;
	std::vector<std::pair<int, Command>> formationCommands;
	std::vector<int64_t> orderedUnitIDs;
	std::vector<size_t> groupCounters;
	std::vector<int64_t> slotDefIDs;
	struct SUnitInfo {
		int id;
		int defID;
		float3 pos;
	};
	std::vector<SUnitInfo> unitInfos;
	std::vector<int> targetIDs;

private:
	/// The unit of an id of the selection, or null.
	static CUnit* Existing(int id);
	/// The unit when it exists and the player may order its team, else null.
	CUnit* Controlled(int id, int playerNum) const;
	/// The ally team of the player's team, or -1 for a player number out of range.
	int PlayerAllyTeam(int playerNum) const;
	void GiveToEvery(const Command& c, int playerNum);
	void RelativeMove(const Command& c, int playerNum);
	void SetFrontSpeeds(const Command& c, int playerNum);

	static inline const std::vector<int> noSelection;
	/// The selection of the order being spread (not owned); empty between orders, so the
	/// steps called on their own see no units.
	const std::vector<int>* selection = &noSelection;
	/// The table of the order being spread (not owned); nobody's between orders.
	const INetOrderPlayers* players = &INetOrderPlayers::Nobody();
	bool waitToAcknowledge = false;
};

inline CSelectedUnitsHandlerAI selectedUnitsAI;
