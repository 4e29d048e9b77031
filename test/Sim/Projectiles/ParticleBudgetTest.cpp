/*
 * Checks how the projectile handler counts short-lived effects, when it turns new ones down and
 * how it drops finished ones. AddNanoParticle reaches the registry by way of a CEffectsMaker that
 * answers the handler's event, so the fixture keeps one alive for the length of a test. The chance
 * cases write the live count by hand before each try; elsewhere it rises as particles are made and
 * falls in the handler's Update. Flying pieces and ground flashes have lists of their own, which
 * the last test reads directly.
 */
#include "ProjectileTestUtil.h"

#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
/// A flash that lasts a given number of updates.
class CTestFlash : public CGroundFlash {
public:
	explicit CTestFlash(int frames) : frames(frames) {}
	// The return value says whether the flash lives on. Made with 2, it returns true in the first
	// update and false in the second, when the handler drops it.
	bool Update() override { return --frames > 0; }
	int frames;
};
} // namespace

class ParticleBudgetTest : public CProjectileWorldTest {
protected:
	void SetUp() override
	{
		CProjectileWorldTest::SetUp();
		// A builder without spray makes no particles at all, so this has to be on for the tests
		// that expect some.
		builder.showNanoSpray = true;
		builder.nanoColor = float3(0.2f, 0.5f, 1.0f);
		// the build particles are the effects side's, made from the handler's event
		effects.emplace();
	}

	void TearDown() override
	{
		// The effects maker goes first, the reverse of SetUp, so that it ends while the world it
		// listens to still exists.
		effects.reset();
		CProjectileWorldTest::TearDown();
	}

	/// Tries `tries` normal or high-priority particles with `live` build particles counted
	/// against a limit of `limit`; the number made.
	int Made(int tries, int live, int limit, bool highPriority)
	{
		projectileHandler.maxNanoParticles = limit;
		int made = 0;
		for (int i = 0; i < tries; ++i) {
			// Each particle made raises the count and so changes the chance of the next. Setting
			// it back gives every try the same odds.
			projectileHandler.currentNanoParticles = live;
			const std::size_t before = Registry(false).size();
			projectileHandler.AddNanoParticle(float3(100.0f, 20.0f, 100.0f), float3(160.0f, 20.0f, 100.0f), &builder,
			                                  0, highPriority);
			// AddNanoParticle isn't asked for a result; whether it made a particle shows in the
			// registry having grown by one.
			made += static_cast<int>(Registry(false).size() - before);
		}
		// The particles made are still registered and will leave the count one by one, so it is
		// set to a figure that includes them.
		projectileHandler.currentNanoParticles = live + made;
		return made;
	}

	UnitDef builder;
	std::optional<CEffectsMaker> effects;
};

TEST_F(ParticleBudgetTest, BuildParticlesFollowTheirLimitAndPriority)
{
	struct Case {
		const char* name;
		int live, limit;
		bool highPriority;
		int atLeast, atMost; // of 4000 tries
	};
	// With 95 of 100 in use the chance is 5 / 100, so about 200 of 4000 tries succeed. The spread
	// is about 14, and bounds 70 to either side allow for five times that, so a chance failure is
	// very unlikely. The other cases are certain and have equal bounds.
	const Case cases[] = {
	    {"a limit of 0 blocks everything", 0, 0, true, 0, 0},
	    {"95 of 100: a normal particle never", 95, 100, false, 0, 0},
	    {"95 of 100: a high-priority one with chance 0.05", 95, 100, true, 130, 270},
	    {"an empty budget always", 0, 100, false, 4000, 4000},
	};
	for (const Case& c : cases) {
		const int made = Made(4000, c.live, c.limit, c.highPriority);
		EXPECT_GE(made, c.atLeast) << c.name;
		EXPECT_LE(made, c.atMost) << c.name;
		// Starting the handler afresh drops the up to 4000 particles of this case before the next
		// one counts its own.
		projectileHandler.Kill();
		projectileHandler.Init();
	}
}

