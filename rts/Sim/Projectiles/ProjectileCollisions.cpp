// The projectile handler's collision checks: shields, units and features against
// each projectile's move of this frame, then the terrain and the water surface.
#include "Map/Ground.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/QuadFieldDetail.h"
#include "Sim/World/TraceRay.h"
#include "System/TimeProfiler.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstddef>

using quadfield::NearVolume;
using quadfield::PrefetchAhead;
using quadfield::PrefetchVolumeLines;
using quadfield::Visit;

namespace {
/// The entry point when the segment enters the volume there, else the exit point when it
/// leaves it there, else the start of the segment (never the origin).
float3 ImpactPoint(const CollisionQuery& q, const float3& p0)
{
	if (q.entryCode == 1)
		return q.entryPos;
	if (q.exitCode == 1)
		return q.exitPos;
	return p0;
}

/// Whether the segment's bounding box lies clear of the shield's volume by more than the
/// rounding of the exact test: that test would find no hit then, and need not run.
bool ClearOfShield(const float3& a, const float3& b, const float3& centre, float radius)
{
	const auto clear = [](float lo, float hi, float c, float r) {
		const float margin = 0.01f + 1e-5f * (math::fabs(c) + r);
		return hi < c - r - margin || lo > c + r + margin;
	};
	return clear(std::min(a.x, b.x), std::max(a.x, b.x), centre.x, radius) ||
	       clear(std::min(a.y, b.y), std::max(a.y, b.y), centre.y, radius) ||
	       clear(std::min(a.z, b.z), std::max(a.z, b.z), centre.z, radius);
}

/// Whether a unit's list entry puts its volume's bounding sphere beyond the sphere, so that
/// the exact test would refuse the unit: the entry's reach from its point adds to the
/// bounding radius the magnitudes of the mid and volume offsets' components, which bound
/// the centre's distance from the point however the unit turns, and a margin of 2 for the
/// roundings. An infinite reach (a volume of model pieces) and NaNs refuse nothing here.
bool PlaceOutOfReach(const float3& pos, float radius, const CQuadField::RayPlace& place)
{
	const float dx = pos.x - place.x, dy = pos.y - place.y, dz = pos.z - place.z;
	const float r = radius + place.reach;
	return (dx * dx + dy * dy) + dz * dz > r * r;
}

/// The quad field's search of the units, features and shields whose volumes reach the sphere
/// (GetUnitsAndFeaturesColVol), answering the same lists in the same order, with one
/// difference in how it gets there: a unit whose list entry puts it out of reach is passed
/// over without reading its lines (nor marking it visited, which changes no answer: every
/// entry of a unit holds the same place, so each of its quads refuses it alike). Most units
/// of a crowded quad are far from a projectile's short move, and their four scattered lines
/// each were most of the search's time.
void GetCandidates(const float3& pos, float radius, std::vector<CUnit*>& units, std::vector<CFeature*>& features,
                   std::vector<CPlasmaRepulser*>& shields)
{
	QuadFieldQuery qfq;
	quadField.GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextTempNum();
	for (const int qi : *qfq.quads) {
		const CQuadField::Quad& q = quadField.GetQuad(qi);
		// A loaded quad's places await its reload: its units are all read.
		const bool placed = q.unitRays.size() == q.units.size();
		// The units left are listed first, each fetched as it joins, and tested in list
		// order once all are asked for, so that their misses overlap.
		const std::size_t first = units.size();
		for (std::size_t i = 0; i < q.units.size(); ++i) {
			CUnit* u = q.units[i];
			if (placed && PlaceOutOfReach(pos, radius, q.unitRays[i])) {
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
				const CollisionVolume& cv = u->collisionVolume;
				TARNEL_ASSERT_MSG(!NearVolume(pos, radius, cv.GetWorldSpacePos(u), cv.GetBoundingRadius()),
				                  "a unit's list entry put a volume that reaches the sphere out of reach");
#endif
				continue;
			}
			PrefetchVolumeLines(u);
			units.push_back(u);
		}
		std::size_t end = first;
		for (std::size_t i = first; i < units.size(); ++i) {
			CUnit* u = units[i];
			const CollisionVolume& cv = u->collisionVolume;
			if (Visit(u, tag) && NearVolume(pos, radius, cv.GetWorldSpacePos(u), cv.GetBoundingRadius()))
				units[end++] = u;
		}
		units.resize(end);
		for (std::size_t i = 0; i < q.features.size(); ++i) {
			if (i + PrefetchAhead < q.features.size())
				PrefetchVolumeLines(q.features[i + PrefetchAhead]);
			CFeature* f = q.features[i];
			const CollisionVolume& cv = f->collisionVolume;
			if (Visit(f, tag) && NearVolume(pos, radius, cv.GetWorldSpacePos(f), cv.GetBoundingRadius()))
				features.push_back(f);
		}
		for (CPlasmaRepulser* r : q.repulsers) {
			if (Visit(r, tag) && NearVolume(pos, radius, r->weaponMuzzlePos, r->collisionVolume.GetBoundingRadius()))
				shields.push_back(r);
		}
	}
}

/// Whether the flags of a weapon projectile let it hit the unit.
bool PassesUnitFilters(const CProjectile* p, const CUnit* unit)
{
	if (!p->weapon || p->collisionFlags == 0)
		return true;
	const int flags = p->collisionFlags;
	if ((flags & TraceRay::noNonTargets) != 0)
		return static_cast<const CWeaponProjectile*>(p)->target == unit;
	if ((flags & TraceRay::noCloaked) != 0 && unit->isCloaked)
		return false;
	if ((flags & TraceRay::noNeutrals) != 0 && unit->neutral)
		return false;
	if ((flags & TraceRay::noFireBases) != 0) {
		const CUnit* owner = p->owner();
		if (owner != nullptr && owner->transporter == unit && unit->unitDef->isFirePlatform)
			return false;
	}
	if (!teamHandler.ValidAllyTeam(p->allyteamID))
		return true;
	const bool allied = teamHandler.IsAlly(p->allyteamID, unit->allyteam);
	if (allied && (flags & TraceRay::noFriendlies) != 0)
		return false;
	if (!allied && (flags & TraceRay::noEnemies) != 0)
		return false;
	return true;
}

/// Hit bookkeeping and the collision call, shared by units and features.
template <typename T> void HitObject(CProjectile* p, T* object, const CollisionQuery& q, const float3& p0)
{
	if (q.hitPiece != nullptr) {
		const int slot = p->synced ? 1 : 0;
		object->hitModelPieces[slot] = const_cast<LocalModelPiece*>(q.hitPiece);
		object->pieceHitFrames[slot] = gs->frameNum;
	}
	if (q.entryCode == 2) {
		p->Collision(object);
		return;
	}
	p->SetPosition(ImpactPoint(q, p0));
	p->Collision(object);
	p->SetPosition(p0);
}
} // namespace

