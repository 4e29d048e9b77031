// The standard explosion on a map whose west half lies under water: the heat
// cloud alone, the damage cap, the cloud's place near the camera, the air, the
// ground, the water and under it, the effect limits, the flash threshold, the
// particle budget, and one explosion's whole list of effects with a seeded
// generator.
#include "ExplosionGeneratorTestUtil.h"

#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <cstdio>

// Runs the built-in generator with id 0 at four places that differ in their surroundings. The
// strength d that the checks mention is the damage divided by 20, but at most 1.5 times the
// radius.
class ExplosionGeneratorStandardTest : public CExplosionWorldTest {
protected:
	void SetUp() override
	{
		CExplosionWorldTest::SetUp();
		// West of x = 512 the ground lies at -20, under water; east of it at 10.
		RebuildWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int x, int) { return uint16_t((x < 64) ? 0 : 65535); }, -20.0f,
		               GroundHeight),
		           UnitTestDefs);
		// Loaded after the world was rebuilt. The standard explosion needs no definition, so an
		// empty table is enough.
		LoadDefinitions("return {}");
		guRNG.SetSeed(3, true);
	}

	static bool Standard(const float3& pos, float damage, float radius, float gfxMod = 1.0f)
	{
		return Explode(0, pos, damage, radius, gfxMod);
	}
	static std::vector<CHeatCloudProjectile*> Clouds() { return projectileHandler.GetProjectilesOf<CHeatCloudProjectile>(); }
	static std::vector<CExploSpikeProjectile*> Spikes()
	{
		return projectileHandler.GetProjectilesOf<CExploSpikeProjectile>();
	}

	// x = 800 lies on the dry eastern half, x = 200 over the flooded floor at -20. The water
	// position is on the surface at 0, and the one under water is 10 below it and 10 above the
	// floor.
	const float3 onGround = float3(800.0f, Ground, 500.0f);
	const float3 inAir = float3(800.0f, Ground + 100.0f, 500.0f);
	const float3 onWater = float3(200.0f, 0.0f, 500.0f);
	const float3 underWater = float3(200.0f, -10.0f, 500.0f);
};

