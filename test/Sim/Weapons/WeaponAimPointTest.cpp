// Where weapons aim: leading a moving target (simple, limited, safe
// intercept), no lead or error on a still one, ground targets under water, and
// the border of the target's volume.
#include "Map/Ground.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
/// A target fleeing along +x at 1 per frame, 300 in front of the weapon.
class WeaponAimPointTest : public CWeaponWorldTest {
protected:
	// Spawns both units afresh for each test. The shooter is on ally team 0 and the target on 2,
	// and the target starts out moving, so a test that needs a still one has to stop it first.
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		shooter = SpawnSeen("tank", 100.0f, 500.0f, 0);
		target = SpawnSeen("tank", 400.0f, 500.0f, 2);
		target->SetVelocityAndSpeed(float3(1.0f, 0.0f, 0.0f));
	}

	CWeapon* ArmAt(WeaponDef& def, UnitDefWeapon slot = UnitDefWeapon())
	{
		CWeapon* w = Arm(shooter, def, slot);
		// Placing the weapon relative to the target, not to the shooter, fixes the distance at
		// exactly 300 wherever spawning put the units. The muzzle shares the point, so code that
		// measures from either one gets the same flight path.
		w->aimFromPos = static_cast<float3>(target->pos) - float3(300.0f, 0.0f, 0.0f);
		w->weaponMuzzlePos = w->aimFromPos;
		return w;
	}

	CUnit* shooter = nullptr;
	CUnit* target = nullptr;
};

class WeaponWaterAimTest : public WeaponAimPointTest {
protected:
	void SetUp() override
	{
		// Has to come before the base SetUp, since that is where the world is prepared.
		withLake = true;
		WeaponAimPointTest::SetUp();
	}
};
} // namespace

TEST_F(WeaponAimPointTest, TheLeadFollowsTheFlightTimeAndItsLimit)
{
	struct Case {
		float leadLimit;
		float length;
	};
	// A flight of 30 frames at 1 per frame gives a lead of 30. A limit of -1 means no limit, 100
	// is not reached and 0 removes the lead. A limit of 20 gives 30 * 20 / 30.01 = 19.99334, so a
	// cut lead ends just under its limit.
	const Case cases[] = {{-1.0f, 30.0f}, {20.0f, 19.99334f}, {0.0f, 0.0f}, {100.0f, 30.0f}};
	for (const Case& c : cases) {
		WeaponDef& def = NewDef("EmgCannon");
		def.leadLimit = c.leadLimit;
		CWeapon* w = ArmAt(def);
		w->predictSpeedMod = 1.7f;
		const float3 lead = w->GetLeadVec(target);
		EXPECT_NEAR(lead.x, c.length, 1e-4f) << "limit " << c.leadLimit;
		EXPECT_EQ(lead.y, 0.0f);
		EXPECT_EQ(lead.z, 0.0f);
	}
}

TEST_F(WeaponAimPointTest, TheSafeInterceptTimeIsMinusOneForATargetFasterThanTheShot)
{
	WeaponDef& def = NewDef("EmgCannon");
	CWeapon* w = ArmAt(def);
	// The shot gains 9 per frame on the fleeing target, so closing 300 takes 300 / 9 = 33.33
	// frames. At 12 per frame the target outruns it and no such time exists.
	EXPECT_NEAR(w->GetSafeInterceptTime(target, 1.0f), 33.33333f, 1e-4f);
	target->SetVelocityAndSpeed(float3(12.0f, 0.0f, 0.0f));
	EXPECT_EQ(w->GetSafeInterceptTime(target, 1.0f), -1.0f);
}

TEST_F(WeaponAimPointTest, AStillTargetGetsNoLeadAndNoMoveError)
{
	WeaponDef& def = NewDef("EmgCannon");
	def.targetMoveError = 1.0f;
	CWeapon* w = ArmAt(def);
	// The error vector and targetMoveError are both non-zero on purpose: with either at zero the
	// equality below would hold even if speed were ignored.
	w->errorVector = float3(0.5f, 0.5f, 0.5f);
	target->SetVelocityAndSpeed(ZeroVector);
	const float3 expected = static_cast<float3>(target->aimPos) + target->GetErrorVector(shooter->allyteam);
	EXPECT_EQ(w->GetUnitLeadTargetPos(target), expected);

	target->SetVelocityAndSpeed(float3(1.0f, 0.0f, 0.0f));
	EXPECT_NE(w->GetUnitPositionWithError(target), expected) << "a moving one is missed by its move error";
}

TEST_F(WeaponAimPointTest, AccurateLeadingNeverGivesANonFiniteLead)
{
	WeaponDef& def = NewDef("EmgCannon");
	def.myGravity = 0.1f;
	UnitDefWeapon slot;
	slot.accurateLeading = 10;
	CWeapon* w = ArmAt(def, slot);
	// The last speed overflows a float when squared, which is how an infinite or NaN lead could
	// arise.
	for (const float speed : {1.0f, 50.0f, 1e30f}) {
		target->SetVelocityAndSpeed(float3(speed, 0.0f, 0.0f));
		const float3 lead = w->GetLeadVec(target);
		EXPECT_TRUE(std::isfinite(lead.x) && std::isfinite(lead.y) && std::isfinite(lead.z)) << speed;
	}
}

TEST_F(WeaponWaterAimTest, AGroundTargetUnderWaterIsAimedAtTheSurfaceUnlessTheWeaponSwims)
{
	const float3 lakeBed(900.0f, -40.0f, 500.0f);
	// Guards the premise: without deep water at this spot the two cases would not differ.
	ASSERT_LT(CGround::GetHeightReal(lakeBed.x, lakeBed.z), -30.0f);
	for (const bool swims : {false, true}) {
		WeaponDef& def = NewDef("EmgCannon");
		def.waterweapon = swims;
		CWeapon* w = ArmAt(def);
		const float3 aim = w->GetLeadTargetPos(SWeaponTarget(lakeBed, true));
		// A swimming weapon gets the real ground height, not the -40 that was passed in.
		EXPECT_EQ(aim.y, swims ? CGround::GetHeightReal(lakeBed.x, lakeBed.z) : 0.0f) << swims;
	}
}

TEST_F(WeaponAimPointTest, TheTargetBorderIsTheNearSurfaceOrTheMuzzleInside)
{
	WeaponDef& def = NewDef("EmgCannon");
	def.targetBorder = 1.0f;
	CWeapon* w = ArmAt(def);
	target->SetVelocityAndSpeed(ZeroVector);
	const float3 centre = target->aimPos;
	const float3 dir = (centre - w->weaponMuzzlePos).SafeNormalize();
	const float3 border = w->GetTargetBorderPos(target, centre, dir);
	// The two bounds allow for the shape of the volume: the border is more than 1 before the
	// centre but less than two radii from it.
	EXPECT_LT(border.x, centre.x - 1.0f) << "in front of the centre";
	EXPECT_GT(border.x, centre.x - target->radius * 2.0f);

	w->weaponMuzzlePos = centre;
	EXPECT_EQ(w->GetTargetBorderPos(target, centre, dir), centre) << "inside: the muzzle itself";
}
