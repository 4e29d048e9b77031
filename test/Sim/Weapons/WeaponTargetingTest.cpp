// The weapon's target decisions: the target value itself, range shapes, the
// line of fire, automatic targets, the rotation test's borrowed pose and the vector
// pass's kept ground under the aim point.
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {
// Puts one tank of team 0 at (200, 200) as the shooter, but leaves it without a weapon from the
// test itself: each test arms it with its own definition. The expected results in the tests are
// worked out from this position, so moving the spawn breaks them.
class WeaponTargetingTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		shooter = SpawnSeen("tank", 200.0f, 200.0f, 0);
	}
	CUnit* shooter = nullptr;
};

class WeaponLineOfFireTest : public WeaponTargetingTest {
protected:
	void SetUp() override
	{
		// The flag has to be in place before the base set-up runs, because that call prepares the
		// world and already spawns the shooter into it.
		withRidge = true;
		WeaponTargetingTest::SetUp();
	}
};

// Compares raw bytes rather than values. The tolerant comparison of positions would hide a tiny
// drift, and this one even tells 0.0 from -0.0, which is what the bit-for-bit tests below need.
bool SameBits(const float3& a, const float3& b)
{
	return std::memcmp(&a, &b, sizeof(float3)) == 0;
}
} // namespace

TEST(WeaponTargetTest, TargetsDifferByKindFlagsAndWhatTheyName)
{
	// Made-up addresses that no unit lives at. They serve only as distinct pointer values, so
	// constructing or comparing a target must not dereference its unit.
	CUnit* a = reinterpret_cast<CUnit*>(0x10);
	CUnit* b = reinterpret_cast<CUnit*>(0x20);
	EXPECT_EQ(SWeaponTarget(), SWeaponTarget());
	EXPECT_EQ(SWeaponTarget(a, true), SWeaponTarget(a, true));
	EXPECT_NE(SWeaponTarget(a, true), SWeaponTarget(b, true));
	EXPECT_NE(SWeaponTarget(a, true), SWeaponTarget(a, false));
	EXPECT_NE(SWeaponTarget(a, false, true), SWeaponTarget(a, false, false));
	// Positions compare with a tolerance: a difference of 0.00005 in x still names the same
	// target, while 0.001 on the next line makes another one.
	EXPECT_EQ(SWeaponTarget(float3(1, 2, 3), false), SWeaponTarget(float3(1.00005f, 2, 3), false));
	EXPECT_NE(SWeaponTarget(float3(1, 2, 3), false), SWeaponTarget(float3(1.001f, 2, 3), false));
	// With both a unit and a position given, the unit decides the kind; the position counts only
	// when the unit is null.
	EXPECT_EQ(SWeaponTarget(nullptr, float3(5, 0, 5), true).type, GroundTarget);
	EXPECT_EQ(SWeaponTarget(a, float3(5, 0, 5), true).type, UnitTarget);
	SWeaponTarget manual(a, false);
	manual.isManualFire = true;
	EXPECT_NE(manual, SWeaponTarget(a, false));
}

TEST(WeaponTargetTest, ASavedTargetOfAnUnknownKindOrAMismatchedPointerIsRefused)
{
	CUnit* u = reinterpret_cast<CUnit*>(0x10);
	// The kind is a plain int so that the table can also hold values outside the known kinds, such
	// as -1.
	struct Case {
		int type;
		bool withUnit;
		bool sound;
	};
	// A kind passes only if its unit pointer agrees with it: a unit target needs one, a ground
	// target must not have one. An intercept target is refused here, where nothing was set for it
	// to intercept.
	const Case cases[] = {{NoTarget, false, true}, {UnitTarget, true, true}, {GroundTarget, false, true},
	                      {UnitTarget, false, false}, {GroundTarget, true, false}, {4, false, false},
	                      {-1, false, false}, {InterceptTarget, false, false}};
	for (const Case& c : cases) {
		SWeaponTarget t;
		t.type = c.type;
		t.unit = c.withUnit ? u : nullptr;
		t.groundPos = float3(1, 2, 3);
		EXPECT_EQ(t.Sanitize(), c.sound) << "kind " << c.type;
		// Refusing is more than returning false: the target must also have been reset until it
		// equals an empty one.
		if (!c.sound) {
			EXPECT_EQ(t, SWeaponTarget()) << "kind " << c.type;
		}
	}
}

