/*
 * Turns one network order into commands for the units of a selection. GiveCommandNet borrows the
 * id list and the player table for one call, then picks a path by command, parameter count and
 * option keys: area attack, lone unit, front formation, relative move, or the same order to each
 * unit. The movement paths first run CalculateGroupData, whose centre, lowest top speed and
 * footprint sums the later steps read. The work lists are members reused between calls, so each
 * path clears them before filling them. Group measures count units that exist, while commands go
 * only to units the player controls.
 */
#include "Sim/Units/CommandAI/SelectedUnitsHandlerAI.h"

#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/QuadField.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Named: in a unity build the other files' helpers share this translation unit.
namespace selected_units_ai {
/// Keys of a definition without health are infinite or not a number: the latter sort last,
/// so that every client orders them alike.
bool KeyLess(float a, float b)
{
	// Plain `<` is false both ways for a NaN, which would make it equivalent to every key and
	// break the strict weak ordering that stable_sort and lower_bound require.
	if (std::isnan(a))
		return false;
	return std::isnan(b) || a < b;
}

bool SameKey(float a, float b)
{
	// A NaN does not equal itself, so without the second test each unit with such a key would open
	// a group of its own in the formation.
	return a == b || (std::isnan(a) && std::isnan(b));
}

// Orders listed here leave a unit's wanted speed alone; others lift a limit that an earlier group
// move may have set.
bool IsStateCommand(int id)
{
	switch (id) {
	case CMD_STOP:
	case CMD_WAIT:
	case CMD_FIRE_STATE:
	case CMD_MOVE_STATE:
	case CMD_SELFD:
	case CMD_ONOFF:
	case CMD_REPEAT:
		return true;
	default:
		return false;
	}
}

// Undoes MatchSpeed by setting the wanted speed back to the unit's own maximum. The two helpers
// test different flags: index 0 here, index 1 for the group limit.
void RestoreSpeed(CUnit* unit)
{
	AMoveType* mt = unit->moveType;
	if (mt != nullptr && mt->useWantedSpeed[0])
		mt->SetWantedMaxSpeed(mt->GetMaxSpeed());
}

void MatchSpeed(CUnit* unit, float minMaxSpeed)
{
	AMoveType* mt = unit->moveType;
	if (mt != nullptr && mt->useWantedSpeed[1])
		mt->SetWantedMaxSpeed(minMaxSpeed);
}

// Tells whether the unit's queue holds a command that c would cancel. The queued attack paths ask
// this first, so that repeating an area attack does not strike out targets already queued.
bool WillCancelQueued(const CUnit* unit, const Command& c)
{
	const CCommandAI* cai = unit->commandAI;
	return cai->GetCancelQueued(c, cai->commandQue) != cai->commandQue.end();
}

/// The bit trick's reciprocal square root with two Newton steps, as every client computes it.
float FastInvSqrt(float l)
{
	// Needs l above zero; the caller tests that. Each step y * (1.5 - y * y * h) leaves the exact
	// root unchanged: for l = 4, h is 2 and 0.5 * (1.5 - 0.25 * 2) is 0.5 again. Replacing this
	// with 1 / sqrt(l) could change the last bits, and clients would then disagree.
	const float h = 0.5f * l;
	uint32_t bits = 0;
	std::memcpy(&bits, &l, sizeof(bits));
	bits = 0x5F375A86u - (bits >> 1);
	float y = 0.0f;
	std::memcpy(&y, &bits, sizeof(y));
	y = y * (1.5f - y * y * h);
	y = y * (1.5f - y * y * h);
	return y;
}
} // namespace selected_units_ai

// Returns -1 for an unknown player or an invalid team. The area searches test for that before they
// use the result as an index.
int CSelectedUnitsHandlerAI::PlayerAllyTeam(int playerNum) const
{
	if (playerNum < 0 || playerNum >= players->NumPlayers())
		return -1;
	const int team = players->TeamOf(playerNum);
	if (!teamHandler.ValidTeam(team))
		return -1;
	return teamHandler.AllyTeamOf(team);
}

