// The instant-hit weapons and the bomb dropper: a continuous beam's salvo and
// its share of the damage, the reversed beam, the water cut, mirrored beams of
// at most five segments, the falloff, lightning that always explodes, the
// sweep's distances and the predicted impact times; the bomb dropper's range
// test, its steering correction and its torpedoes.
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/BeamLaser.h"
#include "Sim/Weapons/BombDropper.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Every explosion, with the parts the tests look at.
class CExplosionRecord : public IExplosionListener {
public:
	struct Entry {
		float3 pos;
		float3 dir;
		int kind;
		const CWeapon* weapon;
		float damage;
		float effectScale;
		bool makeCrater;
	};
	// The recorder listens from construction to destruction, so a test sees the explosions that
	// happen while its log is in scope. A log declared inside a loop starts empty on each pass.
	CExplosionRecord() { CExplosionCreator::AddExplosionListener(this); }
	~CExplosionRecord() override { CExplosionCreator::RemoveExplosionListener(this); }
	void ExplosionOccurred(const CExplosionParams& p) override
	{
		// Keeps only the first damage entry, the one SetDefaultDamage is expected to fill in these
		// tests, and 0 when the explosion carries no table.
		entries.push_back({p.pos, p.dir, p.hitObject.kind, p.hitObject.weapon,
		                   p.damages.damages.empty() ? 0.0f : p.damages.damages[0], p.effectScale, p.makeCrater});
	}
	std::vector<Entry> entries;
};

// Catches projectile requests in place of building projectiles. SetUp points the creators of the
// listed codes at Record, the tests fire a weapon and then read what it asked for from requests,
// while a CExplosionRecord shows the damage side. TearDown takes the creators away again.
class BeamWeaponsTest : public CWeaponWorldTest {
protected:
	// A weapon whose projectile type is not in this list does not reach Record, so a test for a
	// new type must add its code here.
	static constexpr int Codes[] = {2, 8, 64, 256, 2048};

	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		for (const int code : Codes)
			WeaponProjectileFactory::SetCreator(code, &Record);
		// The list is static and still holds the requests of the test before.
		requests.clear();
		shooter = SpawnSeen("tank", 500.0f, 500.0f, 0);
		// Makes the shooter's script accept aiming, which weapons driven through Attack and Update
		// wait for. The sweep test turns it off again.
		ScriptOf(shooter)->answerAim = true;
		teamHandler.Team(0)->res = SResourcePack(1e6f, 1e6f);
	}
	void TearDown() override
	{
		// The creators are registered outside the fixture and would otherwise outlive it, still
		// pointing at Record. They are cleared before the base class takes the world down.
		for (const int code : Codes)
			WeaponProjectileFactory::SetCreator(code, nullptr);
		CWeaponWorldTest::TearDown();
	}

	/// A beam laser of range 500 with a default damage of 90, one shot at a time.
	WeaponDef& BeamDef(const char* type = "BeamLaser", int code = 2)
	{
		// Each call makes a new definition, so changes to one returned reference do not reach
		// weapons armed from another.
		WeaponDef& d = NewDef(type);
		d.beamburst = true;
		d.projectileType = code;
		d.damages.SetDefaultDamage(90.0f);
		d.intensity = 1.0f;
		d.beamLaserTTL = 3;
		// Matches the shieldInterceptType of 1 that the repulser test gives its shields; without a
		// common bit the beam would pass through them.
		d.interceptedByShieldType = 1;
		return d;
	}
	/// Fires once at the point, the vectors as they stand.
	static void FireAt(CWeapon* w, const float3& at)
	{
		// Going straight to Fire skips Attack and Update, so a muzzle position set by hand just
		// before is the one the shot uses.
		w->currentTargetPos = at;
		w->Fire(false);
	}
	/// The unit direction of a recorded beam segment.
	static float3 SegmentDir(const ProjectileParams& p) { return (p.end - p.pos).SafeNormalize(); }

	static CWeaponProjectile* Record(const ProjectileParams& params)
	{
		requests.push_back(params);
		// Returning null means that no projectile exists after the shot; the tests look only at
		// the stored copy of the parameters.
		return nullptr;
	}

	// Static because the creator is a plain function pointer and has no fixture object to write
	// to.
	static inline std::vector<ProjectileParams> requests;
	CUnit* shooter = nullptr;
};

