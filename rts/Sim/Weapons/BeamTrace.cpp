#include "Sim/Weapons/BeamTrace.h"

#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/TraceRay.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace BeamTrace {
float TraceSegment(const CWeapon& w, const float3& pos, const float3& dir, float length, Hit& hit)
{
	hit.query = CollisionQuery();
	float len = TraceRay::TraceRay(pos, dir, length, static_cast<int>(w.collisionFlags), w.owner, hit.unit,
	                               hit.feature, &hit.query);
	// A zero or broken direction traces nothing: the segment has no length.
	len = std::max(len, 0.0f);
	if (!w.weaponDef->waterweapon && dir.y < 0.0f && dir.y * len + pos.y <= 0.0f) {
		hit.ClearObjects();
		// a muzzle under water would give a negative length
		len = std::max(0.0f, -pos.y / dir.y);
	}
	return len;
}

void StopAtShield(CWeapon& w, const float3& pos, const float3& dir, float traceLength, float& len, float mult,
                  Hit& hit)
{
	// The lists are kept for the next beams (the traces run on the main thread); one a level,
	// since a shield's Lua call-in may fire another beam while this one looks at its list.
	// (a deque: growing it for a deeper level leaves the outer levels' lists where they are)
	static std::deque<std::vector<TraceRay::SShieldDist>> lists;
	static std::size_t depth = 0;
	if (lists.size() <= depth)
		lists.resize(depth + 1);
	struct Level {
		explicit Level(std::size_t& d) : d(d) { ++d; }
		~Level() { --d; }
		std::size_t& d;
	} level(depth);
	std::vector<TraceRay::SShieldDist>& shields = lists[depth - 1];
	shields.clear();
	TraceRay::TraceRayShields(&w, pos, dir, traceLength, shields);
	for (const TraceRay::SShieldDist& s : shields) {
		if (!(s.dist < len))
			continue;
		if (!s.rep->IncomingBeam(&w, pos, pos + dir * s.dist, mult))
			continue;
		len = s.dist;
		hit.ClearObjects();
		hit.shield = s.rep;
		return;
	}
}

void RecordHitPiece(const Hit& hit)
{
	if (hit.unit == nullptr)
		return;
	hit.unit->hitModelPieces[1] = const_cast<LocalModelPiece*>(hit.query.hitPiece);
	hit.unit->pieceHitFrames[1] = gs->frameNum;
}

void Explode(CWeapon& w, const DamageArray& damages, const float3& pos, const float3& dir, const Hit& hit,
             float gfxMod, bool damageGround, int projectileID)
{
	ExplosionHitObject object;
	if (hit.shield != nullptr)
		object = ExplosionHitObject(hit.shield);
	else if (hit.feature != nullptr)
		object = ExplosionHitObject(hit.feature);
	else if (hit.unit != nullptr)
		object = ExplosionHitObject(hit.unit);

	const WeaponDef* def = w.weaponDef;
	const CExplosionParams params = {
	    .pos = pos,
	    .dir = dir,
	    .damages = damages,
	    .weaponDef = def,
	    .owner = w.owner,
	    .hitObject = object,
	    .craterAreaOfEffect = w.damages->craterAreaOfEffect,
	    .damageAreaOfEffect = w.damages->damageAreaOfEffect,
	    .edgeEffectiveness = w.damages->edgeEffectiveness,
	    .explosionSpeed = w.damages->explosionSpeed,
	    .effectScale = gfxMod,
	    .groundDeformation = 0.0f,
	    .impactOnly = def->impactOnly,
	    .spareOwner = def->noExplode || def->noSelfDamage,
	    .makeCrater = damageGround,
	    .projectileID = projectileID,
	};
	helper->Explosion(params);
}
} // namespace BeamTrace