// A non-null result has both a unitDef and a commandAI, so callers dereference them without
// testing. The id is range-checked before the lookup because it comes from a network list.
CUnit* CSelectedUnitsHandlerAI::Existing(int id)
{
	if (unitHandler == nullptr || id < 0 || id >= unitHandler->MaxUnits())
		return nullptr;
	CUnit* unit = unitHandler->GetUnit(id);
	if (unit == nullptr || unit->unitDef == nullptr || unit->commandAI == nullptr)
		return nullptr;
	return unit;
}

// Looked up again for each command rather than kept from the measuring pass, because an earlier
// command may have removed the unit or changed its team.
CUnit* CSelectedUnitsHandlerAI::Controlled(int id, int playerNum) const
{
	CUnit* unit = Existing(id);
	if (unit == nullptr || !players->ControlsTeam(playerNum, unit->team))
		return nullptr;
	return unit;
}

bool CSelectedUnitsHandlerAI::GiveCommandNet(Command& c, int playerNum, const std::vector<int>& unitIDs,
                                              const INetOrderPlayers& table)
{
	// Both pointers are borrowed from the caller and put back at the end, so a new early return in
	// between would leave them dangling.
	selection = &unitIDs;
	players = &table;
	waitToAcknowledge = false;
	const size_t n = unitIDs.size();
	const int id = c.GetID();
	const uint32_t numParams = c.GetNumParams();
	const uint8_t opts = c.GetOpts();

	bool result = true;
	// Tested before the lone unit case, so a single unit also gets its area attack split into
	// targets. A four-parameter attack with a radius of 0.001 or less is no area and falls through
	// to the plain paths.
	if (id == CMD_ATTACK && (numParams == 6 || (numParams == 4 && c.GetParam(3) > 0.001f))) {
		result = SelectAttackNet(c, playerNum);
	} else if (n == 1) {
		CUnit* unit = Controlled(unitIDs[0], playerNum);
		result = (unit != nullptr);
		if (unit != nullptr) {
			if (!selected_units_ai::IsStateCommand(id))
				selected_units_ai::RestoreSpeed(unit);
			unit->commandAI->GiveCommand(c, playerNum, true, false);
			waitToAcknowledge = (id == CMD_WAIT);
		}
	} else if (id == CMD_ATTACK) {
		GiveToEvery(c, playerNum);
	} else if ((id == CMD_MOVE || id == CMD_FIGHT) && numParams == 6) {
		CalculateGroupData(playerNum, (opts & SHIFT_KEY) != 0);
		SetFrontSpeeds(c, playerNum);
		MakeFormationFrontOrder(c, playerNum);
	} else if (id == CMD_MOVE && (opts & ALT_KEY) != 0) {
		// Must come before SetFrontSpeeds, which reads minMaxSpeed, and before the direction
		// below, which starts at centerCoor.
		CalculateGroupData(playerNum, (opts & SHIFT_KEY) != 0);
		SetFrontSpeeds(c, playerNum);
		const float3 p = c.GetPos(0);
		// Horizontal direction from the group's centre to the goal. If the two coincide, d stays
		// near zero, the front built below has almost no length, and MakeFormationFrontOrder hands
		// the order out unchanged.
		float3 d(p.x - centerCoor.x, (p.y - centerCoor.y) * 0.0f, p.z - centerCoor.z);
		const float l = d.x * d.x + d.y * d.y + d.z * d.z;
		if (l > 1e-12f) {
			const float y = selected_units_ai::FastInvSqrt(l);
			d = float3(d.x * y, d.y * y, d.z * y);
		}
		// The direction turned by a right angle, so the front lies across the line of travel. Four
		// units at the origin sent to (1000, 0) in x and z have d = (1, 0) and side = (0, 1); w is
		// 32 * 2 + 100 = 164, which puts the front's end at (1000, 164).
		const float3 side(d.y * 0.0f - d.z, d.z * 0.0f - d.x * 0.0f, d.x - d.y * 0.0f);
		const float w = 32.0f * math::sqrt(static_cast<float>(n)) + 100.0f;
		c.PushParam(w * side.x + p.x);
		c.PushParam(w * side.y + p.y);
		c.PushParam(w * side.z + p.z);
		MakeFormationFrontOrder(c, playerNum);
	} else if ((opts & CONTROL_KEY) != 0 && (id == CMD_MOVE || id == CMD_FIGHT || id == CMD_PATROL)) {
		RelativeMove(c, playerNum);
	} else {
		GiveToEvery(c, playerNum);
	}
	selection = &noSelection;
	players = &INetOrderPlayers::Nobody();
	return result;
}

