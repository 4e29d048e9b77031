// The factory's production: accepting an order, opening and closing the yard,
// starting the nanoframe at the build piece, the build steps that hold it
// there, cancelling with a refund, and the team change and death that take the
// buildee along. Handing finished units over is in FactoryExit.cpp.
#include "Sim/Units/UnitTypes/Factory.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/TarnelMath.h"

#include <cstdint>

// Runs production as a hand-off driven by Update. QueueBuild puts an accepted order in
// curBuildDef; once the yard is open and the factory is in build stance, StartBuild turns it into
// a nanoframe in curBuild. UpdateBuild holds and feeds that unit until FinishBuild passes it on
// and StopBuild clears both members. A death dependence on the buildee reports its loss through
// DependentDied, so that curBuild does not dangle.
CR_BIND_DERIVED(CFactory, CBuilding)
CR_REG_METADATA(CFactory, (CR_MEMBER(buildSpeed), CR_MEMBER(boOffset), CR_MEMBER(boRadius), CR_MEMBER(boRelHeading),
                           CR_MEMBER(boSherical), CR_MEMBER(boForced), CR_MEMBER(boPerform),
                           CR_MEMBER(lastBuildUpdateFrame), CR_MEMBER(curBuildDef), CR_MEMBER(curBuild),
                           CR_MEMBER(finishedBuildCommand), CR_MEMBER(nanoPieceCache)))

namespace {
/// The yard-map states whose squares must be free to open, and to close, the yard.
constexpr uint32_t OpenYardSquares = 8;
constexpr uint32_t CloseYardSquares = 4;
/// Frames between two clearings of the build area.
constexpr int ClearYardPeriodFrames = 8;

/// The piece's translation in model space; none without a valid piece.
float3 PieceOffset(const CUnitScript* script, int piece)
{
	if (!script->PieceExists(piece))
		return float3();
	return script->pieces[static_cast<std::size_t>(piece)]->GetModelSpaceTransform().t;
}

/// The heading of the piece's z axis on the ground plane; 0 without a valid piece.
short PieceHeading(const CUnitScript* script, int piece)
{
	if (!script->PieceExists(piece))
		return 0;
	const float3 z = script->pieces[static_cast<std::size_t>(piece)]->GetModelSpaceMatrix().GetZ();
	return GetHeadingFromVector(z.x, z.z);
}
} // namespace

void CFactory::PreInit(const UnitLoadParams& params)
{
	SetUnitDef(params.unitDef);
	// The definition's rate is per second, at 30 frames a second: 300 becomes 10 a frame.
	buildSpeed = unitDef->buildSpeed / 30.0f;
	CBuilding::PreInit(params);
	// With a radius of 40 the cleared area is centred 20 ahead with radius 20, so it reaches from
	// the factory's centre to 40 in front.
	boOffset = radius * 0.5f;
	boRadius = radius * 0.5f;
}

float3 CFactory::CalcBuildPos(int buildPiece) const
{
	const int piece = (buildPiece < 0) ? script->QueryBuildInfo() : buildPiece;
	const float3 t = PieceOffset(script, piece);
	// Model x runs against rightdir, hence the minus: an offset of (2, 5, 10) lands 10 ahead, 5 up
	// and 2 to the left of pos.
	return pos + frontdir * t.z + updir * t.y - rightdir * t.x;
}

CFactory::BuildOrderResult CFactory::QueueBuild(const UnitDef* buildeeDef, const Command& buildCmd)
{
	if (curBuild != nullptr)
		return BuildOrderRetry;
	if (buildeeDef == nullptr)
		return BuildOrderDrop;
	const std::size_t have = unitHandler->GetUnitsByTeamAndDef(team, buildeeDef->id).size();
	// The clamp must come before the cast: a limit of -1 would otherwise become a huge unsigned
	// number and lift the limit, while 0 drops the order.
	if (have >= static_cast<std::size_t>(std::max(buildeeDef->maxThisUnit, 0)))
		return BuildOrderDrop;
	const CTeam* owner = teamHandler.Team(team);
	// A full team may lose units later, so the order is kept for another try.
	if (owner->numUnits >= owner->maxUnits)
		return BuildOrderRetry;
	if (const auto [allow, drop] = eventHandler.AllowUnitCreation(buildeeDef, this, nullptr); !allow)
		return drop ? BuildOrderDrop : BuildOrderRetry;

	finishedBuildCommand = buildCmd;
	curBuildDef = buildeeDef;
	return BuildOrderAccepted;
}

