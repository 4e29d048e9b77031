#include "ProjectileTestUtil.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/TraceRay.h"

#include <gtest/gtest.h>

namespace {
/// A weapon shot that records its collisions and where it was at each.
class CRecordingShot : public CWeaponProjectile {
public:
	explicit CRecordingShot(const ProjectileParams& params) : CWeaponProjectile(params) {}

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
	void Collision(CWeapon*) override { out->push_back({"shield", nullptr, pos}); }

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

/// A shield that takes every shot it meets, records where, and deletes it.
class CAbsorbingShield : public CPlasmaRepulser {
public:
	bool IncomingProjectile(CWeaponProjectile* p, const float3& hitPos) override
	{
		hits.push_back(hitPos);
		p->Delete();
		return true;
	}
	std::vector<float3> hits;
};

class ProjectileCollisionTest : public CProjectileWorldTest {
protected:
	static constexpr float ShotY = GroundHeight + 8.0f;

	/// A shot of a plain definition at pos with that velocity.
	CRecordingShot* Shoot(const float3& pos, const float3& speed)
	{
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = pos;
		p.speed = speed;
		CRecordingShot* s = NewProjectile<CRecordingShot>(p);
		s->mygravity = 0.0f;
		return s;
	}
	/// A shot at (x - 20, ShotY, z) moving 40 along +x, through a unit standing at (x, z).
	CRecordingShot* ShootThrough(float x, float z, int allyteam, int flags)
	{
		CRecordingShot* s = Shoot(float3(x - 20.0f, ShotY, z), float3(40.0f, 0.0f, 0.0f));
		s->allyteamID = allyteam;
		s->collisionFlags = flags;
		return s;
	}

	WeaponDef def;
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
	CRecordingShot* s = Shoot(float3(300.0f, ShotY, 300.0f), float3(1.0f, 0.0f, 0.0f));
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
	CRecordingShot* resting = Shoot(float3(500.0f, 3.0f, 500.0f), float3());
	// Moving: its last move went from 30 above the ground to 10 below it.
	CRecordingShot* falling = Shoot(float3(600.0f, GroundHeight + 30.0f, 600.0f), float3(0.0f, -40.0f, 0.0f));
	falling->SetPosition(float3(600.0f, GroundHeight - 10.0f, 600.0f));
	CRecordingShot* flagged = Shoot(float3(700.0f, 3.0f, 700.0f), float3());
	flagged->collisionFlags = TraceRay::noGround;

