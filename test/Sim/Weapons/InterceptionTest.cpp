// Interception: which interceptors learn of which enemy projectiles (masks,
// alliances, Lua's veto, coverage, at launch and in the regular pass), and an
// anti-missile weapon shooting a missile down before it reaches a building.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
/// Vetoes every interception question while `veto` is set, and counts the questions.
class CInterceptVeto : public CEventClient {
public:
	CInterceptVeto() : CEventClient("[veto]", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CInterceptVeto() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "AllowWeaponInterceptTarget"; }
	bool AllowWeaponInterceptTarget(const CUnit*, const CWeapon*, const CProjectile*) override
	{
		++asked;
		return !veto;
	}
	bool veto = false;
	int asked = 0;
};

/// The explosions in order: the projectile and what it hit.
class CExplosionOrder : public IExplosionListener {
public:
	CExplosionOrder() { CExplosionCreator::AddExplosionListener(this); }
	~CExplosionOrder() override { CExplosionCreator::RemoveExplosionListener(this); }
	void ExplosionOccurred(const CExplosionParams& p) override { seen.push_back({p.projectileID, p.hitObject.weapon}); }
	std::vector<std::pair<int, const CWeapon*>> seen;
};

/// An interceptor of team 0 at (100, 100) covering 300 around it.
class InterceptionTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		guard = SpawnSeen("tank", 100.0f, 100.0f, 0);
		ScriptOf(guard)->answerAim = true;
		WeaponDef& anti = MissileDef();
		anti.interceptor = 1;
		anti.coverageRange = 300.0f;
		anti.range = 400.0f;
		anti.projectilespeed = 20.0f;
		anti.startvelocity = 20.0f;
		anti.tracks = true;
		anti.turnrate = 1.0f;
		anti.damages.damageAreaOfEffect = 30.0f;
		interceptor = Arm(guard, anti);
	}

	WeaponDef& MissileDef()
	{
		WeaponDef& d = NewDef("MissileLauncher");
		d.projectileType = 512;
		d.projectilespeed = 10.0f;
		d.startvelocity = 10.0f;
		d.range = 1500.0f;
		d.damages.damageAreaOfEffect = 8.0f;
		return d;
	}

	/// A targetable missile of the team from `from` towards `to`; ally team -1 for team -1.
	CMissileProjectile* Launch(int team, const float3& from, const float3& to)
	{
		WeaponDef& d = MissileDef();
		d.targetable = 1;
		ProjectileParams p;
		p.weaponDef = &d;
		p.pos = from;
		p.end = to;
		p.speed = (to - from).SafeNormalize() * 10.0f;
		p.ttl = 300;
		p.ownerID = 0;
		p.teamID = static_cast<std::uint32_t>(team);
		const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
		return (id == ~0u) ? nullptr : static_cast<CMissileProjectile*>(projectileHandler.GetProjectile(static_cast<int>(id), true));
	}

	bool Listed(const CWeaponProjectile* p) const
	{
		const std::vector<int>& ids = interceptor->incomingProjectileIDs;
		return std::count(ids.begin(), ids.end(), p->id) == 1;
	}

	CUnit* guard = nullptr;
	CWeapon* interceptor = nullptr;
};
} // namespace

TEST_F(InterceptionTest, EnemiesAndTeamlessShotsAreListedAtLaunchAndAlliesNever)
{
	gs->frameNum = 7;
	CMissileProjectile* enemy = Launch(2, float3(900, 300, 900), float3(150, 10, 150));
	CMissileProjectile* teamless = Launch(-1, float3(900, 300, 100), float3(150, 10, 100));
	CMissileProjectile* allied = Launch(1, float3(100, 300, 900), float3(150, 10, 150));
	ASSERT_NE(enemy, nullptr);
	EXPECT_EQ(teamless->GetAllyteamID(), -1);
	EXPECT_TRUE(Listed(enemy)) << "in the frame of its launch, not at frame 15";
	EXPECT_TRUE(Listed(teamless));
	EXPECT_FALSE(Listed(allied));
	interceptHandler.Update(true);
	EXPECT_EQ(interceptor->incomingProjectileIDs.size(), 2u) << "no id twice";

	// far from the covered circle and heading elsewhere: not yet
	CMissileProjectile* passing = Launch(2, float3(900, 300, 900), float3(900, 10, 500));
	EXPECT_FALSE(Listed(passing));
	// the list forgets a projectile that is gone
	enemy->deleteMe = true;
	projectileHandler.Update();
	projectileHandler.Update();
	EXPECT_EQ(interceptor->incomingProjectileIDs.size(), 1u);
}

TEST_F(InterceptionTest, LuaKeepsAShotOffTheListForOnePassOnly)
{
	CInterceptVeto veto;
	veto.veto = true;
	gs->frameNum = 7;
	CMissileProjectile* enemy = Launch(2, float3(900, 300, 900), float3(150, 10, 150));
	EXPECT_FALSE(Listed(enemy));
	EXPECT_GT(veto.asked, 0);
	veto.veto = false;
	gs->frameNum = 8;
	interceptHandler.Update(false);
	EXPECT_FALSE(Listed(enemy)) << "the regular pass runs every 15 frames";
	gs->frameNum = 15;
	interceptHandler.Update(false);
	EXPECT_TRUE(Listed(enemy));
}