/// The map with its lake: 40 deep from x = 800 on.
class BeamWaterTest : public BeamWeaponsTest {
protected:
	// Set in the constructor so that the flag is in place before SetUp runs.
	BeamWaterTest() { withLake = true; }
};
} // namespace

TEST_F(BeamWeaponsTest, AContinuousBeamIsASalvoOfShotsWithTheirShareAlongTheFirstDirection)
{
	CExplosionRecord log;
	WeaponDef& def = BeamDef();
	def.beamburst = false;
	// One second is 30 frames, which gives a salvo of 30 shots with no delay between them.
	def.beamtime = 1.0f;
	CUnit* target = SpawnSeen("tank", 800.0f, 500.0f, 2);
	CWeapon* w = Arm(shooter, def);
	ASSERT_EQ(w->salvoSize, 30);
	EXPECT_EQ(w->salvoDelay, 0);
	EXPECT_FLOAT_EQ(w->GetPredictedImpactTime(target->pos), 15.0f) << "salvoSize x 0.5 frames";
	EXPECT_EQ(w->muzzleFlareSize, 0.0f);

	ASSERT_TRUE(w->Attack(SWeaponTarget(target, true)));
	// Allows 100 frames for the 30 shots, so a weapon that stops early fails the count below and
	// does not loop forever.
	for (int f = 100; f < 200 && requests.size() < 30; ++f) {
		gs->frameNum = f;
		w->Update();
		// the target moves aside once the beam has started: the beam does not follow
		if (requests.size() == 1)
			target->Move(float3(0.0f, 0.0f, 5.0f), true);
	}
	ASSERT_EQ(requests.size(), 30u);
	const float3 first = SegmentDir(requests[0]);
	for (const ProjectileParams& p : requests) {
		// Comparing every segment with the first shows that the direction was fixed when the salvo
		// began, although the target moved after the first shot.
		EXPECT_NEAR(SegmentDir(p).z, first.z, 1e-6f);
		EXPECT_NEAR(SegmentDir(p).x, first.x, 1e-6f);
	}
	ASSERT_EQ(log.entries.size(), 30u);
	const float travelled = (requests[0].end - requests[0].pos).Length();
	// The falloff takes away half the damage at full range, and each shot deals a thirtieth of the
	// rest. With a range of 500 and 250 travelled that is 90 x 0.75 / 30 = 2.25.
	const float expected = 90.0f * (1.0f - travelled / (2.0f * w->range)) / 30.0f;
	EXPECT_NEAR(log.entries[0].damage, expected, 1e-4f);
	EXPECT_EQ(log.entries[0].kind, ExplosionHitObject::Unit);

	// a beam burst is one shot at a time, and predicts no travel time
	WeaponDef& burst = BeamDef();
	burst.beamtime = 1.0f;
	burst.beamburst = true;
	// The salvo size comes from the definition here, not from the beam time: 3 shots, although one
	// second would give 30.
	burst.salvosize = 3;
	CWeapon* b = Arm(shooter, burst);
	EXPECT_EQ(b->salvoSize, 3);
	EXPECT_EQ(b->GetPredictedImpactTime(target->pos), 0.0f);
}

