// The drawing of projectiles by kind (shots, thrown pieces, flares and fires,
// and the unsynced strips and smoke trails the simulation makes): functions
// that read a const projectile and the drawer's record of it and add its quads
// to the shared effects buffer. `DrawProjectile` picks the
// function by the projectile's type; the effects of the drawing side are drawn by the
// drawing the record found for their class when it was listed. Between the
// drawer's update and its passes, on the main thread or the pool's threads of a pass that
// lends each one buffers of its own. Unsynced.
#pragma once

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/ProjectileBuffers.h"

#include <cstdint>
#include <span>

class CProjectile;
class CBeamLaserProjectile;
class CEmgProjectile;
class CExplosiveProjectile;
class CFireBallProjectile;
class CFireProjectile;
class CFlareProjectile;
class CFlameProjectile;
class CGroundFlash;
class CGeoSquareProjectile;
class CLargeBeamLaserProjectile;
class CLaserProjectile;
class CLightningProjectile;
class CMissileProjectile;
class CPieceProjectile;
class CSmokeTrailProjectile;
class CStarburstProjectile;
class CTorpedoProjectile;
struct float3;
struct AtlasedTexture;
struct SColor;

namespace ProjectileDraw {
/// The type codes of the weapon projectiles drawn here.
constexpr int BeamLaserType = 2;
constexpr int EmgType = 4;
constexpr int ExplosiveType = 8;
constexpr int FireBallType = 16;
constexpr int FlameType = 32;
constexpr int LargeBeamLaserType = 64;
constexpr int LaserType = 128;
constexpr int LightningType = 256;
constexpr int MissileType = 512;
constexpr int StarburstType = 1024;
constexpr int TorpedoType = 2048;

/// The quads of p at the record's draw position.
void DrawProjectile(const CProjectile& p, const SProjectileDrawRecord& record);

/// The effect classes of the drawing side with their drawing: a constant table. A class
/// is found by its own type, so one derived from an effect has a line of its own.
std::span<const SProjectileEffectDraw> EffectDraws();
/// The drawing of p's class in the table; null for a class it does not hold.
ProjectileEffectDraw FindEffectDraw(std::span<const SProjectileEffectDraw> table, const CProjectile& p);
/// The drawing of p's class among EffectDraws, for a record made outside a render list.
inline ProjectileEffectDraw FindEffectDraw(const CProjectile& p)
{
	return FindEffectDraw(EffectDraws(), p);
}

void DrawBeamLaser(const CBeamLaserProjectile& p, const SProjectileDrawRecord& record);
void DrawEmg(const CEmgProjectile& p, const SProjectileDrawRecord& record);
void DrawExplosive(const CExplosiveProjectile& p, const SProjectileDrawRecord& record);
void DrawFire(const CFireProjectile& p, const SProjectileDrawRecord& record);
void DrawFireBall(const CFireBallProjectile& p, const SProjectileDrawRecord& record);
void DrawFlare(const CFlareProjectile& p, const SProjectileDrawRecord& record);
void DrawFlame(const CFlameProjectile& p, const SProjectileDrawRecord& record);
/// A ground flash by its kind (an explosion's flare and ring, a generator's textured flash,
/// a seismic ping); the flare and the ping keep the alpha they were last drawn with.
void DrawGroundFlash(CGroundFlash& f);
/// One strip of a drawn line: facing the camera at each end on its own, pointed with w2 0.
void DrawGeoSquare(const CGeoSquareProjectile& p, const SProjectileDrawRecord& record);
void DrawLargeBeamLaser(const CLargeBeamLaserProjectile& p, const SProjectileDrawRecord& record);
void DrawLaser(const CLaserProjectile& p, const SProjectileDrawRecord& record);
void DrawLightning(const CLightningProjectile& p, const SProjectileDrawRecord& record);
void DrawMissile(const CMissileProjectile& p, const SProjectileDrawRecord& record);
/// A thrown piece's fire trail; its model is drawn by the drawer's opaque pass.
void DrawPiece(const CPieceProjectile& p, const SProjectileDrawRecord& record);
/// The spin a piece's model is drawn with, in degrees, carried on into the frame.
float PieceSpinAngle(const CPieceProjectile& p);
/// A smoke trail's segment: a ribbon from its newer end back to its older one, curved
/// through the middle where the directions differ, fading with age.
void DrawSmokeTrail(const CSmokeTrailProjectile& p, const SProjectileDrawRecord& record);
void DrawStarburst(const CStarburstProjectile& p, const SProjectileDrawRecord& record);
void DrawTorpedo(const CTorpedoProjectile& p, const SProjectileDrawRecord& record);

/// p's mark on the minimap: shots yellow along their flight, beams from start to
/// target, pieces red; the effects along their flight in their own colour.
void AddMinimapMark(const CProjectile& p);
/// A line of the minimap's marks, or a point where both ends meet; a line is dropped
/// while the line buffer is locked.
void AddMinimapVertices(const VA_TYPE_C& first, const VA_TYPE_C& second);
/// The marks of this frame, which the drawer hands to the minimap's buffers.
CpuRenderBuffer<VA_TYPE_C>& MinimapLines();
CpuRenderBuffer<VA_TYPE_C>& MinimapPoints();

/// The effect atlas's entry of that name; null without an atlas or entry.
const AtlasedTexture* EffectTexture(const char* name);

/// A square of half size s around c facing the effect camera, with a slot's sprite-sheet state.
void AddSprite(const AtlasedTexture& tex, const float3& c, float s, SColor color, const float3& animParams,
               float animProgress);
} // namespace ProjectileDraw
