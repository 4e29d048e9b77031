// The view world builds its services in their order and kills them in the
// reverse order, a load step's range at a time, each once; services its `SViewWorldSpec`
// leaves out stay empty; and its real app tier is what the actions, the camera's and the
// shaders' users reach while it lives.
#include "Game/View/ViewWorld.h"

#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/CameraHandler.h"
#include "Game/View/ViewActionTargets.h"
#include "Game/View/ViewPresentationTargets.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Rendering/Shaders/ShaderHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// `Count` closes the enumeration, so the values below it can be used as indices and as bits of
// `services`.
constexpr std::size_t ServiceCount = static_cast<std::size_t>(EViewService::Count);

/// A spec whose every service is a double that writes "+N" when built and "-N" when killed.
SViewWorldSpec Recording(std::vector<std::string>& log)
{
	SViewWorldSpec spec;
	for (std::size_t i = 0; i < ServiceCount; ++i) {
		const std::string n = std::to_string(i);
		// The number is copied into each callback because `n` ends with the loop pass. The log is
		// held by reference, so it must outlive the world, whose destructor still calls the kill
		// callbacks.
		spec.replacements[EViewService(i)] = {[&log, n] { log.push_back("+" + n); },
		                                      [&log, n] { log.push_back("-" + n); }};
	}
	return spec;
}

// The log entries expected for one range, both ends included. A '-' turns the order round:
// services 2 to 4 give "-4", "-3", "-2".
std::vector<std::string> Steps(char sign, EViewService first, EViewService last)
{
	std::vector<std::string> steps;
	for (auto i = static_cast<std::size_t>(first); i <= static_cast<std::size_t>(last); ++i)
		steps.push_back(sign + std::to_string(i));
	if (sign == '-')
		return {steps.rbegin(), steps.rend()};
	return steps;
}
} // namespace

TEST(ViewWorld, BuildsInTheServicesOrderAndKillsInTheReverse)
{
	// Declared outside the inner scope so that the kills made by the world's destructor can still
	// be read after it.
	std::vector<std::string> log;
	{
		// With a double for each service, no real window or renderer is touched.
		CViewWorld world(Recording(log));
		EXPECT_EQ(log, std::vector<std::string>{}) << "the app tier waits for the window step";
		EXPECT_TRUE(world.BuildApp({"title", true, false}));
		EXPECT_EQ(log, Steps('+', EViewService::Window, EViewService::Actions))
		    << "the window, the camera and the shaders before the rest of the app tier";
		// Each phase starts from an empty log, so the comparisons below see only their own steps.
		log.clear();

		// A game's load steps, then its end.
		world.Build(EViewService::WorldDrawer);
		world.Build(EViewService::InputLine, EViewService::ResourceBar);
		world.Build(EViewService::GameSetup);
		world.Build(EViewService::Documents);
		world.Build(EViewService::LuaUI);
		// The end game box has its own call because it takes an argument, but it is logged and
		// tracked like the other services.
		world.BuildEndGameBox({1});
		// The separate load steps must add up to the whole game tier, without a gap or a change of
		// order.
		EXPECT_EQ(log, Steps('+', CViewWorld::GameTierFirst, EViewService::EndGameBox));
		for (std::size_t i = 0; i < ServiceCount; ++i)
			EXPECT_TRUE(world.IsBuilt(EViewService(i))) << i;

		log.clear();
		// The range spans both tiers, all of it already built, so it must pass over each service.
		// The same holds for the box, even with a different argument.
		world.Build(CViewWorld::AppTierFirst, EViewService::EndGameBox);
		world.BuildEndGameBox({2});
		EXPECT_EQ(log, std::vector<std::string>{}) << "a built service is not built twice";

		// The game's kill steps: each kills its range, the last made first.
		world.Kill(EViewService::Documents);
		world.Kill(EViewService::LuaUI);
		world.Kill(EViewService::EndGameBox);
		world.Kill(EViewService::WorldDrawer);
		// Built by two calls but killed by one: a kill range need not match the build steps. The
		// reverse order applies within a call, while separate kills run in the order they are
		// made, as the first four entries expected below show.
		world.Kill(EViewService::InputLine, EViewService::GameSetup);
		std::vector<std::string> expected = {"-" + std::to_string(static_cast<int>(EViewService::Documents)),
		                                     "-" + std::to_string(static_cast<int>(EViewService::LuaUI)),
		                                     "-" + std::to_string(static_cast<int>(EViewService::EndGameBox)),
		                                     "-" + std::to_string(static_cast<int>(EViewService::WorldDrawer))};
		const std::vector<std::string> interface = Steps('-', EViewService::InputLine, EViewService::GameSetup);
		expected.insert(expected.end(), interface.begin(), interface.end());
		EXPECT_EQ(log, expected);
		EXPECT_FALSE(world.IsBuilt(EViewService::WorldDrawer));
		EXPECT_TRUE(world.IsBuilt(EViewService::Actions)) << "the app tier outlives the game";

		log.clear();
		world.Kill(CViewWorld::GameTierFirst, EViewService::EndGameBox);
		EXPECT_EQ(log, std::vector<std::string>{}) << "a killed service is not killed twice";

		// A second game builds the game tier again.
		world.Build(EViewService::WorldDrawer);
		// Drops the entry of the rebuilt world drawer, leaving only what the destructor writes at
		// the end of this scope.
		log.clear();
	}
	// The world drawer is the one game service alive at that point, so it goes first, followed by
	// the app tier from `Actions` back to `Window`.
	std::vector<std::string> expected = {"-" + std::to_string(static_cast<int>(EViewService::WorldDrawer))};
	const std::vector<std::string> app = Steps('-', EViewService::Window, EViewService::Actions);
	expected.insert(expected.end(), app.begin(), app.end());
	EXPECT_EQ(log, expected) << "the world's end kills what is left, the last made first: the window last";
}

