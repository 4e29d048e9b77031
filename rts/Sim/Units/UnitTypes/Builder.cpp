// The builder's jobs as its command AI starts and ends them: the reach rules,
// building (create or assist), the target setters, stopping and the script's
// turn towards the work. The per-frame steps are in BuilderSteps.cpp, the
// terraforming in BuilderTerraform.cpp.
#include "Sim/Units/UnitTypes/Builder.h"

#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Records/Command.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/TarnelAssert.h"
#include "streflop/streflop_math.h"

#include <algorithm>

// A field has to be listed here to be saved and restored with the game.
CR_BIND_DERIVED(CBuilder, CUnit)
CR_REG_METADATA(CBuilder,
                (CR_MEMBER(range3D), CR_MEMBER(buildDistance), CR_MEMBER(buildSpeed), CR_MEMBER(repairSpeed),
                 CR_MEMBER(reclaimSpeed), CR_MEMBER(resurrectSpeed), CR_MEMBER(captureSpeed), CR_MEMBER(terraformSpeed),
                 CR_MEMBER(curResurrect), CR_MEMBER(lastResurrected), CR_MEMBER(curBuild), CR_MEMBER(curCapture),
                 CR_MEMBER(curReclaim), CR_MEMBER(reclaimingUnit), CR_MEMBER(helpTerraform), CR_MEMBER(terraforming),
                 CR_MEMBER(myTerraformLeft), CR_MEMBER(terraformHelp), CR_MEMBER(tx1), CR_MEMBER(tx2), CR_MEMBER(tz1),
                 CR_MEMBER(tz2), CR_MEMBER(terraformCenter), CR_MEMBER(terraformRadius), CR_MEMBER(terraformType),
                 CR_MEMBER(nanoPieceCache)))

namespace {
/// The definitions give speeds per second; the builder works per frame.
constexpr float PerFrame = 1.0f / 30.0f;

// Refuses NaN and infinity before a position is turned into map squares.
bool IsFinitePos(const float3& p)
{
	return math::isfinite(p.x) && math::isfinite(p.y) && math::isfinite(p.z);
}

/// Whether units of the definition float: by their move definition's class when they need
/// one, else by the definition's own flag.
bool DefFloatsOnWater(const UnitDef* ud)
{
	if (ud->canMove && ud->speed > 0.0f && !ud->canFly) {
		// A path type outside the table counts as not floating, instead of being used as an index.
		if (ud->pathType < 0 || static_cast<unsigned>(ud->pathType) >= moveDefHandler.GetNumMoveDefs())
			return false;
		const MoveDef* md = moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(ud->pathType));
		return md->speedModClass == MoveDef::Hover || md->speedModClass == MoveDef::Ship;
	}
	return ud->floatOnWater;
}

/// The heading in radians wrapped into [-pi, pi).
float WrapPi(float a)
{
	// The first step brings the angle into [0, 2 pi), the second moves the upper half below zero:
	// 3 pi / 2 becomes -pi / 2, and pi itself becomes -pi.
	a -= math::floor(a / math::TWOPI) * math::TWOPI;
	if (a >= math::PI)
		a -= math::TWOPI;
	return a;
}
} // namespace

void CBuilder::PreInit(const UnitLoadParams& params)
{
	// Comes first, because every value below is read through unitDef. A build speed of 90 per
	// second ends up as 3 per frame.
	SetUnitDef(params.unitDef);
	range3D = unitDef->buildRange3D;
	buildDistance = unitDef->buildDistance;
	buildSpeed = unitDef->buildSpeed * PerFrame;
	repairSpeed = unitDef->repairSpeed * PerFrame;
	reclaimSpeed = unitDef->reclaimSpeed * PerFrame;
	resurrectSpeed = unitDef->resurrectSpeed * PerFrame;
	captureSpeed = unitDef->captureSpeed * PerFrame;
	terraformSpeed = unitDef->terraformSpeed * PerFrame;
	CUnit::PreInit(params);
	TARNEL_ASSERT_MSG(dynamic_cast<const CBuilderCAI*>(commandAI) != nullptr, "a builder needs a builder command AI");
}

void CBuilder::Update()
{
	const CCommandQueue& queue = commandAI->commandQue;
	// A copy: a step may give or drop orders through the event bus.
	const Command fCommand = queue.empty() ? Command(CMD_STOP) : queue.front();

	nanoPieceCache.StepBuildPowerMask();
	// The steps are tried in this order and the first that returns true ends the chain, so one
	// frame does one kind of work and terraforming goes before building. A builder that is
	// unfinished or stunned does none.
	if (!beingBuilt && !stunned) {
		(void)(UpdateTerraform(fCommand) || AssistTerraform(fCommand) || UpdateBuild(fCommand) ||
		       UpdateReclaim(fCommand) || UpdateResurrect(fCommand) || UpdateCapture(fCommand));
	}
	CUnit::Update();
}