void CSelectedUnitsHandlerAI::GiveToEvery(const Command& c, int playerNum)
{
	const bool restore = !selected_units_ai::IsStateCommand(c.GetID());
	for (const int id : *selection) {
		CUnit* unit = Controlled(id, playerNum);
		if (unit == nullptr)
			continue;
		if (restore)
			selected_units_ai::RestoreSpeed(unit);
		unit->commandAI->GiveCommand(c, playerNum, true, false);
	}
	waitToAcknowledge = (c.GetID() == CMD_WAIT);
}

// Moves the group without changing its shape by adding each unit's offset from the centre to the
// goal. With the centre at (100, 100), a unit at (120, 90) sent to (500, 500) goes to (520, 490).
void CSelectedUnitsHandlerAI::RelativeMove(const Command& c, int playerNum)
{
	const bool queueing = (c.GetOpts() & SHIFT_KEY) != 0;
	CalculateGroupData(playerNum, queueing);
	for (const int id : *selection) {
		CUnit* unit = Controlled(id, playerNum);
		if (unit == nullptr)
			continue;
		Command moved = c;
		// Must use the same kind of position as CalculateGroupData did for the centre: the last
		// queued goal when queueing, the present place otherwise. Mixing them would distort the
		// offsets.
		const float3 p = queueing ? LastQueuePosition(unit) : float3(unit->midPos);
		const float3 offset(p.x - centerCoor.x, p.y - centerCoor.y, p.z - centerCoor.z);
		moved.SetParam(0, moved.GetParam(0) + offset.x);
		moved.SetParam(1, moved.GetParam(1) + offset.y);
		moved.SetParam(2, moved.GetParam(2) + offset.z);
		// Only fights and patrols arrive with ALT, since GiveCommandNet turns an ALT move into a
		// front. ALT lets each unit keep its own speed; without it the group keeps to the slowest.
		if ((c.GetOpts() & ALT_KEY) != 0)
			selected_units_ai::RestoreSpeed(unit);
		else
			selected_units_ai::MatchSpeed(unit, minMaxSpeed);
		unit->commandAI->GiveCommand(moved, playerNum, true, false);
	}
}

void CSelectedUnitsHandlerAI::SetFrontSpeeds(const Command& c, int playerNum)
{
	const bool match = (c.GetOpts() & CONTROL_KEY) != 0;
	for (const int id : *selection) {
		CUnit* unit = Controlled(id, playerNum);
		if (unit == nullptr)
			continue;
		if (match)
			selected_units_ai::MatchSpeed(unit, minMaxSpeed);
		else
			selected_units_ai::RestoreSpeed(unit);
	}
}

void CSelectedUnitsHandlerAI::CalculateGroupData(int playerNum, bool queueing)
{
	(void)playerNum;
	// Stands in as "no limit yet" and remains if no unit contributes a speed.
	minMaxSpeed = 1e9f;
	sumLength = 0.0f;
	float3 allSum;
	float3 mobileSum;
	int existing = 0;
	int mobile = 0;
	for (const int id : *selection) {
		const CUnit* unit = Existing(id);
		if (unit == nullptr)
			continue;
		++existing;
		// Mean of the two footprint sides, in map squares; the layout multiplies by 8 to get world
		// units.
		sumLength += static_cast<float>(unit->unitDef->xsize + unit->unitDef->zsize) * 0.5f;
		const float3 p = queueing ? LastQueuePosition(unit) : float3(unit->midPos);
		allSum += p;
		const AMoveType* mt = unit->moveType;
		// Units with a speed of their own determine the centre when there are any, so buildings in
		// the selection do not drag it away from the moving group.
		if (mt != nullptr && mt->useWantedSpeed[0]) {
			mobileSum += p;
			++mobile;
			minMaxSpeed = std::min(minMaxSpeed, mt->GetMaxSpeed());
		}
	}
	const size_t n = selection->size();
	avgLength = (n > 0) ? sumLength / static_cast<float>(n) : 0.0f;
	// Gone units do not pull the centre towards the origin; without any unit the order
	// reaches nobody and the centre stays as it was.
	if (mobile > 0)
		centerCoor = mobileSum * (1.0f / static_cast<float>(mobile));
	else if (existing > 0)
		centerCoor = allSum * (1.0f / static_cast<float>(existing));
}