TEST_F(BeamWeaponsTest, ATargetBetweenTheAimPointAndTheMuzzleReversesTheBeam)
{
	CWeapon* w = Arm(shooter, BeamDef());
	// The muzzle sits 40 along x from the aim point and the target 20 along, so the straight way
	// from muzzle to target would be -x. The beam is expected to go +x.
	w->weaponMuzzlePos = float3(shooter->aimPos) + float3(40.0f, 0.0f, 0.0f);
	const float3 between = float3(shooter->aimPos) + float3(20.0f, 0.0f, 0.0f);
	w->currentTargetPos = between;
	w->Fire(false);
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_NEAR(SegmentDir(requests[0]).x, 1.0f, 1e-4f) << "away from the target, behind the muzzle";
}

TEST_F(BeamWaterTest, ABeamDownIntoWaterEndsAtTheSurfaceUnlessItIsAWaterWeapon)
{
	for (const bool waterWeapon : {false, true}) {
		CExplosionRecord log;
		requests.clear();
		WeaponDef& def = BeamDef();
		def.waterweapon = waterWeapon;
		CWeapon* w = Arm(shooter, def);
		// the muzzle hangs above a deep spot
		w->weaponMuzzlePos = float3(900.0f, 30.0f, 500.0f);
		// The line drops 70 over 20 across, so it meets the surface after 30 of the 70, near x =
		// 908.6. The lake floor is at -40, which leaves a water weapon room to pass the surface.
		FireAt(w, float3(920.0f, -40.0f, 500.0f));
		ASSERT_EQ(requests.size(), 1u);
		if (waterWeapon)
			EXPECT_LT(requests[0].end.y, -1.0f) << "through the water";
		else
			EXPECT_NEAR(requests[0].end.y, 0.0f, 1e-3f);
		ASSERT_EQ(log.entries.size(), 1u);
		EXPECT_EQ(log.entries[0].kind, ExplosionHitObject::None);
		// Frees the weapon so that the next pass arms the shooter with its own definition alone.
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	}

	// a muzzle under water never makes the segment negative
	requests.clear();
	CWeapon* w = Arm(shooter, BeamDef());
	w->weaponMuzzlePos = float3(900.0f, -5.0f, 500.0f);
	w->currentTargetPos = float3(920.0f, -40.0f, 500.0f);
	w->Fire(false);
	ASSERT_EQ(requests.size(), 1u);
	// The muzzle is already below the surface at which the beam is cut, so the cut leaves a length
	// of exactly zero.
	EXPECT_EQ(requests[0].end, requests[0].pos);
}

TEST_F(BeamWeaponsTest, RepulsersMirrorABeamAtMostFiveSegmentsAndTheLastEndsWithNoHitObject)
{
	CExplosionRecord log;
	WeaponDef& shieldDef = NewDef("Shield");
	shieldDef.projectileType = 1;
	shieldDef.isShield = true;
	shieldDef.shieldRadius = 50.0f;
	shieldDef.shieldPower = 100000.0f;
	shieldDef.shieldStartingPower = 100000.0f;
	shieldDef.shieldInterceptType = 1;
	shieldDef.shieldRepulser = true;
	// one shield beyond the target side, one behind the shooter: the beam runs between them
	CUnit* right = SpawnSeen("tank", 700.0f, 500.0f, 2);
	CUnit* left = SpawnSeen("tank", 300.0f, 500.0f, 2);
	Arm(right, shieldDef);
	Arm(left, shieldDef);
	WeaponDef& def = BeamDef();
	// Long enough that the segment limit ends the beam and not the range: about 150 to the first
	// shield and four crossings of 300 make 1350.
	def.range = 3000.0f;
	CWeapon* w = Arm(shooter, def);
	FireAt(w, float3(900.0f, w->weaponMuzzlePos.y, 500.0f));

	ASSERT_EQ(requests.size(), 5u);
	// The shields have a radius of 50 around x = 700 and x = 300, so their facing sides lie at 650
	// and 350 and the beam goes back and forth between them.
	const float ends[] = {650.0f, 350.0f, 650.0f, 350.0f, 650.0f};
	for (std::size_t i = 0; i < 5; ++i)
		EXPECT_NEAR(requests[i].end.x, ends[i], 0.05f) << "segment " << i;
	EXPECT_GT(requests[4].startAlpha, requests[4].endAlpha) << "the beam fades along its length";
	ASSERT_EQ(log.entries.size(), 1u);
	EXPECT_EQ(log.entries[0].kind, ExplosionHitObject::None) << "the fifth ends on the shield, with no hit object";
	EXPECT_NEAR(log.entries[0].pos.x, 650.0f, 0.05f);
	// The fifth segment travels towards +x, so its reflection points to -x, even though no sixth
	// segment is made.
	EXPECT_LT(log.entries[0].dir.x, 0.0f) << "the last reflected direction";

	// an absorbing shield ends the beam and is its hit object
	requests.clear();
	log.entries.clear();
	// Both armed shields share this definition and read the flag when the beam hits, so the change
	// takes effect without arming them again.
	shieldDef.shieldRepulser = false;
	FireAt(w, float3(900.0f, w->weaponMuzzlePos.y, 500.0f));
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(log.entries.size(), 1u);
	EXPECT_EQ(log.entries[0].kind, ExplosionHitObject::Weapon);
	EXPECT_EQ(log.entries[0].weapon, right->weapons[0]);
	EXPECT_EQ(log.entries[0].dir, float3()) << "no reflection";
}

