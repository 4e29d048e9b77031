/*
 * Runs a shield: a sphere with a store of power that hits drain and Regenerate refills at the cost
 * of the owner's resources. Init sets size and power, takes a bubble entry from the shared pool
 * and registers with the quad field; the destructor undoes both. Update counts the timers down,
 * regenerates and then follows the muzzle. IncomingProjectile and IncomingBeam let the event
 * handler refuse a hit first, then require enough power and resources before anything is drained.
 */
#include "Sim/Weapons/PlasmaRepulser.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/QuadField.h"
#include "System/creg/ISerializer.h"

CR_BIND_DERIVED(CPlasmaRepulser, CWeapon)
CR_REG_METADATA(CPlasmaRepulser,
                (CR_MEMBER(repulsedProjectiles), CR_MEMBER(quads), CR_MEMBER(collisionVolume), CR_MEMBER(tempNum),
                 CR_IGNORED(scIndex), CR_MEMBER(hitFrameCount), CR_MEMBER(rechargeDelay), CR_MEMBER(curPower),
                 CR_MEMBER(radius), CR_MEMBER(sqRadius), CR_MEMBER(lastMuzzlePos), CR_MEMBER(deltaMuzzlePos),
                 CR_MEMBER(isEnabled), CR_POSTLOAD(PostLoad)))

CR_BIND(ShieldSegmentCollectionPool)
CR_REG_METADATA(ShieldSegmentCollectionPool, (CR_MEMBER(idcs), CR_MEMBER(sscs)))

ShieldSegmentCollectionPool sscPool;

namespace {
/// One frame's share of a per-second amount, in single precision.
constexpr float FrameShare = 1.0f / 30.0f;

const float3 MuzzleTolerance(0.0001f, 0.0001f, 0.0001f);
} // namespace

CPlasmaRepulser::CPlasmaRepulser(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def) {}

CPlasmaRepulser::~CPlasmaRepulser()
{
	quadField.RemoveRepulser(this);
	if (scIndex < 0 || static_cast<std::size_t>(scIndex) >= sscPool.sscs.size())
		return;
	// The entry stays in the vector and only its index is freed, so the indices held by other
	// shields remain valid.
	sscPool.sscs[static_cast<std::size_t>(scIndex)].Kill();
	sscPool.idcs.push_back(scIndex);
}

void CPlasmaRepulser::Init()
{
	radius = weaponDef->shieldRadius;
	sqRadius = radius * radius;

	// A shield without power never loses or gains any: ten million stand for that; otherwise
	// the sum is rounded the way single precision rounds it.
	const float t = (weaponDef->shieldPower != 0.0f) ? 1.0f : 0.0f;
	// Floats near ten million are a whole unit apart, so a starting power of 100.25 becomes 100.
	curPower = 10000000.0f + (weaponDef->shieldStartingPower - 10000000.0f) * t;

	const float d = radius * 2.0f;
	collisionVolume.InitShape(float3(d, d, d), float3(), CollisionVolume::COLVOL_TYPE_SPHERE,
	                          CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);

	CWeapon::Init();
	ShowBubble();
	quadField.MovedRepulser(this);
}

void CPlasmaRepulser::PostLoad()
{
	// A save holds no bubble: the loaded shield takes an entry of its own again.
	ShowBubble();
}

void CPlasmaRepulser::ShowBubble()
{
	if (sscPool.sscs.empty() && sscPool.sscs.capacity() < 32)
		sscPool.sscs.reserve(32);
	if (!sscPool.idcs.empty()) {
		scIndex = sscPool.idcs.back();
		sscPool.idcs.pop_back();
	} else {
		scIndex = static_cast<int>(sscPool.sscs.size());
		sscPool.sscs.emplace_back();
	}
	Segments()->Init(this);
}

ShieldSegmentCollection* CPlasmaRepulser::Segments()
{
	// The entry is looked up by index each time, because a kept pointer would dangle once the
	// vector grows and moves.
	if (scIndex < 0 || static_cast<std::size_t>(scIndex) >= sscPool.sscs.size())
		return nullptr;
	return &sscPool.sscs[static_cast<std::size_t>(scIndex)];
}

