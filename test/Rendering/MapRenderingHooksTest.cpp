/*
 * Flips the drawing's void-water switch both ways and reads it back through the installed map
 * hooks, then reports a grass change while no drawer exists.
 */
#include "Map/MapRenderingHooks.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/Env/MapRendering.h"

#include <gtest/gtest.h>

TEST(MapRenderingHooksTest, TheMapAsksTheDrawingsSwitchAndAGrassChangeWithoutDrawerDoesNothing)
{
	mapRenderingInst->voidWater = true;
	EXPECT_TRUE(InstalledHooks<SMapRenderingHooks>().voidWater());
	mapRenderingInst->voidWater = false;
	EXPECT_FALSE(InstalledHooks<SMapRenderingHooks>().voidWater());

	// the grass drawer installs its own hook while it lives (test/Rendering/Env/GrassDrawerTest.cpp)
	ASSERT_EQ(grassDrawer, nullptr);
	// Passes if the call simply returns.
	InstalledHooks<SMapRenderingHooks>().grassChanged(float3(8.0f, 0.0f, 16.0f));
}