TEST_F(ParticleBudgetTest, BuildParticlesNeedASprayAndARayAndTakeTheirColourAndPath)
{
	UnitDef quiet = builder;
	quiet.showNanoSpray = false;
	const float3 from(100.0f, 20.0f, 100.0f);
	// High priority and an empty budget rule out chance, so a refusal here can only come from the
	// missing spray or the short ray.
	projectileHandler.AddNanoParticle(from, from + float3(50.0f, 0.0f, 0.0f), &quiet, 0, true);
	projectileHandler.AddNanoParticle(from, from + float3(0.0005f, 0.0f, 0.0f), &builder, 0, true);
	projectileHandler.AddNanoParticle(from, from, &builder, 0, 10.0f, true, true);
	EXPECT_TRUE(Registry(false).empty()) << "no spray, and rays too short to fly along";

	// This overload also takes a spread, 5 here, and can fly the ray backwards. The start is the
	// far end at 100 + 90 = 190, off by up to the spread.
	projectileHandler.AddNanoParticle(from, from + float3(90.0f, 0.0f, 0.0f), &builder, 1, 5.0f, true, true);
	ASSERT_EQ(Registry(false).size(), 1u);
	const auto* back = static_cast<const CNanoProjectile*>(Registry(false)[0]);
	EXPECT_NEAR(back->pos.x, 190.0f, 5.0f + 1e-3f) << "starts at the far point and flies back";
	EXPECT_LT(back->speed.x, 0.0f);
	// The particle covers the 90 units at about 3 a frame, hence 30 frames; the allowance of 1 is
	// for truncation.
	EXPECT_NEAR(back->deathFrame - gs->frameNum, 30, 1) << "a third of the fast length, truncated";
	// These are the builder's 0.2, 0.5 and 1.0 times 255, with 127.5 cut to 127.
	EXPECT_EQ(back->color.r, 51);
	EXPECT_EQ(back->color.g, 127);
	EXPECT_EQ(back->color.b, 255);
	EXPECT_EQ(back->color.a, 19);
	EXPECT_EQ(projectileHandler.currentNanoParticles, 1);

	// With this switch on the colour comes from the team and not from the builder. The shorter
	// overload flies forwards from the exact start and needs about 90 frames for the same ray.
	projectileHandler.teamNanoSpray = true;
	projectileHandler.AddNanoParticle(from, from + float3(90.0f, 0.0f, 0.0f), &builder, 1, true);
	ASSERT_EQ(Registry(false).size(), 2u);
	const auto* team = static_cast<const CNanoProjectile*>(Registry(false)[1]);
	const std::uint8_t* c = teamHandler.Team(1)->color;
	EXPECT_EQ(team->color.r, c[0]);
	EXPECT_EQ(team->color.a, 20);
	EXPECT_EQ(team->pos, from);
	EXPECT_NEAR(team->deathFrame - gs->frameNum, 90, 1);

	// Delete only marks a particle; the count stays until the handler's update takes it out.
	for (CProjectile* p : Registry(false))
		p->Delete();
	projectileHandler.Update();
	EXPECT_EQ(projectileHandler.currentNanoParticles, 0) << "destroyed particles leave the count";
}

TEST_F(ParticleBudgetTest, ShatteredPiecesAndGroundFlashesCountAndEndInTheHandler)
{
	S3DModelPiece piece;
	piece.mins = float3(-2.0f, -2.0f, -2.0f);
	piece.maxs = float3(2.0f, 2.0f, 2.0f);
	// Four groups in each list, kept with chance 1, make four fragments a piece, whichever list is
	// picked.
	for (auto& groups : piece.shatterGroups)
		groups.assign(4, ShatterGroup{float3(0.0f, 1.0f, 0.0f), 0, 3});
	// The shards start from the piece's world matrix.
	CMatrix44f m;
	m.SetPos(float3(200.0f, 30.0f, 200.0f));
	CMatrix44f m2;
	m2.SetPos(float3(220.0f, 30.0f, 200.0f));
	// Through the models' hook: every group kept with chance 1.
	piece.Shatter(1.0f, 1, 7, 0, float3(200.0f, 30.0f, 200.0f), float3(0.0f, 2.0f, 0.0f), m);
	projectileHandler.AddFlyingPiece(1, &piece, m2, float3(220.0f, 30.0f, 200.0f), float3(), float2(1.0f, 1.0f),
	                                 int2(3, 0));
	// Model type 5 has no list of its own, so this piece must be dropped; the sizes checked below
	// show that it was not put anywhere else.
	projectileHandler.AddFlyingPiece(5, &piece, m, float3(), float3(), float2(1.0f, 1.0f), int2());
	ASSERT_EQ(projectileHandler.flyingPieces[1].size(), 2u);
	EXPECT_TRUE(projectileHandler.flyingPieces[0].empty() && projectileHandler.flyingPieces[2].empty());
	EXPECT_TRUE(projectileHandler.resortFlyingPieces[1]);
	EXPECT_FALSE(projectileHandler.resortFlyingPieces[0]);

	// The flash has to come from this pool, since the handler gives finished flashes back to it;
	// NumLive below checks that it did.
	projectileHandler.groundFlashes.push_back(projMemPool.New<CTestFlash>(2));
	EXPECT_EQ(projectileHandler.GetCurrentParticles(), 8 + 1) << "four fragments a piece and one flash";

	projectileHandler.Update();
	// The piece with texture 3 was added second, behind one with 7, so finding it in front shows
	// that the update sorted the list.
	EXPECT_EQ(projectileHandler.flyingPieces[1][0].texType, 3) << "sorted by texture after the update";
	EXPECT_EQ(projectileHandler.groundFlashes.size(), 1u);
	projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.groundFlashes.empty()) << "a finished flash goes back to the pool";
	EXPECT_EQ(projMemPool.NumLive(), 0u);
	// 400 updates are more than the fragments need, whether they come down or run out of time.
	for (int f = 0; f < 400; ++f)
		projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.flyingPieces[1].empty()) << "fragments end on the ground or when time is up";
	EXPECT_TRUE(projectileHandler.resortFlyingPieces[1]) << "only Init clears the flag";
}