TEST_F(WeaponTargetingTest, RangesFollowTheirShapes)
{
	CUnit* target = SpawnSeen("tank", 600.0f, 600.0f, 2);
	struct Case {
		float cylinder;
		float heightmod;
		bool ground;
		float across;
		float up;
		bool inRange;
	};
	// The range is 500 here. A full cylinder bounds distance across and height separately for a
	// unit target, so 499 across and 400 up passes, but 600 up fails. A ground target gets a
	// sphere despite the cylinder: 499 and 400 make about 640, too far, while 299 and 400 make
	// about 499.4. Without a cylinder, heightmod 0 ignores height altogether, so 5000 up still
	// passes, and heightmod 1 gives the sphere again.
	const Case cases[] = {
	    {1.0f, 1.0f, false, 499.0f, 400.0f, true},  {1.0f, 1.0f, false, 501.0f, 0.0f, false},
	    {1.0f, 1.0f, false, 100.0f, 600.0f, false}, {1.0f, 1.0f, true, 499.0f, 400.0f, false},
	    {1.0f, 1.0f, true, 299.0f, 400.0f, true},   {0.0f, 0.0f, false, 10.0f, 5000.0f, true},
	    {0.0f, 1.0f, false, 10.0f, 5000.0f, false}, {0.0f, 1.0f, false, 299.0f, 400.0f, true},
	};
	for (const Case& c : cases) {
		WeaponDef& def = NewDef("EmgCannon");
		def.cylinderTargeting = c.cylinder;
		def.heightmod = c.heightmod;
		CWeapon* w = Arm(shooter, def);
		// Measured from the weapon's own aim point, so that across and up are the exact offsets in
		// the table. The tank's real position does not enter into this point; it only makes the
		// target a unit one.
		const float3 pos = w->aimFromPos + float3(c.across, c.up, 0.0f);
		const SWeaponTarget t = c.ground ? SWeaponTarget(pos, true) : SWeaponTarget(target, true);
		EXPECT_EQ(w->TestRange(pos, t), c.inRange)
		    << "cylinder " << c.cylinder << " heightmod " << c.heightmod << " ground " << c.ground << " at "
		    << c.across << ", " << c.up;
	}
}

TEST_F(WeaponTargetingTest, AShapedRangeIsNeverNaNForALengthAHairAboveOne)
{
	WeaponDef& def = NewDef("BeamLaser");
	def.cylinderTargeting = 1.0f;
	CWeapon* w = Arm(shooter, def);
	// The length is just over one in float, so one minus its square is slightly negative and an
	// unguarded square root of it would be NaN. EXPECT_NEAR fails on NaN, so the line below
	// catches that too.
	const float r = w->GetShapedWeaponRange(float3(0.0f, 1.0000001f, 0.0f), 500.0f);
	EXPECT_NEAR(r, 500.0f, 0.001f);
	EXPECT_EQ(w->GetShapedWeaponRange(float3(1.0f, 0.0f, 0.0f), 500.0f), 500.0f);
}

