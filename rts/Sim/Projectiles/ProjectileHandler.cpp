#include "Sim/Projectiles/ProjectileHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/CollisionHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/GlobalRNG.h"
#include "Sim/World/QuadField.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>

CONFIG(int, MaxParticles).defaultValue(10000).minimumValue(0).headlessValue(0);
CONFIG(int, MaxNanoParticles).defaultValue(2000).minimumValue(0).headlessValue(0);

ProjMemPool projMemPool;
CProjectileHandler projectileHandler;

template <> void ProjectileMap::_ConstructInstance(void* memory)
{
	::new (memory) ProjectileMap();
}
template <> void ProjectileMap::_DestructInstance(void* instance)
{
	static_cast<ProjectileMap*>(instance)->~ProjectileMap();
}
template <> void ProjectileMap::_CregRegisterMembers(creg::Class* cregClass)
{
	using CregThis = ProjectileMap;
	CR_MEMBER(vault), CR_MEMBER(freeKeys), CR_MEMBER(pkVec), CR_MEMBER(kpMap);
}
template <>
creg::Class ProjectileMap::creg_class("tarnel::FreeListMapCompact<TVal,Tkey>", creg::CF_None, nullptr,
                                      &ProjectileMap::_CregRegisterMembers, sizeof(ProjectileMap),
                                      alignof(ProjectileMap), false, true, &ProjectileMap::_ConstructInstance,
                                      &ProjectileMap::_DestructInstance, nullptr, nullptr);

CR_BIND(CProjectileHandler)
CR_REG_METADATA(CProjectileHandler,
                (CR_MEMBER(maxParticles), CR_MEMBER(maxNanoParticles), CR_IGNORED(currentNanoParticles),
                 CR_IGNORED(frameCurrentParticles), CR_IGNORED(refusedSpawnables), CR_IGNORED(frameProjectileCounts), CR_IGNORED(resortFlyingPieces),
                 CR_IGNORED(flyingPieces), CR_IGNORED(groundFlashes), CR_IGNORED(teamNanoSpray), CR_IGNORED(projectiles),
                 CR_IGNORED(inParallelPass), CR_IGNORED(deferredMutex), CR_IGNORED(deferred),
                 CR_IGNORED(chunkScratch), CR_IGNORED(updatedChunks), CR_IGNORED(updatedCount), CR_IGNORED(collidingRecorded), CR_IGNORED(unsyncedFound), CR_IGNORED(collisionTail),
                 CR_IGNORED(tempUnits), CR_IGNORED(tempFeatures), CR_IGNORED(tempShields),
                 CR_SERIALIZER(SerializeSyncedRegistry)))

namespace {
/// Fixed, so that the chunks and the order their findings are joined in do not
/// depend on the number of workers.
constexpr int UnsyncedChunkSize = 1024;
/// The list of the chunk a pool thread is updating: what its effects make goes there.
thread_local std::vector<CProjectile*>* chunkAdditions = nullptr;

std::uint32_t RegisteredTimer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

void AddShatteredPiece(int modelType, const S3DModelPiece* piece, const CMatrix44f& m, const float3& pos,
                       const float3& speed, const float2& pieceParams, const int2& renderParams)
{
	projectileHandler.AddFlyingPiece(modelType, piece, m, pos, speed, pieceParams, renderParams);
}

} // namespace

void CProjectileHandler::ReadSettings()
{
	if (configHandler == nullptr) {
		// Programs without settings (tools, tests) get the defaults.
		maxParticles = 10000;
		maxNanoParticles = 2000;
		return;
	}
	maxParticles = std::max(0, configHandler->Get<int>("MaxParticles"));
	maxNanoParticles = std::max(0, configHandler->Get<int>("MaxNanoParticles"));
}

void CProjectileHandler::SerializeSyncedRegistry(creg::ISerializer* s)
{
	// The effects are the drawer's: a save holds the synced projectiles alone, and a
	// loaded game starts with no effects (and so no nano particles) in flight.
	s->SerializeObjectInstance(&projectiles[true], &ProjectileMap::creg_class);
}