TEST_F(BeamWeaponsTest, ABeamThatMeetsNothingDealsNothingAndOneAtFullRangeIsHalved)
{
	CExplosionRecord log;
	CWeapon* w = Arm(shooter, BeamDef());
	FireAt(w, float3(500.0f, 900.0f, 500.0f));
	EXPECT_EQ(requests.size(), 1u);
	EXPECT_TRUE(log.entries.empty()) << "up into the sky";

	struct Case {
		float minIntensity;
		float factor;
	};
	// At full range the factor is 1 - 1/2 = 0.5. A minimum intensity of 0 leaves that alone, while
	// 0.8 lies above it and takes its place.
	const Case cases[] = {{0.0f, 0.5f}, {0.8f, 0.8f}};
	CUnit* target = SpawnSeen("tank", 800.0f, 500.0f, 2);
	for (const Case& c : cases) {
		log.entries.clear();
		WeaponDef& def = BeamDef();
		def.minIntensity = c.minIntensity;
		CWeapon* b = Arm(shooter, def);
		// the unit's surface lies just inside the range
		b->range = (float3(target->midPos) - b->weaponMuzzlePos).Length() - target->radius + 0.5f;
		FireAt(b, target->midPos);
		ASSERT_EQ(log.entries.size(), 1u);
		EXPECT_NEAR(log.entries[0].damage / 90.0f, c.factor, 0.01f) << c.minIntensity;
	}
}

TEST_F(BeamWeaponsTest, LightningAlwaysExplodesWithHalfTheGraphicsAndLeavesTheGround)
{
	CExplosionRecord log;
	WeaponDef& def = BeamDef("LightningCannon", 256);
	CWeapon* w = Arm(shooter, def);
	EXPECT_EQ(w->GetPredictedImpactTime(float3()), 0.0f);
	const float3 up(500.0f, 900.0f, 500.0f);
	FireAt(w, up);
	ASSERT_EQ(log.entries.size(), 1u) << "even in the air at full range";
	const CExplosionRecord::Entry& e = log.entries[0];
	// The explosion lies at the range of 500, while the drawn bolt checked below runs on to 510.
	EXPECT_NEAR(e.pos.y, w->weaponMuzzlePos.y + 500.0f, 0.01f);
	EXPECT_EQ(e.effectScale, 0.5f);
	EXPECT_FALSE(e.makeCrater);
	EXPECT_EQ(e.damage, 90.0f) << "unscaled";
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_NEAR(requests[0].end.y, w->weaponMuzzlePos.y + 510.0f, 0.01f) << "the bolt reaches 10 further";
}

