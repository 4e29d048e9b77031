/*
 * Moves a build particle by its speed on each update and deletes it at a fixed frame, while
 * constructor and destructor change the handler's count by one each.
 */
#include "Sim/Projectiles/Unsynced/NanoProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GlobalSynced.h"

CR_BIND_DERIVED(CNanoProjectile, CProjectile)
CR_REG_METADATA(CNanoProjectile, (CR_MEMBER(deathFrame), CR_MEMBER(color)))

// A loaded particle is already in the handler's saved count.
CNanoProjectile::CNanoProjectile() = default;

CNanoProjectile::CNanoProjectile(const float3& p, const float3& s, int lifeTime, const SColor& c)
    : CProjectile(p, s, nullptr, false, false, false), deathFrame(gs->frameNum + lifeTime), color(c)
{
	checkCol = false;
	++projectileHandler.currentNanoParticles;
}

CNanoProjectile::~CNanoProjectile()
{
	--projectileHandler.currentNanoParticles;
}

void CNanoProjectile::Update()
{
	SetPosition(pos + float3(speed.x, speed.y, speed.z));
	// Made at frame 100 with lifeTime 30, the particle goes at the first update from frame 130 on.
	if (gs->frameNum >= deathFrame)
		Delete();
}
