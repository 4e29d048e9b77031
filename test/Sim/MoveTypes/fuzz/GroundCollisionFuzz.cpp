// Runs arbitrary bytes as operations on a crowd of ground units of two ally teams
// on a small flat map: impulses, masses, move-type values as the game's scripts set
// them, goals, weapon turns and the keys of a player steering one unit, every number
// read straight from the bytes (NaN, infinities and huge values included), then 60
// frames of the unit handler. Nothing may crash, and positions and velocities must
// stay numbers.
#include "../../Units/fuzz/FuzzUnitWorld.h"
#include "Game/Players/Player.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "streflop/streflop_math.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
constexpr int MapSquares = 64;
constexpr int NumUnits = 12;
constexpr int Frames = 60;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 200}},
	MoveDefs = {{name = 'tank2', footprintX = 2, crushStrength = 50}, {name = 'hover3', footprintX = 3, speedModClass = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100, mass = 200,
			objectName = 'm.q3o', weapons = {'gun'}, minCollisionSpeed = 1},
		heavy = {speed = 20, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 800, mass = 5000,
			pushResistant = true, objectName = 'm.q3o'},
		hover = {speed = 40, canMove = true, movementClass = 'hover3', buildCostMetal = 10, health = 100, mass = 100,
			objectName = 'm.q3o', separationDistance = 6},
	},
})";

const char* const Names[] = {"tank", "heavy", "hover"};
const char* const Members[] = {"maxSpeed", "turnRate", "turnAccel", "accRate", "decRate", "myGravity",
                               "maxReverseSpeed", "sqSkidSpeedMult", "minReverseAngle", "maxReverseDist"};

CPlayer steering;
uint8_t keys = 0;

CGroundMoveType* Mover(CUnit* u)
{
	return (u != nullptr) ? dynamic_cast<CGroundMoveType*>(u->moveType) : nullptr;
}

void RunOne(CFuzzReader& in, const std::vector<int>& ids)
{
	const uint8_t op = in.Byte();
	CUnit* u = unitHandler->GetUnit(ids[in.Byte() % ids.size()]);
	CGroundMoveType* mt = Mover(u);
	if (u == nullptr)
		return;
	switch (op % 7) {
	case 0:
		u->ApplyImpulse(in.Vec());
		break;
	case 1:
		u->SetMass(in.Float());
		break;
	case 2: {
		float value = in.Float();
		const char* name = Members[in.Byte() % std::size(Members)];
		if (mt != nullptr)
			mt->SetMemberValue(AMoveType::MemberKey(name), &value);
		break;
	}
	case 3:
		if (mt != nullptr) {
			const float3 goal = in.Vec();
			mt->StartMoving(goal, in.Float());
		}
		break;
	case 4:
		if (mt != nullptr) {
			const float3 pos = in.Vec();
			mt->KeepPointingTo(pos, in.Float(), (in.Byte() & 1) != 0);
		}
		break;
	case 5:
		// The player takes or leaves the unit, as the game's control command does (through
		// the setter, which wakes a resting unit); the keys held are the byte's low bits.
		keys = in.Byte();
		u->SetFpsControlPlayer(((keys & 0x80) != 0) ? &steering : nullptr);
		break;
	default:
		++gs->frameNum;
		unitHandler->Update();
		break;
	}
}

void CheckNumbers()
{
	for (CUnit* u : unitHandler->GetActiveUnits()) {
		const float3 p = u->pos;
		const float3 v = u->speed;
		if (!math::isfinite(p.x) || !math::isfinite(p.y) || !math::isfinite(p.z) || !math::isfinite(v.x) ||
		    !math::isfinite(v.y) || !math::isfinite(v.z))
			std::abort();
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.mapSquares = MapSquares;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	static CStraightLinePathManager paths;
	pathManager = &paths;
	SDirectControlHooks hooks;
	hooks.inputs = [](const CUnit*) {
		SDirectControlInputs in;
		in.forward = (keys & 1) != 0;
		in.back = (keys & 2) != 0;
		in.left = (keys & 4) != 0;
		in.right = (keys & 8) != 0;
		return in;
	};
	InstallHooks(hooks);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 1024)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	gs->frameNum = 0;
	keys = 0;

	// A packed crowd: every unit touches a neighbour.
	std::vector<int> ids;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName(Names[i % 3]);
		p.pos = float3(200.0f + 14.0f * (i % 4), 5.0f, 200.0f + 14.0f * (i / 4));
		p.teamID = i % 2;
		if (CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
			ids.push_back(u->id);
	}
	if (ids.empty())
		std::abort();

	CFuzzReader in(data, size);
	for (int steps = 0; in.More() && steps < 64; ++steps) {
		RunOne(in, ids);
		CheckNumbers();
	}
	for (int f = 0; f < Frames; ++f) {
		++gs->frameNum;
		unitHandler->Update();
		helper->Update();
	}
	CheckNumbers();

	for (CUnit* u : unitHandler->GetActiveUnits())
		u->fpsControlPlayer = nullptr;
	ClearFuzzInput();
	return 0;
}
