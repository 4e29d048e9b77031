// Runs arbitrary bytes as weapon definitions and weapon slots (timings, ranges,
// speeds, gravity, leading, spread, salvo and stockpile settings, slaves, and
// the settings of every weapon type and its projectiles: lasers, plasma,
// shells, fireballs, missiles, starbursts, beams, lightning, flames, bombs,
// torpedoes, interception, shields), arms a unit (on the ground or in the air)
// with up to three such weapons and lets it fire at a target that moves as the
// bytes say for 300 frames, its shots flying as real projectiles when the bytes
// say so (interceptable ones met by the target's interceptor, the rest by its
// shield; missiles draw its flares) beside a fire of the bytes' settings, and
// every projectile drawn each frame. Every number comes straight from the
// bytes: NaN, infinities and huge values included. Nothing may crash or
// overflow.
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/FireProjectile.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "World/SimWorld.h"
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
#include <utility>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', fireState = 2, category = 'ground', canDropFlare = true},
		flyer = {speed = 60, canFly = true, buildCostMetal = 10, health = 100, objectName = 'm.q3o', fireState = 2,
			category = 'air'},
	},
})";

/// Each type with the projectile code its definitions carry.
constexpr std::pair<const char*, int> Types[] = {
    {"Cannon", 8},      {"Rifle", 1},      {"LaserCannon", 128},    {"Zap", 1},
    {"NoWeapon", 1},    {"MissileLauncher", 512}, {"DGun", 16},     {"EmgCannon", 4},
    {"Flame", 32},      {"Melee", 1},      {"StarburstLauncher", 1024}, {"TorpedoLauncher", 2048},
    {"BeamLaser", 2},   {"BeamLaser", 64}, {"LightningCannon", 256}, {"AircraftBomb", 8},
    {"Shield", 1},
};
constexpr int FlyingCodes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};

CWeaponProjectile* DropShot(const ProjectileParams&)
{
	return nullptr;
}

/// What beams, lightning and flames read.
void ReadBeamSettings(CFuzzReader& in, WeaponDef& d)
{
	d.beamtime = in.Float();
	d.minIntensity = in.Float();
	d.beamLaserTTL = static_cast<int8_t>(in.Byte());
	d.sizeGrowth = in.Float();
	d.visuals.thickness = in.Float();
	d.visuals.coreThickness = in.Float();
	d.visuals.laserFlareSize = in.Float();
	d.visuals.beamDecay = in.Float();
	d.visuals.tileLength = in.Float();
	d.visuals.scrollSpeed = in.Float();
	d.visuals.pulseSpeed = in.Float();
	const uint8_t flags = in.Byte();
	d.beamburst = (flags & 1) != 0;
	d.sweepFire = (flags & 2) != 0;
	d.largeBeamLaser = (flags & 4) != 0;
	// every texture slot drawn with one entry, or none
	static AtlasedTexture entry = {0.0f, 0.0f, 1.0f, 1.0f, 1};
	AtlasedTexture* tex = (flags & 8) ? &entry : nullptr;
	d.visuals.texturePtrs = {tex, tex, tex, tex};
	d.interceptedByShieldType = in.Byte();
}

/// What shields read.
void ReadShieldSettings(CFuzzReader& in, WeaponDef& d)
{
	d.shieldRadius = in.Float();
	d.shieldPower = in.Float();
	d.shieldStartingPower = in.Float();
	d.shieldPowerRegen = in.Float();
	d.shieldPowerRegenResource = SResourcePack(in.Float(), in.Float());
	d.shieldResourceUse = SResourcePack(in.Float(), in.Float());
	d.shieldForce = in.Float();
	d.shieldMaxSpeed = in.Float();
	d.shieldRechargeDelay = static_cast<int>(in.Word());
	d.visibleShieldHitFrames = static_cast<int8_t>(in.Byte());
	d.shieldAlpha = in.Float();
	d.shieldArmorType = static_cast<int8_t>(in.Byte());
	const uint8_t flags = in.Byte();
	d.shieldRepulser = (flags & 1) != 0;
	d.smartShield = (flags & 2) != 0;
	d.exteriorShield = (flags & 4) != 0;
	d.visibleShield = (flags & 8) != 0;
	d.visibleShieldRepulse = (flags & 16) != 0;
	d.shieldInterceptType = in.Byte();
}

/// The settings the weapon types and their projectiles read beyond the common ones.
void ReadTypeSettings(CFuzzReader& in, WeaponDef& d)
{
	d.trajectoryHeight = in.Float();
	d.startvelocity = in.Float();
	d.weaponacceleration = in.Float();
	d.turnrate = in.Float();
	d.uptime = in.Float();
	d.wobble = in.Float();
	d.dance = in.Float();
	d.duration = in.Float();
	d.intensity = in.Float();
	d.falloffRate = in.Float();
	d.coverageRange = in.Float();
	d.collisionSize = in.Float();
	d.size = in.Float();
	const uint8_t flags = in.Byte();
	d.tracks = (flags & 1) != 0;
	d.fixedLauncher = (flags & 2) != 0;
	d.submissile = (flags & 4) != 0;
	d.noExplode = (flags & 8) != 0;
	d.laserHardStop = (flags & 16) != 0;
	d.gravityAffected = (flags & 32) != 0;
	d.targetable = (flags & 64) ? 1 : 0;
	d.interceptor = (flags & 128) ? 1 : 0;
	d.interceptSolo = (in.Byte() & 1) != 0;
	d.visuals.smokeTrail = (in.Byte() & 1) != 0;
	d.visuals.smokePeriod = static_cast<int8_t>(in.Byte());
	d.visuals.smokeTime = in.Byte();
	d.visuals.stages = in.Byte() % 8;
	ReadBeamSettings(in, d);
	ReadShieldSettings(in, d);
}