void CProjectileHandler::Init()
{
	currentNanoParticles = 0;
	frameCurrentParticles = 0;
	refusedSpawnables = 0;
	collidingRecorded = -1;
	frameProjectileCounts = {};
	resortFlyingPieces = {};
	ReadSettings();

	projMemPool.Reset();
	for (std::vector<FlyingPiece>& pieces : flyingPieces) {
		pieces.clear();
		pieces.reserve(1000);
	}
	S3DModelPiece::addFlyingPiece = &AddShatteredPiece;

	ProjectileMap& syncedRegistry = projectiles[true];
	syncedRegistry.freeKeys.clear();
	syncedRegistry.freeKeys.reserve(NumSyncedKeys);
	for (int key = 0; key < NumSyncedKeys; ++key)
		syncedRegistry.freeKeys.push_back(key);
	projectiles[false].Reserve(2 * static_cast<std::size_t>(maxParticles));

	if (configHandler != nullptr)
		configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this, {"MaxParticles", "MaxNanoParticles"});
}

void CProjectileHandler::ConfigNotify(const std::string&, const std::string&)
{
	ReadSettings();
	// Only while no worker reads the registry: settings change between frames.
	projectiles[false].Reserve(std::max(projectiles[false].vault.capacity(), 2 * static_cast<std::size_t>(maxParticles)));
}

void CProjectileHandler::FreeRegistry(ProjectileMap& registry)
{
	for (CProjectile* p : registry)
		projMemPool.Delete(p);
	registry.Clear();
}

void CProjectileHandler::Kill()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	FreeRegistry(projectiles[true]);
	FreeRegistry(projectiles[false]);
	collidingRecorded = -1;
	for (CProjectile* p : deferred)
		projMemPool.Delete(p);
	deferred.clear();
	for (CGroundFlash* flash : groundFlashes)
		projMemPool.Delete(flash);
	groundFlashes.clear();
	for (std::vector<FlyingPiece>& pieces : flyingPieces)
		pieces.clear();
	CCollisionHandler::PrintStats();
}

int CProjectileHandler::SyncedRandInt(int n)
{
	return static_cast<int>(gsRNG.NextInt(static_cast<std::uint32_t>(n)));
}

void CProjectileHandler::AddProjectile(CProjectile* p)
{
	if (inParallelPass) {
		TARNEL_ASSERT_MSG(!p->synced, "synced projectile created during the parallel unsynced update");
		if (chunkAdditions != nullptr) {
			chunkAdditions->push_back(p);
			return;
		}
		const std::scoped_lock lock(deferredMutex);
		deferred.push_back(p);
		return;
	}
	ProjectileMap& registry = projectiles[p->synced];
	int key = 0;
	if (!p->synced)
		key = registry.TakeLastFreeKey();
	else if (registry.freeKeys.empty())
		key = static_cast<int>(registry.kpMap.size());
	else
		key = registry.TakeFreeKeyAt(static_cast<std::size_t>(SyncedRandInt(static_cast<int>(registry.freeKeys.size()))));
	registry.Insert(key, p);
	p->id = key;
}

void CProjectileHandler::CreateProjectile(CProjectile* p)
{
	p->createMe = false;
	if (p->synced)
		eventHandler.ProjectileCreated(p);
	eventHandler.RenderProjectileCreated(p);
}

void CProjectileHandler::DestroyProjectile(CProjectile* p)
{
	eventHandler.RenderProjectileDestroyed(p);
	if (p->synced)
		eventHandler.ProjectileDestroyed(p);
	if (!p->synced)
		collidingRecorded = -1;
	projectiles[p->synced].Erase(p->id);
	projMemPool.Delete(p);
}

CProjectile* CProjectileHandler::GetProjectile(int id, bool synced) const
{
	CProjectile* const* p = projectiles[synced].Find(id);
	return (p == nullptr) ? nullptr : *p;
}

template <typename F> int CProjectileHandler::ForUnsyncedChunks(F&& f)
{
	const int n = static_cast<int>(projectiles[false].size());
	const int chunks = (n + UnsyncedChunkSize - 1) / UnsyncedChunkSize;
	if (chunkScratch.size() < static_cast<std::size_t>(chunks))
		chunkScratch.resize(static_cast<std::size_t>(chunks));
	for_mt(0, chunks, [this, &f, n](int k) {
		const int begin = k * UnsyncedChunkSize;
		f(chunkScratch[static_cast<std::size_t>(k)], begin, std::min(n, begin + UnsyncedChunkSize));
	});
	return chunks;
}

