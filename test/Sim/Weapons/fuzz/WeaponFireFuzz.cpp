// Runs arbitrary bytes as weapon definitions and weapon slots (timings, ranges,
// speeds, gravity, leading, spread, salvo and stockpile settings, slaves), arms
// a unit with up to three such weapons and lets it fire at a target that moves
// as the bytes say for 300 frames. Every number comes straight from the bytes:
// NaN, infinities and huge values included. Nothing may crash or overflow.
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', fireState = 2, category = 'ground'},
	},
})";

constexpr const char* Types[] = {"Cannon", "Rifle", "LaserCannon", "Zap", "NoWeapon", "MissileLauncher"};

CWeaponProjectile* DropShell(const ProjectileParams&)
{
	return nullptr;
}

void ReadDef(CFuzzReader& in, WeaponDef& d)
{
	const uint8_t kind = in.Byte();
	d.type = Types[kind % std::size(Types)];
	d.isNulled = (kind & 0x80) != 0;
	d.projectileType = (kind & 0x40) ? 8 : 1;
	d.range = in.Float();
	d.reload = in.Float();
	d.projectilespeed = in.Float();
	d.myGravity = in.Float();
	d.salvodelay = in.Float();
	d.salvosize = in.Byte() % 8;
	d.projectilespershot = in.Byte() % 4;
	d.salvoWindup = in.Byte();
	d.accuracy = in.Float();
	d.sprayAngle = in.Float();
	d.movingAccuracy = in.Float();
	d.predictBoost = in.Float();
	d.leadLimit = in.Float();
	d.leadBonus = in.Float();
	d.targetMoveError = in.Float();
	d.ownerExpAccWeight = in.Float();
	d.heightmod = in.Float();
	d.cylinderTargeting = in.Float();
	d.heightBoostFactor = in.Float();
	d.targetBorder = in.Float();
	d.maxFireAngle = in.Float();
	d.maxAngle = in.Float();
	d.flighttime = static_cast<int>(in.Word());
	const uint8_t flags = in.Byte();
	d.highTrajectory = flags % 3;
	d.stockpile = (flags & 4) != 0;
	d.stockpileTime = in.Float();
	d.selfExplode = (flags & 8) != 0;
	d.groundBounce = (flags & 16) != 0;
	d.numBounce = in.Byte();
	d.bounceRebound = in.Float();
	d.waterweapon = (flags & 32) != 0;
	d.soundTrigger = (flags & 64) != 0;
	d.allowNonBlockingAim = (flags & 128) != 0;
	d.canAttackGround = true;
	d.damages.damageAreaOfEffect = in.Float();
}

void ReadSlot(CFuzzReader& in, UnitDefWeapon& s)
{
	s.slavedTo = static_cast<int8_t>(in.Byte());
	s.maxMainDirAngleDif = in.Float();
	s.mainDir = in.Vec();
	s.accurateLeading = in.Byte() % 8;
	s.burstControlWhenOutOfArc = in.Byte() % 4;
	const uint8_t flags = in.Byte();
	s.fastAutoRetargeting = (flags & 1) != 0;
	s.fastQueryPointUpdate = (flags & 2) != 0;
	s.badTargetCat = in.Word();
	s.onlyTargetCat = in.Word() | 1u;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	WeaponProjectileFactory::SetCreator(8, &DropShell);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 2048)
		return 0;
	const SimServiceSet objects = FuzzUnitObjects();
	SimWorld::Rebuild(objects);
	gs->frameNum = 0;

	CFuzzReader in(data, size);
	std::array<WeaponDef, 3> defs;
	std::array<UnitDefWeapon, 3> slots;
	const int numWeapons = 1 + in.Byte() % 3;
	for (int i = 0; i < numWeapons; ++i) {
		ReadDef(in, defs[i]);
		ReadSlot(in, slots[i]);
		slots[i].def = &defs[i];
	}

	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName("tank");
	p.pos = float3(150.0f, 5.0f, 250.0f);
	p.teamID = 0;
	CUnit* shooter = CUnitLoader::GetInstance()->LoadUnit(p);
	p.pos = float3(350.0f, 5.0f, 250.0f);
	p.teamID = 1;
	CUnit* target = CUnitLoader::GetInstance()->LoadUnit(p);
	if (shooter == nullptr || target == nullptr)
		std::abort();
	shooter->reloadSpeed = in.Float();
	shooter->limExperience = in.Float();
	shooter->experience = in.Float();
	shooter->useHighTrajectory = (in.Byte() & 1) != 0;
	target->losStatus[shooter->allyteam] = CUnit::LOS_INLOS | CUnit::LOS_INRADAR;
	teamHandler.Team(0)->res = SResourcePack(1e6f, 1e6f);

	for (int i = 0; i < numWeapons; ++i) {
		CWeapon* w = CWeaponLoader::GetInstance()->LoadWeapon(shooter, &defs[i]);
		w->weaponNum = i;
		shooter->weapons.push_back(w);
	}
	for (int i = 0; i < numWeapons; ++i) {
		CWeapon* w = shooter->weapons[i];
		CWeaponLoader::GetInstance()->InitWeapon(shooter, w, &slots[i]);
		w->numStockpileQued = 2;
	}
	const bool userTarget = (in.Byte() & 1) != 0;
	shooter->AttackUnit(target, userTarget, false, false);

	// the target moves by a velocity the bytes change every 30 frames, kept inside the map
	float3 velocity = in.Vec();
	for (int frame = 1; frame <= 300; ++frame) {
		gs->frameNum = frame;
		if (frame % 30 == 0)
			velocity = in.Vec();
		float3 next = static_cast<float3>(target->pos) + velocity;
		if (next.x > 10.0f && next.x < 500.0f && next.z > 10.0f && next.z < 500.0f && next.y > -50.0f && next.y < 500.0f)
			target->Move(next - target->pos, true);
		target->SetVelocityAndSpeed((frame % 2 == 0) ? velocity : ZeroVector);
		for (CWeapon* w : shooter->weapons) {
			w->UpdateWeaponErrorVector();
			w->UpdateWeaponVectors();
			w->angleGood = true;
			w->Update();
			if (frame % 15 == 0)
				w->SlowUpdate();
		}
	}

	SimWorld::Kill(objects);
	for (int t = 0; t < teamHandler.TeamCount(); ++t)
		teamHandler.Team(t)->numUnits = 0;
	return 0;
}