TEST(ViewWorld, TheShutdownKillsTheAppTierWithTheWindowLast)
{
	std::vector<std::string> log;
	CViewWorld world(Recording(log));
	world.BuildApp({});
	// Leaves a game service alive, to show that the shutdown also kills it, and before the app
	// tier it was built upon.
	world.Build(CViewWorld::GameTierFirst);
	log.clear();
	world.KillApp();
	std::vector<std::string> expected = {"-" + std::to_string(static_cast<int>(EViewService::WorldDrawer))};
	const std::vector<std::string> app = Steps('-', EViewService::Window, EViewService::Actions);
	expected.insert(expected.end(), app.begin(), app.end());
	EXPECT_EQ(log, expected);
	log.clear();
	// A repeated shutdown finds nothing built, so it is harmless to call it before the world is
	// destroyed.
	world.KillApp();
	EXPECT_EQ(log, std::vector<std::string>{}) << "the world's end after the shutdown kills nothing twice";
}

TEST(ViewWorld, ServicesTheSpecLeavesOutStayEmpty)
{
	std::vector<std::string> log;
	SViewWorldSpec spec = Recording(log);
	// Only the bit is cleared; the recording double stays in the spec. A "+N" entry would
	// therefore appear if the world ignored the bit.
	spec.services.reset(static_cast<std::size_t>(EViewService::PlayerRoster));
	spec.services.reset(static_cast<std::size_t>(EViewService::MiniMap));
	CViewWorld world(spec);
	world.BuildApp({});
	// Together with the app tier this asks for each service up to the resource bar, and the ones
	// left out must not stop the others from being built.
	world.Build(CViewWorld::GameTierFirst, EViewService::ResourceBar);
	EXPECT_FALSE(world.IsBuilt(EViewService::PlayerRoster));
	EXPECT_FALSE(world.IsBuilt(EViewService::MiniMap));
	EXPECT_EQ(world.MiniMap(), nullptr);
	// True when the log holds no build entry for the service.
	const auto missing = [&log](EViewService s) {
		return std::find(log.begin(), log.end(), "+" + std::to_string(static_cast<int>(s))) == log.end();
	};
	EXPECT_TRUE(missing(EViewService::PlayerRoster));
	EXPECT_TRUE(missing(EViewService::MiniMap));
	// Guards the two checks above, which would also pass on an empty log.
	EXPECT_FALSE(missing(EViewService::CommandMenu));
}

