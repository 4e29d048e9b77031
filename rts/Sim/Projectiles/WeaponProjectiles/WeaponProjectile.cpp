/*
 * Holds what weapon projectiles share: taking over the request, exploding, bouncing, interception,
 * and helpers for smoke and shields. The constructor fills the state, picks the damages and
 * registers the shot; afterwards Update moves it, then handles bounce and interception. The
 * Collision overloads pick the impact point and hit object and leave the rest to Explode, which
 * also decides whether the shot is deleted. A hitscan shot keeps pos at the start of its beam and
 * targetPos at the end, so impact and interception code branches on hitscan.
 */
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"

#include "Map/Ground.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <algorithm>

CR_BIND_DERIVED_ABSTRACT(CWeaponProjectile, CProjectile)
CR_REG_METADATA(CWeaponProjectile,
                (CR_MEMBER(damages), CR_MEMBER(targeted), CR_MEMBER(bounced), CR_MEMBER(weaponDef), CR_MEMBER(target),
                 CR_MEMBER(targetPos), CR_MEMBER(startPos), CR_MEMBER(bounceHitPos), CR_MEMBER(bounceParams),
                 CR_MEMBER(ttl), CR_MEMBER(bounces), CR_MEMBER(weaponNum), CR_SETFLAG(creg::ClassSynced),
                 CR_LOADCHECK(CountLoadedDamages), CR_POSTLOAD(PostLoad)))

namespace {
bool IsHitScanType(int projectileType)
{
	return projectileType == 2 || projectileType == 64 || projectileType == 256;
}
} // namespace

CWeaponProjectile::CWeaponProjectile(const ProjectileParams& params)
    : CProjectile(params.pos, params.speed, params.owner, true, true, false)
{
	target = params.target;
	ttl = params.ttl;
	weaponDef = params.weaponDef;
	startPos = params.pos;
	targetPos = params.end;
	projectileType = 1;

	animParams1 = weaponDef->visuals.animParams1;
	animParams2 = weaponDef->visuals.animParams2;
	animParams3 = weaponDef->visuals.animParams3;
	animParams4 = weaponDef->visuals.animParams4;

	// Tests the definition's type, since the projectile's own is still the base value 1 here. The
	// setup needs the startPos and targetPos assigned above.
	if (IsHitScanType(weaponDef->projectileType))
		SetUpHitScan();

	myrange = weaponDef->range;
	collisionFlags = static_cast<int>(weaponDef->collisionFlags);
	weaponNum = static_cast<int>(params.weaponID);
	alwaysVisible = weaponDef->visuals.alwaysVisible;
	ignoreWater = weaponDef->waterweapon;

	for (int i = 0; i < 4; ++i) {
		validTextures[i + 1] = weaponDef->visuals.texturePtrs[i] != nullptr;
		validTextures[0] = validTextures[0] || validTextures[i + 1];
	}

	if (auto* solid = TargetAs<CSolidObject>(); solid != nullptr) {
		AddDeathDependence(solid, DependenceType::ProjectileDecoy);
	} else if (auto* shot = TargetAs<CWeaponProjectile>(); shot != nullptr) {
		shot->targeted = shot->targeted || weaponDef->interceptSolo;
		AddDeathDependence(shot, DependenceType::ProjectileTarget);
	}

	model = (params.model != nullptr) ? params.model : weaponDef->LoadModel();

	// An unset ID of all ones becomes -1, and an invalid team gives ally team -1, for which the
	// homing code adds no error vector.
	if (params.owner == nullptr) {
		ownerID = static_cast<int>(params.ownerID);
		teamID = static_cast<int>(params.teamID);
		allyteamID = teamHandler.ValidTeam(teamID) ? teamHandler.AllyTeamOf(teamID) : -1;
	}
	// Must follow the owner and weapon numbers it looks up, and the definition's range and flags,
	// which it may replace.
	TakeDamages();
	cegID = (params.cegID == ~0u) ? weaponDef->trailExpGenID : static_cast<int>(params.cegID);

	// The handlers get the shot once position, beam size, team and damages are set. The derived
	// constructor has not run yet, so a virtual call from here would reach this class's version.
	projectileHandler.AddProjectile(this);
	quadField.AddProjectile(this);
	if (weaponDef->targetable != 0)
		interceptHandler.AddInterceptTarget(this, targetPos);
}