TEST_F(WeaponLineOfFireTest, AGroundHitNearTheTargetStillLetsTheShotThrough)
{
	const float3 src(200.0f, 30.0f, 200.0f);
	const float3 behindHill(330.0f, CGround::GetHeightReal(330.0f, 200.0f), 200.0f);
	// The same shot over the ridge is tried twice, and only the area of effect differs. At 16 the
	// ground hit is too far from the target and blocks the shot; at 64 it is near enough to be let
	// through.
	for (const float aoe : {16.0f, 64.0f}) {
		WeaponDef& def = NewDef("EmgCannon");
		def.damages.damageAreaOfEffect = aoe;
		CWeapon* w = Arm(shooter, def);
		EXPECT_EQ(w->HaveFreeLineOfFire(src, behindHill, SWeaponTarget(behindHill, true)), aoe == 64.0f) << aoe;
	}
	WeaponDef& ignoring = NewDef("EmgCannon");
	ignoring.avoidGround = false;
	CWeapon* w = Arm(shooter, ignoring);
	const float3 farBehind(450.0f, GroundHeight, 200.0f);
	EXPECT_TRUE(w->HaveFreeLineOfFire(src, farBehind, SWeaponTarget(farBehind, true))) << "no ground trace";
}

TEST_F(WeaponTargetingTest, WithoutSpreadAnEnemyInTheWayDoesNotBlockButAFriendDoes)
{
	CUnit* enemy = SpawnSeen("tank", 300.0f, 200.0f, 2);
	(void)enemy;
	WeaponDef& def = NewDef("EmgCannon");
	def.avoidFriendly = true;
	CWeapon* w = Arm(shooter, def);
	// The line runs along z = 200 from x = 200 to 450, straight through the enemy at 300 and later
	// the friend at 350. Nothing but the friend's arrival changes between the two checks.
	const float3 src(200.0f, 18.0f, 200.0f);
	const float3 tgt(450.0f, 18.0f, 200.0f);
	EXPECT_TRUE(w->HaveFreeLineOfFire(src, tgt, SWeaponTarget(tgt, true)));
	Spawn("tank", 350.0f, 200.0f, 1);
	EXPECT_FALSE(w->HaveFreeLineOfFire(src, tgt, SWeaponTarget(tgt, true))) << "an ally of team 0 blocks";
}

TEST_F(WeaponTargetingTest, AutomaticTargetsPreferGoodCategoriesAndNeutralsNeedFireAtWill)
{
	WeaponDef& def = NewDef("EmgCannon");
	def.allowNonBlockingAim = true;
	UnitDefWeapon slot;
	// A bit mask: category 1 shares a bit with it and is bad, category 2 does not and is good.
	slot.badTargetCat = 1u;
	CWeapon* w = Arm(shooter, def, slot);

	CUnit* bad = SpawnSeen("tank", 250.0f, 200.0f, 2);
	bad->category = 1;
	gs->frameNum = 100;
	ASSERT_TRUE(w->AutoTarget());
	EXPECT_EQ(w->currentTarget.unit, bad) << "the bad category is the fallback when nothing else passes";

	CUnit* good = SpawnSeen("tank", 350.0f, 200.0f, 2);
	good->category = 2;
	gs->frameNum = 200;
	ASSERT_TRUE(w->AllowWeaponAutoTarget()) << "a bad-category target is always re-examined";
	ASSERT_TRUE(w->AutoTarget());
	EXPECT_EQ(w->currentTarget.unit, good);

	// a neutral unit only at the fire state above fire at will (the weapon does not avoid
	// neutrals, or its target would block its own line of fire)
	CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	WeaponDef& neutralDef = NewDef("EmgCannon");
	neutralDef.avoidNeutral = false;
	// The earlier weapon was freed with the rest of the shooter's weapons, so w must not be used
	// from here on.
	CWeapon* plain = Arm(shooter, neutralDef);
	bad->neutral = good->neutral = true;
	EXPECT_FALSE(plain->AutoTarget());
	shooter->fireState = 3;
	EXPECT_TRUE(plain->AutoTarget());
}