TEST_F(BeamWeaponsTest, ASweepFromNearlyTheSameDirectionUsesTheGoalDistance)
{
	const float3 muzzle(0.0f, 0.0f, 0.0f);
	CBeamLaser::SweepFireState near;
	near.sweepGoalPos = float3(100.0f, 0.0f, 0.0f);
	// Init makes the previous goal the start of the sweep and its argument the new goal. Here the
	// two directions are about 1/300 of a radian apart, too little to measure progress by angle,
	// so the distance is the goal's, about 300.
	near.Init(float3(300.0f, 0.0f, 1.0f), muzzle);
	EXPECT_LT(near.sweepStartAngle, 0.01f);
	EXPECT_TRUE(near.sweepFiring);
	near.sweepCurrDir = near.sweepInitDir;
	EXPECT_FLOAT_EQ(near.GetTargetDist2D(), near.sweepGoalDst);

	CBeamLaser::SweepFireState wide;
	wide.sweepGoalPos = float3(100.0f, 0.0f, 0.0f);
	wide.Init(float3(0.0f, 0.0f, 300.0f), muzzle);
	wide.sweepCurrDir = wide.sweepInitDir;
	EXPECT_FLOAT_EQ(wide.GetTargetDist2D(), 100.0f) << "at the start, the start distance";
	wide.sweepCurrDir = float3(1.0f, 0.0f, 1.0f).SafeNormalize();
	// The direction has turned 45 of the 90 degrees, so the distance is 100 + 0.5 x (300 - 100) =
	// 200.
	EXPECT_NEAR(wide.GetTargetDist2D(), 200.0f, 0.01f) << "halfway round, halfway out";
	wide.sweepCurrDir = wide.sweepGoalDir;
	EXPECT_NEAR(wide.GetTargetDist2D(), 300.0f, 0.5f);
}

TEST_F(BeamWeaponsTest, ABombLandsWithinHalfTheSalvosGroundOfItsPredictedPoint)
{
	CUnit* bomber = SpawnSeen("flyer", 300.0f, 300.0f, 0);
	bomber->Move(float3(0.0f, 190.0f, 0.0f), true);
	WeaponDef& def = NewDef("AircraftBomb");
	def.salvodelay = 0.5f;
	struct Case {
		int salvoSize;
		float radius;
	};
	// max(salvoSize - 1, 1) x 15 frames x speed 10 x 0.5
	const Case cases[] = {{1, 75.0f}, {2, 75.0f}, {3, 150.0f}};
	for (const Case& c : cases) {
		def.salvosize = c.salvoSize;
		CWeapon* w = Arm(bomber, def);
		auto* bombs = dynamic_cast<CBombDropper*>(w);
		ASSERT_NE(bombs, nullptr);
		EXPECT_FALSE(bombs->dropTorpedoes);
		bomber->SetVelocityAndSpeed(float3());
		const float3 below(w->aimFromPos.x, GroundHeight, w->aimFromPos.z);
		// The allowed radius grows with the speed, so at speed zero even the point straight below
		// is refused.
		EXPECT_FALSE(w->TestRange(below, SWeaponTarget(below, true))) << "at a standstill it reaches nothing";

		bomber->SetVelocityAndSpeed(float3(10.0f, 0.0f, 0.0f));
		const float t = w->GetPredictedImpactTime(below);
		EXPECT_GT(t, 0.0f);
		// The predicted point is the fall time multiplied by the forward speed of 10. The two test
		// points lie 2 inside and 2 outside the radius around it.
		const float landX = w->aimFromPos.x + t * 10.0f;
		const float3 inside(landX + c.radius - 2.0f, GroundHeight, w->aimFromPos.z);
		const float3 outside(landX + c.radius + 2.0f, GroundHeight, w->aimFromPos.z);
		EXPECT_TRUE(w->TestRange(inside, SWeaponTarget(inside, true))) << c.salvoSize;
		EXPECT_FALSE(w->TestRange(outside, SWeaponTarget(outside, true))) << c.salvoSize;
		const float3 above = w->aimFromPos + float3(landX - w->aimFromPos.x, 1.0f, 0.0f);
		EXPECT_FALSE(w->TestRange(above, SWeaponTarget(above, true))) << "above the aim point";
		CWeaponLoader::GetInstance()->FreeWeapons(bomber);
	}

	// a salvo of many frames: the product is not an int's
	def.salvosize = 100000;
	def.salvodelay = 100000.0f / 30.0f;
	CWeapon* w = Arm(bomber, def);
	const float3 far(w->aimFromPos.x + 5000.0f, GroundHeight, w->aimFromPos.z);
	EXPECT_TRUE(w->TestRange(far, SWeaponTarget(far, true)));
}