void CBuilder::SlowUpdate()
{
	if (terraforming)
		RecalcTerraformArea();
	CUnit::SlowUpdate();
}

void CBuilder::DependentDied(CObject* o)
{
	// The pointer is cleared before StopBuild, which would otherwise remove a dependence on the
	// object that is just dying. StopBuild then clears the other targets, so the later tests find
	// nothing more to do.
	if (o == curBuild) {
		curBuild = nullptr;
		StopBuild(true);
	}
	if (o == curReclaim) {
		curReclaim = nullptr;
		StopBuild(true);
	}
	if (o == helpTerraform) {
		helpTerraform = nullptr;
		StopBuild(true);
	}
	if (o == curResurrect) {
		curResurrect = nullptr;
		StopBuild(true);
	}
	if (o == curCapture) {
		curCapture = nullptr;
		StopBuild(true);
	}
	CUnit::DependentDied(o);
}

// Drops whatever job is running. The target setters and StartBuild call it with callScript false,
// since another job is meant to follow at once.
void CBuilder::StopBuild(bool callScript)
{
	// Each dependence is deleted with the kind it was added with, while its pointer is still set.
	if (curBuild != nullptr)
		DeleteDeathDependence(curBuild, DependenceType::BuildTarget);
	if (curReclaim != nullptr)
		DeleteDeathDependence(curReclaim, DependenceType::ReclaimTarget);
	if (helpTerraform != nullptr)
		DeleteDeathDependence(helpTerraform, DependenceType::TerraformTarget);
	if (curResurrect != nullptr)
		DeleteDeathDependence(curResurrect, DependenceType::ResurrectTarget);
	if (curCapture != nullptr)
		DeleteDeathDependence(curCapture, DependenceType::CaptureTarget);

	curBuild = nullptr;
	curReclaim = nullptr;
	helpTerraform = nullptr;
	curResurrect = nullptr;
	curCapture = nullptr;

	// Done while the flag is still set, so that the rectangle is brought up to date before the
	// levelling ends.
	if (terraforming)
		RecalcTerraformArea();
	terraforming = false;

	if (callScript)
		script->StopBuilding();
	// Ends the hold on fire too, which is why a new job must call TempHoldFire after StopBuild and
	// not before.
	onTempHoldFire = false;
}

// A null def accepts a unit of any kind. A unit reserved for a solo builder can be helped by that
// builder alone.
bool CBuilder::CanAssistUnit(const CUnit* u, const UnitDef* def) const
{
	if (!unitDef->canAssist)
		return false;
	if (def != nullptr && u->unitDef != def)
		return false;
	if (!u->beingBuilt || u->buildProgress >= 1.0f)
		return false;
	return u->soloBuilder == nullptr || u->soloBuilder == this;
}

// Finished units only; one still being built is a matter for CanAssistUnit.
bool CBuilder::CanRepairUnit(const CUnit* u) const
{
	return unitDef->canRepair && !u->beingBuilt && u->health < u->maxHealth && u->unitDef->repairable;
}

// Compares squares and so needs no root: a build distance of 100 and a target radius of 20 reach
// anything nearer than 120. Without range3D the height difference does not count.
bool CBuilder::InReach(const CSolidObject* target) const
{
	const float3 d = target->pos - pos;
	const float sqDist = range3D ? d.SqLength() : d.SqLength2D();
	const float reach = buildDistance + target->buildeeRadius;
	return sqDist < reach * reach;
}

// Starts a building or joins one already standing on the site. When it returns false, the output
// arguments can tell the caller why.
bool CBuilder::StartBuild(BuildInfo& bi, CFeature*& feature, bool& inWaitStance, bool& limitReached)
{
	// Kept before StopBuild clears it, because AssistBuild has to know whether the builder returns
	// to the same nanoframe.
	CUnit* prevBuild = curBuild;
	StopBuild(false);
	TempHoldFire(BuildHoldFireID);

	// Orders, Lua and AIs may hand over anything; a site that is no place is blocked.
	if (bi.def == nullptr || !IsFinitePos(bi.pos))
		return false;

	bi.pos = CGameHelper::Pos2BuildPos(bi, true);
	// A floating unit over ground at -40 is placed at 0; on land at 25 it stays at 25.
	if (DefFloatsOnWater(bi.def))
		bi.pos.y = std::max(bi.pos.y, 0.0f);

	switch (CGameHelper::TestUnitBuildSquare(bi, feature, -1, true)) {
	// What is in the way may be the very building that was ordered, so the builder first tries to
	// help with it.
	case CGameHelper::SQUARE_BLOCKED:
	case CGameHelper::SQUARE_OCCUPIED:
		return AssistBuild(bi, prevBuild);
	// Nothing is built yet; the feature in the way is handed back through the reference.
	case CGameHelper::SQUARE_RECLAIMABLE:
		return false;
	default:
		return CreateBuildee(bi, inWaitStance, limitReached);
	}
}