void CFactory::StopBuild()
{
	script->StopBuilding();
	if (curBuild != nullptr) {
		// A finished unit arriving here from FinishBuild is neither refunded nor killed, just let
		// go. An unfinished one at progress 0.4 with a cost of 200 metal gives back 80.
		if (curBuild->beingBuilt) {
			// Cancelled work gives back the metal spent on it, not the energy.
			AddResources(SResourcePack(curBuild->buildProgress * curBuild->cost.metal, 0.0f));
			curBuild->KillUnit(nullptr, false, true, DamageCause::FactoryCancel);
		}
		// Without this, the later death of a unit already handed over would still be reported to
		// the factory.
		DeleteDeathDependence(curBuild, DependenceType::BuildTarget);
	}
	curBuild = nullptr;
	curBuildDef = nullptr;
}

bool CFactory::IsCurrentBuildeeMatchingBuildQueueFront(const CCommandQueue& queue) const
{
	if (curBuild == nullptr || queue.empty())
		return false;
	return queue.front().GetID() == -curBuild->unitDef->id;
}

void CFactory::DependentDied(CObject* o)
{
	if (o == curBuild) {
		// Cleared first so that StopBuild pays no refund and does not touch the dying object; it
		// then only stops the script and drops a pending order.
		curBuild = nullptr;
		StopBuild();
	}
	CUnit::DependentDied(o);
}

bool CFactory::ChangeTeam(int newTeam, ChangeType type)
{
	const bool changed = CUnit::ChangeTeam(newTeam, type);
	if (changed && curBuild != nullptr)
		curBuild->ChangeTeam(newTeam, type);
	return changed;
}

void CFactory::KillUnit(CUnit* attacker, bool selfDestruct, bool reclaimed, int weaponDefID)
{
	// Unlike StopBuild, this pays no refund, and it also takes a completed buildee still waiting
	// to be handed over.
	if (curBuild != nullptr) {
		curBuild->KillUnit(nullptr, false, true, DamageCause::FactoryKilled);
		curBuild = nullptr;
	}
	CUnit::KillUnit(attacker, selfDestruct, reclaimed, weaponDefID);
}

void CFactory::ClearYardArea() const
{
	float3 dir = frontdir;
	if (boRelHeading != 0) {
		// Any Lua-set turn wraps around the 16-bit heading.
		const uint32_t sum = static_cast<uint32_t>(static_cast<int32_t>(heading)) + static_cast<uint32_t>(boRelHeading);
		// Heading 30000 turned by 10000 sums to 40000, which the casts bring back to -25536, the
		// same direction in 16 bits.
		dir = GetVectorFromHeading(static_cast<int16_t>(static_cast<uint16_t>(sum)));
	}
	CGameHelper::BuggerOff(pos + dir * boOffset, boRadius, boSherical, boForced, team, this);
}

void CFactory::Update()
{
	nanoPieceCache.StepBuildPowerMask();

	if (beingBuilt) {
		CUnit::Update();
		if (curBuild != nullptr)
			StopBuild();
		return;
	}

	if (curBuildDef != nullptr) {
		if ((gs->frameNum % ClearYardPeriodFrames) == 0 && boPerform)
			ClearYardArea();
		if (!yardOpen && !stunned && groundBlockingObjectMap.CheckYard(this, OpenYardSquares)) {
			groundBlockingObjectMap.OpenBlockingYard(this);
			script->Activate();
			// Starts the idle clock at opening: a yard opened at frame 1000 cannot close before
			// frame 1210, even if no unit could be started.
			lastBuildUpdateFrame = gs->frameNum;
		}
		if (yardOpen && inBuildStance && !stunned)
			StartBuild(curBuildDef);
	}

	if (curBuild != nullptr) {
		UpdateBuild(curBuild);
		// Tested again in case the build step cost the factory its buildee. FinishBuild repeats
		// the health condition, so the two must change together.
		if (curBuild != nullptr && !curBuild->beingBuilt &&
		    (!unitDef->fullHealthFactory || curBuild->health >= curBuild->maxHealth))
			FinishBuild(curBuild);
	}

	const bool idle = curBuild == nullptr;
	if (!stunned && yardOpen && idle && gs->frameNum >= lastBuildUpdateFrame + YardCloseDelayFrames &&
	    groundBlockingObjectMap.CheckYard(this, CloseYardSquares)) {
		groundBlockingObjectMap.CloseBlockingYard(this);
		script->Deactivate();
	}

	CUnit::Update();
}

