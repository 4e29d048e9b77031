/*
 * Builds lines and cubic curves out of strips and keeps the strips by group id until they are
 * deleted. AddLine and AddSpline settle the id, pass the figure piece by piece to AddStrip, then
 * let SetLifetime file the group under the frame it ends in. Update looks up the current frame
 * there and hands the groups due to DeleteGroup, which flags their strips and forgets the group.
 */
#include "Sim/Projectiles/GeometricObjects.h"

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cstdint>
#include <limits>

void CGeometricObjects::GeoGroup::_ConstructInstance(void* memory)
{
	::new (memory) GeoGroup();
}
void CGeometricObjects::GeoGroup::_DestructInstance(void* instance)
{
	static_cast<GeoGroup*>(instance)->~GeoGroup();
}
CR_BIND_REGISTRY(CGeometricObjects::GeoGroup, nullptr, creg::CF_None, &CGeometricObjects::GeoGroup::_ConstructInstance,
                 &CGeometricObjects::GeoGroup::_DestructInstance)
CR_REG_METADATA(CGeometricObjects::GeoGroup, (CR_MEMBER(squares)))

CR_BIND(CGeometricObjects)
CR_REG_METADATA(CGeometricObjects, (CR_MEMBER(geoGroups), CR_MEMBER(timedGroups), CR_MEMBER(firstFreeGroup)))

CGeometricObjects::~CGeometricObjects()
{
	timedGroups.clear();
	// DeleteGroup erases the entry it is given, so the loop takes the first one afresh each time
	// and holds no iterator across the erase.
	while (!geoGroups.empty())
		DeleteGroup(geoGroups.begin()->first);
}

float3 CGeometricObjects::CalcSpline(float t, const float3& p1, const float3& p2, const float3& p3, const float3& p4)
{
	const float u = 1.0f - t;
	// The four weights sum to 1, so the curve starts on p1 and ends on p4; at t = 0.5 they are
	// 0.125, 0.375, 0.375 and 0.125.
	return p1 * (u * u * u) + p2 * (3.0f * t * u * u) + p3 * (3.0f * t * t * u) + p4 * (t * t * t);
}

void CGeometricObjects::AddStrip(int group, const float3& p1, const float3& p2, const float3& v1, const float3& v2,
                                 float w1, float w2)
{
	// A full projectile pool leaves the strip out.
	if (CGeoSquareProjectile* square = NewProjectile<CGeoSquareProjectile>(p1, p2, v1, v2, w1, w2); square != nullptr)
		geoGroups[group].squares.push_back(square);
}

void CGeometricObjects::SetLifetime(int group, int lifetime)
{
	if (lifetime <= 0)
		return;
	// AIs choose the lifetime: a huge one keeps the group until the last frame instead of
	// wrapping the frame number round into the past.
	const int64_t frame = int64_t(gs->frameNum) + lifetime;
	// A lifetime of 30 set in frame 100 files the group under 130. Deleting the group early or
	// giving it another lifetime does not withdraw this entry.
	timedGroups[static_cast<int>(std::min<int64_t>(frame, std::numeric_limits<int>::max()))].push_back(group);
}

int CGeometricObjects::AddLine(const float3& start, const float3& end, float width, int arrow, int lifetime, int group)
{
	group = TakeGroup(group);
	const float3 dir = (end - start).SafeNormalize();

	if (arrow != 0) {
		const float3 mid = start * 0.2f + end * 0.8f;
		AddStrip(group, start, mid, dir, dir, width * 0.5f, width * 0.5f);
		AddStrip(group, mid, end, dir, dir, width, 0.0f);
	} else {
		AddStrip(group, start, end, dir, dir, width * 0.5f, width * 0.5f);
	}

	SetLifetime(group, lifetime);
	return group;
}

int CGeometricObjects::AddSpline(const float3& p1, const float3& p2, const float3& p3, const float3& p4, float width,
                                 int arrow, int lifetime, int group)
{
	group = TakeGroup(group);

	constexpr int NumStrips = 20;
	for (int i = 0; i < NumStrips; ++i) {
		const float t0 = 0.05f * i;
		const float t1 = 0.05f * i + 0.05f;
		// One step past the strip's end, so that dir2 matches the next strip's dir1 and the joints
		// line up. For the last strip this is 1.05, on the curve continued beyond p4.
		const float t2 = 0.05f * i + 0.1f;
		const float3 a = CalcSpline(t0, p1, p2, p3, p4);
		const float3 b = CalcSpline(t1, p1, p2, p3, p4);
		const float3 c = CalcSpline(t2, p1, p2, p3, p4);
		const float3 dir1 = (b - a).SafeNormalize();
		const float3 dir2 = (c - b).SafeNormalize();

		if (arrow == 1 && i == NumStrips - 1)
			AddStrip(group, a, b, dir1, dir2, width, 0.0f);
		else
			AddStrip(group, a, b, dir1, dir2, width * 0.5f, width * 0.5f);
	}

	SetLifetime(group, lifetime);
	return group;
}

void CGeometricObjects::SetColor(int group, float r, float g, float b, float a)
{
	for (CGeoSquareProjectile* square : geoGroups[group].squares) {
		square->r = r;
		square->g = g;
		square->b = b;
		square->a = a;
	}
}

void CGeometricObjects::DeleteGroup(int group)
{
	// The projectile handler owns the strips, so they are only flagged here. An unknown id gets an
	// empty entry, which the erase below removes again.
	for (CGeoSquareProjectile* square : geoGroups[group].squares)
		square->deleteMe = true;
	geoGroups.erase(group);
}

void CGeometricObjects::Update()
{
	// The match is exact: groups due in a frame for which this is not called stay.
	const auto it = timedGroups.find(gs->frameNum);
	if (it == timedGroups.end())
		return;
	// Copy first: the list's entry goes away below.
	const std::vector<int> due = it->second;
	for (const int group : due)
		DeleteGroup(group);
	timedGroups.erase(gs->frameNum);
}