void CProjectileHandler::GatherUnsynced(bool (*pred)(const CProjectile*), std::vector<int>& found)
{
	CProjectile* const* vault = projectiles[false].vault.data();
	const int chunks = ForUnsyncedChunks([vault, pred](ChunkScratch& scratch, int begin, int end) {
		scratch.indices.clear();
		for (int i = begin; i < end; ++i) {
			if (pred(vault[i]))
				scratch.indices.push_back(i);
		}
	});
	found.clear();
	for (int k = 0; k < chunks; ++k) {
		const std::vector<int>& indices = chunkScratch[static_cast<std::size_t>(k)].indices;
		found.insert(found.end(), indices.begin(), indices.end());
	}
}

void CProjectileHandler::GatherColliding(std::vector<int>& found)
{
	const ProjectileMap& registry = projectiles[false];
	if (collidingRecorded < 0 || static_cast<std::size_t>(collidingRecorded) > registry.size()) {
		GatherUnsynced([](const CProjectile* p) { return p->checkCol; }, found);
		return;
	}
	// What the parallel update saw right after each effect's own update, which is the only
	// place an effect turns its collisions on; what joined since is read directly.
	found.clear();
	for (int k = 0; k < updatedChunks; ++k) {
		const std::vector<int>& colliding = chunkScratch[static_cast<std::size_t>(k)].colliding;
		found.insert(found.end(), colliding.begin(), colliding.end());
	}
	for (std::size_t i = static_cast<std::size_t>(collidingRecorded); i < registry.size(); ++i) {
		if (registry[i]->checkCol)
			found.push_back(static_cast<int>(i));
	}
}

bool CProjectileHandler::CreateOrDeleteAt(ProjectileMap& registry, std::size_t i)
{
	CProjectile* p = registry[i];
	if (p->createMe)
		CreateProjectile(p);
	if (!p->deleteMe)
		return false;
	DestroyProjectile(p);
	return true;
}

void CProjectileHandler::CreateAndDeletePass(bool synced)
{
	ProjectileMap& registry = projectiles[synced];
	if (synced) {
		for (std::size_t i = 0; i < registry.size();) {
			// The last projectile now sits at i and is looked at next.
			if (!CreateOrDeleteAt(registry, i))
				++i;
		}
		return;
	}
	// The same visits as the walk above, limited to the flagged indices: a destroyed
	// projectile's place is taken by the last one, which is looked at there at once,
	// and an index past the shrunk registry held one already looked at.
	GatherUnsynced([](const CProjectile* p) { return p->createMe || p->deleteMe; }, unsyncedFound);
	for (const int flagged : unsyncedFound) {
		const auto i = static_cast<std::size_t>(flagged);
		while (i < registry.size() && CreateOrDeleteAt(registry, i)) {
		}
	}
}

void CProjectileHandler::MergeDeferred()
{
	// Announced right away: the parallel pass sent nothing for them. Chunk by chunk,
	// so that the registry order does not depend on which worker ran first.
	std::vector<CProjectile*> added;
	for (int k = 0; k <= updatedChunks; ++k) {
		added.clear();
		if (k < updatedChunks)
			added.swap(chunkScratch[static_cast<std::size_t>(k)].added);
		else
			added.swap(deferred);
		for (CProjectile* p : added) {
			AddProjectile(p);
			CreateProjectile(p);
		}
	}
}

template <> void CProjectileHandler::UpdateProjectilesImpl<true>()
{
	{
		static const std::uint32_t timer = RegisteredTimer("Sim::Projectiles::Update");
		const ScopedTimer t(timer);
		CreateAndDeletePass(true);
	}
	static const std::uint32_t timer = RegisteredTimer("Sim::Projectiles::UpdateSyncedST");
	const ScopedTimer t(timer);
	// The weapon projectiles are scattered over the pool and each update reads most of
	// its object, so the pass waits on memory: the object two ahead is fetched meanwhile.
	constexpr std::size_t Ahead = 2;
	constexpr std::size_t FetchedBytes = 1024; // within the object's pool slot
	// An update can add synced projectiles (a shot that kills a unit throws its pieces):
	// they join the registry's end, which may move it, and wait for the next frame.
	// So the walk goes by index over the projectiles there were when it began.
	const ProjectileMap& registry = projectiles[true];
	const std::size_t count = registry.size();
	for (std::size_t i = 0; i < count; ++i) {
		if (i + Ahead < count) {
			const char* next = reinterpret_cast<const char*>(registry[i + Ahead]);
			for (std::size_t b = 0; b < FetchedBytes; b += 64)
				__builtin_prefetch(next + b);
		}
		// The quad field's move test reads the list of quads the shot is in, an allocation
		// of its own: that of the next shot, whose object was fetched an update ago, is
		// fetched now.
		if (i + 1 < count)
			__builtin_prefetch(registry[i + 1]->quads.data());
		CProjectile* p = registry[i];
		p->PreUpdate();
		p->Update();
		quadField.MovedProjectile(p);
	}
}

