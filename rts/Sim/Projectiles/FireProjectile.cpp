/*
 * Runs a burning spot from its first frame to its last smoke. Update counts ttl down; while it is
 * positive, Emit adds one smoke and one flame particle at a time and Burn acts on the
 * surroundings. AdvanceParticles runs on every frame, also after the burning, until ttl reaches
 * -particleTime. Emit adds at the front of both deques and AdvanceParticles removes at the back,
 * so that order must be kept. Chance that changes the game comes from gsRNG and looks come from
 * guRNG; mixing them would let the varying number of particles shift the synced sequence.
 */
#include "Sim/Projectiles/FireProjectile.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <vector>

// A nested class: the registry's own lifetime macro cannot name its destructor.
void CFireProjectile::SubParticle::_ConstructInstance(void* memory)
{
	::new (memory) SubParticle();
}
void CFireProjectile::SubParticle::_DestructInstance(void* instance)
{
	// Ends the object only; its memory stays with whoever supplied it to _ConstructInstance.
	static_cast<SubParticle*>(instance)->~SubParticle();
}
CR_BIND_REGISTRY(CFireProjectile::SubParticle, nullptr, creg::CF_None, &CFireProjectile::SubParticle::_ConstructInstance,
                 &CFireProjectile::SubParticle::_DestructInstance)
CR_REG_METADATA(CFireProjectile::SubParticle, (CR_MEMBER(pos), CR_MEMBER(posDif), CR_MEMBER(age), CR_MEMBER(maxSize),
                                               CR_MEMBER(rotSpeed), CR_MEMBER(smokeType)))

CR_BIND_DERIVED(CFireProjectile, CProjectile)
CR_REG_METADATA(CFireProjectile, (CR_MEMBER(ttl), CR_MEMBER(emitPos), CR_MEMBER(emitRadius), CR_MEMBER(particleTime),
                                  CR_MEMBER(particleSize), CR_MEMBER(ageSpeed), CR_MEMBER(subParticles2),
                                  CR_MEMBER(subParticles)))

namespace {
/// Units in the burn area take this much, whatever their armour.
constexpr float BurnDamage = 30.0f;
/// The weapon-definition id burns report.
constexpr int BurnWeaponDefID = -4;
/// Burning happens when the frames left are a multiple of this.
constexpr int BurnPeriod = 32;


/// A smoke texture index below the drawer's count; 0 when it has none.
int RandomSmokeType()
{
	// A range of zero holds no valid index, hence the test before the draw.
	const int n = effectResources.NumSmokeTextures();
	return (n > 0) ? static_cast<int>(guRNG.NextInt(static_cast<std::uint32_t>(n))) : 0;
}
} // namespace

CFireProjectile::CFireProjectile(const float3& p, const float3& s, const CUnit* owner, int emitTime, int pTime,
                                 float eRadius, float pSize)
    : CProjectile(p, s, owner, true, false, false), ttl(emitTime), emitPos(p), emitRadius(eRadius),
      particleTime(pTime), particleSize(pSize)
{
	// a smoke particle lives particleTime frames; none would make it age by infinity
	ageSpeed = (particleTime > 0) ? 1.0f / static_cast<float>(particleTime) : 1.0f;
	checkCol = false;
	alwaysVisible = true;
	castShadow = true;
	// The way a particle covers at the start speed in its whole life. With 60 frames at speed 0.5
	// it is 30: the draw radius becomes 30 plus emitRadius and the centre rises by 15, to the
	// middle of the column. emitPos keeps the original point for Emit and Burn.
	const float travel = static_cast<float>(particleTime) * s.Length();
	drawRadius = travel + emitRadius;
	SetPosition(pos + float3(0.0f, travel * 0.5f, 0.0f));
}

void CFireProjectile::Update()
{
	// Counted down before the tests, so an emitTime of 64 can emit on 63 frames and burns once, at
	// ttl 32; ttl 0 no longer burns.
	--ttl;
	if (ttl > 0) {
		// Between 0.8 and 1.0 saturation only the odd frames emit, so a fire thins out before it
		// stops emitting.
		const float threshold = (gs->frameNum % 2 != 0) ? 1.0f : 0.8f;
		if (projectileHandler.GetParticleSaturation(true) < threshold)
			Emit();
		if (ttl % BurnPeriod == 0)
			Burn();
	}
	AdvanceParticles();
	// Smoke emitted at ttl 1 has faded by then: with particleTime 8 it passes age 1 on its ninth
	// step, at ttl -7.
	if (ttl <= -particleTime)
		deleteMe = true;
}

