// The owner of every projectile, ground flash and piece debris: two registries
// (synced and unsynced) with their ids, the creation and destruction events,
// the frame's order of collision checks, creation/deletion passes and updates
// (synced ones on the main thread in registry order, unsynced ones in parallel
// on the thread pool), the particle budget, and the build particles and debris
// it spawns itself. One instance, `projectileHandler`.
// Main thread, except that unsynced effects updating on pool workers may add
// projectiles and read the budget while holding `CProjectile::mut`; what they
// add waits in their chunk's list until the parallel loop is over. The unsynced
// registry is walked in fixed chunks whose findings are joined in chunk order,
// so every result is the serial one whatever the worker count.
#pragma once

#include "Sim/Projectiles/FlyingPiece.h"
#include "Sim/Projectiles/Projectile.h"
#include "System/FreeListMap.h"
#include "System/creg/Creg.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

class CFeature;
class CGroundFlash;
class CPlasmaRepulser;
class CUnit;
struct S3DModelPiece;
struct UnitDef;

using ProjectileMap = tarnel::FreeListMapCompact<CProjectile*, int>;

class CProjectileHandler {
	CR_DECLARE_STRUCT(CProjectileHandler)

public:
	/// Synced keys first handed out at random from [0, NumSyncedKeys).
	static constexpr int NumSyncedKeys = 16384;
	/// Debris lists: one per model type.
	static constexpr int NumModelTypes = 3;

	void Init();
	/// Frees everything without sending events.
	void Kill();
	/// The saved part of the handler beside its members: the synced registry.
	void SerializeSyncedRegistry(creg::ISerializer* s);
	void Update();

	/// Registers p and assigns its id; the creation events follow once its
	/// constructors are done (`NewProjectile`) or at the next creation pass.
	void AddProjectile(CProjectile* p);
	/// Sends the creation events and clears `createMe`.
	void CreateProjectile(CProjectile* p);

	/// The projectile with that id in the given registry, or null.
	CProjectile* GetProjectile(int id, bool synced) const;
	const ProjectileMap& GetRegistry(bool synced) const { return projectiles[synced]; }

	int SyncedRandInt(int n);

	/// Particles in use: the registered projectiles' counts.
	int GetCurrentParticles();
	/// Fill level of the particle budget (1 when full), times 1 + 0.3 x a draw from
	/// the unsynced generator when randomize is set; the draw happens either way.
	float GetParticleSaturation(bool randomize = true);

	/// One build particle from startPos towards endPos (factories).
	void AddNanoParticle(const float3& startPos, const float3& endPos, const UnitDef* unitDef, int teamNum,
	                     bool highPriority);
	/// One build particle towards a random point within radius of endPos, or back from
	/// there when inverse is set (builders).
	void AddNanoParticle(const float3& startPos, const float3& endPos, const UnitDef* unitDef, int teamNum,
	                     float radius, bool inverse, bool highPriority);
	/// Debris of a shattered piece, on the list of its model type (0 to 2; others are ignored).
	void AddFlyingPiece(int modelType, const S3DModelPiece* piece, const CMatrix44f& m, const float3& pos,
	                    const float3& speed, const float2& pieceParams, const int2& renderParams);

	/// True when the loaded registries are whole; a handler read back from a saved
	/// game that is not must be refused.
	bool IsConsistent() const;

	/// Every live projectile of class T (main thread).
	template <typename T> std::vector<T*> GetProjectilesOf() const
	{
		std::vector<T*> found;
		for (const ProjectileMap& registry : projectiles) {
			for (CProjectile* p : registry) {
				if (T* t = dynamic_cast<T*>(p); t != nullptr)
					found.push_back(t);
			}
		}
		return found;
	}

	/// Build particles in their builder's team colour instead of their definition's; the
	/// drawing side copies its setting in.
	bool teamNanoSpray = false;
	int maxParticles = 0;
	int maxNanoParticles = 0;
	int currentNanoParticles = 0;
	int frameCurrentParticles = 0;
	/// Spawnables not built because the pool was full (creators hold `CProjectile::mut`
	/// while they build during the parallel pass).
	int refusedSpawnables = 0;
	/// Registry sizes at the end of the last update: unsynced, synced.
	std::array<int, 2> frameProjectileCounts = {};
	/// Per model type: the debris list is sorted after each update (set by the first piece).
	std::array<bool, NumModelTypes> resortFlyingPieces = {};
	std::array<std::vector<FlyingPiece>, NumModelTypes> flyingPieces;
	/// In pool memory; the effects that make them append them here.
	std::vector<CGroundFlash*> groundFlashes;
	/// Unsynced, synced.
	std::array<ProjectileMap, 2> projectiles;

private:
	// Collision checks (ProjectileCollisions.cpp), run at the start of each update.
	void CheckCollisions();
	void CheckUnitFeatureCollisions(bool synced);
	void CheckShieldCollisions(CProjectile* p, std::vector<CPlasmaRepulser*>& shields, const float3& p0,
	                           const float3& p1);
	void CheckUnitCollisions(CProjectile* p, std::vector<CUnit*>& units, const float3& p0, const float3& p1);
	void CheckFeatureCollisions(CProjectile* p, std::vector<CFeature*>& features, const float3& p0, const float3& p1);
	void CheckUnitFeatureCollisions(CProjectile* p);
	void CheckGroundCollisions(bool synced);
	void CheckGroundCollision(CProjectile* p, bool synced);

