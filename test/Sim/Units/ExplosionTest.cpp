// Explosions: the reach of the area pass, the fall-off, delayed damage in the
// ring of frame buckets, who is spared, chains of death explosions, and the
// impact sound each one plays.
#include "Sim/Features/FeatureTestUtil.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"

#include <limits>

namespace {
// Sets off blasts beside spawned tanks of 300 health and reads the damage back from what is left.
// A test picks a point with AtSurfaceDistance and passes it to Explode, which sends the fixture's
// damage array to the global helper. Damage either lands inside that call or waits until RunHelper
// has stepped enough frames. The helper, the frame counter and the unit handler are globals, so
// the looped tests kill and clear their tank before the next case spawns one on the same spot.
constexpr float NotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinite = std::numeric_limits<float>::infinity();
} // namespace

class ExplosionTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		helper->Init();
		gs->frameNum = 10;
	}

	/// The world centre of the unit's volume.
	static float3 Centre(const CUnit* u) { return u->collisionVolume.GetWorldSpacePos(u, float3()); }
	/// The point on the +x axis through the centre whose surface distance is `dist`.
	static float3 AtSurfaceDistance(const CUnit* u, float dist)
	{
		// Steps out from the centre by the half-size on x plus `dist`, so the result holds only
		// while the volume's x axis lies along world x.
		return Centre(u) + float3(u->collisionVolume.GetHScales().x + dist, 0.0f, 0.0f);
	}

	void Explode(const float3& pos, float area, float edge = 1.0f, float speed = 0.0f, CUnit* owner = nullptr,
	             bool spareOwner = false)
	{
		// The damage array is read at the time of the call, so a test can change `damages` between
		// two blasts. The null weapon keeps these blasts silent.
		helper->Explosion(CExplosionParams{pos, float3(), damages, nullptr, owner, ExplosionHitObject(), 0.0f, area,
		                                   edge, speed, 1.0f, 0.0f, false, spareOwner, false, -1});
	}

	/// Runs the helper's frame step until `frames` frames have passed.
	static void RunHelper(int frames)
	{
		for (int i = 0; i < frames; ++i) {
			// The counter moves before the update, so the helper works on the new frame. Swapping
			// the two would shift the arrival of delayed damage by one frame.
			++gs->frameNum;
			helper->Update();
		}
	}

	DamageArray damages{50.0f};
};

TEST_F(ExplosionTest, ReachIsTheSurfaceDistanceWithAreaZeroActingAsOne)
{
	const struct {
		float area;
		float surfaceDist;
		bool hit;
	} cases[] = {{0.0f, 0.99f, true}, {0.0f, 1.5f, false}, {10.0f, 9.99f, true}, {10.0f, 10.5f, false}};
	for (const auto& c : cases) {
		CUnit* u = Spawn("tank", 400.0f, 400.0f);
		Explode(AtSurfaceDistance(u, c.surfaceDist), c.area);
		EXPECT_EQ(u->health < 300.0f, c.hit) << c.area << " " << c.surfaceDist;
		u->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
		unitHandler->Update();
		unitHandler->Update();
	}

	// A surface exactly at the radius, whatever rounding made of the distance, is inside.
	CUnit* u = Spawn("tank", 400.0f, 400.0f);
	const float3 at = AtSurfaceDistance(u, 20.0f);
	// The radius is the measured distance itself and not the literal 20, so both sides of the
	// comparison carry the same rounding and the test really sits on the boundary.
	Explode(at, u->collisionVolume.GetPointSurfaceDistance(u, nullptr, at));
	EXPECT_EQ(u->health, 250.0f);
}

TEST_F(ExplosionTest, EdgeEffectivenessSetsTheFallOffAndAboveOneCountsAsOne)
{
	const struct {
		float edge;
		float expected;
	} cases[] = {{1.0f, 50.0f}, {0.0f, 50.0f * 50.001f / 100.001f}, {5.0f, 50.0f}, {1.0e30f, 50.0f}};
	for (const auto& c : cases) {
		CUnit* u = Spawn("tank", 400.0f, 400.0f);
		Explode(AtSurfaceDistance(u, 50.0f), 100.0f, c.edge);
		EXPECT_NEAR(300.0f - u->health, c.expected, 0.01f) << c.edge;
		u->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
		unitHandler->Update();
		unitHandler->Update();
	}
}

