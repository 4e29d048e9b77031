/*
 * Answers whether a registered builder is working on a given unit or feature. Builders enter and
 * leave the three id sets through the add and remove calls; the three questions differ just in the
 * set, command id and target match they hand to one shared scan. That scan judges a builder by the
 * front order of its queue and prunes entries that no longer fit, so asking a question also
 * changes the set.
 */
#include "Sim/Units/CommandAI/BuilderCaches.h"

#include "Sim/Features/FeatureHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

void CBuilderCaches::InitStatic()
{
	reclaimers = IdSet();
	featureReclaimers = IdSet();
	resurrecters = IdSet();
	removees.clear();
	CFeatureHandler::isFeatureBeingReclaimed = &IsFeatureBeingReclaimed;
}

void CBuilderCaches::AddUnitToReclaimers(const CUnit* builder)
{
	reclaimers.insert(builder->id);
}

void CBuilderCaches::AddUnitToFeatureReclaimers(const CUnit* builder)
{
	featureReclaimers.insert(builder->id);
}

void CBuilderCaches::AddUnitToResurrecters(const CUnit* builder)
{
	resurrecters.insert(builder->id);
}

void CBuilderCaches::RemoveUnitFromReclaimers(const CUnit* builder)
{
	reclaimers.erase(builder->id);
}

void CBuilderCaches::RemoveUnitFromFeatureReclaimers(const CUnit* builder)
{
	featureReclaimers.erase(builder->id);
}

void CBuilderCaches::RemoveUnitFromResurrecters(const CUnit* builder)
{
	resurrecters.erase(builder->id);
}

template <typename Matches>
bool CBuilderCaches::IsBeingWorkedOn(IdSet& set, int cmdID, const CUnit* asker, const Matches& matches)
{
	removees.clear();
	removees.reserve(set.size());
	bool found = false;
	for (const int id : set) {
		const CUnit* builder = unitHandler->GetUnit(id);
		// the users keep only live builders here; a stale id is dropped like an idle builder
		const CCommandQueue* queue = (builder != nullptr) ? &builder->commandAI->commandQue : nullptr;
		if (queue == nullptr || queue->empty()) {
			// Collected here and erased after the loop, because erasing while iterating would
			// disturb the iteration.
			removees.push_back(id);
			continue;
		}
		const Command& front = queue->front();
		const unsigned n = front.GetNumParams();
		// One parameter is a bare target, five are a target plus an area; with any other count
		// parameter 0 is not taken as a target id.
		if (front.GetID() != cmdID || (n != 1 && n != 5)) {
			removees.push_back(id);
			continue;
		}
		const bool allied = asker == nullptr || teamHandler.IsAlly(asker->allyteam, builder->allyteam);
		// A matching builder that is not allied to the asker stays registered, since it is still
		// at work.
		if (matches(CommandParam::ToInt(front.GetParam(0))) && allied) {
			found = true;
			break;
		}
	}
	for (const int id : removees)
		set.erase(id);
	return found;
}

bool CBuilderCaches::IsUnitBeingReclaimed(const CUnit* unit, const CUnit* asker)
{
	const int unitID = unit->id;
	return IsBeingWorkedOn(reclaimers, CMD_RECLAIM, asker, [unitID](int target) { return target == unitID; });
}

bool CBuilderCaches::IsFeatureBeingReclaimed(int featureID, const CUnit* asker)
{
	// in 64 bits: an invalid parameter minus the unit limit must not wrap onto a feature
	const int64_t maxUnits = unitHandler->MaxUnits();
	// With a unit limit of 1000, feature 7 is matched by target 1007.
	return IsBeingWorkedOn(featureReclaimers, CMD_RECLAIM, asker,
	                       [featureID, maxUnits](int target) { return int64_t(target) - maxUnits == featureID; });
}

bool CBuilderCaches::IsFeatureBeingResurrected(int featureID, const CUnit* asker)
{
	const int64_t maxUnits = unitHandler->MaxUnits();
	return IsBeingWorkedOn(resurrecters, CMD_RESURRECT, asker,
	                       [featureID, maxUnits](int target) { return int64_t(target) - maxUnits == featureID; });
}