// Searches from the newest command back to the first with at least three parameters, taken as a
// position. For a queue of a move followed by a wait, the wait is skipped and the move's goal
// returned. A queue without such a command gives the present position.
float3 CSelectedUnitsHandlerAI::LastQueuePosition(const CUnit* unit)
{
	const CCommandQueue& queue = unit->commandAI->commandQue;
	for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
		if (it->GetNumParams() > 2)
			return it->GetPos(0);
	}
	return unit->midPos;
}

void CSelectedUnitsHandlerAI::CreateUnitOrder(std::vector<std::pair<float, int>>& out, int playerNum)
{
	(void)playerNum;
	out.clear();
	for (const int id : *selection) {
		const CUnit* unit = Existing(id);
		if (unit == nullptr)
			continue;
		// A range below 1 counts as 2000, which sorts units without a weapon range towards the
		// back. Power 100, health 1000 and range 300 give the key 100 / 1000 * 300 = 30; low keys
		// fill the front row first.
		const float range = (unit->maxRange < 1.0f) ? 2000.0f : unit->maxRange;
		out.emplace_back(unit->unitDef->power / unit->unitDef->health * range, id);
	}
	// Stable, so units with equal keys keep their selection order and each client builds the same
	// rows.
	std::stable_sort(out.begin(), out.end(),
	                 [](const auto& a, const auto& b) { return selected_units_ai::KeyLess(a.first, b.first); });
}

