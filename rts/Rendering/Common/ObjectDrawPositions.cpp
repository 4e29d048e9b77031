/*
 * Turns create and destroy events into entries of a dense vector, with a hash map from object
 * pointer to vector index kept in step with it. Add and Remove both preserve the rule that
 * index[records[i].object] equals i. Interpolate rewrites the positions in place for Find to hand
 * out. Records hold raw object pointers that At reads, so a destroy event has to arrive before the
 * object's memory goes.
 */
#include "Rendering/Common/ObjectDrawPositions.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"

#include <algorithm>
#include <cmath>

CObjectDrawPositions::CObjectDrawPositions() : CEventClient("[CObjectDrawPositions]", 0, false)
{
	// Drawing decides per viewer what is visible: every object gets a record.
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);
}

bool CObjectDrawPositions::WantsEvent(const std::string& eventName)
{
	return eventName == "RenderUnitCreated" || eventName == "RenderUnitDestroyed" ||
	       eventName == "RenderFeatureCreated" || eventName == "RenderFeatureDestroyed" ||
	       eventName == "RenderProjectileCreated" || eventName == "RenderProjectileDestroyed";
}

void CObjectDrawPositions::RenderUnitCreated(const CUnit* unit, int cloaked)
{
	(void)cloaked;
	Add(unit, unit);
}

void CObjectDrawPositions::RenderUnitDestroyed(const CUnit* unit)
{
	Remove(unit);
}

void CObjectDrawPositions::RenderFeatureCreated(const CFeature* feature)
{
	Add(feature, feature);
}

void CObjectDrawPositions::RenderFeatureDestroyed(const CFeature* feature)
{
	Remove(feature);
}

void CObjectDrawPositions::RenderProjectileCreated(const CProjectile* projectile)
{
	Add(projectile, nullptr);
}

void CObjectDrawPositions::RenderProjectileDestroyed(const CProjectile* projectile)
{
	Remove(projectile);
}

void CObjectDrawPositions::Interpolate(float timeOffset)
{
	const float t = std::isnan(timeOffset) ? 1.0f : std::clamp(timeOffset, 0.0f, 1.0f);
	for (SRecord& r : records)
		r.at = At(r, t);
}

const SDrawPosition* CObjectDrawPositions::Find(const CWorldObject* object) const
{
	const auto it = index.find(object);
	// The pointer leads into the vector, so it must not be kept across an Add or a Remove.
	return (it == index.end()) ? nullptr : &records[it->second].at;
}

SDrawPosition CObjectDrawPositions::At(const SRecord& record, float timeOffset)
{
	const float3 prev = record.object->preFrameTra.t;
	const float3 cur = record.object->pos;
	SDrawPosition at;
	// With prev.x 10, cur.x 18 and an offset of 0.25 this gives 12.
	at.pos = prev + (cur - prev) * timeOffset;
	at.midPos = at.pos;
	// The mid offset is the current one, carried over without interpolation.
	if (record.solid != nullptr)
		at.midPos += float3(record.solid->midPos) - cur;
	return at;
}

void CObjectDrawPositions::Add(const CWorldObject* object, const CSolidObject* solid)
{
	// A second announcement of the same object (a reloaded game's) keeps its one record.
	if (index.contains(object))
		return;
	// The size before the append is the new record's index.
	index.insert(object, records.size());
	SRecord& r = records.emplace_back(SRecord{object, solid, {}});
	r.at = At(r, 1.0f);
}

void CObjectDrawPositions::Remove(const CWorldObject* object)
{
	const auto it = index.find(object);
	if (it == index.end())
		return;
	const std::size_t i = it->second;
	index.erase(it);
	// The last record fills the hole, so updates walk a dense list.
	if (i + 1 != records.size()) {
		records[i] = records.back();
		index[records[i].object] = i;
	}
	records.pop_back();
}
