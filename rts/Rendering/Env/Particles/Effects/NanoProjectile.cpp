/*
 * Moves, spins and draws a build particle, and keeps projectileHandler.currentNanoParticles in
 * step with particle lifetimes: the full constructor or Init adds one, the destructor takes one
 * off. Update handles position and death alone. Draw works out the angle anew from the particle's
 * age, so the spin needs no step per frame. The random offsets drawn at construction set one
 * particle's spin apart from another's.
 */
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FastMath.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <cmath>

CR_BIND_DERIVED(CNanoProjectile, CProjectile)
CR_REG_METADATA(CNanoProjectile, (CR_MEMBER(rotAcc), CR_MEMBER(rotVal0x), CR_MEMBER(rotVel0x), CR_MEMBER(rotAcc0x),
                                  CR_MEMBER(deathFrame), CR_MEMBER(color)))

namespace {
float Spread(float halfWidth)
{
	// Maps a draw in [0, 1) to [-halfWidth, halfWidth): with halfWidth 2, a draw of 0.75 gives 1.
	// A zero width gives 0 but still uses up a draw.
	return (2.0f * guRNG.NextFloat() - 1.0f) * halfWidth;
}
} // namespace

CNanoProjectile::CNanoProjectile()
{
	color = effects::Rgba(255, 255, 255, 255);
	checkCol = false;
	drawSorted = false;
}

CNanoProjectile::CNanoProjectile(const float3& p, const float3& s, int lifeTime, const SColor& c)
    : CProjectile(p, s, nullptr, false, false, false), deathFrame(gs->frameNum + lifeTime), color(c)
{
	checkCol = false;
	drawSorted = false;
	drawRadius = 3.0f;
	++projectileHandler.currentNanoParticles;
	// one draw per statement: their order is fixed
	rotVal0x = Spread(rotValRng0);
	rotVel0x = Spread(rotVelRng0);
	rotAcc0x = Spread(rotAccRng0);
	rotVal = rotVal0 + rotVal0x;
	rotVel = rotVel0 + rotVel0x;
	rotAcc = rotAcc0 + rotAcc0x;
}

CNanoProjectile::~CNanoProjectile()
{
	--projectileHandler.currentNanoParticles;
}

void CNanoProjectile::Init(const CUnit* owner, const float3& offset)
{
	CProjectile::Init(owner, offset);
	// a spawned particle would otherwise leave the count on its destruction without having joined it
	++projectileHandler.currentNanoParticles;
	if (drawRadius <= 0.0f)
		drawRadius = 3.0f;
}

void CNanoProjectile::Update()
{
	SetPosition(pos + float3(speed.x, speed.y, speed.z));
	// A lifeTime of 30 given at frame 100 ends the particle in the update of frame 130, after one
	// last move.
	if (gs->frameNum >= deathFrame)
		Delete();
}

void CNanoProjectile::Draw(const float3& drawPos) const
{
	const float t = float(gs->frameNum - createFrame) + effects::TimeOffset();
	// The speed reached at t multiplies the whole of t, so acceleration adds rotAcc * t * t to the
	// angle: 0.01 adds 1 radian after 10 frames. rotVal0 and rotVel0 are read at each draw, so a
	// changed setting also turns particles already in flight.
	rotVel = (rotVel0 + rotVel0x) + rotAcc * t;
	rotVal = (rotVal0 + rotVal0x) + rotVel * t;

	const EffectCamera& cam = effects::Camera();
	const float3 r = cam.right * drawRadius;
	const float3 u = cam.up * drawRadius;
	float3 corners[4] = {-r - u, r - u, r + u, -r + u};
	// Turns below 0.01 radians are skipped as invisible. Otherwise each corner turns about the
	// camera's forward axis by Rodrigues' formula, with k the cosine, taken as a sine a quarter
	// turn ahead.
	if (std::fabs(rotVal) > 0.01f) {
		const float s = fastmath::sin(rotVal);
		const float k = fastmath::sin(rotVal + math::HALFPI);
		const float3& f = cam.forward;
		for (float3& o : corners)
			o = o * k + f.cross(o) * s + f * f.dot(o) * (1.0f - k);
	}
	effects::AddQuad(*effectResources.textures.gfxtex, drawPos + corners[0], drawPos + corners[1], drawPos + corners[2],
	                 drawPos + corners[3], color);
}

std::optional<SColor> CNanoProjectile::MinimapColor() const
{
	return effects::Rgba(0, 255, 0, 25);
}

bool CNanoProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CNanoProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Int<T>("deathFrame", &T::deathFrame),
	    Table::Int<T>("color.i", &T::color),
	};
	return table.Find(info);
}