template <> void CProjectileHandler::UpdateProjectilesImpl<false>()
{
	{
		static const std::uint32_t timer = RegisteredTimer("Sim::Projectiles::Update");
		const ScopedTimer t(timer);
		CreateAndDeletePass(false);
	}
	static const std::uint32_t timer = RegisteredTimer("Sim::Projectiles::UpdateUnsyncedMT");
	const ScopedTimer t(timer);
	CProjectile* const* vault = projectiles[false].vault.data();
	updatedCount = static_cast<int>(projectiles[false].size());
	inParallelPass = true;
	// Each effect's particles are counted right after its update, while it is in cache.
	// The sum stays local: the virtual calls would make every step store it again.
	updatedChunks = ForUnsyncedChunks([vault](ChunkScratch& scratch, int begin, int end) {
		scratch.added.clear();
		scratch.colliding.clear();
		chunkAdditions = &scratch.added;
		int particles = 0;
		for (int i = begin; i < end; ++i) {
			vault[i]->PreUpdate();
			vault[i]->Update();
			particles += vault[i]->GetProjectilesCount();
			// Saves the next collision check a walk over every effect.
			if (vault[i]->checkCol)
				scratch.colliding.push_back(i);
		}
		chunkAdditions = nullptr;
		scratch.particles = particles;
	});
	inParallelPass = false;
	collidingRecorded = updatedCount;
	MergeDeferred();
}

void CProjectileHandler::Update()
{
	static const std::uint32_t timer = RegisteredTimer("Sim::Projectiles");
	{
		const ScopedTimer t(timer);
		CheckCollisions();
		UpdateProjectilesImpl<true>();
		UpdateProjectilesImpl<false>();
		UpdateGroundFlashes();
		UpdateFlyingPieces();
	}
	// The parallel pass counted what it updated; what joined the registry since is counted here.
	frameCurrentParticles = 0;
	for (int k = 0; k < updatedChunks; ++k)
		frameCurrentParticles += chunkScratch[static_cast<std::size_t>(k)].particles;
	const ProjectileMap& unsynced = projectiles[false];
	for (std::size_t i = static_cast<std::size_t>(updatedCount); i < unsynced.size(); ++i)
		frameCurrentParticles += unsynced[i]->GetProjectilesCount();
	for (const CProjectile* p : projectiles[true])
		frameCurrentParticles += p->GetProjectilesCount();
	frameProjectileCounts = {static_cast<int>(projectiles[false].size()), static_cast<int>(projectiles[true].size())};
}

int CProjectileHandler::GetCurrentParticles()
{
	for (const bool synced : {true, false}) {
		const ProjectileMap& registry = projectiles[synced];
		int& counted = frameProjectileCounts[synced];
		for (std::size_t i = static_cast<std::size_t>(counted); i < registry.size(); ++i)
			frameCurrentParticles += registry[i]->GetProjectilesCount();
		counted = static_cast<int>(registry.size());
	}
	int debris = 0;
	for (const std::vector<FlyingPiece>& pieces : flyingPieces) {
		for (const FlyingPiece& piece : pieces)
			debris += static_cast<int>(piece.GetSplitterCount());
	}
	return frameCurrentParticles + debris + static_cast<int>(groundFlashes.size());
}

void CProjectileHandler::UpdateGroundFlashes()
{
	for (std::size_t i = 0; i < groundFlashes.size();) {
		if (groundFlashes[i]->Update()) {
			++i;
			continue;
		}
		projMemPool.Delete(groundFlashes[i]);
		groundFlashes[i] = groundFlashes.back();
		groundFlashes.pop_back();
	}
}