void CPlasmaRepulser::DependentDied(CObject* o)
{
	// The dying object is only compared by address. The last entry fills its slot, so the list
	// keeps no order.
	const auto it = std::find(repulsedProjectiles.begin(), repulsedProjectiles.end(), o);
	if (it != repulsedProjectiles.end()) {
		*it = repulsedProjectiles.back();
		repulsedProjectiles.pop_back();
	}
	CWeapon::DependentDied(o);
}

bool CPlasmaRepulser::IsActive() const
{
	return isEnabled && owner != nullptr && !owner->stunned && !owner->beingBuilt;
}

bool CPlasmaRepulser::CanIntercept(unsigned interceptedByShieldType, int allyTeam) const
{
	if (weaponDef == nullptr || (weaponDef->shieldInterceptType & interceptedByShieldType) == 0)
		return false;
	// A smart shield lets allied shots through; if either ally team is invalid, the shot is
	// treated as not allied.
	if (weaponDef->smartShield && owner != nullptr && teamHandler.ValidAllyTeam(allyTeam) &&
	    teamHandler.ValidAllyTeam(owner->allyteam) && teamHandler.IsAlly(allyTeam, owner->allyteam))
		return false;
	return IsActive();
}

bool CPlasmaRepulser::IsRepulsing(const CWeaponProjectile* p) const
{
	return weaponDef->shieldRepulser &&
	       std::find(repulsedProjectiles.begin(), repulsedProjectiles.end(), p) != repulsedProjectiles.end();
}

bool CPlasmaRepulser::IgnoreInteriorHit(const CWeaponProjectile* p) const
{
	// A projectile this shield is already pushing is not ignored, even inside.
	return weaponDef != nullptr && weaponDef->exteriorShield && !IsRepulsing(p);
}

void CPlasmaRepulser::SlowUpdate()
{
	UpdateWeaponPieces(true);
	UpdateWeaponVectors();
	owner->script->AimShieldWeapon(this);
}

void CPlasmaRepulser::Update()
{
	if (hitFrameCount > 0)
		--hitFrameCount;
	// The countdown comes before Regenerate, so a delay of 1 is already 0 when it is checked and
	// blocks no frame.
	if (rechargeDelay > 0)
		--rechargeDelay;
	Regenerate();
	UpdateWeaponVectors();

	if (!weaponMuzzlePos.equals(lastMuzzlePos, MuzzleTolerance))
		quadField.MovedRepulser(this);
	// The first frame has no previous muzzle position to measure the move against.
	const float first = lastMuzzlePos.equals(float3(), MuzzleTolerance) ? 1.0f : 0.0f;
	const float3 moved = weaponMuzzlePos - lastMuzzlePos;
	// With first = 1 the old delta is kept; with 0 the result is the plain move. A last position
	// at the origin counts as none.
	deltaMuzzlePos = moved + (deltaMuzzlePos - moved) * first;
	lastMuzzlePos = weaponMuzzlePos;

	if (ShieldSegmentCollection* c = Segments(); c != nullptr)
		c->UpdateColor();
}

void CPlasmaRepulser::Regenerate()
{
	if (!isEnabled || owner->stunned || owner->beingBuilt || rechargeDelay > 0)
		return;
	// A full shield returns before paying. The last gain is not capped: 99.5 of 100 with 30 per
	// second becomes 100.5.
	if (!(curPower < weaponDef->shieldPower))
		return;
	if (owner->UseResources(weaponDef->shieldPowerRegenResource * FrameShare))
		curPower += weaponDef->shieldPowerRegen * FrameShare;
}

float CPlasmaRepulser::ShieldDamage(const DynDamageArray& d, const float3& from, const float3& to) const
{
	return d.GetDynamicDamage(from, to, weaponDef->shieldArmorType);
}

void CPlasmaRepulser::Highlight()
{
	if (weaponDef->visibleShieldHitFrames > 0)
		hitFrameCount = weaponDef->visibleShieldHitFrames;
}