CWeaponProjectile::~CWeaponProjectile()
{
	// The interceptors listening for this projectile list its id; the object base tells them
	// of the death only once this is no longer a weapon projectile whose id could be read.
	for (CObject* o : GetListeners(DependenceType::Interceptor)) {
		if (auto* w = dynamic_cast<CWeapon*>(o); w != nullptr)
			w->ForgetIncoming(id);
	}
	if (damages != nullptr)
		DynDamageArray::DecRef(damages);
}

void CWeaponProjectile::SetUpHitScan()
{
	useAirLos = true;
	hitscan = true;
	checkCol = false;
	SetPosition(startPos);
	// The whole beam is stored as one velocity step, with its full length as radius. A zero-length
	// beam skips the division and keeps the dir it had.
	const float3 v = targetPos - startPos;
	const float length = v.Length();
	SetVelocity(v);
	speed.w = length;
	if (length > 0.0f)
		dir = v / length;
	radius = length;
	drawRadius = length;
	height = 0.0f;
	sqRadius = length * length;
}

void CWeaponProjectile::TakeDamages()
{
	// A live weapon's damages, range and flags win, so Lua changes to it reach its shots;
	// any number that names no weapon of a live owner falls back to the definition.
	const CUnit* shooter = (ownerID >= 0 && ownerID < unitHandler->MaxUnits()) ? unitHandler->GetUnit(ownerID) : nullptr;
	const CWeapon* w = nullptr;
	if (shooter != nullptr && weaponNum >= 0 && static_cast<std::size_t>(weaponNum) < shooter->weapons.size())
		w = shooter->weapons[weaponNum];
	if (w != nullptr && w->damages != nullptr) {
		damages = w->damages;
		myrange = w->range;
		collisionFlags = static_cast<int>(w->weaponDef->collisionFlags);
	} else {
		damages = &weaponDef->damages;
	}
	// Counts this shot as a holder, whichever array was chosen; the destructor gives the count
	// back, so the two must stay paired.
	DynDamageArray::IncRef(damages);
}

float3 CWeaponProjectile::ImpactDir() const
{
	return hitscan ? (targetPos - startPos) : float3(speed.x, speed.y, speed.z);
}

void CWeaponProjectile::Collision()
{
	Explode(nullptr, nullptr, nullptr, hitscan ? targetPos : float3(pos), ImpactDir());
}

void CWeaponProjectile::Collision(CUnit* unit)
{
	Explode(unit, nullptr, nullptr, hitscan ? float3(unit->pos) : float3(pos), ImpactDir());
}

void CWeaponProjectile::Collision(CFeature* feature)
{
	// fireStarter is a chance: 0.3 sets fire on about three hits in ten. The draw is synced and
	// taken on each feature hit that gets here.
	if (weaponDef->fireStarter > gsRNG.NextFloat())
		feature->StartFire();
	Explode(nullptr, feature, nullptr, hitscan ? float3(feature->pos) : float3(pos), ImpactDir());
}

void CWeaponProjectile::Collision(CWeapon* shield)
{
	float3 at = pos;
	if (hitscan && shield->owner != nullptr)
		at = shield->owner->pos;
	Explode(nullptr, nullptr, shield, at, ImpactDir());
}

