// The simulation's helper: explosions (damage to units and features with its
// edge fall-off and impulse, craters, effects and listeners, and the ring of 128
// frame buckets that delays damage far from a slow blast), the area queries that
// find units around a point and rank weapon targets, and the build positions:
// snapping to the build grid, the build-site tests and the search for a site.
// One static instance, reached through `helper`; Init at game load. Synced;
// main thread only (nested explosions share its scratch lists, and the build
// search its offset table).
#pragma once

#include "Sim/Rules/DamageArray.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class Command;
class CFeature;
class CMobileCAI;
class CSolidObject;
class CUnit;
class CWeapon;
struct BuildInfo;
struct MoveDef;
struct UnitDef;
struct WeaponDef;

/// The object an explosion hit directly.
struct ExplosionHitObject {
	enum Kind : uint8_t { None = 0, Unit = 1, Feature = 2, Weapon = 3 };

	ExplosionHitObject() = default;
	explicit ExplosionHitObject(CUnit* unit);
	explicit ExplosionHitObject(CFeature* feature);
	/// A shield weapon that took the shot.
	explicit ExplosionHitObject(CWeapon* shield);

	CSolidObject* object = nullptr;
	CWeapon* weapon = nullptr;
	uint8_t kind = None;
};

/// One explosion; passed by const reference, its damages must outlive the call.
struct CExplosionParams {
	float3 pos;
	/// The direction of the impact, for the visual effect.
	float3 dir;
	const DamageArray& damages;
	/// The exploding weapon; may be null.
	const WeaponDef* weaponDef = nullptr;
	/// Who caused it; may be null.
	CUnit* owner = nullptr;
	ExplosionHitObject hitObject;
	float craterAreaOfEffect = 0.0f;
	float damageAreaOfEffect = 0.0f;
	float edgeEffectiveness = 0.0f;
	/// World units per frame; damage far from the centre arrives later.
	float explosionSpeed = 0.0f;
	float effectScale = 0.0f;
	/// Output: the crater's total height change, written by the terrain damage.
	mutable float groundDeformation = 0.0f;
	/// Only `hitObject` is damaged: no area damage, no crater.
	bool impactOnly = false;
	/// The owner takes no damage from its own explosion (features always do).
	bool spareOwner = false;
	bool makeCrater = false;
	int projectileID = -1;
};

namespace creg {
class ISerializer;
}

class CGameHelper {
public:
	static constexpr int NumWaitingDamageBuckets = 128;
	/// Nested explosions (death explosions of units an explosion killed) beyond this depth
	/// wait until the outermost explosion is done.
	static constexpr int MaxExplosionDepth = 32;

	/// One delayed damage. The sync ids tell a unit from a later one under the same id.
	struct WaitingDamage {
		int attackerID = -1;
		int targetID = -1;
		int weaponDefID = -1;
		int projectileID = -1;
		DamageArray damage;
		float3 impulse;
		int64_t attackerSyncID = -1;
		int64_t targetSyncID = -1;
	};

	/// At game load: empties every bucket.
	void Init();
	void Kill() {}
	/// Applies the delayed damages due this frame.
	void Update();
	/// The delayed damages on their way, bucket by bucket: a blast front still crossing the
	/// ground at a save reaches its targets in the loaded game in the same frames. Reading
	/// throws content_error for a damage no game could have queued.
	void SerializeWaitingDamages(creg::ISerializer* s);

	/// Runs one explosion. Refused when its position, direction, areas, edge effectiveness,
	/// effect scale or damages are not finite.
	void Explosion(const CExplosionParams& params);
	/// The area pass: every unit and feature whose volume meets the sphere.
	void DamageObjectsInExplosionRadius(const CExplosionParams& params, float radius, int weaponDefID);
	void DoExplosionDamage(CUnit* target, CUnit* owner, const float3& expPos, float expRadius, float expSpeed,
	                       float edgeEffectiveness, bool spareOwner, const DamageArray& damages, int weaponDefID,
	                       int projectileID);
	void DoExplosionDamage(CFeature* target, CUnit* owner, const float3& expPos, float expRadius,
	                       float edgeEffectiveness, const DamageArray& damages, int weaponDefID, int projectileID);
	/// The impulse magnitude for a distance modifier, within +-10000.
	static float CalcImpulseScale(const DamageArray& damages, float distanceMod);