void ReadDef(CFuzzReader& in, WeaponDef& d)
{
	const uint8_t kind = in.Byte();
	d.type = Types[kind % std::size(Types)].first;
	d.isShield = d.type == std::string("Shield");
	d.isNulled = (kind & 0x80) != 0;
	d.projectileType = (kind & 0x40) ? Types[kind % std::size(Types)].second : 1;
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
	ReadTypeSettings(in, d);
}

/// The flare settings of a unit definition.
void ReadFlares(CFuzzReader& in, UnitDef& ud)
{
	ud.flareReloadTime = in.Float();
	ud.flareDelay = in.Float();
	ud.flareEfficiency = in.Float();
	ud.flareDropVector = in.Vec();
	ud.flareTime = static_cast<int>(in.Word());
	ud.flareSalvoSize = static_cast<int>(in.Word());
	ud.flareSalvoDelay = static_cast<int>(in.Word());
}

/// Every projectile draws; the quads are thrown away.
void DrawAll()
{
	for (const bool synced : {true, false}) {
		for (CProjectile* p : projectileHandler.GetRegistry(synced)) {
			SProjectileDrawRecord record;
			record.drawPos = p->pos;
			record.effectDraw = ProjectileDraw::FindEffectDraw(*p);
			ProjectileDraw::DrawProjectile(*p, record);
			ProjectileDraw::AddMinimapMark(*p);
		}
	}
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	ProjectileDraw::MinimapLines().Clear();
	ProjectileDraw::MinimapPoints().Clear();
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
	BuildFuzzHandlers();
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 2048)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	gs->frameNum = 0;

	CFuzzReader in(data, size);
	std::array<WeaponDef, 5> defs;
	std::array<UnitDefWeapon, 3> slots;
	const uint8_t first = in.Byte();
	const int numWeapons = 1 + (first & 0x7f) % 3;
	// the shots fly as the real projectiles, or are dropped at the factory
	const bool fly = (first & 0x80) != 0;
	for (const int code : FlyingCodes)
		WeaponProjectileFactory::SetCreator(code, fly ? nullptr : &DropShot);
	for (int i = 0; i < numWeapons; ++i) {
		ReadDef(in, defs[i]);
		ReadSlot(in, slots[i]);
		slots[i].def = &defs[i];
	}

	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName((in.Byte() & 1) ? "flyer" : "tank");
	p.pos = float3(150.0f, 5.0f, 250.0f);
	p.teamID = 0;
	CUnit* shooter = CUnitLoader::GetInstance()->LoadUnit(p);
	p.unitDef = unitDefHandler->GetUnitDefByName("tank");
	p.pos = float3(350.0f, 5.0f, 250.0f);
	p.teamID = 1;
	CUnit* target = CUnitLoader::GetInstance()->LoadUnit(p);
	if (shooter == nullptr || target == nullptr)
		std::abort();
	shooter->reloadSpeed = in.Float();
	shooter->limExperience = in.Float();
	shooter->experience = in.Float();
	shooter->useHighTrajectory = (in.Byte() & 1) != 0;
	target->StoreLosStatus(shooter->allyteam, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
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

	// the target defends itself against interceptable shots with a weapon of the bytes
	ReadDef(in, defs[3]);
	defs[3].interceptor = 1;
	UnitDefWeapon guardSlot;
	ReadSlot(in, guardSlot);
	guardSlot.def = &defs[3];
	CWeapon* guard = CWeaponLoader::GetInstance()->LoadWeapon(target, &defs[3]);
	guard->weaponNum = 0;
	target->weapons.push_back(guard);
	CWeaponLoader::GetInstance()->InitWeapon(target, guard, &guardSlot);

	// and against the rest with a shield of the bytes, and flares of the bytes against missiles
	ReadDef(in, defs[4]);
	defs[4].type = "Shield";
	defs[4].isShield = true;
	UnitDefWeapon shieldSlot;
	shieldSlot.def = &defs[4];
	CWeapon* shield = CWeaponLoader::GetInstance()->LoadWeapon(target, &defs[4]);
	shield->weaponNum = 1;
	target->weapons.push_back(shield);
	CWeaponLoader::GetInstance()->InitWeapon(target, shield, &shieldSlot);
	ReadFlares(in, *const_cast<UnitDef*>(target->unitDef));

	// a fire of the bytes' settings beside the target
	const int emitTime = static_cast<int8_t>(in.Byte());
	const int particleTime = static_cast<int8_t>(in.Byte());
	const float emitRadius = in.Float();
	NewProjectile<CFireProjectile>(float3(330.0f, 5.0f, 250.0f), in.Vec(), target, emitTime, particleTime, emitRadius,
	                               in.Float());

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
		for (CUnit* u : {shooter, target}) {
			for (CWeapon* w : u->weapons) {
				w->UpdateWeaponErrorVector();
				w->UpdateWeaponVectors();
				w->angleGood = true;
				w->Update();
				if (frame % 15 == 0)
					w->SlowUpdate();
			}
		}
		projectileHandler.Update();
		interceptHandler.Update(false);
		DrawAll();
	}

	ClearFuzzInput();
	return 0;
}
