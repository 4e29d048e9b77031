/*
 * Throws pieces into a small test world and checks their smoke trail, their sight flag and their
 * collisions. Pieces come from one helper that switches gravity off, so a position follows from
 * the speed alone. Some tests call the piece's own update and so leave out the handler's collision
 * checks, while others run whole handler frames, in which the checks come before the updates. A
 * deleted piece stays in memory until a later handler pass destroys it, which is why tests end
 * with one more update.
 */
#include "WeaponProjectileTestUtil.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"

#include <gtest/gtest.h>

using PieceProjectileTest = CWeaponProjectileTest;

namespace {
// Returns whatever the pool gave, which may be null, so callers check it before use. Gravity can
// only be zeroed after construction, before the first update.
CPieceProjectile* Throw(CUnit* owner, const float3& pos, const float3& speed, int flags)
{
	CPieceProjectile* p = NewProjectile<CPieceProjectile>(owner, nullptr, pos, speed, flags, 5.0f);
	if (p != nullptr)
		p->mygravity = 0.0f;
	return p;
}
} // namespace

TEST_F(PieceProjectileTest, AnOwnerlessPieceHasNoTrailGeneratorToRun)
{
	CPieceProjectile* piece = Throw(nullptr, float3(100.0f, 50.0f, 100.0f), float3(1.0f, 0.0f, 0.0f),
	                                CPieceProjectile::Smoke);
	ASSERT_NE(piece, nullptr);
	EXPECT_EQ(piece->cegID, -1);
	EXPECT_EQ(piece->explFlags, CPieceProjectile::Smoke) << "no trail flag added without an owner";
	EXPECT_NEAR(piece->spinVec.Length(), 1.0f, 1e-3f);
	projectileHandler.Update();
	projectileHandler.Update();
	EXPECT_TRUE(generatorCalls.empty()) << "the trail generator id is -1: none";
	EXPECT_TRUE(Registry(false).empty()) << "the update ended before the smoke trail";

	CUnit* owner = Spawn("tank", 500.0f, 500.0f, 0);
	ASSERT_NE(owner, nullptr);
	CPieceProjectile* owned = Throw(owner, float3(500.0f, 50.0f, 500.0f), float3(), CPieceProjectile::Smoke);
	EXPECT_EQ(owned->cegID, -1);
	// Here the constructor adds NoCEGTrail itself, whereas the ownerless piece above kept its
	// flags as passed. Both end up with a generator id of -1.
	EXPECT_EQ(owned->explFlags, CPieceProjectile::Smoke | CPieceProjectile::NoCEGTrail)
	    << "an owner without piece generators gets no trail generator";
	EXPECT_EQ(owned->model, owner->model);
}

TEST_F(PieceProjectileTest, ASmokingPieceStartsASegmentEveryEighthUpdateWithTheTrailTexture)
{
	AtlasedTexture trail{0.0f, 0.0f, 0.5f, 0.5f, 7};
	// effectResources is shared and trail is a local, so the old pointer is kept and put back on
	// the last line.
	AtlasedTexture* const before = effectResources.textures.smoketrailtex;
	effectResources.textures.smoketrailtex = &trail;
	CUnit* owner = Spawn("tank", 500.0f, 500.0f, 0);
	ASSERT_NE(owner, nullptr);
	CPieceProjectile* piece = Throw(owner, float3(500.0f, 50.0f, 500.0f), float3(1.0f, 0.0f, 0.0f),
	                                CPieceProjectile::Smoke | CPieceProjectile::NoCEGTrail);
	ASSERT_NE(piece, nullptr);
	// Update is called directly, so the handler neither tests the piece for collisions nor runs
	// its own passes over the segments.
	for (int i = 0; i < 8; ++i)
		piece->Update();
	const CSmokeTrailProjectile* first = piece->smokeTrail;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->texture, &trail);
	EXPECT_EQ(first->origSize, 14.0f);
	EXPECT_EQ(first->lifeTime, 40);
	EXPECT_EQ(first->lifePeriod, 8);
	EXPECT_EQ(first->color, 0.5f);
	EXPECT_TRUE(first->castShadow);
	for (int i = 0; i < 8; ++i)
		piece->Update();
	// The replaced segment can still be read through first, because no handler pass has run that
	// could destroy it.
	ASSERT_NE(piece->smokeTrail, first);
	EXPECT_EQ(first->pos1, piece->smokeTrail->pos2) << "the new segment starts where the old one's head was left";
	effectResources.textures.smoketrailtex = before;
}

