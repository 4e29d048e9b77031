#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"

CR_BIND_DERIVED(CSmokeTrailProjectile, CProjectile)
CR_REG_METADATA(CSmokeTrailProjectile,
                (CR_MEMBER(pos1), CR_MEMBER(pos2), CR_MEMBER(dir1), CR_MEMBER(dir2), CR_MEMBER(size), CR_MEMBER(color),
                 CR_MEMBER(age), CR_MEMBER(lifeTime), CR_MEMBER(period), CR_MEMBER(firstSegment),
                 CR_MEMBER(lastSegment)))

CSmokeTrailProjectile::CSmokeTrailProjectile(const CUnit* owner, const float3& p1, const float3& p2, const float3& d1,
                                             const float3& d2, bool first, bool last, float sz, int time, int per,
                                             float col, bool shadow)
    : CProjectile((p1 + p2) * 0.5f, float3(), owner, false, false, false), pos1(p1), pos2(p2), dir1(d1), dir2(d2),
      size(sz), color(col), lifeTime(time), period(per), firstSegment(first), lastSegment(last)
{
	checkCol = false;
	castShadow = shadow;
	drawRadius = (pos1 - pos2).Length() + size * 2.0f;
}

void CSmokeTrailProjectile::UpdateEndPos(const float3& p, const float3& d)
{
	pos1 = p;
	dir1 = d;
	SetPosition((pos1 + pos2) * 0.5f);
	drawRadius = (pos1 - pos2).Length() + size * 2.0f;
}

void CSmokeTrailProjectile::Update()
{
	if (++age >= lifeTime)
		Delete();
}