	// Area queries (rts/Sim/World/GameHelperQueries.cpp). Distances are on the ground plane
	// from `midPos`; a unit exactly at the radius is found; among equals the last visited wins.
	static CUnit* GetClosestEnemyUnit(const CUnit* excludeUnit, const float3& pos, float radius, int searchAllyteam);
	static CUnit* GetClosestValidTarget(const float3& pos, float radius, int searchAllyteam, const CMobileCAI* cai);
	/// The same answer on pool thread `thread` (its own visit tags), for a command AI whose
	/// validity test only reads (no rotation test: the unit does not hold its position).
	/// Leaves the main thread's tag counter and every unit's main-thread tag alone.
	static CUnit* GetClosestValidTargetOnThread(const float3& pos, float radius, int searchAllyteam,
	                                            const CMobileCAI* cai, int thread);
	static CUnit* GetClosestEnemyUnitNoLosTest(const CUnit* excludeUnit, const float3& pos, float radius,
	                                           int searchAllyteam, bool spherical, bool requireSight);
	static CUnit* GetClosestFriendlyUnit(const CUnit* excludeUnit, const float3& pos, float radius,
	                                     int searchAllyteam);
	static CUnit* GetClosestEnemyAircraft(const CUnit* excludeUnit, const float3& pos, float radius,
	                                      int searchAllyteam);
	/// The ids of the enemy units in sight or radar within the radius, in visiting order.
	static std::size_t GetEnemyUnits(const float3& pos, float radius, int searchAllyteam,
	                                 std::vector<int>& outFound);
	static std::size_t GetEnemyUnitsNoLosTest(const float3& pos, float radius, int searchAllyteam,
	                                          std::vector<int>& outFound);
	/// The weapon's candidate targets by ascending weight (lower is better).
	static std::size_t GenerateWeaponTargets(const CWeapon* weapon, const CUnit* avoidUnit,
	                                         std::vector<std::pair<float, CUnit*>>& outTargets);
	/// Asks the units of allied teams in the circle to move away.
	static void BuggerOff(const float3& pos, float radius, bool spherical, bool forced, int teamId,
	                      const CUnit* excludeUnit);
	static void BuggerOff(const float3& pos, float radius, bool spherical, bool forced, int teamId,
	                      const CUnit* excludeUnit, const std::vector<const UnitDef*>& excludeUnitDefs);
	static void BuggerOffRectangle(const float3& mins, const float3& maxs, bool forced, int teamId,
	                               const CUnit* excludeUnit);

	// Build positions (rts/Sim/World/GameHelperBuildPos.cpp). Positions come from orders,
	// Lua and AIs: a non-finite one is blocked or not found, a huge one is clamped before
	// it becomes a square index.
	/// Build-square states, ordered so that the worst square of a footprint is the minimum.
	enum BuildSquareStatus { SQUARE_BLOCKED = 0, SQUARE_OCCUPIED = 1, SQUARE_RECLAIMABLE = 2, SQUARE_OPEN = 3 };
	/// One entry of the outward search: an offset in build-grid steps and its squared length.
	struct SearchOffset {
		int dx = 0;
		int dz = 0;
		int sqDist = 0;
	};
	/// The index into the unturned yardmap of square (x, z) of the footprint [x1, x2) x [z1, z2).
	static int GetYardMapIndex(int buildFacing, int x, int z, int x1, int x2, int z1, int z2);
	/// The height a unit of the definition is built at: the ground (or water surface for
	/// floating definitions), or for levelling structures the average of the nearest
	/// vertices kept within `maxHeightDif` of both the loaded and the current heights.
	static float GetBuildHeight(const float3& pos, const UnitDef* unitDef, bool synced);
	/// The build order's position snapped to the build grid (footprint centres on even
	/// squares for even sizes, odd for odd), at its build height.
	static float3 Pos2BuildPos(const BuildInfo& buildInfo, bool synced);
	/// Whether the object's yardmap marks the square as blocking building only ("b").
	static bool TestBlockSquareForBuildOnly(const CSolidObject* object, int x, int z);
	/// Whether the definition (with its movement class, or null) may stand at the ground
	/// height and slope for the wanted height; `outClampedHeight`, when given, receives
	/// the ground height within the allowed range.
	static bool CheckTerrainConstraints(const UnitDef* unitDef, const MoveDef* moveDef, float wantedHeight,
	                                    float groundHeight, float groundSlope, float* outClampedHeight = nullptr);
	/// One square of a footprint [x1, x2) x [z1, z2) at pos (inside the map). A reclaimable
	/// feature found there is stored in `outFeature`.
	static BuildSquareStatus TestBuildSquare(const float3& pos, int x1, int x2, int z1, int z2,
	                                         const BuildInfo& buildInfo, const MoveDef* moveDef,
	                                         CFeature*& outFeature, int allyteam, bool synced);
	/// The whole footprint: the worst square. With a test map, each square's state (one byte per
	/// square, rows of the footprint); with queued build commands (the preview), squares they
	/// cover count as blocked and squares off the map too.
	static BuildSquareStatus TestUnitBuildSquare(const BuildInfo& buildInfo, CFeature*& outFeature, int allyteam,
	                                             bool synced, std::vector<uint8_t>* testMap = nullptr,
	                                             const std::vector<Command>* commands = nullptr,
	                                             int threadOwner = 0);
	/// Every offset of the largest search square (128 steps each way) by ascending distance,
	/// equal distances row by row. A search of radius r walks the entries inside its own
	/// square (`InSearchSquare`), so its order never depends on earlier searches: a grown
	/// table shared by every search let an unsynced preview, or an earlier game, change
	/// where a synced search builds.
	static const std::vector<SearchOffset>& GetSearchOffsetTable();
	static bool InSearchSquare(const SearchOffset& so, int r)
	{
		return so.dx >= -r && so.dx < r && so.dz >= -r && so.dz < r;
	}
	/// The legal site nearest to middle within radius, keeping minDist squares from other
	/// structures and clear of open factory yards; x = -1 when there is none.
	static float3 ClosestBuildPos(int team, const UnitDef* unitDef, const float3& middle, float searchRadius,
	                              int minDist, int facing, bool synced);
	/// The team's queued build whose footprint the ray hits at its build height (unsynced);
	/// a stop command when none.
	static Command GetBuildCommand(int team, const float3& start, const float3& dir);