TEST_F(BeamWeaponsTest, ABombWithoutADownwardPullHasNoFallTime)
{
	CUnit* bomber = SpawnSeen("flyer", 300.0f, 300.0f, 0);
	bomber->Move(float3(0.0f, 190.0f, 0.0f), true);
	// climbing fast: under an upward pull the fall-time formula gives a negative time
	bomber->SetVelocityAndSpeed(float3(10.0f, 50.0f, 0.0f));
	WeaponDef& def = NewDef("AircraftBomb");
	struct Case {
		float myGravity;
		std::size_t launched;
	};
	// a broken pull reaches the bomb's request, which the factory refuses
	const Case cases[] = {{-1.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
	for (const Case& c : cases) {
		def.myGravity = c.myGravity;
		CWeapon* w = Arm(bomber, def);
		const float3 below(w->aimFromPos.x, GroundHeight, w->aimFromPos.z);
		// Both a negative and a not-a-number fall time have to come out as 0, so that callers
		// never get a time before now.
		EXPECT_EQ(w->GetPredictedImpactTime(below), 0.0f) << c.myGravity;
		requests.clear();
		// The target lies 100 to the side, so the shot has something to correct for and the time
		// is really used.
		w->currentTargetPos = below + float3(0.0f, 0.0f, 100.0f);
		w->FireImpl(false);
		ASSERT_EQ(requests.size(), c.launched) << c.myGravity;
		// For the case that launches nothing this loop has no passes; the count above is its
		// check.
		for (const ProjectileParams& p : requests)
			EXPECT_TRUE(IsFinite(p.speed)) << c.myGravity;
		CWeaponLoader::GetInstance()->FreeWeapons(bomber);
	}
}

TEST_F(BeamWeaponsTest, ATorpedoDropperAtAStandstillStillReachesTargetsAheadWithinItsRange)
{
	CUnit* bomber = SpawnSeen("flyer", 300.0f, 300.0f, 0);
	bomber->Move(float3(0.0f, 190.0f, 0.0f), true);
	WeaponDef& def = NewDef("TorpedoLauncher");
	def.projectileType = 2048;
	def.range = 200.0f;
	auto* w = dynamic_cast<CBombDropper*>(Arm(bomber, def));
	ASSERT_NE(w, nullptr);
	EXPECT_TRUE(w->dropTorpedoes);
	EXPECT_EQ(w->torpMoveRange, 200.0f);
	bomber->SetVelocityAndSpeed(float3());
	const float3 front = bomber->frontdir;
	// With a level front direction the point is 150 ahead and 190 below, about 242 in a straight
	// line. It is accepted at a range of 200, so the range applies to the distance over the
	// ground.
	const float3 ahead = w->aimFromPos + front * 150.0f - float3(0.0f, 190.0f, 0.0f);
	// As far away as the point ahead, so only the direction can make the difference.
	const float3 behind = w->aimFromPos - front * 150.0f - float3(0.0f, 190.0f, 0.0f);
	EXPECT_TRUE(w->TestRange(ahead, SWeaponTarget(ahead, true)));
	EXPECT_FALSE(w->TestRange(behind, SWeaponTarget(behind, true)));

	// a torpedo falls with the aircraft and tracks by the turn rate
	w->currentTargetPos = ahead;
	bomber->SetVelocityAndSpeed(float3(4.0f, 0.0f, 0.0f));
	def.tracks = true;
	w->tracking = 0.3f;
	w->FireImpl(false);
	ASSERT_EQ(requests.size(), 1u);
	// No steering correction is added for a torpedo: the request carries the aircraft's velocity
	// unchanged.
	EXPECT_EQ(requests[0].speed, float3(4.0f, 0.0f, 0.0f));
	EXPECT_EQ(requests[0].tracking, 0.3f);
}

TEST_F(BeamWeaponsTest, ABombsCorrectionStaysWithinOneAFrameAndItsErrorNeverThrowsItUp)
{
	CUnit* bomber = SpawnSeen("flyer", 300.0f, 300.0f, 0);
	bomber->Move(float3(0.0f, 190.0f, 0.0f), true);
	WeaponDef& def = NewDef("AircraftBomb");
	def.sprayAngle = 0.5f;
	CWeapon* w = Arm(bomber, def);
	const float3 v(10.0f, 0.0f, 0.0f);
	bomber->SetVelocityAndSpeed(v);

	// at the muzzle's own height the fall takes no time: at least 0.01 is used
	w->currentTargetPos = w->weaponMuzzlePos + float3(0.0f, 0.0f, 300.0f);
	w->FireImpl(false);
	ASSERT_EQ(requests.size(), 1u);
	// Covering 300 sideways in 0.01 frames would take a speed of 30000, so the correction is cut
	// to its limit of 1.
	EXPECT_NEAR((requests[0].speed - v).Length(), 1.0f, 1e-5f);
	EXPECT_EQ(requests[0].ttl, 1000);

	// straight ahead on the ground: an upward error would pull the bomb down
	requests.clear();
	w->currentTargetPos = float3(w->aimFromPos.x + 400.0f, GroundHeight, w->aimFromPos.z);
	bool corrected = false;
	// The spray error is random, so one shot proves little; 50 shots give it room to show itself
	// in both directions.
	for (int i = 0; i < 50; ++i)
		w->FireImpl(false);
	for (const ProjectileParams& p : requests) {
		EXPECT_LE((p.speed - v).Length(), 1.0f + 1e-5f);
		EXPECT_GE(p.speed.y, 0.0f);
		corrected = corrected || p.speed.y > 1e-4f;
	}
	// Without this the loop would also pass if the spray had no effect at all.
	EXPECT_TRUE(corrected) << "the spray did act";
}

TEST_F(BeamWeaponsTest, ASweepOfNoLengthKeepsTheBrightnessOfItsStart)
{
	WeaponDef& def = BeamDef();
	def.sweepFire = true;
	CWeapon* w = Arm(shooter, def);
	// the muzzle on the ground, the target below it: the sweep's beam has no length at all; the
	// weapon is not aimed, so only the sweep fires
	ScriptOf(shooter)->answerAim = false;
	// Zero offsets put the muzzle and the aim point at the shooter's own position, which is where
	// the target lies too.
	w->relWeaponMuzzlePos = float3();
	w->relAimFromPos = float3();
	const float3 under(shooter->pos.x, GroundHeight, shooter->pos.z);
	ASSERT_TRUE(w->Attack(SWeaponTarget(under, true)));
	gs->frameNum = 100;
	w->Update();
	ASSERT_TRUE(static_cast<CBeamLaser*>(w)->sweepFireState.sweepFiring);
	// Makes sure that the test really meets the zero length it is about, should the setup ever
	// change.
	ASSERT_EQ(static_cast<CBeamLaser*>(w)->sweepFireState.sweepCurrDst, 0.0f);
	ASSERT_EQ(requests.size(), 1u);
	// The definition's intensity of 1 gives the full 255, and with no length to fade over both
	// ends keep it.
	EXPECT_EQ(requests[0].startAlpha, 255.0f);
	EXPECT_EQ(requests[0].endAlpha, 255.0f);
}
