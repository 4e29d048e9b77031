#include "ProjectileTestUtil.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/TraceRay.h"

#include <gtest/gtest.h>

namespace {
/// A weapon shot that records its collisions and where it was at each.
class CRecordingShot : public CWeaponProjectile {
public:
	CRecordingShot(const float3& pos, const float3& speed, const CUnit* owner) : CWeaponProjectile(pos, speed, owner) {}

	int GetProjectilesCount() const override { return 1; }
	void Update() override {}
	void Collision() override
	{
		out->push_back({"ground", nullptr, pos});
		if (deleteOnHit)
			Delete();
	}
	void Collision(CUnit* unit) override
	{
		out->push_back({"unit", unit, pos});
		if (deleteOnHit)
			Delete();
	}
	void Collision(CFeature*) override { out->push_back({"feature", nullptr, pos}); }

	struct Hit {
		std::string what;
		const CUnit* unit;
		float3 pos;
	};
	std::vector<Hit> hits;
	/// Where hits are recorded: a shot deleted in the frame outlives its own list.
	std::vector<Hit>* out = &hits;
	bool deleteOnHit = false;
};
} // namespace

class ProjectileCollisionTest : public CProjectileWorldTest {
protected:
	static constexpr float ShotY = GroundHeight + 8.0f;

	/// A shot at (x - 20, ShotY, z) moving 40 along +x, through a unit standing at (x, z).
	static CRecordingShot* ShootThrough(float x, float z, int allyteam, int flags)
	{
		CRecordingShot* s = NewProjectile<CRecordingShot>(float3(x - 20.0f, ShotY, z), float3(40.0f, 0.0f, 0.0f),
		                                                  nullptr);
		s->allyteamID = allyteam;
		s->collisionFlags = flags;
		return s;
	}
};

TEST_F(ProjectileCollisionTest, UnitFiltersOfWeaponShots)
{
	using namespace TraceRay;
	struct Case {
		const char* name;
		int flags;
		int shotAllyTeam;
		int unitTeam; // teams 0 and 1 are ally team 0, team 2 ally team 1
		bool neutral, cloaked, isTarget;
		bool hit;
	};
	const Case cases[] = {
	    {"no flags", 0, 0, 0, false, false, false, true},
	    {"friendly skipped", noFriendlies, 0, 1, false, false, false, false},
	    {"enemy passes noFriendlies", noFriendlies, 0, 2, false, false, false, true},
	    {"enemy skipped", noEnemies, 0, 2, false, false, false, false},
	    {"no ally team: ally filters off", noFriendlies | noEnemies, -1, 2, false, false, false, true},
	    {"no ally team: neutral still skipped", noNeutrals, -1, 2, true, false, false, false},
	    {"no ally team: cloaked still skipped", noCloaked, -1, 2, false, true, false, false},
	    {"non-target without a target", noNonTargets, 0, 2, false, false, false, false},
	    {"the target, other filters ignored", noNonTargets | noFriendlies | noNeutrals, 0, 1, true, false, true, true},
	};
	float x = 100.0f; // nine units 80 apart, on the 1024-wide map
	for (const Case& c : cases) {
		x += 80.0f;
		CUnit* u = Spawn("tank", x, 300.0f, c.unitTeam);
		ASSERT_NE(u, nullptr) << c.name;
		u->neutral = c.neutral;
		u->isCloaked = c.cloaked;
		CRecordingShot* s = ShootThrough(x, 300.0f, c.shotAllyTeam, c.flags);
		if (c.isTarget)
			s->target = u;
		projectileHandler.Update();
		const bool hit = !s->hits.empty() && s->hits[0].what == "unit" && s->hits[0].unit == u;
		EXPECT_EQ(hit, c.hit) << c.name;
		s->Delete();
		projectileHandler.Update();
	}
}

TEST_F(ProjectileCollisionTest, OnlyTheFirstUnitHitCountsAndTheImpactPointHoldsOnlyDuringTheCall)
{
	ASSERT_NE(Spawn("tank", 300.0f, 300.0f, 2), nullptr);
	ASSERT_NE(Spawn("tank", 310.0f, 300.0f, 2), nullptr);
	CRecordingShot* s = ShootThrough(300.0f, 300.0f, 0, 0);
	const float3 start = s->pos;
	projectileHandler.Update();
	ASSERT_EQ(s->hits.size(), 1u);
	EXPECT_EQ(s->hits[0].what, "unit");
	EXPECT_LT(s->hits[0].pos.x, 300.0f) << "entered the first volume's surface before its centre";
	EXPECT_GT(s->hits[0].pos.x, start.x);
	EXPECT_EQ(s->pos, start) << "back at the start once the collision is handled";
}

TEST_F(ProjectileCollisionTest, AHitFromInsideTheVolumeKeepsThePosition)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_NE(u, nullptr);
	CRecordingShot* s = NewProjectile<CRecordingShot>(float3(300.0f, ShotY, 300.0f), float3(1.0f, 0.0f, 0.0f), nullptr);
	projectileHandler.Update();
	ASSERT_EQ(s->hits.size(), 1u);
	EXPECT_EQ(s->hits[0].pos, float3(300.0f, ShotY, 300.0f));
}

TEST_F(ProjectileCollisionTest, ADeletingCollisionEndsTheFramesTestsForThatShot)
{
	ASSERT_NE(Spawn("tank", 300.0f, 300.0f, 2), nullptr);
	CRecordingShot* s = ShootThrough(300.0f, 300.0f, 0, 0);
	std::vector<CRecordingShot::Hit> hits;
	s->out = &hits;
	s->deleteOnHit = true;
	// Below the ground as well: the ground test must not see it once the unit took it.
	s->SetPosition(float3(280.0f, GroundHeight - 1.0f, 300.0f));
	CProjectileEventLog events;
	projectileHandler.Update();
	ASSERT_EQ(hits.size(), 1u);
	EXPECT_EQ(hits[0].what, "unit");
	EXPECT_EQ(events.log.size(), 2u) << "destroyed in the pass right after the checks";
	EXPECT_TRUE(Registry(true).empty());
}

TEST_F(ProjectileCollisionTest, BelowTheTerrainAShotIsPutWhereItsMoveMetTheGroundOrLiftedWhenAtRest)
{
	// At rest: lifted exactly onto the terrain.
	CRecordingShot* resting = NewProjectile<CRecordingShot>(float3(500.0f, 3.0f, 500.0f), float3(), nullptr);
	// Moving: its last move went from 30 above the ground to 10 below it.
	CRecordingShot* falling = NewProjectile<CRecordingShot>(float3(600.0f, GroundHeight + 30.0f, 600.0f),
	                                                        float3(0.0f, -40.0f, 0.0f), nullptr);
	falling->SetPosition(float3(600.0f, GroundHeight - 10.0f, 600.0f));
	CRecordingShot* flagged = NewProjectile<CRecordingShot>(float3(700.0f, 3.0f, 700.0f), float3(), nullptr);
	flagged->collisionFlags = TraceRay::noGround;

	projectileHandler.Update();
	ASSERT_EQ(resting->hits.size(), 1u);
	EXPECT_EQ(resting->hits[0].pos.y, CGround::GetHeightReal(500.0f, 500.0f));
	ASSERT_EQ(falling->hits.size(), 1u);
	EXPECT_NEAR(falling->hits[0].pos.y, CGround::GetHeightReal(600.0f, 600.0f), 0.05f);
	EXPECT_EQ(falling->hits[0].pos.x, 600.0f);
	EXPECT_TRUE(flagged->hits.empty());
}
