// The game's frame timing reaching the drawers' global state each drawn frame,
// and the window's shown state reaching the game.
#include "Game/Actions/PresentationTargets.h"
#include "Game/Game.h"
#include "Game/View/UniformFrameInputs.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/GlobalRendering.h"

#include "../Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

namespace {
// Puts a CGlobalRendering in place for each test. The members are constructed before the
// constructor body and destroyed after the destructor body, so the scoped configuration and the
// fake window system outlive the global rendering object.
class DrawStateTakeOverTest : public testing::Test {
protected:
	DrawStateTakeOverTest() { CGlobalRendering::InitStatic(); }
	~DrawStateTakeOverTest() override { CGlobalRendering::KillStatic(); }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
};
} // namespace

TEST_F(DrawStateTakeOverTest, TimingReachesTheDrawersAndTheFrameCountGoesOnFromTheLoadScreen)
{
	SGameDrawState state;
	state.timeOffset = 0.25f;
	state.lastTimeOffset = 0.75f;
	state.lastFrameTimeMs = 16.5f;
	state.weightedSpeedFactor = 0.03f;
	state.FPS = 60.0f;
	// The load screen counted its own frames; the game's counter starts again at 1.
	globalRendering->drawFrame = 500;
	state.drawFrame = 2;

	// 501 is one past the drawers' own 500 and unrelated to the 2 in the state, so the number
	// can't fall back when the game's counter restarts.
	TakeOverDrawState(state, *globalRendering);
	EXPECT_FLOAT_EQ(globalRendering->timeOffset, 0.25f);
	EXPECT_FLOAT_EQ(globalRendering->lastTimeOffset, 0.75f);
	EXPECT_FLOAT_EQ(globalRendering->lastFrameTime, 16.5f);
	EXPECT_FLOAT_EQ(globalRendering->weightedSpeedFactor, 0.03f);
	EXPECT_FLOAT_EQ(globalRendering->FPS, 60.0f);
	EXPECT_EQ(globalRendering->drawFrame, 501u) << "a drawn frame never goes back to an earlier number";

	// One past the largest 32-bit value wraps to 0, and the takeover must then land on 1.
	globalRendering->drawFrame = 0xFFFFFFFFu;
	TakeOverDrawState(state, *globalRendering);
	EXPECT_EQ(globalRendering->drawFrame, 1u) << "0 means never drawn to those that remember a frame";
}

TEST_F(DrawStateTakeOverTest, AMinimisedWindowMakesTheGameIdle)
{
	SGameDrawState state;
	// The shown flag travels the other way from the timings: out of the global rendering and into
	// the state, which is why the state is passed as a mutable object.
	globalRendering->active = false;
	TakeOverDrawState(state, *globalRendering);
	EXPECT_FALSE(state.active);
	globalRendering->active = true;
	TakeOverDrawState(state, *globalRendering);
	EXPECT_TRUE(state.active);
}

TEST_F(DrawStateTakeOverTest, TheSafeGLSwitchReachesLuasDrawing)
{
	SPresentationState presentation;
	EXPECT_TRUE(presentation.safeGL) << "the switch starts as Lua's safe mode does";
	presentation.safeGL = false;
	TakeOverPresentation(presentation);
	EXPECT_FALSE(LuaOpenGL::safeMode);
	// Switching back proves both directions and leaves the static flag on for the tests that
	// follow.
	presentation.safeGL = true;
	TakeOverPresentation(presentation);
	EXPECT_TRUE(LuaOpenGL::safeMode);
}
