// The cannon's ballistic aiming: launch directions for the low and high arcs,
// height-dependent ranges, the direction cache and the shell request.
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

namespace {
/// A cannon of speed 10 per frame under gravity -0.1 (map gravity 90).
class CannonTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		shooter = SpawnSeen("tank", 200.0f, 200.0f, 0);
		def = &NewDef();
		cannon = static_cast<CCannon*>(Arm(shooter, *def));
		// Written after arming, so that these numbers stand whatever the definition gave. On level
		// ground they reach at most 10 x 10 / 0.1 = 1000, the figure behind the expected values in
		// the tests.
		cannon->projectileSpeed = 10.0f;
		cannon->gravity = -0.1f;
	}
	CUnit* shooter = nullptr;
	WeaponDef* def = nullptr;
	CCannon* cannon = nullptr;
};

void ExpectNear(const float3& got, const float3& want, const std::string& what)
{
	EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
	EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
	EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}
} // namespace

TEST_F(CannonTest, LaunchDirectionsSolveTheArc)
{
	struct Case {
		float3 target;
		bool high;
		float3 dir;
	};
	// At 500 of the 1000 possible, the sine of twice the launch angle is 0.5, which gives 15
	// degrees for the low arc and 75 for the high one. The inexact 0.999996 is expected as it
	// stands, since the tolerance is only 1e-6.
	const Case cases[] = {
	    {{500.0f, 0.0f, 0.0f}, false, {0.965922f, 0.258819f, 0.0f}},
	    {{500.0f, 0.0f, 0.0f}, true, {0.258817f, 0.965923f, 0.0f}},
	    {{600.0f, -100.0f, 0.0f}, false, {0.990455f, 0.137813f, 0.0f}},
	    // out of reach: the flat direction, from the fast normalisation
	    {{2000.0f, 0.0f, 0.0f}, false, {0.999996f, 0.0f, 0.0f}},
	    {{0.0f, 300.0f, 0.0f}, false, {0.0f, 0.999996f, 0.0f}},
	    {{0.0f, -300.0f, 0.0f}, false, {0.0f, 0.999996f, 0.0f}},
	};
	for (const Case& c : cases) {
		cannon->highTrajectory = c.high;
		ExpectNear(cannon->CalcWantedDir(c.target), c.dir, c.target.str() + (c.high ? " high" : " low"));
	}
	cannon->highTrajectory = true;
	// A target at the muzzle itself has no horizontal direction, so the high arc goes straight up.
	EXPECT_EQ(cannon->CalcWantedDir(ZeroVector), float3(0.0f, 10.0f, 0.0f).SafeNormalized());
}

TEST_F(CannonTest, TheRangeGrowsTowardsTargetsBelow)
{
	// A negative factor asks UpdateRange to derive it.
	cannon->heightBoostFactor = -1.0f;
	cannon->UpdateRange(800.0f);
	// The wanted range of 800 over the 1000 that the speed and gravity allow.
	EXPECT_NEAR(cannon->rangeBoostFactor, 0.8f, 1e-6f);
	EXPECT_NEAR(cannon->heightBoostFactor, 1.341640f, 1e-6f);
	const std::pair<float, float> cases[] = {{0.0f, 800.0f}, {-50.0f, 844.3718f}, {-200.0f, 975.9601f},
	                                         {100.0f, 709.8386f}};
	for (const auto& [h, r] : cases)
		EXPECT_NEAR(cannon->GetRange2D(0.0f, h), r, 1e-3f) << "height difference " << h;

	const float factor = cannon->heightBoostFactor;
	cannon->UpdateRange(600.0f);
	EXPECT_EQ(cannon->heightBoostFactor, factor) << "derived once";
}

TEST_F(CannonTest, ALaunchDirectionIsReusedWhileTheTargetMovesLessThanTwoUnits)
{
	const float3 first = cannon->GetWantedDir(float3(500.0f, 0.0f, 0.0f));
	// The offset is about 3.3 long but below 2 on each axis, so the axes are compared one by one.
	EXPECT_EQ(cannon->GetWantedDir(float3(501.9f, 1.9f, -1.9f)), first);
	// Only 0.1 from the vector asked for last, but a full 2 from the one the direction was
	// computed for. The cache measures from the latter, so a slowly drifting target cannot keep an
	// old direction for good.
	const float3 moved = cannon->GetWantedDir(float3(502.0f, 0.0f, 0.0f));
	EXPECT_FALSE(moved.binarySame(first));
	EXPECT_TRUE(cannon->lastTargetVec.binarySame(float3(502.0f, 0.0f, 0.0f)));
}

TEST_F(CannonTest, AShellLeavesTheMuzzleWithItsLifetime)
{
	struct Case {
		int ttl;
		bool bounce;
		int want;
	};
	// 400 across at about 9.79 per frame horizontally: 41 frames
	const Case cases[] = {{0, false, 82}, {0, true, 164}, {17, false, 17}};
	for (const Case& c : cases) {
		def->groundBounce = c.bounce;
		def->numBounce = 2;
		def->bounceRebound = 1.5f;
		cannon->ttl = c.ttl;
		cannon->currentTargetPos = cannon->weaponMuzzlePos + float3(400.0f, 0.0f, 0.0f);
		shells.clear();
		cannon->FireImpl(false);
		ASSERT_EQ(shells.size(), 1u);
		const ProjectileParams& p = shells[0];
		EXPECT_EQ(p.ttl, c.want) << c.ttl << " " << c.bounce;
		EXPECT_EQ(p.pos, cannon->weaponMuzzlePos);
		EXPECT_EQ(p.end, cannon->currentTargetPos);
		EXPECT_EQ(p.gravity, -0.1f);
		EXPECT_NEAR(p.speed.Length(), 10.0f, 1e-3f);
		EXPECT_EQ(p.owner, shooter);
		EXPECT_EQ(p.weaponID, 0u);
	}
}

TEST_F(CannonTest, ProjectileSpeedZeroAlwaysHasAFreeLineOfFire)
{
	// With no speed there is no arc to test, so the answer must be true even for a target this far
	// away.
	cannon->projectileSpeed = 0.0f;
	const float3 far(900.0f, 10.0f, 900.0f);
	EXPECT_TRUE(cannon->HaveFreeLineOfFire(cannon->weaponMuzzlePos, far, SWeaponTarget(far, true)));
}
