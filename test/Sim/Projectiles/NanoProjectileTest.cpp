// Build particles: their life, their count against the handler's own limit
// (made by a builder or by class name), their spin, quad and minimap mark.
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "EffectTestUtil.h"
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <array>

namespace {
class NanoProjectileTest : public CEffectWorldTest {
protected:
	void TearDown() override
	{
		// The spin setting belongs to the class and not to one particle, so a value left behind
		// would turn the particles of later tests.
		CNanoProjectile::rotValRng0 = 0.0f;
		ProjectileDraw::MinimapLines().Clear();
		ProjectileDraw::MinimapPoints().Clear();
		CEffectWorldTest::TearDown();
	}
	static CNanoProjectile* Make(const float3& speed, int lifeTime)
	{
		return NewProjectile<CNanoProjectile>(float3(100, 50, 100), speed, lifeTime, effects::Rgba(10, 20, 30, 40));
	}
};
} // namespace

TEST_F(NanoProjectileTest, CountedApartAndBalancedHoweverMade)
{
	// The count is compared with its value at the start, so the test doesn't depend on that being
	// 0.
	const int before = projectileHandler.currentNanoParticles;
	CNanoProjectile* built = Make(float3(1, 0, 0), 0);
	ASSERT_NE(built, nullptr);
	EXPECT_EQ(built->GetProjectilesCount(), 0) << "not against the general limit";
	built->Update();
	EXPECT_TRUE(built->deleteMe) << "a life of 0 ends in the first update";

	auto* spawned = static_cast<CNanoProjectile*>(CExpGenSpawnable::CreateSpawnable(7));
	ASSERT_NE(spawned, nullptr);
	EXPECT_EQ(spawned->color.a, 255) << "opaque white by default";
	// The end is an absolute frame number, not a duration. A spawned particle has no lifetime
	// argument, so it is set by hand before Init.
	spawned->deathFrame = gs->frameNum + 5;
	spawned->Init(nullptr, float3(10, 10, 10));
	EXPECT_EQ(projectileHandler.currentNanoParticles, before + 2) << "a spawned particle joins the count";
	spawned->Delete();
	// The first particle was marked by its own update and the second by Delete. The handler's
	// update is what removes both and lowers the count.
	projectileHandler.Update();
	EXPECT_EQ(projectileHandler.currentNanoParticles, before) << "and both leave it again";
}

TEST_F(NanoProjectileTest, SpinsOnlyByTheClassSettingsAndDrawsOneQuad)
{
	CNanoProjectile* still = Make(float3(1, 0, 0), 30);
	still->Draw(still->pos);
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(still->rotVal, 0.0f) << "every setting 0: no spin";
	// The square reaches 3 to either side of the centre, so its edge is 2 x 3 = 6.
	EXPECT_NEAR(Corner(0, 1).pos.x - Corner(0, 0).pos.x, 6.0f, 1e-4f) << "a square of radius 3, unturned";
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{10, 20, 30, 40}));

	// This must be set before Make, because the random angle is already drawn when the particle is
	// built.
	CNanoProjectile::rotValRng0 = 1.0f;
	CNanoProjectile* turned = Make(float3(1, 0, 0), 30);
	EXPECT_NE(turned->rotVal0x, 0.0f);
	EXPECT_EQ(turned->rotVal, turned->rotVal0x) << "a fixed random angle";
	Buffer().Clear();
	turned->Draw(turned->pos);
	// Draw works the angle out anew from the starting angle; the other spin settings are still 0,
	// so nothing is added to it.
	EXPECT_FLOAT_EQ(turned->rotVal, turned->rotVal0x) << "without spin the angle stays";
}

TEST_F(NanoProjectileTest, MinimapShowsAFaintGreenLineOrAPointAtRest)
{
	struct Case {
		float3 speed;
		std::size_t lines;
		std::size_t points;
	};
	// A line mark has two vertices and a point one. A particle at rest would give a line of no
	// length, so it becomes a point.
	const Case cases[] = {{float3(2, 0, 0), 2, 0}, {float3(0, 0, 0), 0, 1}};
	for (const Case& c : cases) {
		ProjectileDraw::MinimapLines().Clear();
		ProjectileDraw::MinimapPoints().Clear();
		CNanoProjectile* n = Make(c.speed, 30);
		ProjectileDraw::AddMinimapMark(*n);
		EXPECT_EQ(ProjectileDraw::MinimapLines().NumVertices(), c.lines);
		EXPECT_EQ(ProjectileDraw::MinimapPoints().NumVertices(), c.points);
		const CpuRenderBuffer<VA_TYPE_C>& rb =
		    (c.lines != 0) ? ProjectileDraw::MinimapLines() : ProjectileDraw::MinimapPoints();
		// Lines and points share one colour, so a single check serves whichever buffer was filled.
		EXPECT_EQ(Bytes(rb.vertices[0].color), (std::array<int, 4>{0, 255, 0, 25}));
	}
}
