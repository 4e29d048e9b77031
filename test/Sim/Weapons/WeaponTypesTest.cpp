// The direct-fire weapon types and the missile and starburst launchers: what
// each shot asks of the projectile factory (speed, lifetime, spread), the laser
// range in whole frames, the hit-scan rifle and the melee blow, the torpedo's
// water rule, and the launchers' lines of fire and ranges.
#include "Sim/Weapons/DGunWeapon.h"
#include "Sim/Weapons/LaserCannon.h"
#include "Sim/Weapons/MissileLauncher.h"
#include "Sim/Weapons/StarburstLauncher.h"
#include "Sim/Weapons/TorpedoLauncher.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
/// A shooter of team 0 at (200, 200) and an enemy tank of team 2 at (400, 200); every
/// projectile request of the types here is recorded instead of flown.
class WeaponTypesTest : public CWeaponWorldTest {
protected:
	// Code 8 is left out because the base fixture already records it in shells, and the rifle and
	// melee weapons use code 1, which is not recorded here.
	static constexpr int Codes[] = {4, 16, 32, 128, 512, 1024, 2048};

	void SetUp() override
	{
		// The base set-up comes first because it builds the world the two tanks are spawned into.
		CWeaponWorldTest::SetUp();
		for (const int code : Codes)
			WeaponProjectileFactory::SetCreator(code, &Record);
		// The list is static and outlives each fixture object, so requests of an earlier test,
		// with their pointers to its units, must go before this one fires.
		requests.clear();
		shooter = SpawnSeen("tank", 200.0f, 200.0f, 0);
		target = SpawnSeen("tank", 400.0f, 200.0f, 2);
		ScriptOf(shooter)->answerAim = true;
	}
	void TearDown() override
	{
		// The creators are global, so a recorder left in place would still catch the shots of
		// later tests.
		for (const int code : Codes)
			WeaponProjectileFactory::SetCreator(code, nullptr);
		CWeaponWorldTest::TearDown();
	}

	WeaponDef& TypeDef(const char* type, int code)
	{
		WeaponDef& d = NewDef(type);
		d.projectileType = code;
		return d;
	}
	/// Arms the shooter, attacks the tank and runs frames until one request was made.
	const ProjectileParams& FireOnce(CWeapon* w)
	{
		EXPECT_TRUE(w->Attack(SWeaponTarget(target, true)));
		// At most 40 frames, 100 to 139. The list must be empty on entry: with an old request in
		// it the loop would not run and that old one would be returned. Tests that fire twice
		// therefore clear it in between.
		for (int f = 100; f < 140 && requests.empty(); ++f) {
			gs->frameNum = f;
			w->Update();
		}
		EXPECT_FALSE(requests.empty());
		static const ProjectileParams none;
		// The result refers into the list, so it is valid only until the next request or clear.
		// The static empty one keeps the reference valid when nothing was fired.
		return requests.empty() ? none : requests.back();
	}

	static CWeaponProjectile* Record(const ProjectileParams& params)
	{
		requests.push_back(params);
		return nullptr;
	}

	static inline std::vector<ProjectileParams> requests;
	CUnit* shooter = nullptr;
	CUnit* target = nullptr;
};

float3 Unit(const float3& v)
{
	// The vector must not have zero length; callers pass muzzle-to-target distances and shot
	// speeds.
	return v / v.Length();
}
} // namespace

TEST_F(WeaponTypesTest, ALaserCannonsRangeIsWholeFramesOfFlight)
{
	WeaponDef& def = TypeDef("LaserCannon", 128);
	def.range = 100.0f;
	def.projectilespeed = 30.0f;
	CWeapon* w = Arm(shooter, def);
	// 100 / 30 = 3.33, so three whole frames remain: 3 * 30 = 90.
	EXPECT_FLOAT_EQ(w->range, 90.0f);
	w->UpdateProjectileSpeed(40.0f);
	// Two whole frames of 40 fit into the definition's 100 as well as into the 90 from before, so
	// the range is 80 from either.
	EXPECT_FLOAT_EQ(w->range, 80.0f);
	// a speed of nothing counts as the least one, so the range stays finite
	w->UpdateProjectileSpeed(0.0f);
	EXPECT_FLOAT_EQ(w->projectileSpeed, 0.001f);
	EXPECT_TRUE(std::isfinite(w->range));
}