TEST_F(WeaponTargetingTest, AUserTargetIsKeptAndAPlainOneIsReexaminedAfter66Frames)
{
	CWeapon* w = Arm(shooter, NewDef("EmgCannon"));
	CUnit* first = SpawnSeen("tank", 300.0f, 200.0f, 2);
	SpawnSeen("tank", 260.0f, 200.0f, 2);

	ASSERT_TRUE(w->Attack(SWeaponTarget(first, true)));
	gs->frameNum = 1000;
	EXPECT_FALSE(w->AllowWeaponAutoTarget()) << "a valid user target stays";

	ASSERT_TRUE(w->Attack(SWeaponTarget(first, false)));
	gs->frameNum = 2000;
	ASSERT_TRUE(w->AllowWeaponAutoTarget());
	// The result is ignored because it does not matter which enemy is chosen. The call restarts
	// the wait at frame 2000, so 2065 is still too early and 2066 is the first frame that allows
	// another search.
	w->AutoTarget();
	for (const int f : {2015, 2030, 2065}) {
		gs->frameNum = f;
		EXPECT_FALSE(w->AllowWeaponAutoTarget()) << "frame " << f;
	}
	gs->frameNum = 2066;
	EXPECT_TRUE(w->AllowWeaponAutoTarget());
}

TEST_F(WeaponTargetingTest, TryTargetHeadingPutsThePoseBackBitForBit)
{
	shooter->heading = 1234;
	// The vectors are tilted and set independently of the heading, so a restore that recomputed
	// them from the heading instead of putting back the saved values would show up in the bit
	// checks.
	shooter->frontdir = float3(0.3f, 0.1f, 0.9486833f);
	shooter->rightdir = float3(-0.9486833f, 0.0f, 0.3f);
	CWeapon* w = Arm(shooter, NewDef("EmgCannon"));
	w->relWeaponMuzzlePos = float3(1.5f, 7.25f, 3.0f);
	w->UpdateWeaponVectors();
	CUnit* target = SpawnSeen("tank", 200.0f, 400.0f, 2);

	const float3 front = shooter->frontdir;
	const float3 right = shooter->rightdir;
	const WeaponVectorsState before = w->SaveWeaponVectors();
	const std::vector<int> quadsBefore = shooter->quads;
	const float3 posBefore = shooter->pos;

	// Whether the heading would work is not checked. It only has to differ from the current 1234,
	// so that the test really turns the unit before undoing it.
	w->TryTargetHeading(-16384, SWeaponTarget(target, false));
	EXPECT_EQ(shooter->heading, 1234);
	EXPECT_TRUE(SameBits(shooter->frontdir, front));
	EXPECT_TRUE(SameBits(shooter->rightdir, right));
	const WeaponVectorsState after = w->SaveWeaponVectors();
	EXPECT_TRUE(SameBits(after.relAimFromPos, before.relAimFromPos));
	EXPECT_TRUE(SameBits(after.relWeaponMuzzlePos, before.relWeaponMuzzlePos));
	EXPECT_TRUE(SameBits(after.aimFromPos, before.aimFromPos));
	EXPECT_TRUE(SameBits(after.weaponMuzzlePos, before.weaponMuzzlePos));
	EXPECT_TRUE(SameBits(after.weaponDir, before.weaponDir));
	EXPECT_EQ(shooter->quads, quadsBefore);
	EXPECT_TRUE(SameBits(shooter->pos, posBefore));
}

