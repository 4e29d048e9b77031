/*
 * Sends a projectile to the function that draws its kind, and holds the helpers those functions
 * share. DrawProjectile goes by the weapon, piece and synced flags in that order, then by the type
 * codes of two unsynced kinds, and last falls back on the drawing stored in the record.
 * FindEffectDraw looks such a drawing up by class in a table. AddSprite and EffectTexture serve
 * drawings that need a camera-facing square or a named atlas entry.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/FireProjectile.h"
#include "Sim/Projectiles/FlareProjectile.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/FireBallProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/FlameProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"

namespace ProjectileDraw {
void DrawProjectile(const CProjectile& p, const SProjectileDrawRecord& record)
{
	// The flag comes first because it tells how to read projectileType: the weapon codes are
	// compared for weapons alone. The static casts do no check of their own, so a code must be set
	// just by the class it stands for here, and a new weapon class needs both a code and a case.
	if (p.weapon) {
		switch (p.projectileType) {
		case BeamLaserType:
			DrawBeamLaser(static_cast<const CBeamLaserProjectile&>(p), record);
			return;
		case EmgType:
			DrawEmg(static_cast<const CEmgProjectile&>(p), record);
			return;
		case ExplosiveType:
			DrawExplosive(static_cast<const CExplosiveProjectile&>(p), record);
			return;
		case FireBallType:
			DrawFireBall(static_cast<const CFireBallProjectile&>(p), record);
			return;
		case FlameType:
			DrawFlame(static_cast<const CFlameProjectile&>(p), record);
			return;
		case LargeBeamLaserType:
			DrawLargeBeamLaser(static_cast<const CLargeBeamLaserProjectile&>(p), record);
			return;
		case LaserType:
			DrawLaser(static_cast<const CLaserProjectile&>(p), record);
			return;
		case LightningType:
			DrawLightning(static_cast<const CLightningProjectile&>(p), record);
			return;
		case MissileType:
			DrawMissile(static_cast<const CMissileProjectile&>(p), record);
			return;
		case StarburstType:
			DrawStarburst(static_cast<const CStarburstProjectile&>(p), record);
			return;
		case TorpedoType:
			DrawTorpedo(static_cast<const CTorpedoProjectile&>(p), record);
			return;
		// A weapon type without a case leaves the switch and still reaches the record's drawing at
		// the end.
		default:
			break;
		}
	} else if (p.piece) {
		DrawPiece(static_cast<const CPieceProjectile&>(p), record);
		return;
	} else if (p.synced) {
		// the few synced projectiles that are neither shots nor pieces: flares and fires
		if (const auto* flare = dynamic_cast<const CFlareProjectile*>(&p)) {
			DrawFlare(*flare, record);
			return;
		}
		// Tested by class, not by type code; a synced projectile that is neither flare nor fire
		// goes on to the record's drawing.
		if (const auto* fire = dynamic_cast<const CFireProjectile*>(&p)) {
			DrawFire(*fire, record);
			return;
		}
	} else if (p.projectileType == CGeoSquareProjectile::ProjectileType) {
		DrawGeoSquare(static_cast<const CGeoSquareProjectile&>(p), record);
		return;
	} else if (p.projectileType == CSmokeTrailProjectile::ProjectileType) {
		DrawSmokeTrail(static_cast<const CSmokeTrailProjectile&>(p), record);
		return;
	}
	// Reached by whatever the branches above did not return for. Without a stored drawing the
	// projectile adds no quads.
	if (record.effectDraw != nullptr)
		record.effectDraw(p, record.drawPos);
}

ProjectileEffectDraw FindEffectDraw(std::span<const SProjectileEffectDraw> table, const CProjectile& p)
{
	// Gives the class of the object itself, not CProjectile, so a class derived from a listed one
	// does not match its base's entry.
	const std::type_info& type = typeid(p);
	// a class has one type object in a program: its address settles the common case, and the
	// names are compared only when no address matches (a class the table does not hold)
	for (const SProjectileEffectDraw& e : table) {
		if (e.type == &type)
			return e.draw;
	}
	for (const SProjectileEffectDraw& e : table) {
		if (*e.type == type)
			return e.draw;
	}
	// A class without an entry has walked the table twice by now, which makes this the slowest
	// answer.
	return nullptr;
}

const AtlasedTexture* EffectTexture(const char* name)
{
	IEffectAtlas* atlas = effectResources.textureAtlas;
	return (atlas != nullptr) ? atlas->GetTexture(name) : nullptr;
}

void AddSprite(const AtlasedTexture& tex, const float3& c, float s, SColor color, const float3& animParams,
               float animProgress)
{
	const float3& r = ThreadEffectCamera().right;
	const float3& u = ThreadEffectCamera().up;
	// Corners run from the lower left through lower right and upper right to upper left, with u
	// from x to z and v from y to w. As s is half the side, an s of 3 with unit camera axes gives
	// a square 6 wide.
	CExpGenSpawnable::AddEffectsQuadImpl(
	    tex.pageNum, {c - r * s - u * s, tex.x, tex.y, color}, {c + r * s - u * s, tex.z, tex.y, color},
	    {c + r * s + u * s, tex.z, tex.w, color}, {c - r * s + u * s, tex.x, tex.w, color}, animParams, animProgress);
}
} // namespace ProjectileDraw