void CFactory::StartBuild(const UnitDef* buildeeDef)
{
	if (isDead)
		return;
	const float3 buildPos = CalcBuildPos();
	// A unit still standing at the build piece delays the start; the order waits.
	if (groundBlockingObjectMap.GroundBlocked(buildPos, this))
		return;

	UnitLoadParams params;
	params.unitDef = buildeeDef;
	params.builder = this;
	params.pos = buildPos;
	params.unitID = -1;
	params.teamID = team;
	params.facing = buildFacing;
	params.beingBuilt = true;
	params.flattenGround = false;
	CUnit* buildee = CUnitLoader::GetInstance()->LoadUnit(params);
	// No unit could be made (no id left): the order stays and is tried again.
	if (buildee == nullptr)
		return;

	buildee->SetSoloBuilder(this, unitDef);
	AddDeathDependence(buildee, DependenceType::BuildTarget);
	script->StartBuilding();
	curBuild = buildee;
	// Cleared only here, so a blocked spot or a failed load leaves the order for Update to try
	// again.
	curBuildDef = nullptr;
	UnitSounds::Raise(EUnitSound::FactoryBuild, this, buildPos, ZeroVector);
}

void CFactory::UpdateBuild(CUnit* buildee)
{
	if (stunned)
		return;
	lastBuildUpdateFrame = gs->frameNum;

	const int piece = script->QueryBuildInfo();
	float3 buildPos = CalcBuildPos(piece);
	const short pieceHeading = PieceHeading(script, piece);
	// A floater in water rides at its waterline instead of the piece's height: a waterline of 5
	// puts it at y -5.
	if (buildee->FloatOnWater() && (buildee->physicalState & PHYS_IN_WATER) != 0)
		buildPos.y = -buildee->moveType->waterline;

	buildee->Move(buildPos, false);
	// The cast wraps the difference to 16 bits; a facing heading of 16384 and a piece heading of
	// 4096 give 12288. The direction vectors are refreshed after the heading, and the mid position
	// after them, because each depends on the one before.
	buildee->SetHeading(static_cast<short>(GetHeadingFromFacing(buildFacing) - pieceHeading));
	buildee->UpdateDirVectors(false, false, 0.0f);
	buildee->UpdateMidAndAimPos();

	const CCommandQueue& queue = commandAI->commandQue;
	// A wait at the front of the queue pauses the work but not the holding: the buildee has
	// already been moved and the idle clock reset, so the yard stays open.
	if (!queue.empty() && queue.front().GetID() == CMD_WAIT) {
		buildee->AddBuildPower(this, 0.0f);
		return;
	}
	if (buildee->AddBuildPower(this, buildSpeed))
		CreateNanoParticle();
}

void CFactory::CreateNanoParticle(bool highPriority)
{
	const int piece = nanoPieceCache.GetNanoPiece(script);
	// The sign is tested before the cast, since a negative piece would turn into a huge index.
	if (piece < 0 || !localModel.HasPiece(static_cast<std::size_t>(piece)) || curBuild == nullptr)
		return;
	const float3 t = localModel.GetPiece(static_cast<std::size_t>(piece))->GetModelSpaceTransform().t;
	const float3 start = pos + frontdir * t.z + updir * t.y - rightdir * t.x;
	projectileHandler.AddNanoParticle(start, curBuild->midPos, unitDef, team, highPriority);
}
