// The builder's per-frame job steps: building and repairing, reclaiming,
// resurrecting and capturing. Each returns true when its job used the frame.
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Records/Command.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <fmt/format.h>

namespace {
/// What a resurrect order's first parameter becomes once the feature it named is gone.
constexpr float NoFeatureParam = 1073741824.0f;

/// Capture steps take at least this many frames, whatever the capture speed.
constexpr float MinCaptureSteps = 150.0f;

/// The share of one capture step; a target without build time takes the minimum number of steps.
float CaptureStep(const CUnit* target, float captureSpeed)
{
	const float timeTerm = (target->buildTime == 0.0f) ? 0.0f : target->buildTime / captureSpeed;
	const float healthTerm = (target->maxHealth + target->health) / target->maxHealth;
	const float step = 1.0f / (timeTerm * healthTerm * 0.4f + MinCaptureSteps);
	return math::isfinite(step) ? std::max(step, 0.0f) : 0.0f;
}
} // namespace

bool CBuilder::UpdateBuild(const Command& fCommand)
{
	CUnit* buildee = curBuild;
	if (buildee == nullptr || !static_cast<const CBuilderCAI*>(commandAI)->IsInBuildRange(buildee))
		return false;

	if (fCommand.GetID() == CMD_WAIT) {
		if (buildee->buildProgress < 1.0f)
			buildee->AddBuildPower(this, 0.0f);
		else
			StopBuild(true);
		return true;
	}
	if (buildee->soloBuilder != nullptr && buildee->soloBuilder != this) {
		StopBuild(true);
		return true;
	}

	ScriptDecloak(buildee, nullptr);
	// Repair is capped per slow-update interval (half a second of the maximum speed).
	const float power = (buildee->buildProgress < 1.0f)
	                        ? buildSpeed
	                        : std::min(repairSpeed, unitDef->maxRepairSpeed * 0.5f - buildee->repairAmount);
	if (power > 0.0f && buildee->AddBuildPower(this, power)) {
		CreateNanoParticle(buildee->midPos, buildee->radius * 0.5f, false);
		return true;
	}
	if (!buildee->beingBuilt && buildee->health >= buildee->maxHealth)
		StopBuild(true);
	return true;
}

bool CBuilder::UpdateReclaim(const Command& fCommand)
{
	CSolidObject* target = curReclaim;
	if (target == nullptr || !inBuildStance || !InReach(target))
		return false;
	if (fCommand.GetID() == CMD_WAIT) {
		StopBuild(true);
		return true;
	}

	ScriptDecloak(target, nullptr);
	// Something that is neither unit nor feature takes no build power: the job waits.
	if (dynamic_cast<const CUnit*>(target) == nullptr && dynamic_cast<const CFeature*>(target) == nullptr)
		return true;
	if (target->AddBuildPower(this, -reclaimSpeed)) {
		const bool highPriority = reclaimingUnit && target->team != team;
		CreateNanoParticle(target->midPos, target->radius * 0.7f, true, highPriority);
	}
	return true;
}

bool CBuilder::UpdateResurrect(const Command& fCommand)
{
	CFeature* wreck = curResurrect;
	if (wreck == nullptr || !inBuildStance || !InReach(wreck))
		return false;
	const UnitDef* resurrecteeDef = wreck->udef;
	if (fCommand.GetID() == CMD_WAIT || resurrecteeDef == nullptr) {
		StopBuild(true);
		return true;
	}
	// A partly reclaimed wreck is made whole first.
	if (modInfo.reclaimMethod != 1 && wreck->reclaimLeft < 1.0f) {
		wreck->AddBuildPower(this, resurrectSpeed);
		return true;
	}

	const float buildTime = resurrecteeDef->buildTime;
	const float step = (buildTime > 0.0f) ? resurrectSpeed / buildTime : 1.0f;
	if (eventHandler.AllowFeatureBuildStep(this, wreck, step)) {
		const SResourcePack price = resurrecteeDef->GetCost() * step * modInfo.resurrectEnergyCostFactor;
		if (UseResources(price)) {
			wreck->resurrectProgress = std::min(1.0f, wreck->resurrectProgress + step);
			const bool inverse = gsRNG.NextInt(2) != 0;
			CreateNanoParticle(wreck->midPos, wreck->radius * 0.7f, inverse);
		}
	}
	if (wreck->resurrectProgress < 1.0f)
		return true;
	if (wreck->deleteMe) {
		StopBuild(true);
		return true;
	}
	CompleteResurrect(wreck);
	return true;
}