TEST_F(ExplosionTest, SlowBlastArrivesLaterAndDelaysWrapAtOneHundredTwentyEight)
{
	const struct {
		float speed;
		float surfaceDist;
		int frames;
	} cases[] = {{2.0f, 21.0f, 7}, {1.0f, 133.5f, 2}, {1.0f, 3.5f, 0}};
	for (const auto& c : cases) {
		CUnit* u = Spawn("tank", 400.0f, 400.0f);
		Explode(AtSurfaceDistance(u, c.surfaceDist), 200.0f, 1.0f, c.speed);
		for (int f = 0; f < c.frames; ++f) {
			// Health is checked before each step, so damage that comes even one frame early fails
			// here, and damage that comes late fails after the loop.
			EXPECT_EQ(u->health, 300.0f) << c.surfaceDist << " frame " << f;
			RunHelper(1);
		}
		EXPECT_EQ(u->health, 250.0f) << c.surfaceDist;
		u->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
		unitHandler->Update();
		unitHandler->Update();
	}
}

TEST_F(ExplosionTest, BlastWithoutForwardSpeedHitsAtOnce)
{
	// No frame is stepped in this test, so the 50 damage must land within the call. At a distance
	// of 90 a usable slow speed would have delayed it.
	for (const float speed : {0.0f, -3.0f, NotANumber, Infinite}) {
		CUnit* u = Spawn("tank", 400.0f, 400.0f);
		Explode(AtSurfaceDistance(u, 90.0f), 100.0f, 1.0f, speed);
		EXPECT_EQ(u->health, 250.0f) << speed;
		u->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
		unitHandler->Update();
		unitHandler->Update();
	}
}

TEST_F(ExplosionTest, NonFiniteExplosionIsRefused)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f);
	const float3 at = Centre(u);
	// Each blast is centred on the tank and would hurt it if accepted, so a single health check at
	// the end covers all four.
	Explode(float3(at.x, NotANumber, at.z), 50.0f);
	Explode(at, Infinite);
	Explode(at, 50.0f, NotANumber);
	// This changes the fixture's own array, so it has to come last: a later Explode in this test
	// would carry the infinite damage too.
	damages.damages[0] = Infinite;
	Explode(at, 50.0f);
	EXPECT_EQ(u->health, 300.0f);
}

TEST_F(ExplosionTest, ImpactSoundIsTheDryEntryOnLandAndTheWetOneInWater)
{
	struct CImpactEar : CEventClient {
		CImpactEar() : CEventClient("[ImpactEar]", 0, false)
		{
			autoLinkEvents = true;
			RegisterLinkedEvents(this);
			eventHandler.AddClient(this);
		}
		// The listener is a local object, so it must leave the handler when it goes out of scope,
		// also when the ASSERT below returns early. Otherwise the handler would keep a dangling
		// pointer.
		~CImpactEar() override { eventHandler.RemoveClient(this); }
		void ImpactSoundRaised(const GuiSoundSet& entry, const float3& pos) override
		{
			EXPECT_EQ(entry.NumSounds(), 1u);
			// Entries are recorded by their first index, which is how the checks tell the dry
			// sound from the wet one.
			played.emplace_back(entry.firstIndex, pos);
		}
		std::vector<std::pair<uint64_t, float3>> played;
	} ear;
	std::vector<std::pair<uint64_t, float3>>& played = ear.played;
	WeaponDef def;
	// The order of the two calls matters: the first entry added is the dry one at firstIndex, the
	// second the wet one at firstIndex + 1.
	CommonDefHandler::AddSoundSetData(def.hitSound, "dry", 1.0f);
	CommonDefHandler::AddSoundSetData(def.hitSound, "wet", 0.5f);
	const float ground = CGround::GetHeightReal(400.0f, 400.0f, true);
	const auto explode = [&](float y, const WeaponDef* wd) {
		helper->Explosion(CExplosionParams{float3(400.0f, y, 400.0f), float3(), damages, wd, nullptr,
		                                   ExplosionHitObject(), 0.0f, 8.0f, 1.0f, 0.0f, 1.0f, 0.0f, false, false,
		                                   false, -1});
	};
	explode(ground + 1.0f, &def);
	explode(-10.0f, &def);
	explode(ground + 1.0f, nullptr);
	// Three blasts but two sounds. The size must be asserted before played[0] and played[1] are
	// read.
	ASSERT_EQ(played.size(), 2u) << "an explosion without a weapon is silent";
	EXPECT_EQ(played[0].first, def.hitSound.firstIndex);
	EXPECT_EQ(played[0].second, float3(400.0f, ground + 1.0f, 400.0f));
	EXPECT_EQ(played[1].first, def.hitSound.firstIndex + 1);

	// A set without a wet entry has nothing to play under water.
	WeaponDef dryOnly;
	CommonDefHandler::AddSoundSetData(dryOnly.hitSound, "dry", 1.0f);
	// The count stays at 2 from before, so the dry sound is not used in place of the absent wet
	// one.
	explode(-10.0f, &dryOnly);
	EXPECT_EQ(played.size(), 2u);
}