void CSelectedUnitsHandlerAI::MakeFormationFrontOrder(const Command& c, int playerNum)
{
	frontCenter = c.GetPos(0);
	frontEnd = c.GetPos(3);
	const float3 d(frontCenter.x - frontEnd.x, frontCenter.y - frontEnd.y, frontCenter.z - frontEnd.z);
	const float len = math::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	const int n = static_cast<int>(selection->size());

	// Too short a line to form up on: ten units need a length of at least 43. It also guarantees
	// that len is not zero below, where MoveToPos divides by it.
	if (static_cast<float>(n + 33) > len) {
		for (const int id : *selection) {
			if (CUnit* unit = Controlled(id, playerNum); unit != nullptr)
				unit->commandAI->GiveCommand(c, playerNum, false, false);
		}
		return;
	}

	// The order gives the middle and one end, so the whole front is twice that distance.
	frontLength = len + len;
	addSpace = 0.0f;
	// Spare length is shared among the gaps. For a 1000 front and five units of size 4, sumLength
	// is 20, the units take 320 and each of the four gaps gets 170. GiveCommandNet orders a lone
	// unit directly, so n - 1 is not zero on its calls.
	if (frontLength > (sumLength + sumLength) * 8.0f)
		addSpace = (frontLength - (sumLength + sumLength) * 8.0f) / static_cast<float>(n - 1);
	// The y component carries the length, not a height; MoveToPos divides x and z by it to get a
	// unit direction.
	const float3 dir(d.x, len, d.z);

	sortedUnitGroups.clear();
	frontMoveCommands.clear();
	CreateUnitOrder(sortedUnits, playerNum);
	formationCommands.clear();
	orderedUnitIDs.clear();
	slotDefIDs.clear();
	unitInfos.clear();
	if (unitHandler != nullptr) {
		const size_t all = static_cast<size_t>(unitHandler->MaxUnits());
		formationCommands.reserve(all);
		orderedUnitIDs.reserve(all);
		slotDefIDs.reserve(all);
		unitInfos.reserve(all);
	}

	float3 corner;
	size_t next = 0;
	while (next < sortedUnits.size()) {
		// one row
		bool pushed = false;
		while (next < sortedUnits.size()) {
			const auto [key, id] = sortedUnits[next++];
			// Groups stay sorted by key, so a unit either joins the group of its own key or opens
			// a new one at its place.
			const auto group =
			    std::lower_bound(sortedUnitGroups.begin(), sortedUnitGroups.end(), key,
			                     [](const auto& g, float k) { return selected_units_ai::KeyLess(g.first, k); });
			if (group == sortedUnitGroups.end() || !selected_units_ai::SameKey(group->first, key))
				sortedUnitGroups.insert(group, {key, {id}});
			else
				group->second.push_back(id);
			corner = MoveToPos(corner, dir, Existing(id), c, &frontMoveCommands, &pushed);
			// The same test as at the top of MoveToPos, which starts the new row on its next call.
			// The unit that crosses the limit still belongs to this row.
			if (corner.x - addSpace > frontLength)
				break;
		}

		// Deal the row's slots to the kinds, spreading each kind evenly along it.
		groupCounters.assign(sortedUnitGroups.size(), 0);
		for (size_t slot = 0; slot < frontMoveCommands.size(); ++slot) {
			float best = 1.0f;
			size_t bestGroup = sortedUnitGroups.size();
			for (size_t g = 0; g < sortedUnitGroups.size(); ++g) {
				const size_t size = sortedUnitGroups[g].second.size();
				if (groupCounters[g] >= size)
					continue;
				// The middle of the kind's next share of the row; the smallest goes first, ties to
				// the lower key. Kinds of four and two units give .125, .375, .625, .875 and .25,
				// .75, so the row reads A B A A B A.
				const float value = (static_cast<float>(groupCounters[g]) + 0.5f) / static_cast<float>(size);
				if (value < best) {
					best = value;
					bestGroup = g;
				}
			}
			if (bestGroup == sortedUnitGroups.size())
				continue;
			const int id = sortedUnitGroups[bestGroup].second[groupCounters[bestGroup]++];
			// No command has been given since CreateUnitOrder checked these ids, so the unit still
			// exists.
			const CUnit* unit = Existing(id);
			unitInfos.push_back({id, unit->unitDef->id, unit->pos});
			slotDefIDs.push_back(unit->unitDef->id);
		}
		// Appended row by row, which keeps formationCommands and slotDefIDs in step: one index
		// means the same slot in both.
		formationCommands.insert(formationCommands.end(), frontMoveCommands.begin(), frontMoveCommands.end());
		frontMoveCommands.clear();
		sortedUnitGroups.clear();
	}

	// Each slot to the nearest unit of the kind dealt to it.
	for (size_t slot = 0; slot < formationCommands.size() && !unitInfos.empty(); ++slot) {
		const float3 to = formationCommands[slot].second.GetPos(0);
		float bestDist = std::numeric_limits<float>::infinity();
		size_t best = unitInfos.size();
		for (size_t i = 0; i < unitInfos.size(); ++i) {
			if (unitInfos[i].defID != slotDefIDs[slot])
				continue;
			const float3 p = unitInfos[i].pos;
			const float dx = p.x - to.x;
			const float dy = p.y - to.y;
			const float dz = p.z - to.z;
			const float dist = dx * dx + dy * dy + dz * dz;
			if (dist < bestDist) {
				bestDist = dist;
				best = i;
			}
		}
		// A distance that is not finite never beats the starting value. The slot then takes the
		// first unit left instead of indexing past the end.
		if (best == unitInfos.size())
			best = 0;
		orderedUnitIDs.push_back(unitInfos[best].id);
		// Removal by swapping in the last entry changes the order of the rest, so a tie in
		// distance later need not go to the earlier unit.
		unitInfos[best] = unitInfos.back();
		unitInfos.pop_back();
	}

	// Commands go out only after all slots are assigned, so their effects cannot disturb the
	// matching. A unit the player does not control keeps its slot but gets no command.
	for (size_t slot = 0; slot < orderedUnitIDs.size(); ++slot) {
		if (CUnit* unit = Controlled(static_cast<int>(orderedUnitIDs[slot]), playerNum); unit != nullptr)
			unit->commandAI->GiveCommand(formationCommands[slot].second, playerNum, false, false);
	}
}