TEST_F(WeaponTypesTest, ASelfExplodingLaserShotLivesTheShorterOfRangeAndTargetFrames)
{
	for (const bool selfExplode : {false, true}) {
		WeaponDef& def = TypeDef("LaserCannon", 128);
		def.selfExplode = selfExplode;
		CWeapon* w = Arm(shooter, def);
		const ProjectileParams& p = FireOnce(w);
		const int flight = static_cast<int>(std::ceil((w->currentTargetPos - w->weaponMuzzlePos).Length() / 10.0f));
		// The target is about 200 away, some 20 frames at speed 10. Were the flight 49 frames or
		// longer, both passes would expect the same lifetime and the flag would go untested.
		ASSERT_LT(flight, 49);
		EXPECT_EQ(p.ttl, selfExplode ? flight : 49) << "range 500 at 10 a frame: 49 frames";
		EXPECT_NEAR(p.speed.Length(), 10.0f, 1e-3f);
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
		requests.clear();
	}
}

TEST_F(WeaponTypesTest, AFlameFliesAlongTheAimAndPutsTheErrorIntoItsSpread)
{
	WeaponDef& def = TypeDef("Flame", 32);
	def.sprayAngle = 0.3f;
	def.duration = 0.5f;
	CWeapon* w = Arm(shooter, def);
	const ProjectileParams& p = FireOnce(w);
	const float3 aim = Unit(w->currentTargetPos - w->weaponMuzzlePos);
	const float3 along = Unit(p.speed);
	EXPECT_NEAR(along.x, aim.x, 1e-6f);
	EXPECT_NEAR(along.y, aim.y, 1e-6f);
	EXPECT_NEAR(along.z, aim.z, 1e-6f);
	// Without error the spread is exactly 0.001 long, as the second half shows, so anything longer
	// must come from the spray angle.
	EXPECT_GT(p.spread.Length(), 0.001f) << "the spray went into the spread";
	// ceil(max(range, distance) / speed * duration) = ceil(500 / 10 * 0.5)
	EXPECT_EQ(p.ttl, 25);

	// without any error the spread is the aim shortened by a thousandth
	CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	// From here p is no longer valid; what the first half needed of it was checked above.
	requests.clear();
	WeaponDef& exact = TypeDef("Flame", 32);
	CWeapon* e = Arm(shooter, exact);
	const ProjectileParams& q = FireOnce(e);
	const float3 dir = Unit(e->currentTargetPos - e->weaponMuzzlePos);
	EXPECT_NEAR(q.spread.x, -dir.x * 0.001f, 1e-7f);
	EXPECT_NEAR(q.spread.z, -dir.z * 0.001f, 1e-7f);
}

TEST_F(WeaponTypesTest, ADGunShotLivesOneFrameAndFlaresLarge)
{
	WeaponDef& def = TypeDef("DGun", 16);
	CWeapon* w = Arm(shooter, def);
	EXPECT_FLOAT_EQ(w->muzzleFlareSize, 1.5f);
	const ProjectileParams& p = FireOnce(w);
	EXPECT_EQ(p.ttl, 1);
	EXPECT_EQ(p.end, w->currentTargetPos);
	EXPECT_EQ(p.target, target);
}

TEST_F(WeaponTypesTest, AnEmgBoltLivesToTheRangeOrTheWeaponsOwnLifetime)
{
	for (const int flighttime : {0, 7}) {
		WeaponDef& def = TypeDef("EmgCannon", 4);
		def.flighttime = flighttime;
		CWeapon* w = Arm(shooter, def);
		// With no lifetime of its own the bolt gets 500 / 10 = 50 frames, one more than a laser
		// shot of the same range and speed.
		EXPECT_EQ(FireOnce(w).ttl, flighttime > 0 ? 7 : 50) << "ceil(max(500, distance) / 10)";
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
		requests.clear();
	}
}

TEST_F(WeaponTypesTest, ATorpedoLauncherAboveWaterIgnoresLandTargetsEvenForSubMissiles)
{
	struct Case {
		bool submissile;
		float muzzleY;
		bool accepts;
	};
	// The tank stands on land at height 10, so only a submissile whose muzzle is below height 0
	// may take it.
	const Case cases[] = {{false, 20.0f, false}, {true, 20.0f, false}, {false, -5.0f, false}, {true, -5.0f, true}};
	for (const Case& c : cases) {
		WeaponDef& def = TypeDef("TorpedoLauncher", 2048);
		def.submissile = c.submissile;
		def.waterweapon = true;
		CWeapon* w = Arm(shooter, def);
		// Set by hand after arming; no weapon update runs before the test below that could move
		// the muzzle again.
		w->weaponMuzzlePos.y = c.muzzleY;
		EXPECT_EQ(w->TestTarget(target->pos, SWeaponTarget(target, true)), c.accepts)
		    << "submissile " << c.submissile << ", muzzle at " << c.muzzleY;
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	}
}