TEST_F(InterceptionTest, AStraightPathThatMeetsNoGroundIsMeasuredAtItsClosestApproach)
{
	// flying level above the ground past the guard: 250 beside it and 50 above at the closest
	// point, aimed far beyond the circle
	const float3 from(900, 60, 350);
	const float3 to(-2000, 60, 350);
	CMissileProjectile* past = Launch(2, from, to);
	ASSERT_NE(past, nullptr);
	EXPECT_TRUE(CInterceptHandler::Threatens(interceptor, past));
	// 350 beside it: outside the sphere of 300 even at the closest point
	CMissileProjectile* wide = Launch(2, float3(900, 60, 450), float3(-2000, 60, 450));
	EXPECT_FALSE(CInterceptHandler::Threatens(interceptor, wide));
}

TEST_F(InterceptionTest, TheInterceptorShootsTheMissileDownBeforeItReachesTheBuilding)
{
	WeaponProjectileFactory::SetCreator(8, nullptr);
	CUnit* building = SpawnSeen("tank", 250.0f, 200.0f, 0);
	CUnit* launcherUnit = SpawnSeen("tank", 900.0f, 900.0f, 2);
	WeaponDef& attack = MissileDef();
	attack.targetable = 1;
	attack.tracks = true;
	attack.turnrate = 0.2f;
	CWeapon* launcher = Arm(launcherUnit, attack);
	ASSERT_TRUE(launcher->Attack(SWeaponTarget(building, true)));
	const float health = building->health;

	CExplosionOrder explosions;
	gs->frameNum = 7;
	launcher->Fire(false);
	const auto missiles = projectileHandler.GetProjectilesOf<CMissileProjectile>();
	ASSERT_EQ(missiles.size(), 1u);
	const int missileID = missiles[0]->id;
	EXPECT_TRUE(Listed(missiles[0])) << "listed in the frame of its launch";

	int interceptorShot = -1;
	for (int f = 8; f < 400 && explosions.seen.empty(); ++f) {
		gs->frameNum = f;
		if (f % 15 == 0)
			interceptor->SlowUpdate();
		interceptor->Update();
		if (interceptorShot < 0 && projectileHandler.GetProjectilesOf<CMissileProjectile>().size() > 1)
			interceptorShot = f;
		projectileHandler.Update();
		interceptHandler.Update(false);
	}
	EXPECT_GE(interceptorShot, 15) << "it aims at its next slow update";
	ASSERT_EQ(explosions.seen.size(), 2u);
	EXPECT_EQ(explosions.seen[0], std::make_pair(missileID, static_cast<const CWeapon*>(launcher)))
	    << "the missile goes first, on its own weapon";
	EXPECT_NE(explosions.seen[1].first, missileID);
	for (int f = 0; f < 200; ++f)
		projectileHandler.Update();
	EXPECT_EQ(building->health, health);
}

TEST_F(InterceptionTest, APassDecidesAgainWhatMovedOrChangedSideSinceTheLastOne)
{
	gs->frameNum = 7;
	// aimed far beside the circle and far from it: not listed at its launch
	CMissileProjectile* passing = Launch(2, float3(900, 300, 900), float3(900, 10, 500));
	ASSERT_NE(passing, nullptr);
	ASSERT_FALSE(Listed(passing));
	interceptHandler.Update(true);
	EXPECT_FALSE(Listed(passing)) << "nothing changed";

	// the projectile turned towards the covered circle
	passing->targetPos = float3(120, 10, 120);
	interceptHandler.Update(true);
	EXPECT_TRUE(Listed(passing));

	// the interceptor moved next to a projectile that did not move
	CMissileProjectile* far = Launch(2, float3(900, 300, 100), float3(900, 10, 300));
	ASSERT_FALSE(Listed(far));
	interceptor->aimFromPos = float3(850, 20, 150);
	interceptHandler.Update(true);
	EXPECT_TRUE(Listed(far));

	// a projectile that became allied (the ally table changed) is not listed; one that
	// became an enemy again is
	interceptor->aimFromPos = float3(100, 20, 100);
	CMissileProjectile* friendly = Launch(2, float3(900, 300, 900), float3(150, 10, 150));
	EXPECT_TRUE(Listed(friendly));
	teamHandler.SetAllied(guard->allyteam, friendly->GetAllyteamID(), true);
	CMissileProjectile* later = Launch(2, float3(900, 300, 800), float3(150, 10, 150));
	EXPECT_FALSE(Listed(later)) << "allied by now";
	teamHandler.SetAllied(guard->allyteam, friendly->GetAllyteamID(), false);
	interceptHandler.Update(true);
	EXPECT_TRUE(Listed(later));
	EXPECT_EQ(std::count(interceptor->incomingProjectileIDs.begin(), interceptor->incomingProjectileIDs.end(),
	                     friendly->id),
	          1)
	    << "no id twice";
}
