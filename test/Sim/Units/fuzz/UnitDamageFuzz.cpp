// Runs arbitrary bytes as a list of operations on a few units of two ally teams
// on a small flat map: explosions, direct damage, experience, build power,
// resource orders, ray traces and frames of delayed damage, every number read
// straight from the bytes (NaN, infinities and huge values included). Nothing
// may crash, and health, positions and team stocks must stay numbers.
#include "FuzzUnitWorld.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"
#include "streflop/streflop_math.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int MapSquares = 64;
constexpr int NumUnits = 8;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, boom = {areaOfEffect = 48, damage = {default = 120}, explosionSpeed = 4}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, buildTime = 20, health = 100,
			explodeAs = 'boom', objectName = 'm.q3o'},
	},
})";

// Requires a non-empty id list, because the byte is reduced modulo its size: with 8 ids, byte 10
// gives ids[2]. The list keeps the ids of units that died earlier in the input, so callers test
// the result for null.
CUnit* Pick(const std::vector<int>& ids, uint8_t b)
{
	return unitHandler->GetUnit(ids[b % ids.size()]);
}

// Takes 33 bytes: the flags, then eight floats. Each value is read in its own statement, which
// fixes the order in which bytes become arguments. The owner may be null and is passed on as it
// is.
void Explode(CFuzzReader& in, CUnit* owner)
{
	const uint8_t flags = in.Byte();
	DamageArray damages(in.Float());
	// The two low bits give 0 to 3, and bits 4 and 8 set two of the switches below: flags of 13
	// mean a time of 1 with both switches on.
	damages.paralyzeDamageTime = flags & 3;
	damages.impulseFactor = in.Float();
	const float3 pos = in.Vec();
	const float area = in.Float();
	const float edge = in.Float();
	const float speed = in.Float();
	helper->Explosion(CExplosionParams{pos, float3(), damages, nullptr, owner, ExplosionHitObject(owner), area, area,
	                                   edge, speed, 1.0f, 0.0f, (flags & 4) != 0, (flags & 8) != 0, true, -1});
}

// Three bytes are read before anything is decided, even when the operation then finds no unit.
// Once the input runs out the remaining reads give zero, so a cut-off operation still runs.
void RunOne(CFuzzReader& in, const std::vector<int>& ids)
{
	const uint8_t op = in.Byte();
	CUnit* u = Pick(ids, in.Byte());
	CUnit* other = Pick(ids, in.Byte());
	switch (op % 8) {
	case 0:
		Explode(in, other);
		break;
	case 1:
		if (u != nullptr) {
			DamageArray damages(in.Float());
			damages.paralyzeDamageTime = in.Byte() % 4;
			const float3 impulse = in.Vec();
			// The fourth argument stays within 0 to -21: byte 43 leaves 21 and passes -21.
			u->DoDamage(damages, impulse, other, -(in.Byte() % 22), -1);
		}
		break;
	case 2:
		if (u != nullptr)
			u->AddExperience(in.Float());
		break;
	case 3:
		if (u != nullptr && other != nullptr)
			u->AddBuildPower(other, in.Float());
		break;
	case 4:
		if (u != nullptr) {
			SResourceOrder order;
			order.use = SResourcePack(in.Float(), in.Float());
			order.add = SResourcePack(in.Float(), in.Float());
			const uint8_t flags = in.Byte();
			order.quantum = (flags & 1) != 0;
			order.overflow = (flags & 2) != 0;
			order.separate = (flags & 4) != 0;
			u->IssueResourceOrder(&order);
		}
		break;
	case 5:
		if (u != nullptr) {
			CUnit* hitUnit = nullptr;
			CFeature* hitFeature = nullptr;
			const float3 start = in.Vec();
			const float3 dir = in.Vec();
			TraceRay::TraceRay(start, dir, in.Float(), in.Byte(), u, hitUnit, hitFeature);
		}
		break;
	case 6:
		if (u != nullptr)
			u->UseResources(SResourcePack(in.Float(), in.Float()));
		break;
	// Only remainder 7 comes here, for example operation byte 15. The frame number moves before
	// the update, as in the closing loop of the input.
	default:
		++gs->frameNum;
		helper->Update();
		break;
	}
}

// Called after each operation, so an abort points at the operation that has just run.
void CheckNumbers()
{
	for (CUnit* u : unitHandler->GetActiveUnits()) {
		if (!math::isfinite(u->health) || !math::isfinite(u->pos.x) || !math::isfinite(u->pos.y) ||
		    !math::isfinite(u->pos.z) || !math::isfinite(u->experience) || !math::isfinite(u->buildProgress))
			std::abort();
	}
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		const CTeam* team = teamHandler.Team(t);
		if (!math::isfinite(team->res.metal) || !math::isfinite(team->res.energy))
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
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 1024)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	// The previous input left the frame number at 130 or more. It is reset before the units are
	// loaded, so that they too start from frame 0.
	gs->frameNum = 0;
	for (int t = 0; t < 2; ++t) {
		teamHandler.Team(t)->res = SResourcePack(500.0f, 500.0f);
		teamHandler.Team(t)->resStorage = SResourcePack(1000.0f, 1000.0f);
	}

	std::vector<int> ids;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		p.pos = float3(100.0f + 30.0f * i, 5.0f, 200.0f);
		p.teamID = i % 2;
		// Units 3 and 7 start unfinished, and both belong to team 1.
		p.beingBuilt = (i % 4 == 3);
		if (CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
			ids.push_back(u->id);
	}
	// Pick would otherwise take a remainder by zero.
	if (ids.empty())
		std::abort();

	CFuzzReader in(data, size);
	for (int steps = 0; in.More() && steps < 64; ++steps) {
		RunOne(in, ids);
		CheckNumbers();
	}
	// Lets damage still queued by the last operations land while it can be checked; ClearFuzzInput
	// would drop it unseen.
	for (int f = 0; f < 130; ++f) {
		++gs->frameNum;
		helper->Update();
	}
	CheckNumbers();

	ClearFuzzInput();
	return 0;
}