bool CPlasmaRepulser::IncomingProjectile(CWeaponProjectile* p, const float3& hitPos)
{
	const bool repulser = weaponDef->shieldRepulser;
	if (eventHandler.ShieldPreDamaged(p, this, owner, repulser, nullptr, nullptr, p->pos, hitPos))
		return false;

	const float d = ShieldDamage(*p->damages, p->startPos, p->pos);
	if (curPower < d)
		return false;
	const SResourcePack& use = weaponDef->shieldResourceUse;
	if (!teamHandler.Team(owner->team)->HaveResources(use))
		return false;
	// The longer delay wins. It is set before the repulse result is known, so a result of 0
	// postpones regeneration too.
	rechargeDelay = std::max(rechargeDelay, weaponDef->shieldRechargeDelay);

	const float drains = (weaponDef->shieldPower != 0.0f) ? 1.0f : 0.0f;
	if (repulser) {
		// A result of 0 costs nothing, 1 takes the full price and any other a thirtieth per call:
		// damage 300 drains 300 or 10.
		const int r = p->ShieldRepulse(weaponMuzzlePos, weaponDef->shieldForce, weaponDef->shieldMaxSpeed);
		if (r == 0)
			return false;
		if (r == 1) {
			owner->UseResources(use);
			curPower -= d * drains;
		} else {
			// a push lasts several frames: each pays its share
			owner->UseResources(use * FrameShare);
			curPower -= d * FrameShare * drains;
		}
		StartRepulsing(p);
		Highlight();
		return false;
	}

	if (!owner->UseResources(use))
		return false;
	if (weaponDef->shieldPower != 0.0f)
		curPower = std::min(curPower - d, weaponDef->shieldPower);
	p->Collision(this);
	Highlight();
	return true;
}

void CPlasmaRepulser::StartRepulsing(CWeaponProjectile* p)
{
	// A push that lasts several frames comes here each time; only the first registers the
	// projectile and shows the effect.
	if (std::find(repulsedProjectiles.begin(), repulsedProjectiles.end(), p) != repulsedProjectiles.end())
		return;
	repulsedProjectiles.push_back(p);
	// This makes DependentDied drop the pointer when the projectile dies; without it the list
	// would keep a dangling one.
	AddDeathDependence(p, DependenceType::Repulsed);
	if (!weaponDef->visibleShieldRepulse)
		return;
	// Power 50 of 200 gives k = 0.25, a quarter of the way from the bad colour to the good. The
	// divisor of at least 1 covers a shield without power, whose k is then capped at 1.
	const float k = std::min(curPower / std::max(weaponDef->shieldPower, 1.0f), 1.0f);
	const float4& bad = weaponDef->shieldBadColor;
	const float4& good = weaponDef->shieldGoodColor;
	SShieldHitEffect effect;
	effect.owner = owner;
	effect.shot = p;
	effect.radius = radius;
	effect.color = float4(bad.x + (good.x - bad.x) * k, bad.y + (good.y - bad.y) * k, bad.z + (good.z - bad.z) * k,
	                      bad.w + (good.w - bad.w) * k);
	eventHandler.ShieldHit(effect);
}

bool CPlasmaRepulser::IncomingBeam(const CWeapon* emitter, const float3& startPos, const float3& hitPos,
                                   float damageMultiplier)
{
	if (eventHandler.ShieldPreDamaged(nullptr, this, owner, weaponDef->shieldRepulser, emitter, emitter->owner,
	                                  startPos, hitPos))
		return false;
	if (emitter->damages == nullptr)
		return false;
	// The full damage decides whether the shield holds, but only the multiplied share is drained:
	// damage 100 with multiplier 0.1 needs 100 power and takes 10.
	const float d = ShieldDamage(*emitter->damages, startPos, weaponMuzzlePos);
	if (curPower < d)
		return false;
	if (!teamHandler.Team(owner->team)->HaveResources(weaponDef->shieldResourceUse))
		return false;
	if (weaponDef->shieldPower > 0.0f)
		curPower -= damageMultiplier * d;
	return true;
}