void CBuilder::CompleteResurrect(CFeature* wreck)
{
	const UnitDef* resurrecteeDef = wreck->udef;
	wreck->UnBlock();

	UnitLoadParams params;
	params.unitDef = resurrecteeDef;
	params.builder = this;
	params.pos = wreck->pos;
	params.unitID = -1;
	params.teamID = team;
	params.facing = wreck->buildFacing;
	params.beingBuilt = false;
	CUnit* resurrectee = CUnitLoader::GetInstance()->LoadUnit(params);
	if (resurrectee == nullptr) {
		// No unit could be made (ids or the limit ran out): the wreck stays, whole.
		wreck->Block();
		StopBuild(true);
		return;
	}

	resurrectee->SetSoloBuilder(this, resurrecteeDef);
	resurrectee->SetHeading(wreck->heading);
	resurrectee->UpdateDirVectors(!resurrectee->upright && (resurrectee->physicalState & PHYS_ON_GROUND) != 0, false,
	                              0.0f);
	resurrectee->UpdateMidAndAimPos();

	// Every builder of an allied team ordered to resurrect this wreck learns what came of it.
	const int maxUnits = unitHandler->MaxUnits();
	for (const int id : CBuilderCaches::resurrecters) {
		CBuilder* other = dynamic_cast<CBuilder*>(unitHandler->GetUnit(id));
		if (other == nullptr || other->commandAI->commandQue.empty())
			continue;
		Command& c = other->commandAI->commandQue.front();
		if (c.GetID() != CMD_RESURRECT || (c.GetNumParams() != 1 && c.GetNumParams() != 5))
			continue;
		const int64_t named = static_cast<int64_t>(CommandParam::ToInt(c.GetParam(0))) - maxUnits;
		if (named != wreck->id || !teamHandler.IsAlly(allyteam, other->allyteam))
			continue;
		other->lastResurrected = resurrectee->id;
		c.SetParam(0, NoFeatureParam);
	}

	featureHandler->DeleteFeature(wreck);
	StopBuild(true);
}

bool CBuilder::UpdateCapture(const Command& fCommand)
{
	CUnit* target = curCapture;
	if (target == nullptr || !inBuildStance || !InReach(target))
		return false;
	if (fCommand.GetID() == CMD_WAIT || target->team == team) {
		StopBuild(true);
		return true;
	}

	const float step = CaptureStep(target, captureSpeed);
	const float delta = std::min(1.0f, target->captureProgress + step) - target->captureProgress;
	const SResourcePack price = target->cost * delta * modInfo.captureEnergyCostFactor;
	// Both call-ins hear of every step, whatever the first answers.
	const bool allowBuild = eventHandler.AllowUnitBuildStep(this, target, step);
	const bool allowCapture = eventHandler.AllowUnitCaptureStep(this, target, step);
	if (!allowBuild || !allowCapture)
		return true;
	if (!UseResources(price))
		return true;

	target->captureProgress = std::min(1.0f, target->captureProgress + step);
	CreateNanoParticle(target->midPos, target->radius * 0.7f, false, true);
	if (target->captureProgress < 1.0f)
		return true;

	if (!target->ChangeTeam(team, CUnit::ChangeCaptured)) {
		const float3 at = pos;
		TellTeamPlayers(team, L_WARNING,
		                fmt::format("{}: Capture failed, unit type limit reached", unitDef->humanName).c_str(), &at);
	}
	target->captureProgress = 0.0f;
	StopBuild(true);
	return true;
}