void CWeaponProjectile::Explode(CUnit* hitUnit, CFeature* hitFeature, CWeapon* hitWeapon, const float3& impactPos,
                                const float3& impactDir)
{
	const DamageArray dynamic = damages->GetDynamicDamages(startPos, impactPos);
	ExplosionHitObject hit;
	if (hitWeapon != nullptr)
		hit = ExplosionHitObject(hitWeapon);
	else if (hitFeature != nullptr)
		hit = ExplosionHitObject(hitFeature);
	else if (hitUnit != nullptr)
		hit = ExplosionHitObject(hitUnit);

	const float3 d = impactDir.SafeNormalized();
	const CExplosionParams params = {
	    .pos = impactPos,
	    .dir = d,
	    .damages = dynamic,
	    .weaponDef = weaponDef,
	    .owner = owner(),
	    .hitObject = hit,
	    .craterAreaOfEffect = damages->craterAreaOfEffect,
	    .damageAreaOfEffect = damages->damageAreaOfEffect,
	    .edgeEffectiveness = damages->edgeEffectiveness,
	    .explosionSpeed = damages->explosionSpeed,
	    .effectScale = weaponDef->noExplode ? 0.3f : 1.0f,
	    .groundDeformation = 0.0f,
	    .impactOnly = weaponDef->impactOnly,
	    .spareOwner = weaponDef->noExplode || weaponDef->noSelfDamage,
	    .makeCrater = true,
	    .projectileID = id,
	};
	helper->Explosion(params);

	// A noExplode shot flies on after a hit within its range and may hit again: with myrange 500,
	// an impact 300 from the start leaves it alive, one at 520 deletes it. Other shots end at
	// their first explosion.
	if (!weaponDef->noExplode || pos.SqDistance(startPos) > myrange * myrange)
		Delete();
}

void CWeaponProjectile::Update()
{
	CProjectile::Update();
	UpdateGroundBounce();
	UpdateInterception();
}

void CWeaponProjectile::UpdateGroundBounce()
{
	if (!weaponDef->groundBounce && !weaponDef->waterBounce)
		return;
	if (weaponDef->numBounce != -1 && bounces >= weaponDef->numBounce)
		return;
	if (luaMoveCtrl)
		return;
	if (ttl <= 0) {
		bounced = false;
		return;
	}
	// Finding and applying alternate: one update arms a bounce that the coming step would reach,
	// the next carries it out. Running out of lifetime drops an armed bounce.
	if (!bounced)
		FindBounce();
	else
		ApplyBounce();
}

void CWeaponProjectile::FindBounce()
{
	const float s = speed.w;
	// Stands in for a miss, which comes back negative. Being far longer than the step, it lets the
	// minimum pick the nearer real hit, and the test h <= s rejects a double miss.
	const float none = s * 10000.0f;
	const float3 v(speed.x, speed.y, speed.z);
	float g = weaponDef->groundBounce ? CGround::LineGroundCol(float3(pos), pos + v, true) : -1.0f;
	float w = weaponDef->waterBounce ? CGround::LinePlaneCol(float3(pos), dir, s, 0.0f) : -1.0f;
	if (g < 0.0f)
		g = none;
	if (w < 0.0f)
		w = none;
	const float h = std::min(w, g);
	// A projectile at rest never reaches a surface: 0 / 0 would arm a bounce to nowhere.
	bounced = s > 0.0f && h >= 0.0f && h <= s;
	if (!bounced)
		return;
	bounceHitPos = pos + dir * h;
	// Distance to the surface, step length, and the share of the step used to get there: h 4 and s
	// 10 give (4, 10, 0.4).
	bounceParams = float3(h, s, std::min(h / s, 1.0f));
}

void CWeaponProjectile::ApplyBounce()
{
	const float3 n = (bounceHitPos.y <= 0.0f) ? float3(0.0f, 1.0f, 0.0f)
	                                          : CGround::GetNormal(bounceHitPos.x, bounceHitPos.z, true);
	float3 v(speed.x, speed.y, speed.z);
	// k is the speed into the surface and v + n * k the motion along it, of which bounceSlip is
	// kept; the next line cancels the inward speed and adds the rebound. With n (0,1,0), v
	// (6,-8,0), slip 0.5 and rebound 0.5, k is 8 and v becomes (3,-8,0), then (3,4,0).
	const float k = math::fabs(n.dot(v));
	v -= (v + n * k) * (1.0f - weaponDef->bounceSlip);
	v += n * k * (1.0f + weaponDef->bounceRebound);
	SetVelocityAndSpeed(v);
	// The shot is put at the hit point plus the unused part of the step, along dir: with
	// bounceParams (4, 10, 0.4) that is 6 units.
	SetPosition(bounceHitPos + dir * (1.0f - bounceParams.z) * bounceParams.y);

	explGenHandler.GenExplosion(static_cast<unsigned>(weaponDef->bounceExpGenID), bounceHitPos, n, speed.w, 1.0f,
	                            1.0f, owner(), ExplosionHitObject(), false);
	bounced = false;
	++bounces;
}

