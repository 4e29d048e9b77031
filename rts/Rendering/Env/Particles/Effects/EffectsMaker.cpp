// The effects of the simulation's events. Each builder draws from guRNG in the
// order the simulation's own construction did, so the sprites stay where they
// were; the budget tests read the unsynced particle count, which only the
// effects side may read.

#include "Rendering/Env/Particles/Effects/EffectsMaker.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/Particles/Effects/RepulseGfx.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

namespace {
// The script's effect codes (as the simulation reads them).
constexpr int SfxVtol = 0;
constexpr int SfxWakeLast = 5;
constexpr int SfxWhiteSmoke = 257;
constexpr int SfxBlackSmoke = 258;
constexpr int SfxBubble = 259;
// Codes from here up skip the budget and water tests in EmitSfx and match none of its branches;
// they still take the draw made by DrawWakeLook.
constexpr int SfxCeg = 1024;

bool IsWake(int sfxType)
{
	return sfxType >= 2 && sfxType <= SfxWakeLast;
}

/// Alpha, alpha falloff and fade-in of a wake; hovercraft leave fainter, shorter ones.
struct SWakeLook {
	float alpha;
	float alphaFalloff;
	float fadeupTime;
};

SWakeLook DrawWakeLook(const CUnit* unit)
{
	SWakeLook look = {0.3f + 0.2f * guRNG.NextFloat(), 0.004f, 4.0f};
	// A hovercraft takes a second random number, because the first look has already used one. Its
	// alpha lies between 0.15 and 0.35, against 0.3 to 0.5 for other units.
	if (unit->moveDef != nullptr && unit->moveDef->speedModClass == MoveDef::Hover)
		look = {0.15f + 0.2f * guRNG.NextFloat(), 0.008f, 8.0f};
	return look;
}

void EmitJetHeat(const CUnit* unit, const float3& absPos, const float3& relDir)
{
	const float3 unitSpeed(unit->speed.x, unit->speed.y, unit->speed.z);
	// relDir is in the unit's own axes. The negated absolute value sends the jet towards the
	// unit's underside whichever sign y has, and the cloud keeps 70% of the unit's velocity.
	const float3 speed = unit->rightdir * 0.5f * relDir.x + unit->updir * 0.5f * (-math::fabs(relDir.y)) +
	                     unit->frontdir * 0.5f * relDir.z + unitSpeed * 0.7f;
	const float temperature = 10.0f + 5.0f * guRNG.NextFloat();
	const float size = 3.0f + 2.0f * guRNG.NextFloat();
	// The random size reaches the constructor only; the member is then set to 3. The pointer is
	// tested because a full pool creates nothing.
	if (CHeatCloudProjectile* cloud = NewProjectile<CHeatCloudProjectile>(unit, absPos, speed, temperature, size))
		cloud->size = 3.0f;
}

void EmitWake(const CUnit* unit, int sfxType, const float3& absPos, const float3& absDir, const SWakeLook& look)
{
	// Codes 2 and 3 send the wake along the given direction, 4 and 5 against it.
	const float k = (sfxType <= 3) ? 0.4f : -0.4f;
	const float3 pos = absPos + guRNG.NextVector(1.0f) * 2.0f;
	const float startSize = 6.0f + 4.0f * guRNG.NextFloat();
	const float sizeExpansion = 0.15f + 0.3f * guRNG.NextFloat();
	NewProjectile<CWakeProjectile>(unit, pos, absDir * k, startSize, sizeExpansion, look.alpha, look.alphaFalloff,
	                               look.fadeupTime);
}

void EmitSmoke(const CUnit* unit, int sfxType, const float3& absPos)
{
	// One random vector serves all three axes; the added 1.1 gives the smoke its upward drift.
	const float3 v = guRNG.NextVector(1.0f);
	const float3 speed(0.5f * v.x, 0.5f * v.y + 1.1f, 0.5f * v.z);
	NewProjectile<CSmokeProjectile>(unit, absPos, speed, 60.0f, 4.0f, 0.5f, (sfxType == SfxWhiteSmoke) ? 0.5f : 0.6f);
}

void EmitSfx(const SUnitScriptEffect& e)
{
	const CUnit* unit = e.unit;
	if (e.sfxType < SfxCeg) {
		// The budget and water tests come before any random draw, so a rejected effect leaves
		// guRNG where it was.
		const bool saturated = projectileHandler.GetParticleSaturation(true) > 1.0f;
		if (IsWake(e.sfxType) && (unit->physicalState & CSolidObject::PHYS_IN_WATER) == 0)
			return;
		if (saturated)
			return;
	}
	// Drawn for whatever effect gets this far, not just for wakes. Moving it into the wake branch
	// would shift the random numbers of the other effects.
	const SWakeLook look = DrawWakeLook(unit);
	if (e.sfxType == SfxVtol) {
		EmitJetHeat(unit, e.pos, e.relDir);
	} else if (IsWake(e.sfxType)) {
		EmitWake(unit, e.sfxType, e.pos, e.dir, look);
	} else if (e.sfxType == SfxWhiteSmoke || e.sfxType == SfxBlackSmoke) {
		EmitSmoke(unit, e.sfxType, e.pos);
	} else if (e.sfxType == SfxBubble) {
		// The draws go into named locals because C++ does not fix the order in which function
		// arguments are evaluated; inlining them could change which value gets which number.
		const float3 a = guRNG.NextVector(1.0f);
		const float3 b = guRNG.NextVector(1.0f);
		const float r1 = guRNG.NextFloat();
		const float r2 = guRNG.NextFloat();
		const float r3 = guRNG.NextFloat();
		NewProjectile<CBubbleProjectile>(unit, e.pos + b * 2.0f, a * 0.1f + float3(0.0f, 0.2f, 0.0f),
		                                 static_cast<int>(40.0f + 30.0f * r1), 1.0f + 2.0f * r2, 0.01f,
		                                 0.3f + 0.3f * r3);
	}
}

/// Debris of a piece, fewer of them the fuller the particle budget is.
void Shatter(const SUnitScriptEffect& e)
{
	const CUnit* unit = e.unit;
	const S3DModelPiece* omp = e.piece->original;
	// Fewer than three indices cannot form a triangle, so there is nothing to break off.
	if (omp == nullptr || omp->indices.size() <= 2 || unit->model == nullptr)
		return;
	const int maxParticles = projectileHandler.maxParticles;
	// Falls linearly over the last 2000 particles of the budget. With a maximum of 10000, 8000
	// live particles give 1, 9000 give 0.5 and 10000 give 0; below 8000 the value exceeds 1.
	const float chance =
	    1.0f - static_cast<float>(projectileHandler.GetCurrentParticles() - (maxParticles - 2000)) / 2000.0f;
	if (chance <= 0.0f)
		return;
	// The pieces fly off where the unit is in the simulation: the same everywhere.
	const CMatrix44f m = unit->GetTransformMatrix() * e.piece->GetModelSpaceMatrix();
	omp->Shatter(chance, unit->model->modelType, unit->model->textureType, unit->team, e.pos, e.speed, m);
}

void EmitFeatureSmoke(const CFeature* f)
{
	if (projectileHandler.GetParticleSaturation(true) >= 0.7f)
		return;
	const float3 r1 = guRNG.NextVector();
	const float3 r2 = guRNG.NextVector();
	const float3 smokePos = float3(f->midPos) + r1 * f->radius * 0.3f;
	const float3 smokeSpeed = r2 * 0.3f + float3(0.0f, 1.0f, 0.0f);
	// Integer division: a smokeTime of 100 gives 16 + 20 = 36 updates.
	const int ttl = f->smokeTime / 6 + 20;
	// The feature's own position decides between bubbles and smoke, not the scattered smokePos.
	if (f->pos.y < 0.0f)
		NewProjectile<CBubbleProjectile>(nullptr, smokePos, smokeSpeed, ttl, 6.0f, 0.4f, 0.5f);
	else
		NewProjectile<CSmokeProjectile>(nullptr, smokePos, smokeSpeed, static_cast<float>(ttl), 6.0f, 0.4f, 0.5f);
}

void EmitGeoThermSmoke(const CFeature* f)
{
	// Between 70% and 100% saturation only frames divisible by 4 pass, which thins the vent to a
	// quarter of its smoke rather than stopping it.
	const float limit = ((gs->frameNum % 4) == 0) ? 1.0f : 0.7f;
	if (projectileHandler.GetParticleSaturation(true) >= limit)
		return;
	const float3 r1 = guRNG.NextVector();
	const float3 r2 = guRNG.NextVector();
	const int ttl = 50 + static_cast<int>(guRNG.NextInt(7));
	NewProjectile<CGeoThermSmokeProjectile>(f->pos + r1 * 10.0f + float3(0.0f, -10.0f, 0.0f),
	                                        r2 * 0.5f + float3(0.0f, 2.0f, 0.0f), ttl, f);
}

void EmitAircraftSmoke(const CUnit* owner)
{
	float3 v;
	// Rejection sampling: points of the cube outside the unit sphere are thrown away, so
	// directions do not bunch towards the corners. The number of guRNG draws therefore varies, at
	// three per attempt.
	do {
		v.x = 2.0f * guRNG.NextFloat() - 1.0f;
		v.y = 2.0f * guRNG.NextFloat() - 1.0f;
		v.z = 2.0f * guRNG.NextFloat() - 1.0f;
	} while (v.SqLength() > 1.0f);
	v *= 0.08f;
	const float u = guRNG.NextFloat();
	NewProjectile<CSmokeProjectile>(owner, float3(owner->midPos), v, 100.0f + 50.0f * u, 5.0f, 0.2f, 0.4f);
}

void EmitNanoParticle(const SObjectEffect& e)
{
	SColor color;
	// unitDef is read only when the team colour is not used, so it must be set whenever the option
	// is off or the team is invalid.
	if (projectileHandler.teamNanoSpray && teamHandler.ValidTeam(e.team)) {
		const std::uint8_t* c = teamHandler.Team(e.team)->color;
		color = effects::Rgba(c[0], c[1], c[2], 20);
	} else {
		const float3& nc = e.unitDef->nanoColor;
		// The casts truncate, so 0.5 becomes 127. The components have to stay within 0 to 1, since
		// converting an out-of-range float to a byte is undefined in C++.
		color = effects::Rgba(static_cast<std::uint8_t>(nc.x * 255.0f), static_cast<std::uint8_t>(nc.y * 255.0f),
		                      static_cast<std::uint8_t>(nc.z * 255.0f), 19);
	}
	// A full pool makes no particle; the builder does not care.
	(void)NewProjectile<CNanoProjectile>(e.pos, e.speed, e.lifeTime, color);
}
} // namespace