	/// The callers' reusable result lists of GetEnemyUnits and GenerateWeaponTargets.
	std::vector<int> targetUnitIDs;
	std::vector<std::pair<float, CUnit*>> weaponTargets;

private:
	/// A weapon's target search of this frame that found no candidate, with what it read of
	/// the weapon and its owner; the rest of what it read is what the write count covers.
	/// An idle unit's weapon searches in its command AI's turn and again in its own slow
	/// update; the second takes the first's empty answer while nothing it reads changed.
	struct EmptyWeaponSearch {
		const CWeapon* weapon;
		const CUnit* owner;
		int frame;
		unsigned writes;
		std::uint64_t terrain;
		float3 ownerPos;
		float aimFromY;
		float radius;
		float range;
		float rangeBoost;
		unsigned onlyTargetCategory;
		int fireState;
		int allyTeam;
		std::uint32_t ownerState;
	};
	/// The empty searches of the unit whose turn runs; another unit's turn starts them anew.
	std::vector<EmptyWeaponSearch> emptyWeaponSearches;


	/// An explosion waiting for the outermost one to finish, with its own damages.
	struct DeferredExplosion {
		explicit DeferredExplosion(const CExplosionParams& p);

		DamageArray damages;
		/// Its `damages` refer to the copy above.
		CExplosionParams params;
	};

	/// TestUnitBuildSquare; a synced test refreshes the movers of `movers` (when given: the
	/// units with movement classes around a whole search) instead of asking the quad field.
	static BuildSquareStatus TestFootprint(const BuildInfo& buildInfo, CFeature*& outFeature, int allyteam,
	                                       bool synced, std::vector<uint8_t>* testMap,
	                                       const std::vector<Command>* commands, int threadOwner,
	                                       const std::vector<CUnit*>* movers);

	void RunExplosion(const CExplosionParams& params);
	/// The impact sound of the weapon's explosion at pos, where the ground lies at groundHeight.
	static void PlayHitSound(const WeaponDef* wd, const float3& pos, float groundHeight);
	void MakeCrater(const CExplosionParams& params, float groundHeight);
	void DelayDamage(CUnit* target, CUnit* owner, float delayFrames, const DamageArray& damage,
	                 const float3& impulse, int weaponDefID, int projectileID);

	std::array<std::vector<WaitingDamage>, NumWaitingDamageBuckets> waitingDamages;
	/// The area pass's stacks, shared by nested explosions, with the ids that tell whether
	/// an object was deleted meanwhile.
	std::vector<CUnit*> unitCache;
	std::vector<int> unitIDCache;
	std::vector<CFeature*> featureCache;
	std::vector<int> featureIDCache;
	std::deque<DeferredExplosion> deferredExplosions;
	int explosionDepth = 0;
};

extern CGameHelper* helper;