TEST(ViewWorld, TheActionsReachTheAppTierWhileTheWorldLives)
{
	// Taken before any world exists, so that the addresses can show when the defaults are back in
	// place.
	IPresentationTargets& defaultPresentation = IPresentationTargets::Get();
	IActionTargets& defaultActions = IActionTargets::Get();
	{
		// No replacements here: the services that stay in the spec are the real ones.
		SViewWorldSpec spec;
		spec.services.reset(static_cast<std::size_t>(EViewService::Window));
		spec.services.reset(static_cast<std::size_t>(EViewService::Camera));
		spec.services.reset(static_cast<std::size_t>(EViewService::Shaders));
		spec.services.reset(static_cast<std::size_t>(EViewService::WorldDrawerPeers));
		CViewWorld world(spec);
		EXPECT_EQ(&IPresentationTargets::Get(), &defaultPresentation) << "nothing before the window step";
		EXPECT_TRUE(world.BuildApp({}));
		EXPECT_EQ(&IPresentationTargets::Get(), &world.Presentation());
		EXPECT_NE(dynamic_cast<CViewActionTargets*>(&IActionTargets::Get()), nullptr);
		EXPECT_EQ(world.WorldDrawer(), nullptr) << "no game loads, so no world drawer";
		// Killing this one service is enough to bring its default back, without ending the world.
		world.Kill(EViewService::Presentation);
		EXPECT_EQ(&IPresentationTargets::Get(), &defaultPresentation);
	}
	// The action targets were not killed by name, so it is the world's destructor that has to
	// restore them.
	EXPECT_EQ(&IActionTargets::Get(), &defaultActions);
}

TEST(ViewWorld, TheCameraAndShaderGlobalsPointAtTheWorldsOwnWhileTheyLive)
{
	ScopedConfig config;
	SViewWorldSpec spec;
	// Starts from no services at all and adds just the two under test.
	spec.services.reset();
	spec.services.set(static_cast<std::size_t>(EViewService::Camera));
	spec.services.set(static_cast<std::size_t>(EViewService::Shaders));
	CViewWorld world(spec);
	// Stops the test if an earlier one left the rendering globals alive, as the build below is
	// meant to run without them.
	ASSERT_EQ(globalRendering, nullptr) << "no window in this test";
	EXPECT_TRUE(world.BuildApp({}));
	ASSERT_NE(world.CameraHandler(), nullptr);
	ASSERT_NE(world.Shaders(), nullptr);
	EXPECT_EQ(camHandler, world.CameraHandler());
	EXPECT_EQ(CShaderHandler::GetInstance(), world.Shaders()) << "no second handler made on first use";
	EXPECT_NE(CCameraHandler::GetActiveCamera(), nullptr) << "the camera slots are set up with the handler";

	world.Kill(EViewService::Shaders);
	// Reads the pointer itself, because `GetInstance()` could make a new handler here and hide
	// that the old one is gone.
	EXPECT_EQ(CShaderHandler::gShaderHandler, nullptr);
	EXPECT_EQ(world.Shaders(), nullptr);
	EXPECT_EQ(camHandler, world.CameraHandler()) << "the camera outlives the shaders";
	// The shaders are already dead, so this has only the camera left to kill, and the global must
	// be cleared along with the world's own pointer.
	world.KillApp();
	EXPECT_EQ(camHandler, nullptr);
	EXPECT_EQ(world.CameraHandler(), nullptr);
}
