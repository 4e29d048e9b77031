// The steps beam lasers and lightning cannons share when a shot traces its ray:
// the cut at the water surface, the first shield that stops the beam, the hit
// piece a struck unit remembers, and the explosion that deals the damage at the
// end point. Stateless; synced, main thread only.
#pragma once

#include "Sim/World/CollisionHandler.h"
#include "System/float3.h"

class CFeature;
class CPlasmaRepulser;
class CUnit;
class CWeapon;
class DamageArray;

namespace BeamTrace {
/// What one traced segment ended on.
struct Hit {
	CUnit* unit = nullptr;
	CFeature* feature = nullptr;
	CPlasmaRepulser* shield = nullptr;
	CollisionQuery query;

	void ClearObjects()
	{
		unit = nullptr;
		feature = nullptr;
	}
};

/// Traces one segment against units, features and the ground, then cuts it at the water
/// surface unless the weapon fires through water (never to a negative length).
float TraceSegment(const CWeapon& w, const float3& pos, const float3& dir, float length, Hit& hit);
/// The first shield nearer than len along the ray (listed over traceLength) that stops the
/// beam; len and the hit then end there.
void StopAtShield(CWeapon& w, const float3& pos, const float3& dir, float traceLength, float& len, float mult,
                  Hit& hit);
/// A struck unit remembers the piece and the frame of the hit.
void RecordHitPiece(const Hit& hit);
/// The explosion at pos: the shield, feature or unit hit, in that order, is its hit object.
void Explode(CWeapon& w, const DamageArray& damages, const float3& pos, const float3& dir, const Hit& hit,
             float gfxMod, bool damageGround, int projectileID);
} // namespace BeamTrace