void CFireProjectile::Emit()
{
	SubParticle smoke;
	const float r1 = guRNG.NextFloat();
	smoke.maxSize = (0.7f + 0.3f * r1) * particleSize;
	const float3 v = guRNG.NextVector(1.0f);
	smoke.pos = float3(emitPos.x, emitPos.y + emitRadius * v.y, emitPos.z);
	// The height offset applies at once, the sideways one over time. Each frame adds a tenth of
	// posDif and keeps nine tenths: 20 adds 2, then 1.8, then 1.62, nearing 20 in total. Smoke
	// thus starts on the axis and spreads to its place in the disc.
	smoke.posDif = float3(emitRadius * v.x, 0.0f, emitRadius * v.z);
	const float r2 = guRNG.NextFloat();
	smoke.rotSpeed = (r2 - 0.5f) * 4.0f;
	smoke.smokeType = RandomSmokeType();
	subParticles.push_front(smoke);

	SubParticle flame;
	const float r3 = guRNG.NextFloat();
	flame.maxSize = (0.7f + 0.3f * r3) * particleSize;
	const float3 w = guRNG.NextVector(1.0f);
	// The radius here is the projectile's own, not emitRadius; it starts flames lower than smoke.
	flame.pos = float3(emitPos.x, emitPos.y + emitRadius * w.y - 0.3f * radius, emitPos.z);
	flame.posDif = float3(emitRadius * w.x, 0.0f, emitRadius * w.z);
	const float r4 = guRNG.NextFloat();
	flame.rotSpeed = (r4 - 0.5f) * 4.0f;
	flame.smokeType = smoke.smokeType;
	subParticles2.push_front(flame);
}

void CFireProjectile::Burn()
{
	// The burnt area leans downwind of the emission point and reaches twice emitRadius.
	const float3 centre = emitPos + envResHandler.GetCurrentWindVec() * 0.7f;
	const float r = emitRadius * 2.0f;
	// Results are copied out and each query ends with its block, so no query is open while
	// StartFire and DoDamage run.
	std::vector<CFeature*> features;
	std::vector<CUnit*> units;
	{
		QuadFieldQuery q;
		quadField.GetFeaturesExact(q, centre, r, true);
		features.assign(q.features->begin(), q.features->end());
	}
	{
		QuadFieldQuery q;
		quadField.GetUnitsExact(q, centre, r, true);
		units.assign(q.units->begin(), q.units->end());
	}
	for (CFeature* f : features) {
		// One synced number is drawn for each feature whether it catches fire or not; about one in
		// five does.
		if (gsRNG.NextFloat() > 0.8f)
			f->StartFire();
	}
	const DamageArray damage(BurnDamage);
	for (CUnit* u : units)
		u->DoDamage(damage, float3(), nullptr, BurnWeaponDefID, -1);
}

void CFireProjectile::AdvanceParticles()
{
	const float3 wind = envResHandler.GetCurrentWindVec();
	const float3 v(speed.x, speed.y, speed.z);
	for (std::size_t i = 0; i < subParticles.size(); ++i) {
		SubParticle& p = subParticles[i];
		p.age += ageSpeed;
		if (p.age > 1.0f) {
			// particles age alike and leave one a frame: the first past 1 is the oldest
			subParticles.pop_back();
			// The loop must end here: the removed element may be the one p refers to.
			break;
		}
		// Wind takes hold with age: at age 0.5 a particle moves by 0.025 of the wind a frame.
		p.pos += v + wind * (p.age * 0.05f) + p.posDif * 0.1f;
		p.posDif *= 0.9f;
	}
	for (std::size_t i = 0; i < subParticles2.size(); ++i) {
		SubParticle& p = subParticles2[i];
		// Flames age half as fast again as smoke, about 40 frames for a particleTime of 60, so
		// waiting for the smoke covers them too.
		p.age += ageSpeed * 1.5f;
		if (p.age > 1.0f) {
			subParticles2.pop_back();
			break;
		}
		p.pos += v * 0.7f + p.posDif * 0.1f;
		p.posDif *= 0.9f;
	}
}