// Looks for a nanoframe to help, first on the site's own squares and then near it.
bool CBuilder::AssistBuild(const BuildInfo& bi, CUnit* prevBuild)
{
	CUnit* chosen = nullptr;
	const int xsize = bi.GetXSize();
	const int zsize = bi.GetZSize();
	const int2 mp = CSolidObject::GetMapPosStatic(bi.pos, xsize, zsize);
	// The footprint is cut off at the far map edges, so no square beyond them is looked up.
	const int x2 = std::min(mp.x + xsize, mapDims.mapx);
	const int z2 = std::min(mp.y + zsize, mapDims.mapy);

	for (int z = mp.y; z < z2 && chosen == nullptr; ++z) {
		for (int x = mp.x; x < x2 && chosen == nullptr; ++x) {
			const float3 at(static_cast<float>(x * SQUARE_SIZE), 0.0f, static_cast<float>(z * SQUARE_SIZE));
			const CGroundBlockingObjectMap::CellView cell = groundBlockingObjectMap.GetCellUnsafeConst(at);
			// A cell keeps its objects in two lists, and both have to be searched.
			for (const auto* objects : {&cell.inlined, &cell.overflow}) {
				for (CSolidObject* o : *objects) {
					CUnit* u = dynamic_cast<CUnit*>(o);
					if (u == nullptr)
						continue;
					// One unit of another ally team on the site ends the attempt, even if a
					// nanoframe to help stands on a later square.
					if (u->allyteam != allyteam)
						return false;
					if (CanAssistUnit(u, bi.def)) {
						chosen = u;
						break;
					}
				}
				if (chosen != nullptr)
					break;
			}
		}
	}

	if (chosen == nullptr) {
		// Only the closest friendly unit within the build distance is considered; if that one
		// cannot be helped, no other is tried.
		chosen = CGameHelper::GetClosestFriendlyUnit(nullptr, bi.pos, buildDistance, allyteam);
		if (chosen == nullptr || !CanAssistUnit(chosen, bi.def))
			return false;
	}

	// Joining the nanoframe this builder was levelling resumes the rectangle left from before.
	terraforming = (chosen == prevBuild && chosen->terraformLeft > 0.0f);
	curBuild = chosen;
	AddDeathDependence(curBuild, DependenceType::BuildTarget);
	ScriptStartBuilding(curBuild->pos, false);
	return true;
}

// Goes through the unit limit, the builder's stance and the loader in that order, so a refusal by
// either of the first two creates no unit.
bool CBuilder::CreateBuildee(const BuildInfo& bi, bool& inWaitStance, bool& limitReached)
{
	const std::size_t have = unitHandler->GetUnitsByTeamAndDef(team, bi.def->id).size();
	// The limit is reached at equality: with 3 allowed, the fourth is refused. A negative maximum
	// counts as 0, because casting it directly would give a huge limit.
	limitReached = have >= static_cast<std::size_t>(std::max(bi.def->maxThisUnit, 0));
	if (limitReached)
		return false;
	// Asked silently, so that a builder still unfolding makes no sound on each attempt. The caller
	// sees inWaitStance and can try again later.
	inWaitStance = !ScriptStartBuilding(bi.pos, true);
	if (inWaitStance)
		return false;

	UnitLoadParams params;
	params.unitDef = bi.def;
	params.builder = this;
	params.pos = bi.pos;
	params.unitID = -1;
	params.teamID = team;
	params.facing = bi.buildFacing;
	params.beingBuilt = true;
	// The loader leaves the ground alone, because the builder levels it step by step where that is
	// needed.
	params.flattenGround = false;
	CUnit* buildee = CUnitLoader::GetInstance()->LoadUnit(params);
	if (buildee == nullptr)
		return false;

	const UnitDef* bd = buildee->unitDef;
	// Only something that stays in place gets its ground levelled, and not when it floats in water
	// or when map damage is off.
	const bool levels = !mapDamage->Disabled() && bd->levelGround && bd->pathType == -1 && !bd->canFly &&
	                    bd->speed <= 0.0f &&
	                    !(buildee->FloatOnWater() && (buildee->physicalState & PHYS_IN_WATER) != 0);
	if (levels) {
		SetLevellingArea(buildee);
		buildee->terraformLeft = CalculateBuildTerraformCost(bi);
		buildee->groundLevelled = false;
		terraforming = true;
		terraformType = 0;
	} else {
		buildee->terraformLeft = 0.0f;
		buildee->groundLevelled = true;
	}

	buildee->SetSoloBuilder(this, unitDef);
	curBuild = buildee;
	AddDeathDependence(curBuild, DependenceType::BuildTarget);
	curBuild->moveType->SlowUpdate();
	return true;
}

