#include "Map/MapRenderingHooks.h"
#include "Rendering/Env/GrassDrawer.h"
#include "Rendering/Env/MapRendering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class CRecordingGrassDrawer : public CGrassDrawer {
public:
	void RemoveGrass(const float3& pos) override { removed.push_back(pos); }
	void AddGrass(const float3&, uint8_t) override {}
	uint8_t GetGrass(const float3&) override { return 0; }
	std::vector<float3> removed;
};
} // namespace

TEST(MapRenderingHooksTest, TheMapAsksTheDrawingsSwitchAndItsGrassDrawer)
{
	mapRenderingInst->voidWater = true;
	EXPECT_TRUE(InstalledHooks<SMapRenderingHooks>().voidWater());
	mapRenderingInst->voidWater = false;
	EXPECT_FALSE(InstalledHooks<SMapRenderingHooks>().voidWater());

	InstalledHooks<SMapRenderingHooks>().removeGrass(float3(8.0f, 0.0f, 16.0f)); // no drawer: nothing happens
	CRecordingGrassDrawer drawer;
	grassDrawer = &drawer;
	InstalledHooks<SMapRenderingHooks>().removeGrass(float3(8.0f, 0.0f, 16.0f));
	grassDrawer = nullptr;
	EXPECT_EQ(drawer.removed, std::vector<float3>({float3(8.0f, 0.0f, 16.0f)}));
}