void CProjectileHandler::CheckCollisions()
{
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("Sim::Projectiles::Collisions");
		return TimerNameHash("Sim::Projectiles::Collisions");
	}();
	const ScopedTimer t(timer);
	CheckUnitFeatureCollisions(true);
	CheckUnitFeatureCollisions(false);
	CheckGroundCollisions(true);
	CheckGroundCollisions(false);
}

void CProjectileHandler::CheckUnitFeatureCollisions(bool synced)
{
	ProjectileMap& registry = projectiles[synced];
	if (synced) {
		// By index: a collision may add projectiles, which are checked too. The shots are
		// scattered over the pool, and the test reads lines across the object (its place, its
		// flags, the weapon's definition): those of the one a few ahead are fetched meanwhile.
		constexpr std::size_t Ahead = 3;
		constexpr std::size_t FetchedBytes = 768;
		for (std::size_t i = 0; i < registry.size(); ++i) {
			if (i + Ahead < registry.size()) {
				const char* next = reinterpret_cast<const char*>(registry[i + Ahead]);
				for (std::size_t b = 0; b < FetchedBytes; b += 64)
					__builtin_prefetch(next + b);
			}
			CheckUnitFeatureCollisions(registry[i]);
		}
		return;
	}
	// Few effects collide: they are found, then checked in registry order, followed by
	// what collisions added. Only a projectile itself changes its checkCol, so the same
	// list serves the ground test.
	GatherColliding(unsyncedFound);
	collisionTail = registry.size();
	for (const int i : unsyncedFound)
		CheckUnitFeatureCollisions(registry[static_cast<std::size_t>(i)]);
	for (std::size_t i = collisionTail; i < registry.size(); ++i)
		CheckUnitFeatureCollisions(registry[i]);
}

void CProjectileHandler::CheckUnitFeatureCollisions(CProjectile* p)
{
	if (!p->checkCol || p->deleteMe)
		return;
	const float3 p0 = p->pos;
	const float3 p1 = p->pos + float3(p->speed.x, p->speed.y, p->speed.z);
	GetCandidates(p->pos, p->speed.w + p->radius, tempUnits, tempFeatures, tempShields);
	CheckShieldCollisions(p, tempShields, p0, p1);
	tempShields.clear();
	CheckUnitCollisions(p, tempUnits, p0, p1);
	tempUnits.clear();
	CheckFeatureCollisions(p, tempFeatures, p0, p1);
	tempFeatures.clear();
}