TEST_F(ExplosionTest, SpareOwnerSparesTheOwnerButNoFeature)
{
	CUnit* owner = Spawn("tank", 400.0f, 400.0f);
	// With the flanking bonus off, the loss in the second blast is the plain 50, from 300 to 250.
	owner->flankingBonusMode = 0;
	CFeature* rock = Place("rock", 420.0f, 400.0f);
	ASSERT_NE(rock, nullptr);
	Explode(Centre(owner), 64.0f, 1.0f, 0.0f, owner, true);
	EXPECT_EQ(owner->health, 300.0f);
	EXPECT_LT(rock->health, 100.0f);

	// The same blast with the flag off hits the owner, which shows that the flag and not the
	// ownership spared it above.
	Explode(Centre(owner), 64.0f, 1.0f, 0.0f, owner, false);
	EXPECT_EQ(owner->health, 250.0f);
}

TEST_F(ExplosionTest, DelayedDamageSkipsAReusedId)
{
	CUnit* first = Spawn("tank", 400.0f, 400.0f);
	const int id = first->id;
	// At distance 40 and speed 2 the damage is due 17 frames later (20 less 3), so it is still
	// pending when its target is replaced.
	Explode(AtSurfaceDistance(first, 40.0f), 100.0f, 1.0f, 2.0f);

	first->KillUnit(nullptr, false, true, DamageCause::KilledByLua);
	// Collecting the unit at once frees its id, which the load below then asks for by number.
	ASSERT_TRUE(unitHandler->GarbageCollectUnit(static_cast<unsigned>(id)));
	UnitLoadParams p;
	p.unitDef = Def("tank");
	p.pos = float3(400.0f, GroundHeight, 400.0f);
	p.teamID = 0;
	p.unitID = id;
	CUnit* second = CUnitLoader::GetInstance()->LoadUnit(p);
	ASSERT_NE(second, nullptr);
	ASSERT_EQ(second->id, id);

	// Thirty frames run well past the 17 at which the pending damage comes due.
	RunHelper(30);
	EXPECT_EQ(second->health, 300.0f) << "the damage was meant for the unit that had the id before";
}

TEST_F(ExplosionTest, DeathExplosionChainsOfThousandsDoNotExhaustTheStack)
{
	UnitDef* tank = const_cast<UnitDef*>(Def("tank"));
	// The definition is shared by every tank, so one assignment gives all of them the death
	// explosion.
	tank->deathExplosion = weaponDefHandler->GetWeaponDef("boom");
	std::vector<CUnit*> units;
	for (int z = 0; z < 45; ++z) {
		for (int x = 0; x < 45; ++x) {
			CUnit* u = Spawn("tank", 60.0f + x * 20.0f, 60.0f + z * 20.0f);
			ASSERT_NE(u, nullptr);
			// With 1 health left, a neighbour's death blast is enough to kill, and each death sets
			// off the next. The grid holds 45 * 45 = 2025 tanks spaced 20 apart.
			u->health = 1.0f;
			units.push_back(u);
		}
	}
	// One blast at the corner starts the whole chain. No update follows, so every death has to
	// happen within this call, and a recursion per death could go thousands of calls deep.
	Explode(Centre(units[0]), 30.0f);
	for (const CUnit* u : units)
		ASSERT_TRUE(u->isDead) << u->id;
}