TEST_F(ExplosionGeneratorStandardTest, WithoutDamageThereIsOnlyTheHeatCloud)
{
	const struct {
		float damage, gfxMod;
		const char* why;
	} cases[] = {{0.0f, 1.0f, "no damage"}, {100.0f, 0.0f, "no graphics"}, {100.0f, -2.0f, "negative graphics"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_TRUE(Standard(onGround, c.damage, 50.0f, c.gfxMod));
		ASSERT_EQ(Registry(false).size(), 1u);
		const CHeatCloudProjectile* cloud = Clouds().at(0);
		// The heat is 8 + 0.5 sqrt(d), which leaves 8 for d = 0. The row with negative graphics
		// gets 8 as well, so its strength is cut to 0 before the root, which would otherwise give
		// a NaN.
		EXPECT_EQ(cloud->heat, 8.0f);
		// The growth is 7 divided by the heat, here 7 / 8 = 0.875. These numbers are exact as
		// floats, so no tolerance is needed.
		EXPECT_EQ(cloud->sizeGrowth * cloud->heat, 7.0f);
		EXPECT_EQ(cloud->speed.y, 0.3f);
		projectileHandler.Kill();
		projectileHandler.Init();
	}
}

TEST_F(ExplosionGeneratorStandardTest, TheDamageIsCappedByTheRadiusAndTheCloudStopsShortOfTheCamera)
{
	// 1e6 / 20 would be 50000, but the radius of 4 allows only 1.5 * 4 = 6. That is also far too
	// little for a ground flash.
	Standard(onGround, 1e6f, 4.0f);
	ASSERT_EQ(Clouds().size(), 1u);
	EXPECT_EQ(Clouds()[0]->heat, 8.0f + 0.5f * math::sqrt(6.0f)) << "d = 1.5 R";
	EXPECT_TRUE(projectileHandler.groundFlashes.empty());
	projectileHandler.Kill();
	projectileHandler.Init();

	// The camera 1 unit in front of the explosion: the cloud goes 1 unit behind it.
	CProjectileTextures::SetCamera(onGround + float3(0.0f, 0.0f, 1.0f), float3(0.0f, 0.0f, -1.0f),
	                             float3(-1.0f, 0.0f, 0.0f), float3(0.0f, 1.0f, 0.0f), 0);
	Standard(onGround, 0.0f, 50.0f);
	ASSERT_EQ(Clouds().size(), 1u);
	EXPECT_EQ(Clouds()[0]->pos, onGround + float3(0.0f, 0.0f, -1.0f));
}

TEST_F(ExplosionGeneratorStandardTest, InTheAirSmokeIsLessAndSpikesPointEveryWay)
{
	// d is 1000 / 20 = 50, below the cap of 75. The same explosion on the ground makes 30 puffs,
	// and 18 is 0.6 of that.
	Standard(inAir, 1000.0f, 50.0f);
	EXPECT_EQ(CountOf("CSmokeProjectile2"), 18) << "0.6 of d = 50";
	EXPECT_EQ(CountOf("CDirtProjectile"), 0);
	EXPECT_EQ(CountOf("CWreckProjectile"), 0);
	EXPECT_EQ(CountOf("CSpherePartProjectile"), 32);
	EXPECT_TRUE(projectileHandler.groundFlashes.empty()) << "8 + 0.8 sqrt(50) is not above 15";
	ASSERT_EQ(Spikes().size(), 15u);
	// The directions are random, so the test asks only that some of the 15 spikes point down, not
	// how many.
	int down = 0;
	for (const CExploSpikeProjectile* spike : Spikes())
		down += (spike->speed.y < 0.0f) ? 1 : 0;
	EXPECT_GT(down, 0);
}

TEST_F(ExplosionGeneratorStandardTest, OnTheGroundDirtAndWreckageFlyAndNoSpikePointsDown)
{
	Standard(onGround, 1000.0f, 50.0f);
	EXPECT_EQ(CountOf("CSmokeProjectile2"), 30);
	EXPECT_EQ(CountOf("CDirtProjectile"), 20);
	// The number has a random part: 3 + 0.04 * 50 = 5, plus 0 to 5 more, so it is checked as a
	// range from 5 to 10.
	const int wrecks = CountOf("CWreckProjectile");
	EXPECT_GE(wrecks, 5) << "3 + 0.04 d + 0 to 5";
	EXPECT_LE(wrecks, 10);
	ASSERT_EQ(Spikes().size(), 15u);
	for (const CExploSpikeProjectile* spike : Spikes())
		EXPECT_GE(spike->speed.y, 0.0f);
}

TEST_F(ExplosionGeneratorStandardTest, ClodsAndSplashesHaveTheirLimitsAndShallowBlastsUnderWaterOnlyGlow)
{
	// The radius caps d at 1.5 * 1000 = 1500, thirty times the strength of the test before, and
	// there are still 20 clods.
	Standard(onGround, 1e6f, 1000.0f);
	EXPECT_EQ(CountOf("CDirtProjectile"), 20);
	projectileHandler.Kill();
	projectileHandler.Init();

	// Splashes use the class of the clods but have a limit of 40. The 750 wakes are half of d =
	// 1500, and the wreckage is at least 3 + 0.04 * 1500 = 63 before its random part.
	Standard(onWater, 1e6f, 1000.0f);
	EXPECT_EQ(CountOf("CDirtProjectile"), 40) << "splashes";
	EXPECT_EQ(CountOf("CWakeProjectile"), 750);
	EXPECT_GE(CountOf("CWreckProjectile"), 63);
	int downSpikes = 0;
	for (const CExploSpikeProjectile* spike : Spikes())
		downSpikes += (spike->speed.y < 0.0f) ? 1 : 0;
	EXPECT_GT(downSpikes, 0) << "over water spikes may point down";
	projectileHandler.Kill();
	projectileHandler.Init();

	Standard(underWater, 1e6f, 1000.0f);
	// 0.7 of d = 1500. Bubbles grow with the strength and have no low limit like the clods, and no
	// wreckage flies under water.
	EXPECT_EQ(CountOf("CBubbleProjectile"), 1050);
	EXPECT_EQ(CountOf("CWreckProjectile"), 0);
	projectileHandler.Kill();
	projectileHandler.Init();

	// 28 / 20 = 1.4 is not enough for bubbles or any other effect, so the full list of classes
	// holds the heat cloud alone.
	Standard(underWater, 28.0f, 50.0f);
	EXPECT_EQ(EffectClasses(), std::vector<std::string>{"CHeatCloudProjectile"}) << "d = 1.4";
}

TEST_F(ExplosionGeneratorStandardTest, TheFlashNeedsADamageAbove76AndAHalf)
{
	// The flash lives 8 + 0.8 sqrt(d) frames and needs more than 15. d = 76.5 gives about 14.997
	// and no flash, d = 77 gives about 15.02. The radius of 100 allows up to 150, so the cap plays
	// no part.
	Standard(onGround, 20.0f * 76.5f, 100.0f);
	EXPECT_TRUE(projectileHandler.groundFlashes.empty());
	Standard(onGround, 20.0f * 77.0f, 100.0f);
	ASSERT_EQ(projectileHandler.groundFlashes.size(), 1u);
	const auto* flash = static_cast<const CStandardGroundFlash*>(projectileHandler.groundFlashes[0]);
	// The size is twice the strength: 2 * 77 = 154.
	EXPECT_EQ(flash->flashSize, 154.0f);
	EXPECT_EQ(flash->ttl, 15) << "8 + 0.8 sqrt(77) cut to whole frames";
}

TEST_F(ExplosionGeneratorStandardTest, OverTheBudgetOnlyTheCloudTheFlashAndTheSphereRemain)
{
	for (int i = 0; i < 3; ++i)
		NewProjectile<CHeatCloudProjectile>(nullptr, onGround, float3(), 1e6f, 1.0f);
	projectileHandler.maxParticles = 1;
	// d = 4000 / 20 = 200 is strong enough for a flash and would also make smoke, clods and spikes
	// if the budget allowed it.
	Standard(onGround, 4000.0f, 200.0f);
	EXPECT_EQ(CountOf("CHeatCloudProjectile"), 4);
	EXPECT_EQ(CountOf("CSpherePartProjectile"), 32);
	// The 4 clouds and 32 parts of the sphere are the whole registry, which rules out every other
	// class at once. The flash is counted in its own list.
	EXPECT_EQ(Registry(false).size(), 4u + 32u);
	EXPECT_EQ(projectileHandler.groundFlashes.size(), 1u);
}

TEST_F(ExplosionGeneratorStandardTest, OneExplosionOnTheGroundMakesItsGoldenList)
{
	// The unsynced generator's own stream depends on where it lies: a fixed one here.
	guRNG.pcg.Seed(1234, PCG32::DefaultStream);
	Standard(onGround, 200.0f, 50.0f);
	// Starts with a line break because the expected raw string has one right after its opening
	// parenthesis.
	std::string list = "\n";
	char line[160];
	for (const CProjectile* p : Registry(false)) {
		// Seven significant digits hide differences in the last bits of a float, but any changed
		// draw shows. The lines follow the order of the registry, so a change in the order in
		// which effects are made fails too.
		std::snprintf(line, sizeof(line), "%s %.7g %.7g %.7g %.7g %.7g %.7g\n", p->GetClass()->name, p->pos.x, p->pos.y,
		              p->pos.z, p->speed.x, p->speed.y, p->speed.z);
		list += line;
	}
	// d = 10: the cloud (moved 1.5 towards the camera at the origin), 6 puffs, 8 clods and 11
	// spikes, each draw in the order of its parameters.
	EXPECT_EQ(list, R"(
CHeatCloudProjectile 798.7281 9.984101 499.205 0 0.3 0
CSmokeProjectile2 800 10 500 0.04639385 0.2435512 -0.01519869
CSmokeProjectile2 800 10 500 -0.07969122 0.1741766 0.0728915
CSmokeProjectile2 800 10 500 -0.07862433 0.2391182 0.04737022
CSmokeProjectile2 800 10 500 -0.04372069 0.3408828 -0.002957642
CSmokeProjectile2 800 10 500 -0.03066192 0.2308389 0.01753893
CSmokeProjectile2 800 10 500 -0.07266959 0.217165 0.09561608
CDirtProjectile 793.2736 6 485.8588 0.08625481 2.174196 -0.439253
CDirtProjectile 788.2913 6 499.8011 0.3899743 3.320548 -0.2811902
CDirtProjectile 812.4008 6 503.5793 -0.1491978 3.197601 0.3902185
CDirtProjectile 810.9403 6 514.733 0.6009315 3.031308 -0.5576929
CDirtProjectile 810.3074 6 508.5601 0.3582525 2.152205 0.7377386
CDirtProjectile 790.5406 6 511.5 -0.2056448 2.521392 -0.7652731
CDirtProjectile 791.0461 6 490.1047 -0.2518511 1.878334 -0.5310093
CDirtProjectile 795.2662 6 513.9126 -0.7053571 2.962424 0.3886543
CExploSpikeProjectile 799.4431 10.97264 500.388 -0.5236261 0.9144298 0.364739
CExploSpikeProjectile 800.6502 10.4152 500.9009 0.6161123 0.3934333 0.8536627
CExploSpikeProjectile 800.0161 11.11556 500.4025 0.01658443 1.151672 0.4155119
CExploSpikeProjectile 800.7651 10.80379 499.5814 0.795095 0.8352613 -0.4349647
CExploSpikeProjectile 799.0649 10.71677 500.1363 -1.184434 0.9078927 0.1726336
CExploSpikeProjectile 800.142 10.9447 500.7029 0.180602 1.201215 0.8937919
CExploSpikeProjectile 799.136 10.18146 500.7921 -0.8963522 0.1882704 0.8218254
CExploSpikeProjectile 799.4162 11.00891 500.2192 -0.5334287 0.9219016 0.2002953
CExploSpikeProjectile 799.5173 10.37393 498.9832 -0.5426817 0.4203683 -1.143065
CExploSpikeProjectile 800.5921 10.52578 500.883 0.7108444 0.6312076 1.060069
CExploSpikeProjectile 800.2778 10.11977 501.1468 0.346764 0.1495092 1.431555
)");
}
