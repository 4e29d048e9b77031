// Where a CWeapon aims for each kind of target: the unit's position as the
// owner's ally team knows it, the weapon's wandering move error, the lead along
// the target's velocity (simple or solved iteratively), the near or far border
// of the target's volume, and the ground and water clamps.
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

namespace {
// Infinity minus itself and NaN minus itself both give NaN, which equals nothing, so this is true
// for ordinary numbers alone.
bool IsFinite(float v)
{
	return v - v == 0.0f;
}

bool IsFinite(const float3& v)
{
	return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
} // namespace

// Shrinks aim errors as the owner gains experience. With limExperience 0.5 and a weight of 0.8 the
// scale is 0.6. The floor at zero stops a large product from turning the error around.
float CWeapon::ExperienceErrorScale() const
{
	return std::max(0.0f, 1.0f - owner->limExperience * weaponDef->ownerExpAccWeight);
}

float CWeapon::MoveErrorExperience() const
{
	return ExperienceErrorScale() * weaponDef->targetMoveError;
}

float3 CWeapon::GetLeadTargetPos(const SWeaponTarget& target) const
{
	switch (target.type) {
	case UnitTarget:
		return (target.unit != nullptr) ? GetUnitLeadTargetPos(target.unit) : currentTargetPos;
	case GroundTarget: {
		float3 pos = target.groundPos;
		AdjustTargetPosToWater(pos, true);
		return pos;
	}
	case InterceptTarget:
		// An interceptor aims one frame of travel ahead of the projectile. A target without its
		// object falls back to the last known position.
		return (target.intercept != nullptr) ? target.intercept->pos + target.intercept->speed : currentTargetPos;
	default:
		return currentTargetPos;
	}
}

void CWeapon::AdjustTargetPosToWater(float3& pos, bool adjust) const
{
	if (!adjust)
		return;
	pos.y = std::max(pos.y, CGround::GetHeightReal(pos.x, pos.z));
	if (!weaponDef->waterweapon)
		pos.y = std::max(pos.y, 0.0f);
	// This assignment replaces the height instead of raising it, so it has to come after the two
	// clamps.
	if (owner->fpsControlPlayer != nullptr && dynamic_cast<const CCannon*>(this) != nullptr)
		pos.y = CGround::GetHeightAboveWater(pos.x, pos.z);
}

// The error and the lead come first, because the border search needs the final direction from
// aimFromPos. The ground and water clamps come last, since the border point may lie lower than the
// point it replaces.
float3 CWeapon::GetUnitLeadTargetPos(const CUnit* unit) const
{
	float3 p = GetUnitPositionWithError(unit) + GetLeadVec(unit);
	p = GetTargetBorderPos(unit, p, (p - aimFromPos).SafeNormalize());
	p.y = std::max(p.y, CGround::GetApproximateHeight(p.x, p.z) + 2.0f);
	if (!weaponDef->waterweapon)
		p.y = std::max(p.y, 0.0f);
	return p;
}

float3 CWeapon::GetUnitPositionWithError(const CUnit* unit) const
{
	float3 p = (doTargetGroundPos ? static_cast<float3>(unit->pos) : static_cast<float3>(unit->aimPos)) +
	           unit->GetErrorVector(owner->allyteam);
	// UpdateWeaponErrorVector keeps errorVector no longer than 1, so the rest of the product is
	// the largest offset. A move error of 0.5 and a speed.w of 2 give at most 30, and a speed.w of
	// zero gives none.
	p += errorVector * (MoveErrorExperience() * 30.0f * unit->speed.w);
	return p;
}

float3 CWeapon::GetLeadVec(const CUnit* unit) const
{
	const float predictBoost = weaponDef->predictBoost;
	// predictBoost blends the weapon's own predictSpeedMod towards full prediction. A mod of 0.6
	// with a boost of 0.5 gives 0.8, and a boost of 1 gives 1 whatever the mod.
	const float m = predictSpeedMod * (1.0f - predictBoost) + predictBoost;
	const float t = (accurateLeading != 0) ? GetAccuratePredictedImpactTime(unit) : GetPredictedImpactTime(unit->pos);
	float3 lead = static_cast<float3>(unit->speed) * (t * m);
	// A zero projectile speed makes the time infinite or NaN; the shot then aims without lead.
	if (!IsFinite(lead))
		return ZeroVector;

	// A negative leadLimit means no cap. Otherwise a lead of 200 with a limit of 100 is scaled to
	// just under 100.
	if (weaponDef->leadLimit >= 0.0f) {
		const float limit = weaponDef->leadLimit + owner->experience * weaponDef->leadBonus;
		const float len = lead.Length();
		if (len > limit)
			lead *= limit / (len + 0.01f);
	}
	return lead;
}

float CWeapon::GetPredictedImpactTime(const float3& pos) const
{
	return aimFromPos.distance(pos) / projectileSpeed;
}

// Starts from the straight-line time and refines it up to accurateLeading times, each time solving
// the ballistic flight to where the target will be at the last estimate.
float CWeapon::GetAccuratePredictedImpactTime(const CUnit* unit) const
{
	const float predictBoost = weaponDef->predictBoost;
	const float m = predictSpeedMod * (1.0f - predictBoost) + predictBoost;
	float t = GetPredictedImpactTime(unit->pos);

	const float mapGravity = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
	const float g = (weaponDef->myGravity != 0.0f) ? -weaponDef->myGravity : mapGravity;
	// Without downward gravity there is no arc, so the closed-form intercept serves, with the
	// straight-line time when it finds none.
	if (g >= 0.0f) {
		const float t2 = GetSafeInterceptTime(unit, m);
		return (t2 > 0.0f) ? t2 : t;
	}

	const float sign = (weaponDef->highTrajectory == 1 || owner->useHighTrajectory) ? 1.0f : -1.0f;
	const float s = weaponDef->projectilespeed;
	const float3 unitPos = unit->pos;
	const float3 unitSpeed = static_cast<float3>(unit->speed) * m;
	float prevStep = t;
	for (int i = 0; i < accurateLeading && prevStep >= 1.0f; ++i) {
		const float3 r = unitPos + unitSpeed * t - weaponMuzzlePos;
		const float n = -s * s - g * r.y;
		const float mm = r.SqLength() * g * g;
		// The point is beyond ballistic reach at this speed, and the inner root would have no real
		// value.
		if (n * n <= mm)
			return t;
		// The squared flight time has two roots: the plus sign picks the high arc, the minus sign
		// the low one.
		float t2 = math::sqrt((sign * math::sqrt(n * n - mm) - n) / (g * g * 0.5f));
		float step = t2 - t;
		// Shrinking steps are treated as a geometric series and summed at once. A step of 4 after
		// one of 8 has the ratio 0.5, so the time moves on by 8.
		if (math::fabs(step / prevStep + 0.0001f) < 1.0f) {
			t2 = t - step / (step / prevStep - 1.0f);
			step = t2 - t;
		}
		// A radicand below zero or a step that is not finite ends with the last sound time.
		if (!IsFinite(t2) || !IsFinite(step))
			return t;
		if (math::fabs(step) < 1.0f)
			return t2;
		t = t2;
		prevStep = step;
	}
	return t;
}

// Solves |d + v*t| = s*t as a quadratic in t; -1 means no intercept. A still target 100 away and a
// speed of 10 give a = -100, b = 0, c = 10000 and so t = 10.
float CWeapon::GetSafeInterceptTime(const CUnit* unit, float predictMult) const
{
	const float3 d = static_cast<float3>(unit->pos) - weaponMuzzlePos;
	const float3 v = static_cast<float3>(unit->speed) * predictMult;
	const float s = weaponDef->projectilespeed;
	const float a = v.SqLength() - s * s;
	const float b = 2.0f * d.dot(v);
	const float c = d.SqLength();
	const float disc = b * b - 4.0f * a * c;

	if (a < -1.0f)
		return (-b - math::sqrt(disc)) / (2.0f * a);
	// A target faster than the shot can be met only while closing in (b below zero), and the
	// smaller root is the first meeting.
	if (a > 0.0f) {
		if (disc <= 0.0f || b >= 0.0f)
			return -1.0f;
		if (a > 1.0f)
			return (-b - math::sqrt(disc)) / (2.0f * a);
	}
	if (math::fabs(a) < 0.0001f && b > -0.0001f)
		return -1.0f;
	// With nearly equal speeds, dividing by a would blow up, so the same root is taken in a form
	// without that division. For a = 0, b = -20, c = 100 it gives 200 / 40 = 5.
	return 2.0f * c / (math::sqrt(disc) - b);
}

// The size of targetBorder scales the volume and its sign picks the side: 1 gives the near
// surface, -0.5 the far surface of a half-size volume. Where no clean crossing is found the raw
// point stands.
float3 CWeapon::GetTargetBorderPos(const CUnit* unit, const float3& rawPos, const float3& rawDir) const
{
	const float border = weaponDef->targetBorder;
	if (border == 0.0f || unit == nullptr)
		return rawPos;
	if (rawDir.equals(ZeroVector, float3(0.0001f, 0.0001f, 0.0001f)) || !IsFinite(rawPos) || !IsFinite(rawDir))
		return rawPos;

	CollisionVolume volume = unit->collisionVolume;
	const float scale = math::fabs(border);
	volume.RescaleAxes(float3(scale, scale, scale));
	volume.SetBoundingRadius();
	// the discrete test could step over a thin volume; the aim point wants the surface
	volume.SetUseContHitTest(true);

	const CMatrix44f m = unit->GetTransformMatrix();
	if (CCollisionHandler::Collision(unit, &volume, m, weaponMuzzlePos, nullptr))
		return weaponMuzzlePos;

	CollisionQuery q;
	// The ray runs past the aim point by the scaled volume's diameter, so that it can reach the
	// far side too. The radius must therefore be recomputed after the rescaling.
	const float3 end = rawPos + rawDir * (volume.GetBoundingRadius() * 2.0f);
	if (!CCollisionHandler::DetectHit(unit, &volume, m, weaponMuzzlePos, end, &q, true))
		return rawPos;
	if (q.entryCode != 1 || q.exitCode != 1)
		return rawPos;
	return (border > 0.0f) ? q.entryPos : q.exitPos;
}