void CWeaponProjectile::UpdateInterception()
{
	auto* p = TargetAs<CWeaponProjectile>();
	if (p == nullptr)
		return;
	if (owner() == nullptr)
		targetPos = p->pos + float3(p->speed.x, p->speed.y, p->speed.z);

	// A beam hits when its line passes within collisionSize of the target; other shots when the
	// target is inside their damage radius.
	bool hit = false;
	if (hitscan) {
		const float3 closest = ClosestPointOnLine(startPos, targetPos, p->pos);
		hit = closest.SqDistance(p->pos) < weaponDef->collisionSize * weaponDef->collisionSize;
	} else {
		hit = pos.SqDistance(p->pos) < damages->damageAreaOfEffect * damages->damageAreaOfEffect;
	}
	if (!hit)
		return;

	CUnit* shooter = p->owner();
	CWeapon* launcher = nullptr;
	// weaponNum comes from the request and may be -1 or too large, so it is checked before
	// indexing.
	if (shooter != nullptr && p->weaponNum >= 0 && static_cast<std::size_t>(p->weaponNum) < shooter->weapons.size())
		launcher = shooter->weapons[p->weaponNum];
	if (launcher != nullptr)
		p->Collision(launcher);
	else
		p->Collision();
	Collision();
}

bool CWeaponProjectile::CanBeInterceptedBy(const WeaponDef& interceptor) const
{
	// Both are bit sets and one shared bit is enough: 2 against 3 matches, 4 against 3 does not.
	return (weaponDef->targetable & interceptor.interceptor) != 0;
}

void CWeaponProjectile::CountLoadedDamages() const
{
	DynDamageArray::CountLoadedHolder(damages);
}

void CWeaponProjectile::PostLoad()
{
	model = (weaponDef != nullptr) ? weaponDef->LoadModel() : nullptr;
}

void CWeaponProjectile::TrailExplosion(const float3& at, const float3& d, float damage, float radius) const
{
	const auto id = static_cast<unsigned>(cegID);
	if (explGenHandler.GetGenerator(id) == nullptr)
		return;
	explGenHandler.GenExplosion(id, at, d, damage, radius, 0.0f, owner(), ExplosionHitObject(), false);
}

int CWeaponProjectile::SmokePeriod(const WeaponDef& def)
{
	// Callers take a remainder by this value, so zero or less must become 1.
	return std::max(1, def.visuals.smokePeriod);
}

CSmokeTrailProjectile* CWeaponProjectile::NewSmokeSegment(int trailAge, const float3& oldSmoke, const float3& oldDir,
                                                          bool last)
{
	const WeaponDef::Visuals& v = weaponDef->visuals;
	const int period = SmokePeriod(*weaponDef);
	// With period 8 only the segment made at trailAge 8 is the first, not the one at 16; a closing
	// segment never is.
	const bool first = !last && trailAge == period;
	return NewProjectile<CSmokeTrailProjectile>(owner(), pos, oldSmoke, dir, oldDir, first, last, v.smokeSize,
	                                            v.smokeTime, period, v.smokeColor, v.texturePtrs[1],
	                                            v.smokeTrailCastShadow);
}

bool CWeaponProjectile::SmokeSegmentLives(int frames) const
{
	return frames <= std::max(weaponDef->visuals.smokeTime, 0);
}

int CWeaponProjectile::PushRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
{
	if (luaMoveCtrl)
		return 0;
	const float3 sdir = (pos - shieldPos).SafeNormalize();
	const float3 v(speed.x, speed.y, speed.z);
	// Pushes only while the outward speed is below the limit: with limit 10, a shot coming in or
	// leaving at 4 is pushed, one leaving at 12 is not. The negated test also refuses NaN.
	if (!(shieldMaxSpeed > v.dot(sdir)))
		return 0;
	SetVelocityAndSpeed(v + sdir * shieldForce);
	return 2;
}

void CWeaponProjectile::SetSpriteBounds(const WeaponDef& def)
{
	// Collision size and drawn size are separate, and sqRadius must be kept in step with radius.
	radius = def.collisionSize;
	height = 0.0f;
	sqRadius = radius * radius;
	drawRadius = def.size;
	castShadow = def.visuals.castShadow;
}