TEST_F(WeaponTypesTest, TheRifleAndTheMeleeWeaponHurtOnlyWhatTheyHit)
{
	for (const char* type : {"Rifle", "Melee"}) {
		WeaponDef& def = TypeDef(type, 1);
		// One entry more than before, so the array is not empty even if the definition starts with
		// none.
		def.damages.damages.assign(def.damages.damages.size() + 1, 100.0f);
		def.damages.paralyzeDamageTime = 0;
		CWeapon* w = Arm(shooter, def);
		// Read anew in each pass, as the rifle has already hurt the tank when the melee weapon's
		// turn comes.
		const float before = target->health;
		// at the ground beside the tank: no unit is hit
		ASSERT_TRUE(w->Attack(SWeaponTarget(float3(300.0f, 10.0f, 400.0f), true)));
		w->Fire(false);
		EXPECT_EQ(target->health, before) << type;
		ASSERT_TRUE(w->Attack(SWeaponTarget(target, true)));
		// Fire is called directly, without the per-frame update, so the wanted direction is
		// renewed here after the switch from the ground to the tank.
		w->UpdateWantedDir();
		w->Fire(false);
		EXPECT_LT(target->health, before) << type;
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	}
}

TEST_F(WeaponTypesTest, TheStarburstFiresStraightUpAndReachesFurtherFromAbove)
{
	WeaponDef& def = TypeDef("StarburstLauncher", 1024);
	def.heightmod = 0.5f;
	def.startvelocity = 3.0f;
	CWeapon* w = Arm(shooter, def);
	// Half of the height difference of 100 is added to range 500 plus the boost of 20: 570.
	EXPECT_FLOAT_EQ(w->GetRange2D(20.0f, 100.0f), 100.0f * 0.5f + 520.0f);
	const ProjectileParams& p = FireOnce(w);
	EXPECT_EQ(p.speed, float3(0.0f, 3.0f, 0.0f)) << "straight up, whatever the target";
	EXPECT_EQ(p.pos, w->weaponMuzzlePos + float3(0.0f, 2.0f, 0.0f));
	EXPECT_EQ(p.ttl, 0) << "no flight time anywhere";
	EXPECT_FLOAT_EQ(p.maxRange, 500.0f);
}

TEST_F(WeaponTypesTest, AMissileLaunchersArcPassesOverFriendsWhenItIsLongEnough)
{
	WeaponDef& def = TypeDef("MissileLauncher", 512);
	def.projectilespeed = 10.0f;
	def.startvelocity = 10.0f;
	CWeapon* w = Arm(shooter, def);
	const float3 src = w->weaponMuzzlePos;
	const float3 far = src + float3(0.0f, 0.0f, 300.0f);
	SpawnSeen("tank", src.x, src.z + 150.0f, 0);

	const float3 atFriend = src + float3(0.0f, 0.0f, 150.0f);
	struct Case {
		float trajectoryHeight;
		float speed;
		float3 tgt;
		bool free;
		const char* why;
	};
	// Eight frames at speed 10 cover 80, less than the 150 to the friend, so the arc is tested; at
	// speed 20 they cover 160 and the straight test applies.
	const Case cases[] = {
	    {0.0f, 10.0f, far, false, "no arc: the straight test, and a friend stands in the middle"},
	    {0.5f, 10.0f, far, true, "the arc passes high over the friend"},
	    {0.5f, 10.0f, atFriend, true, "an object at the target's distance is ignored"},
	    {0.5f, 20.0f, atFriend, false, "closer than eight frames of flight: the straight test again"},
	};
	for (const Case& c : cases) {
		// Changing the definition after arming takes effect because the line-of-fire test reads it
		// at each call.
		def.trajectoryHeight = c.trajectoryHeight;
		def.projectilespeed = c.speed;
		EXPECT_EQ(w->HaveFreeLineOfFire(src, c.tgt, SWeaponTarget()), c.free) << c.why;
	}
}

TEST(MissileArcTest, TheSimulatedArcStartsAtTheSourceAndEndsOnTheTarget)
{
	WeaponDef def;
	def.trajectoryHeight = 0.5f;
	def.projectilespeed = 10.0f;
	def.startvelocity = 10.0f;
	// No owner is needed: the arc comes from the definition and the arguments alone.
	const CMissileLauncher launcher(nullptr, &def);
	const CMissileLauncher::ArcPoints arc = launcher.SimulateArc(600.0f, 60.0f, 600.0f, 0.0f);
	EXPECT_EQ(arc[0], float2(0.0f, 0.0f));
	EXPECT_EQ(arc[8], float2(600.0f, 0.0f));
	float top = 0.0f;
	// The two end points are checked exactly above, so only the seven between them are walked.
	for (int k = 1; k < 8; ++k) {
		EXPECT_GT(arc[k].x, arc[k - 1].x) << "the path moves on at every step";
		top = std::max(top, arc[k].y);
	}
	EXPECT_GT(top, 100.0f) << "half the distance as extra height lifts the path";
}