// The piece's air-sight flag is synced and the trail's segments are effects the pool may
// refuse: it changes with each period's segment whether or not the segment was made, and a
// refused one lets the older segment go, which the pool frees before the next could be made.
TEST_F(PieceProjectileTest, AFullPoolLeavesThePiecesAirSightAsASegmentDoes)
{
	CUnit* owner = Spawn("tank", 500.0f, 500.0f, 0);
	ASSERT_NE(owner, nullptr);
	// Both runs must end with the same flag, since synced state may not depend on whether an
	// effect found room in the pool.
	for (const bool fullPool : {false, true}) {
		// Seen from the air when thrown (11 over the ground at 10), its first segment's middle
		// 9 over it.
		CPieceProjectile* piece = Throw(owner, float3(500.0f, 21.0f, 500.0f), float3(1.0f, -0.5f, 0.0f),
		                                CPieceProjectile::Smoke | CPieceProjectile::NoCEGTrail);
		ASSERT_NE(piece, nullptr);
		ASSERT_TRUE(piece->useAirLos);
		std::vector<CSmokeTrailProjectile*> held;
		if (fullPool) {
			// Counting from NumLive fills exactly the slots that are left. The piece has to be
			// thrown before this, or it would find no slot itself.
			for (std::size_t i = projMemPool.NumLive(); i < ProjMemPool::MaxSlots; ++i)
				held.push_back(projMemPool.New<CSmokeTrailProjectile>());
		}
		// Eight updates at -0.5 take the piece from 21 to 17, so the segment's middle is at 19,
		// which is 9 over the ground at 10.
		for (int i = 0; i < 8; ++i)
			piece->Update();
		EXPECT_FALSE(piece->useAirLos) << fullPool;
		EXPECT_EQ(piece->smokeTrail == nullptr, fullPool);
		// These were made straight from the pool and never registered, so no handler pass would
		// give their slots back.
		for (CSmokeTrailProjectile* p : held)
			projMemPool.Delete(p);
		piece->Delete();
		projectileHandler.Update();
	}
}

TEST_F(PieceProjectileTest, APieceFliesThroughEverythingForTenUpdates)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_NE(unit, nullptr);
	CExplosionLog explosions;
	// Resting inside the unit and below the ground level of its first frames.
	CPieceProjectile* piece = Throw(nullptr, float3(300.0f, 18.0f, 300.0f), float3(),
	                                CPieceProjectile::Explode | CPieceProjectile::NoCEGTrail);
	ASSERT_NE(piece, nullptr);
	for (int i = 0; i < 10; ++i) {
		projectileHandler.Update();
		EXPECT_FALSE(piece->checkCol) << "update " << i + 1;
	}
	EXPECT_TRUE(explosions.entries.empty());
	projectileHandler.Update();
	EXPECT_TRUE(piece->checkCol) << "from the eleventh update on";
	// The eleventh update turned the collisions on after that frame's checks had already run, so
	// the blast comes one frame later.
	projectileHandler.Update();
	EXPECT_EQ(explosions.entries.size(), 1u);
}

TEST_F(PieceProjectileTest, AnExplodingPieceBlastsUnitsButNotTheGroundThenEndsOrBounces)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_NE(unit, nullptr);
	unit->maxHealth = unit->health = 1e6f; // outlives thirty blasts
	const float debris = modInfo.debris;
	// The same throw sometimes ends the piece and sometimes lets it bounce, so the outcomes are
	// counted over thirty throws and only their proportion is tested.
	int deleted = 0, bounced = 0;
	for (int i = 0; i < 30; ++i) {
		CExplosionLog explosions;
		CPieceProjectile* piece = Throw(nullptr, float3(280.0f, 18.0f, 300.0f), float3(10.0f, 0.0f, 0.0f),
		                                CPieceProjectile::Explode | CPieceProjectile::NoCEGTrail);
		ASSERT_NE(piece, nullptr);
		// Skips the ten updates during which a piece passes through everything.
		piece->checkCol = true;
		// Taken now because the piece may be destroyed in the update, after which its pointer must
		// not be read.
		const int id = piece->id;
		projectileHandler.Update();
		ASSERT_EQ(explosions.entries.size(), 1u);
		const CExplosionLog::Entry& e = explosions.entries[0];
		EXPECT_EQ(e.hit, unit);
		EXPECT_EQ(e.defaultDamage, debris);
		EXPECT_EQ(e.craterAreaOfEffect, 0.25f * debris);
		EXPECT_EQ(e.damageAreaOfEffect, 0.5f * debris);
		EXPECT_EQ(e.edgeEffectiveness, 0.0f);
		EXPECT_EQ(e.explosionSpeed, 10.0f);
		EXPECT_TRUE(e.impactOnly);
		EXPECT_FALSE(e.spareOwner);
		EXPECT_FALSE(e.makeCrater);
		// A deleted piece was destroyed right after the checks.
		if (CProjectile* left = projectileHandler.GetProjectile(id, true); left == nullptr) {
			++deleted;
		} else {
			++bounced;
			// A bounced piece left alive could hit the unit again during the next throw and add to
			// its log.
			left->Delete();
		}
		projectileHandler.Update();
	}
	EXPECT_GT(deleted, bounced);
	EXPECT_GT(bounced, 0);

	CExplosionLog explosions;
	// Two below the ground and far from the unit at (300, 300), so the ground is all it can meet.
	CPieceProjectile* grounded = Throw(nullptr, float3(600.0f, GroundHeight - 2.0f, 600.0f), float3(),
	                                   CPieceProjectile::Explode | CPieceProjectile::NoCEGTrail);
	grounded->checkCol = true;
	projectileHandler.Update();
	EXPECT_TRUE(explosions.entries.empty()) << "a ground hit does not explode";
}
