#include "Map/MapRenderingHooks.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/Env/MapRendering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class CRecordingGrassDrawer : public CGrassDrawer {
public:
	void ResetPos(const float3& pos) override { reset.push_back(pos); }
	std::vector<float3> reset;
};
} // namespace

TEST(MapRenderingHooksTest, TheMapAsksTheDrawingsSwitchAndItsGrassDrawer)
{
	mapRenderingInst->voidWater = true;
	EXPECT_TRUE(InstalledHooks<SMapRenderingHooks>().voidWater());
	mapRenderingInst->voidWater = false;
	EXPECT_FALSE(InstalledHooks<SMapRenderingHooks>().voidWater());

	InstalledHooks<SMapRenderingHooks>().grassChanged(float3(8.0f, 0.0f, 16.0f)); // no drawer: nothing happens
	CRecordingGrassDrawer drawer;
	grassDrawer = &drawer;
	InstalledHooks<SMapRenderingHooks>().grassChanged(float3(8.0f, 0.0f, 16.0f));
	grassDrawer = nullptr;
	EXPECT_EQ(drawer.reset, std::vector<float3>({float3(8.0f, 0.0f, 16.0f)}));
}