	/// Per fixed chunk of the unsynced registry in a parallel walk: what the chunk found.
	/// A cache line of its own each, so that workers on neighbouring chunks do not
	/// pass one line back and forth.
	struct alignas(64) ChunkScratch {
		std::vector<int> indices;
		/// Projectiles that the chunk's effects made while they updated.
		std::vector<CProjectile*> added;
		/// Indices of the chunk's effects that still test collisions after their update.
		std::vector<int> colliding;
		int particles = 0;
	};
	/// Calls f(scratch, begin, end) for every chunk of the unsynced registry on the pool;
	/// returns the number of chunks.
	template <typename F> int ForUnsyncedChunks(F&& f);
	/// The indices of the unsynced projectiles that pass, in registry order.
	void GatherUnsynced(bool (*pred)(const CProjectile*), std::vector<int>& found);
	/// The indices of the unsynced projectiles that may test collisions, in registry order.
	void GatherColliding(std::vector<int>& found);

	template <bool synced> void UpdateProjectilesImpl();
	void CreateAndDeletePass(bool synced);
	/// The create/delete pass of one index: true when the projectile there was destroyed
	/// (the last one now sits at i).
	bool CreateOrDeleteAt(ProjectileMap& registry, std::size_t i);
	void DestroyProjectile(CProjectile* p);
	void FreeRegistry(ProjectileMap& registry);
	void MergeDeferred();
	void UpdateGroundFlashes();
	void UpdateFlyingPieces();
	/// Whether a build particle may be made now: the budget's chance, drawn from guRNG.
	bool CanAddNanoParticle(const UnitDef* unitDef, bool highPriority);
	void MakeNanoParticle(const float3& pos, const float3& speed, int lifeTime, const UnitDef* unitDef, int teamNum);
	void ConfigNotify(const std::string& key, const std::string& value);
	void ReadSettings();

	/// Set while unsynced projectiles update in parallel: additions wait in their chunk's
	/// list, or in `deferred` when made outside any chunk.
	bool inParallelPass = false;
	std::mutex deferredMutex;
	std::vector<CProjectile*> deferred;
	std::vector<ChunkScratch> chunkScratch;
	/// Chunks and registry size of the last parallel update.
	int updatedChunks = 0;
	int updatedCount = 0;
	/// The unsynced indices below this that test collisions are the chunks' `colliding`
	/// lists; -1 once a destruction has moved entries since the parallel update.
	int collidingRecorded = -1;
	/// Unsynced indices found by the parallel walks, reused.
	std::vector<int> unsyncedFound;
	/// Where the unsynced projectiles that collisions added begin.
	std::size_t collisionTail = 0;
	/// Candidates of one projectile's collision tests, reused.
	std::vector<CUnit*> tempUnits;
	std::vector<CFeature*> tempFeatures;
	std::vector<CPlasmaRepulser*> tempShields;
};

extern CProjectileHandler projectileHandler;

/// Builds a T in a slot of the projectile pool and sends its creation events once
/// its constructors have run; null (nothing built or registered) when the pool is full.
template <typename T, typename... Args> T* NewProjectile(Args&&... args);
/// Builds any spawnable (projectile, effect or ground flash) in a slot of the pool;
/// null when the pool is full, counted in `refusedSpawnables`: the creator skips it.
template <typename T, typename... Args> T* NewSpawnable(Args&&... args);

#include "Sim/Projectiles/ProjectileMemPool.h"

template <typename T, typename... Args> T* NewSpawnable(Args&&... args)
{
	T* p = projMemPool.New<T>(std::forward<Args>(args)...);
	if (p == nullptr)
		++projectileHandler.refusedSpawnables;
	return p;
}

template <typename T, typename... Args> T* NewProjectile(Args&&... args)
{
	T* p = NewSpawnable<T>(std::forward<Args>(args)...);
	if (p != nullptr && p->createMe && p->id >= 0 && !p->deleteMe)
		projectileHandler.CreateProjectile(p);
	return p;
}
