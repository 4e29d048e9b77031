// What a line, a cone of fire or a ballistic arc meets first: units, features,
// plasma shields and the terrain, found through the quad field's cells along the
// line and tested with the collision handler. The synced tests read synced
// heights and transforms; GuiTraceRay sees the world as the viewer it is given
// does (sight, radar, radar errors, and the icons its view reports). Stateless, but every test borrows the
// quad field's caches of the main thread (a default query record), so none may
// run on a pool thread or beside another one.
#pragma once

#include "System/float3.h"

#include <vector>

class CUnit;
class CFeature;
struct SViewer;
class CPlasmaRepulser;
class CWeapon;
struct CollisionQuery;

namespace TraceRay {
/// Bits of the `traceFlags` argument (also Lua's "collisionFlags" table).
enum CollisionFlags : int {
	noEnemies = 1,
	noFriendlies = 2,
	noFeatures = 4,
	noNeutrals = 8,
	noFireBases = 16,
	noNonTargets = 32,
	noGround = 64,
	noCloaked = 128,
	noUnits = noEnemies | noFriendlies | noNeutrals,
};

/// The rendering's switch for the cone tests' debug lines; null while no renderer exists.
inline const bool* debugDrawFlag = nullptr;

/// One shield a ray crosses: the shield (not owned) and the distance along the ray to it.
struct SShieldDist {
	CPlasmaRepulser* rep = nullptr;
	float dist = 0.0f;
};

/// The distance along `dir` (a unit vector) to the first unit, feature or terrain hit, or
/// `length` when nothing is hit; -1 for a zero direction or a start, direction or length that
/// is not finite. At most one of the hit pointers is set; `hitQuery` (may be null) receives
/// the hit object's collision query. Units count as friends or enemies by `owner`'s ally team
/// (`allyTeam` is unused); `owner` must not be null and is never hit.
float TraceRay(const float3& start, const float3& dir, float length, int traceFlags, int allyTeam,
               const CUnit* owner, CUnit*& hitUnit, CFeature*& hitFeature, CollisionQuery* hitQuery = nullptr);
float TraceRay(const float3& start, const float3& dir, float length, int traceFlags, const CUnit* owner,
               CUnit*& hitUnit, CFeature*& hitFeature, CollisionQuery* hitQuery = nullptr);

/// Whether a cone of fire from `from` along `dir` would hit an ally of `allyTeam`, a neutral
/// unit or a feature (each unless flagged off); true when the line crosses no quad.
bool TestCone(const float3& from, const float3& dir, float length, float spread, int allyTeam, int traceFlags,
              CUnit* owner);
/// The same for an arc rising `linear` * t + `quadratic` * t * t above the horizontal `dir`
/// (`spread` is unused).
bool TestTrajectoryCone(const float3& from, const float3& dir, float length, float linear, float quadratic,
                        float spread, int allyTeam, int traceFlags, CUnit* owner);

/// Inserts into `hitShields`, kept sorted by distance, every shield the ray crosses that
/// stops the emitter's shots; each shield at most once. A shot fired inside an exterior
/// shield passes it.
void TraceRayShields(const CWeapon* emitter, const float3& start, const float3& dir, float length,
                     std::vector<SShieldDist>& hitShields);

/// Whether the viewer's view shows the unit as its icon, which is picked by a sphere
/// around it; the view above the simulation answers.
using DrawnAsIconFunc = bool (*)(const CUnit* unit);

/// The distance to what the viewer points at (an object, the ground or the water
/// surface); -1 for a zero or non-finite direction. Without `drawnAsIcon` no unit is
/// taken for an icon. Unsynced; main thread.
float GuiTraceRay(const SViewer& viewer, const float3& start, const float3& dir, float length, const CUnit* exclude,
                  const CUnit*& hitUnit, const CFeature*& hitFeature, bool useRadar, bool groundOnly = false,
                  bool ignoreWater = true, DrawnAsIconFunc drawnAsIcon = nullptr);
} // namespace TraceRay
