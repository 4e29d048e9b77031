/*
 * Keeps one group's member ids and reports changes to the handler that ghIndex picks from
 * uiGroupHandlers. Adding and removing touch only the id set; SetUnitGroup calls both and keeps
 * the handler's unitGroups table in step. Emptying a group runs the other way: it calls
 * SetUnitGroup for the members that still have a unit, then clears what is left on both sides.
 */
#include "Interface/Groups/Group.h"

#include "Interface/Groups/GroupHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <memory>
#include <vector>

CR_BIND(CGroup)
// the member set is written by SerializeUnits: the registry has no ordered set
CR_REG_METADATA(CGroup, (CR_MEMBER(id), CR_MEMBER(ghIndex), CR_IGNORED(units), CR_SERIALIZER(SerializeUnits)))

namespace {
CGroupHandler* HandlerOf(int ghIndex)
{
	// With null, a group outside the handler list can still change its members, but no change is
	// queued.
	if (ghIndex < 0 || ghIndex >= static_cast<int>(uiGroupHandlers.size()))
		return nullptr;
	return &uiGroupHandlers[ghIndex];
}
} // namespace

void CGroup::SerializeUnits(creg::ISerializer* s)
{
	// Filled before the call in both directions; on a read the set is rebuilt from ids, which
	// drops duplicates.
	std::vector<int> ids(units.begin(), units.end());
	const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<int>>::Get();
	type->Serialize(s, &ids);
	if (!s->IsWriting())
		units = std::set<int>(ids.begin(), ids.end());
}

bool CGroup::AddUnit(const CUnit* unit)
{
	if (unit->team != ghIndex || unit->noGroup)
		return false;
	units.insert(unit->id);
	if (CGroupHandler* handler = HandlerOf(ghIndex); handler != nullptr)
		handler->PushGroupChange(id);
	return true;
}

void CGroup::RemoveUnit(const CUnit* unit)
{
	if (unit->team != ghIndex)
		return;
	units.erase(unit->id);
	if (CGroupHandler* handler = HandlerOf(ghIndex); handler != nullptr)
		handler->PushGroupChange(id);
}

void CGroup::ClearUnits()
{
	CGroupHandler* handler = HandlerOf(ghIndex);
	// a copy: a member whose unit refuses to leave (or is gone) would otherwise be met again
	const std::vector<int> members(units.begin(), units.end());
	for (const int unitID : members) {
		if (CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(unitID) : nullptr; unit != nullptr)
			SetUnitGroup(unit, nullptr, false, true);
		// SetUnitGroup is skipped for an id without a unit, so its table entry goes here, unless
		// that entry names another group.
		if (handler != nullptr) {
			if (const auto it = handler->unitGroups.find(unitID); it != handler->unitGroups.end() && it->second == id)
				handler->unitGroups.erase(it);
		}
	}
	units.clear();
	if (handler != nullptr)
		handler->PushGroupChange(id);
}

float3 CGroup::CalculateCenter() const
{
	if (units.empty() || unitHandler == nullptr)
		return {};
	float3 sum;
	for (const int unitID : units) {
		if (const CUnit* unit = unitHandler->GetUnit(unitID); unit != nullptr)
			sum += unit->pos;
	}
	const float r = 1.0f / static_cast<float>(units.size());
	return {sum.x * r, sum.y * r, sum.z * r};
}

void CGroup::RemoveIfEmptySpecialGroup()
{
	if (!units.empty() || !IsSpecial())
		return;
	CGroupHandler* handler = HandlerOf(ghIndex);
	// Empty special groups of other teams are kept.
	if (handler != nullptr && handler->team == gu->myTeam)
		handler->RemoveGroup(this);
}