// The vector pass keeps the ground height under the aim point while the point and the
// terrain keep their bits; after every step the vectors must be those an empty memo gives
// from the same inputs. The steps change one input at a time, and the ground test under
// the aim point comes out both ways, so a key that misses an input gives a wrong side.
TEST_F(WeaponTargetingTest, KeptAimGroundGivesTheVectorsOfAFreshLookUpAtEveryStep)
{
	// Both ranges are inclusive and count height corners, 8 world units apart. A row holds one
	// corner more than the map has squares, hence the stride of mapxp1.
	const auto setCorners = [](int x0, int x1, int z0, int z1, float h) {
		for (int z = z0; z <= z1; ++z) {
			for (int x = x0; x <= x1; ++x)
				readMap->SetCornerHeightSynced(z * mapDims.mapxp1 + x, h);
		}
	};
	// Raised ground east of the unit (world x 240..264) and north of it (world z 240..264).
	setCorners(30, 33, 20, 30, GroundHeight + 20.0f);
	setCorners(20, 30, 30, 33, GroundHeight + 20.0f);

	CWeapon* w = Arm(shooter, NewDef());
	w->relWeaponMuzzlePos = float3(1.5f, 7.25f, 3.0f);
	const float3 lifted = float3(0.0f, 10.0f, 0.0f);

	// Changes add up from step to step, so the order of the list matters: a step starts from
	// whatever the ones before it left behind.
	struct Step {
		const char* name;
		std::function<void()> change;
		bool aimRaised; // the aim point was under the ground and lifted above the unit
	};
	// From the third step the unit stands 10 above the base ground, so ground raised by 20 puts
	// its aim point below the surface. At 252 the unit is between corners 31 and 32, both raised;
	// corners 25 and 26 are world 200 and 208, the ones around its home position.
	const std::vector<Step> steps = {
	    {"first look-up", [] {}, false},
	    {"nothing changed", [] {}, false},
	    {"lifted 10 above the ground", [&] { shooter->pos.y = GroundHeight + 10.0f; }, false},
	    {"moved along x onto raised ground", [&] { shooter->pos.x = 252.0f; }, true},
	    {"moved back along x", [&] { shooter->pos.x = 200.0f; }, false},
	    {"moved along z onto raised ground", [&] { shooter->pos.z = 252.0f; }, true},
	    {"moved back along z", [&] { shooter->pos.z = 200.0f; }, false},
	    {"turned",
	     [&] {
		     shooter->frontdir = float3(0.3f, 0.1f, 0.9486833f);
		     shooter->rightdir = float3(-0.9486833f, 0.0f, 0.3f);
	     },
	     false},
	    {"muzzle offset changed", [&] { w->relWeaponMuzzlePos = float3(-2.0f, 4.0f, 6.5f); }, false},
	    {"aimed elsewhere", [&] { w->weaponDir = float3(0.6f, 0.0f, 0.8f); }, false},
	    {"ground raised under it", [&] { setCorners(25, 26, 25, 26, GroundHeight + 20.0f); }, true},
	    {"ground changed elsewhere", [&] { setCorners(5, 5, 5, 5, GroundHeight + 3.0f); }, true},
	    {"ground lowered again", [&] { setCorners(25, 26, 25, 26, GroundHeight); }, false},
	    {"sunk below the ground", [&] { shooter->pos.y = GroundHeight - 5.0f; }, true},
	};
	for (const Step& s : steps) {
		SCOPED_TRACE(s.name);
		s.change();
		// The pass overwrites the vectors it also starts from, so they are saved here and loaded
		// again before the second pass; otherwise the two would not have the same inputs.
		const WeaponVectorsState before = w->SaveWeaponVectors();
		w->UpdateWeaponVectors();
		const WeaponVectorsState kept = w->SaveWeaponVectors();
		// The memo the first pass left is set aside and put back after the fresh pass. The next
		// step then meets the memo as normal use would leave it; keeping the fresh one could hide
		// a stale entry.
		const SGroundHeightMemo memo = w->aimGround;

		w->LoadWeaponVectors(before);
		w->aimGround = SGroundHeightMemo();
		w->UpdateWeaponVectors();
		const WeaponVectorsState fresh = w->SaveWeaponVectors();
		w->aimGround = memo;

		EXPECT_TRUE(SameBits(kept.aimFromPos, fresh.aimFromPos));
		EXPECT_TRUE(SameBits(kept.weaponMuzzlePos, fresh.weaponMuzzlePos));
		EXPECT_TRUE(SameBits(kept.weaponDir, fresh.weaponDir));
		EXPECT_TRUE(SameBits(kept.relAimFromPos, fresh.relAimFromPos));
		EXPECT_TRUE(SameBits(kept.relWeaponMuzzlePos, fresh.relWeaponMuzzlePos));
		// The step tests the side it means to: the fresh answer is lifted exactly when asked.
		EXPECT_TRUE(SameBits(fresh.aimFromPos, s.aimRaised ? shooter->pos + lifted : shooter->pos));
	}
}
