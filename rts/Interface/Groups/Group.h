// One control group: a set of units of one team that the player recalls with
// one key (numbers 0..9) or that a computer player keeps (10 and up). Owned by
// its team's group handler, addressed by number: a pointer to a group lives
// only until the handler's next CreateNewGroup. Membership changes go through
// SetUnitGroup (GroupHandler.h), which keeps the handler's unit table in step.
// Main thread only. Unsynced.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <set>

class CUnit;
namespace creg {
class ISerializer;
}

class CGroup {
	CR_DECLARE_STRUCT(CGroup)

public:
	/// The instance a saved game is read into.
	CGroup() = default;
	CGroup(int id, int ghIndex) : id(id), ghIndex(ghIndex) {}

	/// Refuses (false) a unit of another team or one marked noGroup; true also when the
	/// unit was a member already. Only the member set changes.
	bool AddUnit(const CUnit* unit);
	/// Nothing for a unit of another team.
	void RemoveUnit(const CUnit* unit);
	/// Every member leaves the group and the handler's unit table.
	void ClearUnits();
	/// The members' mean position; (0, 0, 0) for an empty group.
	float3 CalculateCenter() const;
	/// Releases an empty special group of the local team.
	void RemoveIfEmptySpecialGroup();
	bool IsSpecial() const { return id >= 10; }
	/// The member ids in a saved game, as a set of ints.
	void SerializeUnits(creg::ISerializer* s);

	int id = 0;
	/// The owning handler's index in uiGroupHandlers, its team.
	int ghIndex = 0;
	std::set<int> units;
};