CEffectsMaker::CEffectsMaker() : CEventClient("[CEffectsMaker]", 123457, false)
{
	// Read access and the linked events are set up before the handler receives this client.
	SetReadAllyTeam(AllAccessTeam);
	autoLinkEvents = true;
	RegisterLinkedEvents(this);
	eventHandler.AddClient(this);
}

CEffectsMaker::~CEffectsMaker()
{
	// Pairs with AddClient in the constructor, so the handler is not left with a pointer to a
	// destroyed client.
	eventHandler.RemoveClient(this);
}

void CEffectsMaker::UnitScriptEffect(const SUnitScriptEffect& effect)
{
	switch (effect.kind) {
	case SUnitScriptEffect::Sfx:
		EmitSfx(effect);
		break;
	case SUnitScriptEffect::Flare: {
		const CUnit* u = effect.unit;
		const float3 speed(u->speed.x, u->speed.y, u->speed.z);
		// Flares and the heat cloud below go ahead without the saturation test that the Sfx codes
		// under 1024 pass through.
		NewProjectile<CMuzzleFlame>(effect.pos, speed, u->lastMuzzleFlameDir, u->lastMuzzleFlameSize);
	} break;
	case SUnitScriptEffect::HeatCloud:
		NewProjectile<CHeatCloudProjectile>(nullptr, effect.pos, float3(), 30.0f, 30.0f);
		break;
	case SUnitScriptEffect::Shatter:
		Shatter(effect);
		break;
	}
}

