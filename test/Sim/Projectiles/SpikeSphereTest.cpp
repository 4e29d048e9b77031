// Explosion spikes and sphere shells: growth, fading, their quads, and the
// values their formulas cannot take.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"

#include <gtest/gtest.h>

#include <cmath>

using SpikeSphereTest = CEffectWorldTest;

TEST_F(SpikeSphereTest, ASpikeGrowsAlongItsDirectionWhileItFades)
{
	CExploSpikeProjectile* s = NewProjectile<CExploSpikeProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f),
	                                                                float3(0.0f, 0.0f, 10.0f), 3.0f, 1.0f, 1.0f, 0.25f);
	ASSERT_NE(s, nullptr);
	EXPECT_GE(s->lengthGrowth, 5.0f);
	EXPECT_LT(s->lengthGrowth, 9.0f);
	EXPECT_EQ(s->dir, float3(0.0f, 0.0f, 1.0f));
	// Alpha 1 with a decay of 0.25 lasts 1 / 0.25 = 4 updates, and the radius covers the final
	// length from the start: a growth of 5 would give 5 * 4 + 3 = 23.
	EXPECT_FLOAT_EQ(s->radius, s->lengthGrowth * 4.0f + 3.0f);
	for (int i = 1; i <= 4; ++i) {
		s->Update();
		// Alpha goes 0.75, 0.5, 0.25, 0, and the spike is marked in the very update that reaches
		// 0.
		EXPECT_EQ(s->deleteMe, i == 4) << "update " << i;
	}

	// Built by hand with a fixed growth, as the growth above is only known to lie in a range and
	// would give no exact corners.
	CExploSpikeProjectile d;
	d.alpha = 1.0f;
	d.length = 10.0f;
	d.lengthGrowth = 2.0f;
	d.width = 1.0f;
	d.dir = float3(0.0f, 0.0f, 1.0f);
	d.pos = float3(0.0f, 10.0f, 0.0f);
	// Half a frame ahead of the last update, so the drawn length is 10 + 2 * 0.5 = 11 to either
	// side of the position.
	CExpGenSpawnable::drawTimeOffset = 0.5f;
	d.Draw(d.pos);
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{255, 204, 127, 1}));
	EXPECT_EQ(Corner(0, 0).pos.z, -11.0f);
	EXPECT_EQ(Corner(0, 1).pos.z, 11.0f);
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("laserend"));
}

TEST_F(SpikeSphereTest, ASpikeWithoutDecayOrDirectionStaysFinite)
{
	CExploSpikeProjectile* s = NewProjectile<CExploSpikeProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f),
	                                                                float3(0.0f, 0.0f, 10.0f), 3.0f, 1.0f, 1.0f, 0.0f);
	EXPECT_TRUE(std::isfinite(s->radius));
	// With no decay the lifetime 1 / 0 would be infinite; the radius then covers just the initial
	// length.
	EXPECT_EQ(s->radius, 3.0f);

	auto* spawned = static_cast<CExploSpikeProjectile*>(CExpGenSpawnable::CreateSpawnable(5));
	ASSERT_NE(spawned, nullptr);
	EXPECT_TRUE(spawned->checkCol) << "the base default stays";
	// Members are written between CreateSpawnable and Init, because Init derives the growth and
	// radius from them.
	spawned->dir = float3();
	spawned->alpha = 1.0f;
	spawned->alphaDecay = 0.5f;
	spawned->Init(nullptr, float3(10.0f, 20.0f, 30.0f));
	EXPECT_EQ(spawned->lengthGrowth, 0.0f);
	EXPECT_EQ(spawned->dir, float3()) << "no division by a zero growth";
	EXPECT_TRUE(std::isfinite(spawned->radius));

	auto* unit = static_cast<CExploSpikeProjectile*>(CExpGenSpawnable::CreateSpawnable(5));
	unit->Init(nullptr, float3());
	// A normalised direction would have length 1, so the lower bound of 1.1 tells the two apart.
	EXPECT_GT(unit->dir.Length(), 1.1f) << "divided, not normalised";
	EXPECT_LE(unit->dir.Length(), 2.0f);
}

TEST_F(SpikeSphereTest, ASphereIsThirtyTwoPatchesBrightestAtTheEquator)
{
	// The new patches are those from this index on, whatever was registered earlier.
	const std::size_t before = Registry(false).size();
	CSpherePartProjectile::CreateSphere(nullptr, 10, 1.0f, 2.0f, float3(100.0f, 50.0f, 100.0f), float3(1.0f, 0.5f, 0.0f));
	ASSERT_EQ(Registry(false).size(), before + 32);
	std::size_t quads = 0;
	for (std::size_t i = before; i < Registry(false).size(); ++i) {
		auto* part = static_cast<CSpherePartProjectile*>(Registry(false)[i]);
		// Cleared before each patch so that Quads() and Corner() see that patch alone; the sum is
		// 32 patches of 16 quads, 512.
		Buffer().Clear();
		part->Draw(part->pos);
		quads += Quads();
		for (std::size_t q = 0; q < Quads(); ++q) {
			for (std::size_t k = 0; k < 4; ++k) {
				const VA_TYPE_PROJ& v = Corner(q, k);
				// Undoes the centre height of 50 and the drawn radius of 2, so the poles lie at -1
				// and 1 and the equator at 0. The rows between them are not checked for colour.
				const float y = (v.pos.y - 50.0f) / 2.0f;
				if (std::fabs(y + 1.0f) < 1e-5f || std::fabs(y - 1.0f) < 1e-5f) {
					EXPECT_EQ(Bytes(v.color), (std::array<int, 4>{0, 0, 0, 1})) << "poles";
				} else if (std::fabs(y) < 1e-5f) {
					EXPECT_EQ(Bytes(v.color), (std::array<int, 4>{255, 127, 0, 41})) << "equator";
				}
			}
		}
	}
	EXPECT_EQ(quads, 512u);

	auto* first = static_cast<CSpherePartProjectile*>(Registry(false)[before]);
	EXPECT_EQ(first->xbase, 0);
	EXPECT_EQ(first->ybase, 0);
	// The first patch starts at the bottom pole.
	EXPECT_NEAR(first->vectors[0].x, 0.0f, 1e-6f);
	EXPECT_NEAR(first->vectors[0].y, -1.0f, 1e-6f);
	EXPECT_NEAR(first->vectors[0].z, 0.0f, 1e-6f);
}

TEST_F(SpikeSphereTest, ASpawnerMakesTheShellAndLeaves)
{
	auto* spawner = static_cast<CSpherePartSpawner*>(CExpGenSpawnable::CreateSpawnable(11));
	ASSERT_NE(spawner, nullptr);
	// Written before Init, which builds the whole shell at once; later changes to the spawner
	// would not reach the patches.
	spawner->alpha = 1.0f;
	spawner->expansionSpeed = 1.0f;
	spawner->Init(nullptr, float3(100.0f, 50.0f, 100.0f));
	EXPECT_TRUE(spawner->deleteMe);
	EXPECT_EQ(spawner->GetProjectilesCount(), 0);
	const auto parts = projectileHandler.GetProjectilesOf<CSpherePartProjectile>();
	ASSERT_EQ(parts.size(), 32u);
	EXPECT_EQ(parts[0]->centerPos, float3(100.0f, 50.0f, 100.0f));
	parts[0]->Update();
	EXPECT_TRUE(parts[0]->deleteMe) << "no ttl written: gone in its first update";
}
