// Fixture of the weapon-projectile tests: the feature world (flat ground at
// height 10, units, features, projectiles) with the game helper, a plain shot
// class the factory builds for the cannon type code, definitions made in the
// test, and recorders of the explosions and of the effect generators run (ids
// 0 to 15 record instead of making effects), run by the effects maker as the
// simulation announces them. Main test thread only.
#pragma once

#include "ProjectileTestUtil.h"
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"

#include <memory>
#include <optional>
#include <vector>

/// A shot that flies by the base update alone.
class CTestShot : public CWeaponProjectile {
	CR_DECLARE_DERIVED(CTestShot)

public:
	CTestShot() = default;
	explicit CTestShot(const ProjectileParams& params) : CWeaponProjectile(params) { projectileType = 8; }

	static CWeaponProjectile* Make(const ProjectileParams& params) { return NewProjectile<CTestShot>(params); }
};

/// Every explosion that happened, with the parts the tests look at.
class CExplosionLog : public IExplosionListener {
public:
	struct Entry {
		float3 pos;
		float3 dir;
		const CSolidObject* hit;
		int kind;
		const CWeapon* weapon;
		float defaultDamage;
		float craterAreaOfEffect;
		float damageAreaOfEffect;
		float edgeEffectiveness;
		float explosionSpeed;
		float effectScale;
		bool impactOnly;
		bool spareOwner;
		bool makeCrater;
		int projectileID;
	};
	CExplosionLog() { CExplosionCreator::AddExplosionListener(this); }
	~CExplosionLog() override { CExplosionCreator::RemoveExplosionListener(this); }
	void ExplosionOccurred(const CExplosionParams& p) override
	{
		entries.push_back({p.pos, p.dir, p.hitObject.object, p.hitObject.kind, p.hitObject.weapon,
		                   p.damages.damages.empty() ? 0.0f : p.damages.damages[0], p.craterAreaOfEffect,
		                   p.damageAreaOfEffect, p.edgeEffectiveness, p.explosionSpeed, p.effectScale, p.impactOnly,
		                   p.spareOwner, p.makeCrater, p.projectileID});
	}
	std::vector<Entry> entries;
};

/// A generator that makes nothing and notes its id in the list it was given.
class CRecordingGenerator : public IExplosionGenerator {
public:
	explicit CRecordingGenerator(std::vector<unsigned>& calls) : calls(calls) {}
	bool Explosion(const float3&, const float3&, float, float, float, CUnit*, const ExplosionHitObject&, bool) override
	{
		calls.push_back(generatorID);
		return false;
	}
	std::vector<unsigned>& calls;
};

class CWeaponProjectileTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		WeaponProjectileFactory::SetCreator(8, &CTestShot::Make);
		generatorCalls.clear();
		recorders.clear();
		for (unsigned id = 0; id < 16; ++id) {
			recorders.push_back(std::make_unique<CRecordingGenerator>(generatorCalls));
			recorders.back()->generatorID = id;
			explGenHandler.generators.push_back(recorders.back().get());
		}
		effects.emplace();
	}
	void TearDown() override
	{
		effects.reset();
		explGenHandler.generators.clear();
		WeaponProjectileFactory::SetCreator(8, nullptr);
		CFeatureWorldTest::TearDown();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CFeatureWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::GameHelper});
	}

	/// A cannon definition of the test's own, without gravity's say: shots get it from the map.
	WeaponDef& NewDef(int projectileType = 8)
	{
		defs.push_back(std::make_unique<WeaponDef>());
		WeaponDef& d = *defs.back();
		d.projectileType = projectileType;
		d.range = 1000.0f;
		d.numBounce = -1;
		d.bounceExpGenID = BounceGenerator;
		return d;
	}

	/// A shot of def from pos with that velocity, without gravity.
	static CTestShot* Fire(const WeaponDef& def, const float3& pos, const float3& speed, int ttl = 100)
	{
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = pos;
		p.end = pos + speed * 10.0f;
		p.speed = speed;
		p.ttl = ttl;
		const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
		if (id == ~0u)
			return nullptr;
		auto* shot = static_cast<CTestShot*>(projectileHandler.GetProjectile(static_cast<int>(id), true));
		shot->mygravity = 0.0f;
		return shot;
	}

	static const ProjectileMap& Registry(bool synced) { return projectileHandler.GetRegistry(synced); }

	/// The bounce generator's calls.
	int BounceCalls() const
	{
		int n = 0;
		for (unsigned id : generatorCalls)
			n += (id == BounceGenerator) ? 1 : 0;
		return n;
	}

	static constexpr unsigned BounceGenerator = 7;
	std::vector<unsigned> generatorCalls;
	std::vector<std::unique_ptr<WeaponDef>> defs;

private:
	std::vector<std::unique_ptr<CRecordingGenerator>> recorders;
	std::optional<CEffectsMaker> effects;
};
