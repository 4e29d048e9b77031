// Runs arbitrary bytes as projectile requests on a small flat map with a few
// units of two ally teams: every field of the request read straight from the
// bytes (NaN, infinities and huge numbers, any definition, owner, team, weapon
// and generator number), then 60 frames of the projectile handler and the game
// helper. Nothing may crash, and a projectile that was made must have started
// from finite numbers.
#include "../../Units/fuzz/FuzzUnitWorld.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "streflop/streflop_math.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int MapSquares = 64;
constexpr int NumUnits = 6;

constexpr const char* Defs = R"(return {
	WeaponDefs = {
		noweapon = {},
		shell = {weaponType = 'Cannon', range = 400, areaOfEffect = 32, damage = {default = 40}, groundBounce = true,
			numBounce = 3, bounceRebound = 0.7, bounceSlip = 0.9, waterBounce = true},
		slug = {weaponType = 'Cannon', range = 300, noExplode = true, damage = {default = 5}, impactOnly = true},
		ray = {weaponType = 'BeamLaser', range = 500, damage = {default = 10}},
		blade = {weaponType = 'Melee', range = 20},
	},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 1000,
			objectName = 'm.q3o', weapons = {'shell', 'slug'}},
	},
})";

/// A shot that flies by the base update, built for every type code with a class here.
class CFuzzShot : public CWeaponProjectile {
public:
	explicit CFuzzShot(const ProjectileParams& params) : CWeaponProjectile(params)
	{
		projectileType = params.weaponDef->projectileType;
	}
	void Update() override
	{
		CWeaponProjectile::Update();
		// A request may start the count at the lowest int: it stops at the floor.
		if (ttl > -100)
			--ttl;
		else
			Delete();
	}
	static CWeaponProjectile* Make(const ProjectileParams& params) { return NewProjectile<CFuzzShot>(params); }
};

bool Finite(const float3& v)
{
	return math::isfinite(v.x) && math::isfinite(v.y) && math::isfinite(v.z);
}

void Request(CFuzzReader& in, const std::vector<int>& ids)
{
	const std::vector<WeaponDef>& defs = weaponDefHandler->GetWeaponDefsVec();
	const uint8_t flags = in.Byte();
	ProjectileParams p;
	p.weaponDef = &defs[in.Byte() % defs.size()];
	p.pos = in.Vec();
	p.end = in.Vec();
	p.speed = in.Vec();
	p.ttl = static_cast<int32_t>(in.Word());
	p.gravity = in.Float();
	if ((flags & 1) != 0)
		p.owner = unitHandler->GetUnit(ids[in.Byte() % ids.size()]);
	if ((flags & 2) != 0) {
		p.ownerID = in.Word();
		p.teamID = in.Word();
	}
	if ((flags & 4) != 0)
		p.weaponID = in.Word();
	if ((flags & 8) != 0)
		p.cegID = in.Word();
	if ((flags & 16) != 0)
		p.target = unitHandler->GetUnit(ids[in.Byte() % ids.size()]);
	else if ((flags & 32) != 0)
		p.target = projectileHandler.GetProjectile(static_cast<int>(in.Word() & 0x3FFF), true);

	const uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
	if (id == ~0u)
		return;
	if (!Finite(p.pos) || !Finite(p.end) || !Finite(p.speed) || !math::isfinite(p.gravity))
		std::abort();
	if (projectileHandler.GetProjectile(static_cast<int>(id), true) == nullptr)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.mapSquares = MapSquares;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	for (int code = 2; code <= 2048; code *= 2)
		WeaponProjectileFactory::SetCreator(code, &CFuzzShot::Make);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 2048)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	gs->frameNum = 0;

	std::vector<int> ids;
	for (int i = 0; i < NumUnits; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		p.pos = float3(100.0f + 40.0f * i, 5.0f, 200.0f);
		p.teamID = i % 2;
		if (CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr)
			ids.push_back(u->id);
	}
	if (ids.empty())
		std::abort();

	CFuzzReader in(data, size);
	for (int steps = 0; in.More() && steps < 64; ++steps)
		Request(in, ids);
	for (int f = 0; f < 60; ++f) {
		++gs->frameNum;
		projectileHandler.Update();
		helper->Update();
	}
	ClearFuzzInput();
	return 0;
}
