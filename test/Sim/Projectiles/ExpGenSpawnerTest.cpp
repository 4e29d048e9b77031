// The delayed spawner: made by a custom generator, it waits its delay in
// updates and then runs its generator (with radius and graphics modifier 0);
// without a generator it runs nothing; saved games keep the generator as its id.
#include "ExplosionGeneratorTestUtil.h"

#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Sim/Projectiles/ExpGenSpawner.h"

#include <gtest/gtest.h>

namespace {
// Three spawners with delay 0, no delay given, and a negative delay, and `glow`, the generator the
// first two run. Its single heat cloud is what the tests count to tell when a spawner ran.
constexpr const char* Spawners = R"(return {
	now = {s = {class = 'CExpGenSpawner', nounit = true, properties = {delay = '0', explosionGenerator = 'custom:glow'}}},
	later = {s = {class = 'CExpGenSpawner', nounit = true, properties = {explosionGenerator = 'custom:glow'}}},
	plain = {s = {class = 'CExpGenSpawner', nounit = true,
		properties = {delay = '-5', damage = '500', explosionGenerator = 'standard'}}},
	glow = {g = {class = 'CHeatCloudProjectile', nounit = true, properties = {heat = '5', maxheat = '5'}}},
})";

// The cast is unchecked, so the bytes must come from a saved spawner. The caller owns the result
// and gives it back to projMemPool.
CExpGenSpawner* LoadSpawner(const std::string& bytes)
{
	return static_cast<CExpGenSpawner*>(LoadEffect(bytes));
}
} // namespace

class ExpGenSpawnerTest : public CExplosionWorldTest {
protected:
	void SetUp() override
	{
		CExplosionWorldTest::SetUp();
		// The base fixture has to be set up first, as the definitions are loaded into its world.
		LoadDefinitions(Spawners);
	}
	/// The heat clouds after each of `updates` updates of the explosion's spawner.
	std::vector<int> CloudsPerUpdate(const char* generator, int updates)
	{
		// The counts are totals over the world, so it must hold no spawner or heat cloud when this
		// is called.
		EXPECT_TRUE(Explode(explGenHandler.LoadGeneratorID(generator, "custom:"), position));
		EXPECT_EQ(CountOf("CExpGenSpawner"), 1);
		std::vector<int> clouds;
		for (int i = 0; i < updates; ++i) {
			projectileHandler.Update();
			clouds.push_back(CountOf("CHeatCloudProjectile"));
		}
		return clouds;
	}
	const float3 position = float3(500.0f, Ground, 500.0f);
};

TEST_F(ExpGenSpawnerTest, TheDelayCountsUpdatesBeforeTheGeneratorRuns)
{
	// With delay 0 the first update already runs the generator; the count then stays at 1 because
	// the spawner runs once and its cloud lives on.
	EXPECT_EQ(CloudsPerUpdate("now", 3), (std::vector<int>{1, 1, 1}));
	EXPECT_EQ(CountOf("CExpGenSpawner"), 0) << "the spawner is gone once it ran";
	const auto clouds = projectileHandler.GetProjectilesOf<CHeatCloudProjectile>();
	ASSERT_EQ(clouds.size(), 1u);
	EXPECT_EQ(clouds[0]->pos, position);
	// Clears the cloud of the first run; left in place, it would make the next counts 1, 2, 2
	// instead of 0, 1, 1.
	projectileHandler.Kill();
	projectileHandler.Init();

	// The first update uses up the delay of 1 and the second runs the generator.
	EXPECT_EQ(CloudsPerUpdate("later", 3), (std::vector<int>{0, 1, 1})) << "the default delay of 1";
}

TEST_F(ExpGenSpawnerTest, TheStandardGeneratorOfASpawnerMakesOnlyItsHeatCloud)
{
	EXPECT_EQ(CloudsPerUpdate("plain", 2), (std::vector<int>{1, 1})) << "a negative delay runs at once";
	// The list of all effect classes is compared, so any further effect of the standard generator
	// would fail here, even with the damage of 500 in the definition.
	EXPECT_EQ(EffectClasses(), std::vector<std::string>{"CHeatCloudProjectile"})
	    << "radius 0 and graphics modifier 0: no damage to make more of";
}

TEST_F(ExpGenSpawnerTest, WithoutAGeneratorNothingRunsAndTheSaveKeepsTheGeneratorId)
{
	// Index 0 has to be the spawner class, as the cast does not check it.
	auto* bare = static_cast<CExpGenSpawner*>(CExpGenSpawnable::CreateSpawnable(0));
	ASSERT_NE(bare, nullptr);
	EXPECT_EQ(bare->delay, 1);
	EXPECT_EQ(bare->GetProjectilesCount(), 0);
	// The delay is set to 0 so that the very next update reaches the step that would run a
	// generator, here with a null pointer.
	bare->delay = 0;
	bare->Init(nullptr, position);
	CExpGenSpawner* loaded = LoadSpawner(SaveEffect(bare));
	EXPECT_EQ(loaded->explosionGenerator, nullptr);
	projMemPool.Delete(loaded);
	// The first update only marks the spawner, so `bare` can still be read; the second removes it,
	// and the pointer must not be used after that.
	projectileHandler.Update();
	EXPECT_TRUE(bare->deleteMe);
	projectileHandler.Update();
	EXPECT_TRUE(Registry(false).empty()) << "it ran nothing and is gone";

	const std::uint32_t glow = explGenHandler.LoadGeneratorID("glow", "custom:");
	// This one never gets an Init and so is not handled by the updates; the test deletes it itself
	// at the end.
	auto* linked = static_cast<CExpGenSpawner*>(CExpGenSpawnable::CreateSpawnable(0));
	linked->explosionGenerator = explGenHandler.GetGenerator(glow);
	const std::string saved = SaveEffect(linked);
	loaded = LoadSpawner(saved);
	EXPECT_EQ(loaded->explosionGenerator, explGenHandler.GetGenerator(glow));
	projMemPool.Delete(loaded);

	// In a game without that many generators the id finds the one that makes nothing.
	explGenHandler.Init();
	// Only the saved bytes are used after the handler started over. They hold a number, not a
	// pointer, and as glow's number no longer has a generator, the load falls back to generator 1.
	loaded = LoadSpawner(saved);
	EXPECT_EQ(loaded->explosionGenerator, explGenHandler.GetGenerator(1));
	projMemPool.Delete(loaded);
	projMemPool.Delete(linked);
}