void CEffectsMaker::ObjectEffect(const SObjectEffect& effect)
{
	switch (effect.kind) {
	case SObjectEffect::AircraftSmoke:
		EmitAircraftSmoke(effect.unit);
		break;
	case SObjectEffect::FeatureSmoke:
		EmitFeatureSmoke(effect.feature);
		break;
	case SObjectEffect::GeoThermSmoke:
		EmitGeoThermSmoke(effect.feature);
		break;
	case SObjectEffect::GeoThermGone:
		// EmitGeoThermSmoke hands the feature's pointer to the smoke it creates; this tells the
		// smoke class that the feature is going.
		CGeoThermSmokeProjectile::GeoThermDestroyed(effect.feature);
		break;
	case SObjectEffect::NanoParticle:
		EmitNanoParticle(effect);
		break;
	}
}

void CEffectsMaker::ShieldHit(const SShieldHitEffect& effect)
{
	NewProjectile<CRepulseGfx>(effect.owner, effect.shot, effect.radius, effect.color);
}

void CEffectsMaker::ProjectileTrail(const CProjectile* projectile)
{
	// Projectiles other than torpedoes leave here before any random draw, so they do not disturb
	// the guRNG sequence.
	const auto* torpedo = dynamic_cast<const CTorpedoProjectile*>(projectile);
	if (torpedo == nullptr)
		return;
	// The draws are made in a fixed order, as for the script's bubble. Lifetimes run from 40 to 70
	// updates, start sizes from 1 to 3 and alpha from 0.3 to 0.6.
	const float3 r1 = guRNG.NextVector(1.0f);
	const float3 r2 = guRNG.NextVector(1.0f);
	const float u1 = guRNG.NextFloat();
	const float u2 = guRNG.NextFloat();
	const float u3 = guRNG.NextFloat();
	NewProjectile<CBubbleProjectile>(torpedo->owner(), torpedo->pos + r1, r2 * 0.1f + float3(0.0f, 0.2f, 0.0f),
	                                 static_cast<int>(40.0f + 30.0f * u1), 1.0f + 2.0f * u2, 0.01f, 0.3f + 0.3f * u3);
}

void CEffectsMaker::ExplosionEffect(const SExplosionEffect& effect)
{
	// hitObject is dereferenced here, so the event must carry a valid pointer even when nothing
	// was hit.
	explGenHandler.RunExplosion(effect.id, effect.pos, effect.dir, effect.damage, effect.radius, effect.gfxMod,
	                            effect.owner, *effect.hitObject, effect.withMutex);
}