// The common end of the target setters. The old job must be stopped and the new target stored
// before this call, and dep must be the kind that StopBuild deletes for that target.
void CBuilder::BeginJob(CSolidObject* target, int cmdID, DependenceType dep)
{
	TempHoldFire(cmdID);
	AddDeathDependence(target, dep);
	ScriptStartBuilding(target->pos, false);
}

void CBuilder::SetRepairTarget(CUnit* target)
{
	// Repeating the order for the current target changes nothing, so the script is not started
	// again.
	if (target == curBuild)
		return;
	StopBuild(false);
	curBuild = target;
	// Joining a nanoframe whose ground is not yet level means helping with the levelling first.
	if (!target->groundLevelled) {
		SetLevellingArea(target);
		terraformType = 0;
		terraforming = true;
	}
	BeginJob(target, CMD_REPAIR, DependenceType::BuildTarget);
}

void CBuilder::SetReclaimTarget(CSolidObject* target)
{
	if (target == curReclaim || target->IsDetached() || target == this)
		return;
	// An object without a definition passes; one whose definition forbids reclaiming leaves the
	// current job running.
	if (const SolidObjectDef* def = target->GetDef(); def != nullptr && !def->reclaimable)
		return;
	StopBuild(false);
	curReclaim = target;
	reclaimingUnit = dynamic_cast<const CUnit*>(target) != nullptr;
	BeginJob(target, CMD_RECLAIM, DependenceType::ReclaimTarget);
}

void CBuilder::SetResurrectTarget(CFeature* target)
{
	// A feature with no udef has no unit to be turned back into, so it is refused before the
	// current job is stopped.
	if (target == curResurrect || target->IsDetached() || target->udef == nullptr)
		return;
	StopBuild(false);
	curResurrect = target;
	BeginJob(target, CMD_RESURRECT, DependenceType::ResurrectTarget);
}

void CBuilder::SetCaptureTarget(CUnit* target)
{
	if (target == curCapture || target->IsDetached())
		return;
	StopBuild(false);
	curCapture = target;
	BeginJob(target, CMD_CAPTURE, DependenceType::CaptureTarget);
}

// Points the script at the work and tells whether the builder is in its build stance. The angles
// are relative to the builder's own heading and pitch.
bool CBuilder::ScriptStartBuilding(float3 pos, bool silent)
{
	if (script->hasStartBuilding) {
		float3 d = pos - static_cast<float3>(midPos);
		d.SafeNormalize();
		const float h = GetHeadingRadFromVector(d.x, d.z);
		// The fast normalisation may leave a length a hair above 1.
		const float up = std::clamp(d.dot(updir), -1.0f, 1.0f);
		const float frontUp = std::clamp(static_cast<float3>(frontdir).dot(updir), -1.0f, 1.0f);
		const float pitch = math::asin(up) - math::asin(frontUp);
		// The unit's heading counts 65536 steps to a full turn, so 16384 is pi / 2. With the work
		// at -pi / 2 the difference is -pi, which the wrap leaves alone.
		const float heading = WrapPi(h - static_cast<float>(this->heading) * (math::TWOPI / 65536.0f));
		script->StartBuilding(heading, pitch);
	}
	// A silent caller hears nothing until the stance is reached; a caller that is not silent gets
	// the sound at once, whatever the stance.
	if (silent && !inBuildStance)
		return false;
	UnitSounds::Raise(EUnitSound::BuilderBuild, this, pos, ZeroVector);
	return inBuildStance;
}

// Sends one particle from the next nano piece. If the script offers no piece, or the model lacks
// it, none is sent.
void CBuilder::CreateNanoParticle(const float3& goal, float radius, bool inverse, bool highPriority)
{
	const int piece = nanoPieceCache.GetNanoPiece(script);
	if (piece < 0 || !localModel.HasPiece(static_cast<std::size_t>(piece)))
		return;
	const float3 t = localModel.GetPiece(static_cast<std::size_t>(piece))->GetModelSpaceTransform().t;
	// Places the piece's model offset in the world; x is subtracted because the model's x axis
	// runs against rightdir.
	const float3 start = pos + frontdir * t.z - rightdir * t.x + updir * t.y;
	projectileHandler.AddNanoParticle(start, goal, unitDef, team, radius, inverse, highPriority);
}
