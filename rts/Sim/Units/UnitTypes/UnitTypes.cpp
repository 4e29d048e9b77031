/*
 * Registers the building, extractor, builder and factory classes with their listed members, and
 * holds the yard map lookup and the factory's order handling. QueueBuild records an accepted order
 * in curBuildDef and finishedBuildCommand; StopBuild clears curBuildDef and curBuild, after which
 * a new order can be accepted.
 */
#include "Lua/EventHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Building.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"

CR_BIND_DERIVED(CBuilding, CUnit)
CR_REG_METADATA(CBuilding, )
CR_BIND_DERIVED(CExtractorBuilding, CBuilding)
CR_REG_METADATA(CExtractorBuilding, (CR_MEMBER(extractionRange), CR_MEMBER(extractionDepth)))
CR_BIND_DERIVED(CBuilder, CUnit)
CR_REG_METADATA(CBuilder, (CR_MEMBER(buildSpeed), CR_MEMBER(repairSpeed), CR_MEMBER(reclaimSpeed),
                            CR_MEMBER(resurrectSpeed), CR_MEMBER(captureSpeed), CR_MEMBER(terraformSpeed),
                            CR_MEMBER(buildDistance), CR_MEMBER(range3D), CR_MEMBER(nanoPieceCache)))
CR_BIND_DERIVED(CFactory, CBuilding)
CR_REG_METADATA(CFactory, (CR_MEMBER(buildSpeed), CR_MEMBER(nanoPieceCache), CR_MEMBER(boPerform), CR_MEMBER(boOffset),
                            CR_MEMBER(boRadius), CR_MEMBER(boRelHeading), CR_MEMBER(boSherical), CR_MEMBER(boForced),
                            CR_MEMBER(curBuildDef), CR_MEMBER(curBuild), CR_MEMBER(finishedBuildCommand)))

const uint8_t* CBuilding::GetBlockMap() const
{
	if (unitDef == nullptr || unitDef->yardmap.empty())
		return nullptr;
	// Points into the definition's own storage, not a copy, so callers must not free it or keep it
	// beyond the definition.
	return reinterpret_cast<const uint8_t*>(unitDef->yardmap.data());
}

int CFactory::QueueBuild(const UnitDef* buildeeDef, const Command& buildCmd)
{
	// An accepted order that has not started yet also blocks, so it cannot be overwritten by the
	// next one.
	if (curBuild != nullptr || curBuildDef != nullptr)
		return 1;
	const CTeam* t = teamHandler.Team(team);
	// Tested before the type's own limit, so a full team makes the order wait even where that
	// limit would drop it.
	if (t->numUnits >= t->maxUnits)
		return 1;
	if (unitHandler->GetUnitsByTeamAndDef(team, buildeeDef->id).size() >= size_t(std::max(buildeeDef->maxThisUnit, 0)))
		return 0;
	const auto [allowed, drop] = eventHandler.AllowUnitCreation(buildeeDef, this, nullptr);
	if (!allowed)
		return drop ? 0 : 1;
	finishedBuildCommand = buildCmd;
	curBuildDef = buildeeDef;
	return 2;
}

void CFactory::StopBuild()
{
	script->StopBuilding();
	// Only unfinished work is refunded and killed: progress 0.25 of a 400 metal unit returns 100.
	if (curBuild != nullptr && curBuild->beingBuilt) {
		AddMetal(curBuild->buildProgress * curBuild->cost.metal, false);
		curBuild->KillUnit(nullptr, false, true, -16);
	}
	curBuild = nullptr;
	curBuildDef = nullptr;
}

bool CFactory::IsCurrentBuildeeMatchingBuildQueueFront(const CCommandQueue& queue) const
{
	if (curBuild == nullptr || queue.empty())
		return false;
	// Build commands carry the negated definition id, so definition 12 matches command -12.
	// Widening first keeps the negation of the smallest int from overflowing.
	return int64_t(curBuild->unitDef->id) == -int64_t(queue.front().GetID());
}
