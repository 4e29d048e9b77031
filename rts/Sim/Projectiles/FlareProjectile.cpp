/*
 * Moves a decoy flare and the salvo its unit launches after it. Before activateFrame Update does
 * nothing but test for the end; on that frame the flare jumps to its owner, and from then on it
 * drifts along with every launched sub-flare. Launch fills the next slot and lets each incoming
 * missile roll for a change of target. numSubProjs is both the count of used slots and the next
 * index, so it must stay within maxSubProjs, which the constructor holds to the array size.
 */
#include "Sim/Projectiles/FlareProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <algorithm>

CR_BIND_DERIVED(CFlareProjectile, CProjectile)
CR_REG_METADATA(CFlareProjectile,
                (CR_MEMBER(activateFrame), CR_MEMBER(deathFrame), CR_MEMBER(numSubProjs), CR_MEMBER(maxSubProjs),
                 CR_MEMBER(lastSubProj), CR_MEMBER(subProjPos), CR_MEMBER(subProjVel), CR_MEMBER(alphaFalloff)))

namespace {
/// The velocity a flare leaves the unit with: its own plus the drop vector in its frame.
float3 DropVelocity(const CUnit* u)
{
	const float3& v = u->unitDef->flareDropVector;
	return float3(u->speed.x, u->speed.y, u->speed.z) + u->rightdir * v.x + u->updir * v.y + u->frontdir * v.z;
}

/// Compared unsigned with the last launch: early in a game (a frame below the delay) the
/// first launch happens at once.
std::uint32_t LaunchDue(int frame, int delay)
{
	// Frame 10 with delay 30 wraps to 4294967276, above a last launch of 0. After a launch at
	// frame 80 the next is due at 111, where 81 first exceeds 80.
	return static_cast<std::uint32_t>(static_cast<std::int64_t>(frame) - delay);
}

float3 Drift(const float3& v, float gravity)
{
	// Each frame keeps 95 percent of the velocity, so the fall levels off at 20 times the gravity
	// given.
	return v * 0.95f + float3(0.0f, gravity, 0.0f);
}
} // namespace

CFlareProjectile::CFlareProjectile(const float3& p, const float3& s, const CUnit* owner, int activate)
    : CProjectile(p, s, owner, true, false, false, false), activateFrame(activate)
{
	if (owner != nullptr) {
		const UnitDef* ud = owner->unitDef;
		deathFrame = activateFrame + ud->flareTime;
		// a negative salvo size would become billions once unsigned, and more than the slots
		maxSubProjs = static_cast<std::uint32_t>(std::clamp(ud->flareSalvoSize, 0, MaxSubProjs));
		alphaFalloff = (ud->flareTime > 0) ? 1.0f / static_cast<float>(ud->flareTime) : 1.0f;
	} else {
		// Without an owner maxSubProjs stays 0, and Update removes the flare on its activation
		// frame.
		deathFrame = activateFrame + 1;
		alphaFalloff = 1.0f;
	}
	useAirLos = true;
	checkCol = false;
	radius = 45.0f;
	drawRadius = 45.0f;
	// The square of the radius 45 above; change both together.
	sqRadius = 2025.0f;
	mygravity *= 0.3f;
}

void CFlareProjectile::Update()
{
	const int f = gs->frameNum;
	CUnit* o = owner();
	if (f == activateFrame) {
		if (o != nullptr) {
			// The unit has moved since construction, so position and velocity are taken anew.
			SetPosition(o->pos);
			SetVelocityAndSpeed(DropVelocity(o));
		} else {
			deleteMe = true;
		}
	}
	if (f >= activateFrame) {
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
		SetVelocityAndSpeed(Drift(float3(speed.x, speed.y, speed.z), mygravity));
		// The owner may be gone by now; the flare then drifts on without launching.
		if (o != nullptr && lastSubProj < LaunchDue(f, o->unitDef->flareSalvoDelay) && numSubProjs < maxSubProjs)
			Launch(o, f);
		for (std::uint32_t i = 0; i < numSubProjs; ++i) {
			subProjPos[i] += subProjVel[i];
			subProjVel[i] = Drift(subProjVel[i], mygravity);
		}
	}
	if (f >= deathFrame)
		deleteMe = true;
}

void CFlareProjectile::Launch(CUnit* o, int frame)
{
	// Update has tested that a slot is free; a call without that test could write past the arrays.
	subProjPos[numSubProjs] = o->pos;
	subProjVel[numSubProjs] = DropVelocity(o);
	++numSubProjs;
	lastSubProj = static_cast<std::uint32_t>(frame);

	const float efficiency = o->unitDef->flareEfficiency;
	for (CMissileProjectile* m : o->incomingMissiles) {
		if (m == nullptr)
			continue;
		// Drawn for each missile before the comparison, so every machine uses up the same synced
		// numbers.
		const float u = gsRNG.NextFloat();
		if (!(efficiency > u))
			continue;
		// Missiles turn to the main flare, not to the sub-flare just launched.
		m->targetPos = pos;
		m->target = this;
		// The target is a raw pointer, so the missile is tied to this flare's death.
		m->AddDeathDependence(this, DependenceType::DecoyTarget);
	}
}
