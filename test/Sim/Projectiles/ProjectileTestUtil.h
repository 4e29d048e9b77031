// Fixture of the projectile tests: the unit world with the projectile handler,
// a plain test projectile that can spawn unsynced effects from its update, and
// an event client that records the projectile events it receives. Main test
// thread, except the test projectiles' updates during the parallel pass.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/TarnelMath.h"

#include <atomic>
#include <string>
#include <vector>

class CTestProjectile : public CProjectile {
public:
	CTestProjectile(const float3& pos, const float3& speed, bool synced, const CUnit* owner = nullptr)
	    : CProjectile(pos, speed, owner, synced, false, false)
	{
		// A plain flying object: the collision tests use shots of their own.
		checkCol = false;
	}

	int GetProjectilesCount() const override { return 1; }
	void Update() override
	{
		CProjectile::Update();
		++updates;
		if (collideFrom > 0 && updates == collideFrom)
			checkCol = true;
		if (spawnEvery > 0 && (updates % spawnEvery) == 0) {
			const std::scoped_lock lock(CProjectile::mut);
			// The child is a plain object that lives a few frames.
			CTestProjectile* child = NewProjectile<CTestProjectile>(pos, float3(0.0f, 0.5f, 0.0f), spawnSynced);
			if (child != nullptr)
				child->ttl = 3;
		}
		if (ttl > 0 && --ttl == 0)
			Delete();
	}

	int updates = 0;
	/// Spawns a child every this many updates (0: never).
	int spawnEvery = 0;
	/// The children are synced, as pieces thrown by a unit a shot kills are.
	bool spawnSynced = false;
	/// Deleted after this many more updates (0: lives on).
	int ttl = 0;
	/// Turns its collisions on in this update (0: never).
	int collideFrom = 0;
};

/// Records "created <id>", "destroyed <id>", "render created <id>" and "render destroyed <id>".
class CProjectileEventLog : public CEventClient {
public:
	CProjectileEventLog() : CEventClient("projectile events", 0, false)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		for (const char* e : {"ProjectileCreated", "ProjectileDestroyed", "RenderProjectileCreated",
		                      "RenderProjectileDestroyed"})
			eventHandler.InsertEvent(this, e);
	}
	~CProjectileEventLog() override { eventHandler.RemoveClient(this); }

	void ProjectileCreated(const CProjectile* p) override { Note("created", p); }
	void ProjectileDestroyed(const CProjectile* p) override { Note("destroyed", p); }
	void RenderProjectileCreated(const CProjectile* p) override { Note("render created", p); }
	void RenderProjectileDestroyed(const CProjectile* p) override { Note("render destroyed", p); }

	std::vector<std::string> log;

private:
	void Note(const char* what, const CProjectile* p) { log.push_back(std::string(what) + " " + std::to_string(p->id)); }
};

class CProjectileWorldTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		// Units take their direction vectors from the heading table.
		TarnelMath::Init();
		CUnitWorldTest::SetUp();
	}

	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Projectiles});
	}

	static CTestProjectile* Make(const float3& pos, const float3& speed, bool synced, const CUnit* owner = nullptr)
	{
		return NewProjectile<CTestProjectile>(pos, speed, synced, owner);
	}

	static const ProjectileMap& Registry(bool synced) { return projectileHandler.GetRegistry(synced); }
};