float3 CSelectedUnitsHandlerAI::MoveToPos(float3 nextCornerPos, const float3& dir, const CUnit* unit, const Command& c,
                                          std::vector<std::pair<int, Command>>* frontcmds, bool* pushed)
{
	// The corner is in front coordinates: x runs along the line from frontEnd, z is zero for the
	// first row and falls for each row behind it.
	const bool newRow = (nextCornerPos.x - addSpace > frontLength);
	if (pushed != nullptr)
		*pushed = newRow;
	if (newRow) {
		nextCornerPos.x = 0.0f;
		nextCornerPos.z = nextCornerPos.z - (avgLength + avgLength) * 8.0f;
	}
	if (unit == nullptr || frontcmds == nullptr)
		return nextCornerPos;

	const int s = (unit->unitDef->xsize + unit->unitDef->zsize) / 2;
	const bool rowStart = (nextCornerPos.x == 0.0f);
	// A unit takes 16 * s along the front and stands in the middle of that, at 8 * s. The gap
	// comes before each unit except the first of a row: with s = 4 and a gap of 170, the first two
	// stand at 32 and 266.
	float newX = static_cast<float>(16 * s) + nextCornerPos.x + addSpace;
	if (rowStart)
		newX = newX - addSpace;
	const float along = rowStart ? static_cast<float>(8 * s) : static_cast<float>(8 * s) + nextCornerPos.x + addSpace;

	const float u = dir.x / dir.y;
	const float v = dir.z / dir.y;
	// Rotates front coordinates into the world. With the middle at (1000, 500) and the end at
	// (500, 500), u is 1 and v is 0, so 32 along the first row is (532, 500); with avgLength 4 the
	// second row lies at z = 436.
	const float x = u * along + frontEnd.x - v * nextCornerPos.z;
	const float z = v * along + frontEnd.z + u * nextCornerPos.z;
	const float y = CGround::GetHeightAboveWater(x, z, true);

	Command slot(c.GetID(), c.GetOpts());
	slot.PushPos(float3(x, y, z));
	frontcmds->emplace_back(unit->id, slot);
	return float3(newX, 0.0f, nextCornerPos.z);
}

// Splits an area attack into one attack per visible enemy. Returns true only if at least one
// command was given.
bool CSelectedUnitsHandlerAI::SelectAttackNet(const Command& c, int playerNum)
{
	sortedUnits.clear();
	targetIDs.clear();
	if (c.GetNumParams() == 4)
		SelectCircleUnits(c.GetPos(0), c.GetParam(3), playerNum, targetIDs);
	else
		SelectRectangleUnits(c.GetPos(0), c.GetPos(3), playerNum, targetIDs);

	if (targetIDs.empty() || selection->empty())
		return false;
	const bool queued = (c.GetOpts() & SHIFT_KEY) != 0;
	float3 sum;
	int existing = 0;
	for (const int id : *selection) {
		if (const CUnit* unit = Existing(id); unit != nullptr) {
			sum += queued ? LastQueuePosition(unit) : float3(unit->midPos);
			++existing;
		}
	}
	if (existing == 0)
		return false;

	// Created with one parameter, which is overwritten with each target's id.
	Command attack(CMD_ATTACK, c.GetOpts(), 0.0f);
	bool any = false;
	if ((c.GetOpts() & CONTROL_KEY) != 0) {
		// CONTROL queues the targets in the order the search found them; SHIFT is forced so that
		// each attack is added behind the last instead of replacing it.
		attack.SetOpts(attack.GetOpts() | SHIFT_KEY);
		for (const int id : *selection) {
			CUnit* unit = Controlled(id, playerNum);
			if (unit == nullptr)
				continue;
			for (const int target : targetIDs) {
				attack.SetParam(0, static_cast<float>(target));
				if (selected_units_ai::WillCancelQueued(unit, attack))
					continue;
				unit->commandAI->GiveCommand(attack, playerNum, true, false);
				any = true;
			}
		}
		return any;
	}

	// Nearest targets come first, measured on the ground from the group's centre, so all units
	// share one target order.
	const float3 center = sum * (1.0f / static_cast<float>(existing));
	for (const int target : targetIDs) {
		const CUnit* unit = Existing(target);
		if (unit == nullptr)
			continue;
		const float dx = unit->midPos.x - center.x;
		const float dz = unit->midPos.z - center.z;
		sortedUnits.emplace_back(dx * dx + dz * dz, target);
	}
	std::stable_sort(sortedUnits.begin(), sortedUnits.end(),
	                 [](const auto& a, const auto& b) { return selected_units_ai::KeyLess(a.first, b.first); });

	for (const int id : *selection) {
		// The command object is shared, and the previous unit left SHIFT set on it. Clearing it
		// lets this unit's first attack replace its old queue, while the ones after it are
		// appended.
		if (!queued)
			attack.SetOpts(attack.GetOpts() & ~SHIFT_KEY);
		CUnit* unit = Controlled(id, playerNum);
		if (unit == nullptr)
			continue;
		for (const auto& [dist, target] : sortedUnits) {
			attack.SetParam(0, static_cast<float>(target));
			if (!(queued && selected_units_ai::WillCancelQueued(unit, attack))) {
				unit->commandAI->GiveCommand(attack, playerNum, true, false);
				any = true;
			}
			selected_units_ai::RestoreSpeed(unit);
			attack.SetOpts(attack.GetOpts() | SHIFT_KEY);
		}
	}
	return any;
}

