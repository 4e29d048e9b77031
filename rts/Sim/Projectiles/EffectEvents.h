// What the simulation tells the effects side when something it does would be
// seen: the payloads of the effect events. The simulation raises them at the
// point where the effect happens and makes no effect itself; a listener on the
// drawing side builds the effects there and then, in the same order, so a
// program without one (the headless server) makes none. The payloads hold only
// what the effect needs to be built; every unsynced draw is the listener's.
// Simulation thread only.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>

class CFeature;
struct ExplosionHitObject;
class CProjectile;
class CUnit;
struct LocalModelPiece;
struct UnitDef;

/// An explosion generator's effect: what CExplosionGeneratorHandler::RunExplosion takes.
struct SExplosionEffect {
	std::uint32_t id = 0;
	float3 pos;
	float3 dir;
	float damage = 0.0f;
	float radius = 0.0f;
	float gfxMod = 0.0f;
	CUnit* owner = nullptr;
	/// The caller's, for the length of the call.
	const ExplosionHitObject* hitObject = nullptr;
	/// Run under CProjectile::mut (a caller on a pool worker).
	bool withMutex = false;
};

/// An effect of a unit's script.
struct SUnitScriptEffect {
	enum Kind {
		/// EmitSfx with a code below the CEG codes, or any code (the wake look is drawn for
		/// each): `sfxType`, `pos` and `dir` in world space, `relDir` in unit space.
		Sfx,
		/// The muzzle flare of a piece at `pos`.
		Flare,
		/// The heat cloud of an exploding piece at `pos`.
		HeatCloud,
		/// `piece` shatters at `pos` with `speed`, if the particle budget allows.
		Shatter,
	};
	Kind kind = Sfx;
	const CUnit* unit = nullptr;
	int sfxType = 0;
	float3 pos;
	float3 dir;
	float3 relDir;
	float3 speed;
	const LocalModelPiece* piece = nullptr;
};

/// An effect of a unit or feature going on by itself.
struct SObjectEffect {
	enum Kind {
		/// Smoke left behind a damaged aircraft (`unit`).
		AircraftSmoke,
		/// Smoke (or bubbles under water) from a burning or dying `feature`, on its turn.
		FeatureSmoke,
		/// Smoke from the geothermal vent `feature`, unless a unit needing it stands on it.
		GeoThermSmoke,
		/// The vent `feature` is gone: nothing may refer to it after this.
		GeoThermGone,
		/// A builder of `unitDef` and `team` sprays one build particle from `pos` with
		/// `speed`, for `lifeTime` frames (the budget and the path are already drawn).
		NanoParticle,
	};
	Kind kind = AircraftSmoke;
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;
	const UnitDef* unitDef = nullptr;
	int team = -1;
	float3 pos;
	float3 speed;
	int lifeTime = 0;
};

/// A shield starts pushing a shot away: the flash follows the shot.
struct SShieldHitEffect {
	CUnit* owner = nullptr;
	CProjectile* shot = nullptr;
	float radius = 0.0f;
	float4 color;
};