void CProjectileHandler::CheckShieldCollisions(CProjectile* p, std::vector<CPlasmaRepulser*>& shields,
                                               const float3& p0, const float3& p1)
{
	if (!p->checkCol || !p->weapon || shields.empty())
		return;
	auto* shot = static_cast<CWeaponProjectile*>(p);
	const WeaponDef* def = shot->GetWeaponDef();
	if (def == nullptr || def->interceptedByShieldType == 0)
		return;
	for (CPlasmaRepulser* shield : shields) {
		if (shield->owner == nullptr || !shield->CanIntercept(def->interceptedByShieldType, p->allyteamID))
			continue;
		// A moving shield sweeps towards the shot: the segment starts that much further back.
		const float3& moved = shield->deltaMuzzlePos;
		const float sweep = (moved.SqLength() > 0.0f) ? moved.Length() : 0.0f;
		const float3 start = p0 + (p0 - p1) * sweep;
		if (ClearOfShield(start, p1, shield->weaponMuzzlePos, shield->collisionVolume.GetBoundingRadius()))
			continue;
		const float3 at = shield->weaponMuzzlePos - shield->owner->relMidPos;
		CollisionQuery q;
		if (!CCollisionHandler::DetectHitTranslated(shield->owner, &shield->collisionVolume, at, start, p1, &q, false))
			continue;
		if (q.entryCode == 2 && shield->IgnoreInteriorHit(shot))
			continue;
		// Without a surface point (a segment that starts inside) the shot's own position stands.
		if (shield->IncomingProjectile(shot, ImpactPoint(q, p0)))
			break;
	}
}

void CProjectileHandler::CheckUnitCollisions(CProjectile* p, std::vector<CUnit*>& units, const float3& p0,
                                             const float3& p1)
{
	// Most shots have no unit near: the owner, a look-up in the table of every unit, which
	// misses the cache, is found only for those that have.
	if (!p->checkCol || units.empty())
		return;
	const CUnit* owner = p->owner();
	for (CUnit* unit : units) {
		if (unit == owner || (unit->collidableState & CSolidObject::COLL_PROJECTILES) == 0)
			continue;
		if (!PassesUnitFilters(p, unit))
			continue;
		CollisionQuery q;
		if (!CCollisionHandler::DetectHit(unit, unit->GetTransformMatrix(), p0, p1, &q, false))
			continue;
		HitObject(p, unit, q, p0);
		return;
	}
}

void CProjectileHandler::CheckFeatureCollisions(CProjectile* p, std::vector<CFeature*>& features, const float3& p0,
                                                const float3& p1)
{
	if (!p->checkCol || (p->collisionFlags & TraceRay::noFeatures) != 0)
		return;
	for (CFeature* feature : features) {
		if ((feature->collidableState & CSolidObject::COLL_PROJECTILES) == 0)
			continue;
		CollisionQuery q;
		if (!CCollisionHandler::DetectHit(feature, feature->GetTransformMatrix(), p0, p1, &q, false))
			continue;
		HitObject(p, feature, q, p0);
		return;
	}
}

void CProjectileHandler::CheckGroundCollisions(bool synced)
{
	ProjectileMap& registry = projectiles[synced];
	if (synced) {
		for (std::size_t i = 0; i < registry.size(); ++i)
			CheckGroundCollision(registry[i], true);
		return;
	}
	for (const int i : unsyncedFound)
		CheckGroundCollision(registry[static_cast<std::size_t>(i)], false);
	for (std::size_t i = collisionTail; i < registry.size(); ++i)
		CheckGroundCollision(registry[i], false);
}

void CProjectileHandler::CheckGroundCollision(CProjectile* p, bool synced)
{
	if (!p->checkCol || (p->collisionFlags & TraceRay::noGround) != 0)
		return;
	if (p->weapon && static_cast<const CWeaponProjectile*>(p)->bounced)
		return;
	const float h = CGround::GetHeightReal(p->pos.x, p->pos.z, true);
	if (p->pos.y < h) {
		if (p->speed.w > 0.0f && !p->blockPreciseCol) {
			const float3 start = p->preFrameTra.t;
			const float d = std::clamp(CGround::LineGroundCol(start, p->pos, synced), 0.0f, p->speed.w);
			p->SetPosition(start + float3(p->speed.x, p->speed.y, p->speed.z) * (d / p->speed.w));
		} else {
			p->pos.y = h;
		}
		p->Collision();
	} else if (p->pos.y <= 0.0f && !p->ignoreWater) {
		p->Collision();
	}
}