void CSelectedUnitsHandlerAI::SelectCircleUnits(const float3& pos, float radius, int playerNum, std::vector<int>& out)
{
	out.clear();
	const int allyTeam = PlayerAllyTeam(playerNum);
	if (allyTeam < 0)
		return;
	const float error = (losHandler != nullptr && static_cast<size_t>(allyTeam) < losHandler->radarErrorSizes.size())
	                        ? losHandler->radarErrorSizes[allyTeam]
	                        : 0.0f;
	QuadFieldQuery qfq;
	// Radar contacts appear away from their true place, so the search is widened by the error and
	// the displayed place is tested below. With radius 200 and error 96, a unit really at 250 but
	// shown at 190 is found and kept.
	quadField.GetUnitsExact(qfq, pos, radius + error, false);
	if (qfq.units == nullptr)
		return;
	for (const CUnit* unit : *qfq.units) {
		if (unit->allyteam == allyTeam)
			continue;
		// Enemies neither seen nor on radar are left out, so the order cannot reveal them.
		if ((unit->losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
			continue;
		const float3 p = float3(unit->midPos) + unit->GetErrorVector(allyTeam);
		const float dx = p.x - pos.x;
		const float dz = p.z - pos.z;
		if (dx * dx + dz * dz <= radius * radius)
			out.push_back(unit->id);
	}
}

void CSelectedUnitsHandlerAI::SelectRectangleUnits(const float3& pos0, const float3& pos1, int playerNum,
                                                   std::vector<int>& out)
{
	out.clear();
	const int allyTeam = PlayerAllyTeam(playerNum);
	if (allyTeam < 0)
		return;
	const float error = (losHandler != nullptr && static_cast<size_t>(allyTeam) < losHandler->radarErrorSizes.size())
	                        ? losHandler->radarErrorSizes[allyTeam]
	                        : 0.0f;
	// The corners may come in any order: (300, 100) and (100, 400) become (100, 100) to (300,
	// 400). Height plays no part.
	const float3 mins(std::min(pos0.x, pos1.x), 0.0f, std::min(pos0.z, pos1.z));
	const float3 maxs(std::max(pos0.x, pos1.x), 0.0f, std::max(pos0.z, pos1.z));
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, float3(mins.x - error, 0.0f, mins.z - error),
	                        float3(maxs.x + error, 0.0f, maxs.z + error));
	if (qfq.units == nullptr)
		return;
	for (const CUnit* unit : *qfq.units) {
		if (unit->allyteam == allyTeam)
			continue;
		if ((unit->losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) == 0)
			continue;
		// Tested against the unwidened rectangle, at the place where the player's side sees the
		// unit.
		const float3 p = float3(unit->midPos) + unit->GetErrorVector(allyTeam);
		if (p.x >= mins.x && p.x <= maxs.x && p.z >= mins.z && p.z <= maxs.z)
			out.push_back(unit->id);
	}
}
