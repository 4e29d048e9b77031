#include "Sim/Projectiles/ProjectileHandler.h"

#include "Lua/EventHandler.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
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
                (CR_MEMBER(maxParticles), CR_MEMBER(maxNanoParticles), CR_MEMBER(currentNanoParticles),
                 CR_IGNORED(frameCurrentParticles), CR_IGNORED(frameProjectileCounts), CR_MEMBER(projectiles),
                 CR_IGNORED(inParallelPass), CR_IGNORED(deferredMutex), CR_IGNORED(deferred),
                 CR_IGNORED(tempUnits), CR_IGNORED(tempFeatures)))

namespace {
std::uint32_t RegisteredTimer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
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

void CProjectileHandler::Init()
{
	currentNanoParticles = 0;
	frameCurrentParticles = 0;
	frameProjectileCounts = {};
	ReadSettings();

	projMemPool.Reset();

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
	for (CProjectile* p : deferred)
		projMemPool.Delete(p);
	deferred.clear();
}

int CProjectileHandler::SyncedRandInt(int n)
{
	return static_cast<int>(gsRNG.NextInt(static_cast<std::uint32_t>(n)));
}

int CProjectileHandler::UnsyncedRandInt(int n)
{
	return static_cast<int>(guRNG.NextInt(static_cast<std::uint32_t>(n)));
}

void CProjectileHandler::AddProjectile(CProjectile* p)
{
	if (inParallelPass) {
		TARNEL_ASSERT_MSG(!p->synced, "synced projectile created during the parallel unsynced update");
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
	projectiles[p->synced].Erase(p->id);
	projMemPool.Delete(p);
}

CProjectile* CProjectileHandler::GetProjectile(int id, bool synced) const
{
	CProjectile* const* p = projectiles[synced].Find(id);
	return (p == nullptr) ? nullptr : *p;
}

void CProjectileHandler::CreateAndDeletePass(bool synced)
{
	ProjectileMap& registry = projectiles[synced];
	for (std::size_t i = 0; i < registry.size();) {
		CProjectile* p = registry[i];
		if (p->createMe)
			CreateProjectile(p);
		if (p->deleteMe) {
			// The last projectile now sits at i and is looked at next.
			DestroyProjectile(p);
			continue;
		}
		++i;
	}
}

void CProjectileHandler::MergeDeferred()
{
	// Announced right away: the parallel pass sent nothing for them.
	std::vector<CProjectile*> added;
	added.swap(deferred);
	for (CProjectile* p : added) {
		AddProjectile(p);
		CreateProjectile(p);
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
	for (CProjectile* p : projectiles[true]) {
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
	ProjectileMap& registry = projectiles[false];
	const int n = static_cast<int>(registry.size());
	if (n == 0)
		return;

	CProjectile* const* vault = registry.vault.data();
	inParallelPass = true;
	for_mt_chunk(0, n, [vault](int i) {
		vault[i]->PreUpdate();
		vault[i]->Update();
	});
	inParallelPass = false;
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
	}
	frameCurrentParticles = 0;
	for (const bool synced : {true, false}) {
		for (const CProjectile* p : projectiles[synced])
			frameCurrentParticles += p->GetProjectilesCount();
	}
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
	return frameCurrentParticles;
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