void CProjectileHandler::UpdateFlyingPieces()
{
	for (int type = 0; type < NumModelTypes; ++type) {
		std::vector<FlyingPiece>& pieces = flyingPieces[type];
		if (pieces.empty())
			continue;
		for (std::size_t i = 0; i < pieces.size();) {
			if (pieces[i].Update()) {
				++i;
				continue;
			}
			if (i + 1 != pieces.size())
				pieces[i] = std::move(pieces.back());
			pieces.pop_back();
		}
		// A list still in order stays as it is: the stable sort would change nothing.
		if (resortFlyingPieces[type] && !std::is_sorted(pieces.begin(), pieces.end()))
			std::stable_sort(pieces.begin(), pieces.end());
	}
}

void CProjectileHandler::AddFlyingPiece(int modelType, const S3DModelPiece* piece, const CMatrix44f& m,
                                        const float3& pos, const float3& speed, const float2& pieceParams,
                                        const int2& renderParams)
{
	if (modelType < 0 || modelType >= NumModelTypes || piece == nullptr)
		return;
	flyingPieces[modelType].emplace_back(piece, m, pos, speed, pieceParams, renderParams);
	resortFlyingPieces[modelType] = true;
}

bool CProjectileHandler::CanAddNanoParticle(const UnitDef* unitDef, bool highPriority)
{
	if (!unitDef->showNanoSpray)
		return false;
	const float priority = 0.95f + 0.05f * (highPriority ? 1.0f : 0.0f);
	int count = currentNanoParticles;
	if (currentNanoParticles >= maxNanoParticles)
		count = std::max(count, 1);
	const float fill = std::min(1.0f, static_cast<float>(count) /
	                                      std::max(1.0f, priority * static_cast<float>(maxNanoParticles)));
	const float chance = 1.0f - fill;
	return !(chance < guRNG.NextFloat());
}

void CProjectileHandler::MakeNanoParticle(const float3& pos, const float3& speed, int lifeTime, const UnitDef* unitDef,
                                          int teamNum)
{
	SObjectEffect effect;
	effect.kind = SObjectEffect::NanoParticle;
	effect.unitDef = unitDef;
	effect.team = teamNum;
	effect.pos = pos;
	effect.speed = speed;
	effect.lifeTime = lifeTime;
	eventHandler.ObjectEffect(effect);
}

void CProjectileHandler::AddNanoParticle(const float3& startPos, const float3& endPos, const UnitDef* unitDef,
                                         int teamNum, bool highPriority)
{
	const float3 d = endPos - startPos;
	const float sq = d.SqLength();
	// Too short a ray has no direction to fly along.
	if (!(sq >= 1e-6f) || !CanAddNanoParticle(unitDef, highPriority))
		return;
	const float l = sq * FastInvSqrt(sq);
	const float3 u = d / l;
	const float3 v = guRNG.NextVector(1.0f);
	MakeNanoParticle(startPos, u + v * 0.15f, static_cast<int>(l), unitDef, teamNum);
}

void CProjectileHandler::AddNanoParticle(const float3& startPos, const float3& endPos, const UnitDef* unitDef,
                                         int teamNum, float radius, bool inverse, bool highPriority)
{
	const float3 d = endPos - startPos;
	const float sq = d.SqLength();
	if (!(sq >= 1e-6f) || !CanAddNanoParticle(unitDef, highPriority))
		return;
	const float l = sq * FastInvSqrt(sq);
	const float3 u = d / l;
	const float3 v = guRNG.NextVector(1.0f);
	const float3 w = u + v * (radius / l);
	const int lifeTime = static_cast<int>(l / 3.0f);
	if (inverse)
		MakeNanoParticle(startPos + w * l, w * -3.0f, lifeTime, unitDef, teamNum);
	else
		MakeNanoParticle(startPos, w * 3.0f, lifeTime, unitDef, teamNum);
}

float CProjectileHandler::GetParticleSaturation(bool randomize)
{
	const int particles = GetCurrentParticles();
	const float r = guRNG.NextFloat();
	return static_cast<float>(particles) / static_cast<float>(std::max(1, maxParticles)) *
	       (1.0f + 0.3f * r * (randomize ? 1.0f : 0.0f));
}

bool CProjectileHandler::IsConsistent() const
{
	for (const ProjectileMap& registry : projectiles) {
		if (!registry.IsConsistent())
			return false;
		for (const CProjectile* p : registry) {
			if (p == nullptr)
				return false;
		}
	}
	return true;
}
