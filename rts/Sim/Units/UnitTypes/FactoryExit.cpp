// Handing a finished unit over: the factory's orders for new units (after a
// move out of the yard), or a free spot in front of the factory, then the
// command AI and the call-in hear that the order is done.
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

namespace {
/// Steps of the walk out of the yard, and candidates of each spot search.
constexpr int ExitSteps = 128;
constexpr int SpotTries = 100;

/// Whether the unit's movement class may stand at pos, as seen from its own square.
bool MoveDefAccepts(const CUnit* unit, const float3& pos)
{
	MoveTypes::CheckCollisionQuery query(unit);
	query.UpdateElevationForPos(CGround::SquareOf(unit->pos.x, unit->pos.z));
	return unit->moveDef->TestMoveSquareRange(query, pos, pos, float3(), true, true, false);
}

/// The factory's own ground half-plane: nothing is sent behind it.
bool InFront(const CUnit* factory, const float3& p)
{
	return (p - static_cast<float3>(factory->pos)).dot(factory->frontdir) >= 0.0f;
}
} // namespace

void CFactory::FinishBuild(CUnit* buildee)
{
	if (buildee->beingBuilt)
		return;
	if (unitDef->fullHealthFactory && buildee->health < buildee->maxHealth)
		return;

	// Control groups are the interface's: it hears UnitFromFactory below and hands the
	// factory's group on; the simulation never reads them.
	const bool userOrders = !buildee->commandAI->commandQue.empty();
	if (!userOrders || dynamic_cast<const CMobileCAI*>(buildee->commandAI) != nullptr) {
		AssignBuildeeOrders(buildee);
		eventHandler.UnitGotFactoryOrders(buildee, this);
	}
	static_cast<CFactoryCAI*>(commandAI)->FactoryFinishBuild(finishedBuildCommand);
	eventHandler.UnitFromFactory(buildee, this, userOrders);
	StopBuild();
}

float3 CFactory::ExitPointFor(const CUnit* unit) const
{
	const float3 centre = unit->pos;
	const float halfX = static_cast<float>(unitDef->xsize) * 4.0f;
	const float halfZ = static_cast<float>(unitDef->zsize) * 4.0f;
	const bool alongZ = math::fabs(frontdir.x) < math::fabs(frontdir.z);

	float3 q = centre;
	for (int i = 0; i < ExitSteps; ++i) {
		q = centre + frontdir * (radius * (2.0f + static_cast<float>(i) * 0.5f));
		const bool outside =
		    alongZ ? (math::fabs(q.z - centre.z) > halfZ) : (math::fabs(q.x - centre.x) > halfX);
		if (outside)
			break;
	}
	q.ClampInBounds();
	return q;
}

void CFactory::AssignBuildeeOrders(CUnit* unit)
{
	const CCommandQueue& newUnitCommands = static_cast<const CFactoryCAI*>(commandAI)->newUnitCommands;
	CCommandQueue& unitCommands = unit->commandAI->commandQue;
	if (newUnitCommands.empty() && unitCommands.empty()) {
		SendToEmptySpot(unit);
		return;
	}

	const bool insertMove = modInfo.insertBuiltUnitMoveCommand;
	Command move(CMD_MOVE);
	move.PushPos((unit->unitDef->canFly || !insertMove) ? static_cast<float3>(unit->pos) : ExitPointFor(unit));

	if (!unitCommands.empty()) {
		if (insertMove)
			unitCommands.push_front(move);
		return;
	}
	if (insertMove)
		unit->commandAI->GiveCommand(move, true);
	for (const Command& order : newUnitCommands) {
		Command c(order);
		c.SetOpts(c.GetOpts() | SHIFT_KEY);
		if (c.GetID() == CMD_MOVE) {
			// Spread a little, so that the units of one factory do not queue on one point.
			const float dx = gsRNG.NextFloat() * math::TWOPI;
			const float dz = gsRNG.NextFloat() * math::TWOPI;
			c.SetParam(0, c.GetParam(0) + dx);
			c.SetParam(2, c.GetParam(2) + dz);
		}
		unit->commandAI->GiveCommand(c, true);
	}
}

void CFactory::SendToEmptySpot(CUnit* unit)
{
	const float searchRadius = 4.0f * (radius + unit->radius);
	const float3 exitPos = pos + frontdir * (radius + unit->radius);
	const float3 defaultPos = pos + frontdir * searchRadius;
	const auto candidate = [&](float angle) {
		return pos + frontdir * (searchRadius * math::cos(angle)) + rightdir * (searchRadius * math::sin(angle));
	};

	float3 found = defaultPos;
	for (int i = 0; i < SpotTries; ++i) {
		float3 c = candidate(static_cast<float>(i) * math::PI / 50.0f);
		if (!c.IsInBounds() || !InFront(this, c))
			continue;
		c.y = CGround::GetHeightAboveWater(c.x, c.z);
		if (!quadField.NoSolidsExact(c, unit->radius * 1.5f, 0xFFFFFFFFu, CSolidObject::COLL_SOLID_OBJECTS))
			continue;
		if (unit->moveDef != nullptr && !MoveDefAccepts(unit, c))
			continue;
		found = c;
		break;
	}

	if (found.equals(defaultPos, float3(0.0001f, 0.0001f, 0.0001f))) {
		float3 c;
		for (int i = 0; i < SpotTries; ++i) {
			c = candidate(gsRNG.NextFloat() * 100.0f * math::PI / 50.0f);
			c.y = 0.0f;
			if (!c.IsInBounds() || !InFront(this, c))
				continue;
			if (unit->moveDef != nullptr && !MoveDefAccepts(unit, c))
				continue;
			break;
		}
		// Every try refused: the unit still goes to the last one.
		found = c;
		found.y = CGround::GetHeightAboveWater(found.x, found.z);
	}

	if (!unit->unitDef->canFly && exitPos.IsInBounds())
		unit->commandAI->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, exitPos), true);
	unit->commandAI->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, found), true);
}