	projectileHandler.Update();
	ASSERT_EQ(resting->hits.size(), 1u);
	EXPECT_EQ(resting->hits[0].pos.y, CGround::GetHeightReal(500.0f, 500.0f));
	ASSERT_EQ(falling->hits.size(), 1u);
	EXPECT_NEAR(falling->hits[0].pos.y, CGround::GetHeightReal(600.0f, 600.0f), 0.05f);
	EXPECT_EQ(falling->hits[0].pos.x, 600.0f);
	EXPECT_TRUE(flagged->hits.empty());
}

TEST_F(ProjectileCollisionTest, ShieldsComeFirstAndAnAbsorbedShotReachesNoUnit)
{
	CUnit* carrier = Spawn("tank", 800.0f, 800.0f, 2);
	CUnit* target = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_TRUE(carrier != nullptr && target != nullptr);
	struct Case {
		const char* name;
		float startX; // the shield spans 270 to 290 on the shot's line, the unit 288 to 312
		bool exterior;
		unsigned stoppedBy;
		bool shieldHit;
		float hitX;
		bool unitHit;
	};
	const Case cases[] = {
	    {"absorbed where it enters", 250.0f, false, 1, true, 270.0f, false},
	    {"from inside: absorbed where it starts", 275.0f, false, 1, true, 275.0f, false},
	    {"from inside an exterior shield: passes", 275.0f, true, 1, false, 0.0f, true},
	    {"a shot no shield stops", 250.0f, false, 0, false, 0.0f, true},
	};
	for (const Case& c : cases) {
		WeaponDef shieldDef;
		shieldDef.shieldInterceptType = 1;
		shieldDef.exteriorShield = c.exterior;
		CAbsorbingShield shield;
		shield.owner = carrier;
		shield.weaponDef = &shieldDef;
		shield.weaponMuzzlePos = float3(280.0f, ShotY, 300.0f);
		shield.radius = 10.0f;
		shield.collisionVolume.InitShape(float3(20.0f, 20.0f, 20.0f), float3(), CollisionVolume::COLVOL_TYPE_SPHERE,
		                                 CollisionVolume::COLVOL_HITTEST_CONT, 0);
		quadField.MovedRepulser(&shield);

		def.interceptedByShieldType = c.stoppedBy;
		std::vector<CRecordingShot::Hit> hits;
		CRecordingShot* s = Shoot(float3(c.startX, ShotY, 300.0f), float3(40.0f, 0.0f, 0.0f));
		s->out = &hits;
		const int id = s->id;
		projectileHandler.Update();
		ASSERT_EQ(shield.hits.size(), c.shieldHit ? 1u : 0u) << c.name;
		if (c.shieldHit) {
			EXPECT_NEAR(shield.hits[0].x, c.hitX, 0.01f) << c.name;
		}
		const bool unitHit = !hits.empty() && hits[0].unit == target;
		EXPECT_EQ(unitHit, c.unitHit) << c.name;
		EXPECT_EQ(hits.size(), c.unitHit ? 1u : 0u) << c.name << ": the deleted shot is tested no further";

		quadField.RemoveRepulser(&shield);
		// An absorbed shot is gone already: it was destroyed right after the checks.
		if (CProjectile* left = projectileHandler.GetProjectile(id, true); left != nullptr)
			left->Delete();
		projectileHandler.Update();
	}
}

TEST_F(ProjectileCollisionTest, SlowShotsMeetVolumesFarFromTheirUnitsBasePoints)
{
	// The unit search passes over units by their lists' places, which lie at the base point:
	// a volume moved off it by its own offsets, the mid offset or a turn must still be found
	// by a shot whose move reaches it and no further. Each unit stands in the middle of a quad
	// of the quad field and its volume stays in that quad, where the unit is listed. (Offsets
	// along the unit's right are left out: the segment test's frame mirrors that axis.)
	struct Case {
		const char* name;
		float3 volumeOffset;
		float3 midOffset;
		int facing;
		bool throughVolume; // else through the base point, where no volume is
		bool hit;
	};
	const Case cases[] = {
	    {"volume offset forward", {0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 0.0f}, 0, true, true},
	    {"volume offset ahead of a turned unit", {0.0f, 0.0f, 55.0f}, {0.0f, 0.0f, 0.0f}, 1, true, true},
	    {"volume raised and offset back", {0.0f, 40.0f, -45.0f}, {0.0f, 0.0f, 0.0f}, 3, true, true},
	    {"mid offset far forward", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 50.0f}, 2, true, true},
	    {"both offsets, opposite turn", {0.0f, 20.0f, -30.0f}, {0.0f, 10.0f, -25.0f}, 1, true, true},
	    {"the base point of an offset volume", {0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 0.0f}, 0, false, false},
	};
	const float quad = static_cast<float>(quadField.GetQuadSizeX());
	float x = quad * 0.5f;
	for (const Case& c : cases) {
		x += quad;
		CUnit* u = Spawn("tank", x, quad * 3.5f, 2, c.facing);
		ASSERT_NE(u, nullptr) << c.name;
		ASSERT_FALSE(u->collisionVolume.DefaultToPieceTree()) << c.name;
		CollisionVolume v = u->collisionVolume;
		v.SetOffsets(c.volumeOffset);
		u->SetCollisionVolume(v);
		u->SetRelMidPos(c.midOffset);
		u->UpdateMidAndAimPos();
		const float3 centre = u->collisionVolume.GetWorldSpacePos(u);
		ASSERT_GT(centre.distance(u->pos), u->radius + 2.0f * u->collisionVolume.GetBoundingRadius()) << c.name;
		// A short move that starts just before the volume's centre (or the base point) and
		// passes no other unit.
		const float3 through = c.throughVolume ? centre : u->pos + float3(0.0f, ShotY - GroundHeight, 0.0f);
		CRecordingShot* s = Shoot(through - float3(1.0f, 0.0f, 0.0f), float3(2.0f, 0.0f, 0.0f));
		projectileHandler.Update();
		const bool hit = !s->hits.empty() && s->hits[0].what == "unit" && s->hits[0].unit == u;
		EXPECT_EQ(hit, c.hit) << c.name;
		s->Delete();
		projectileHandler.Update();
	}
}
