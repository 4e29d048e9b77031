// The survey of relative speeds: what a whole-map scan publishes, the
// schedule of the background scans, and repeated initialisation.
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathSpeedModInfoSystem.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {
class SpeedModInfoTest : public CQtpfsWorldTest {
protected:
	const QTPFS::LayerSpeedInfo& Info(unsigned layer)
	{
		return Component().layerSpeedInfo[layer];
	}
	QTPFS::PathSpeedModInfoSystemComponent& Component()
	{
		return *QTPFS::systemGlobals.GetSystemComponent<QTPFS::PathSpeedModInfoSystemComponent>();
	}
	std::size_t NumSweeps()
	{
		const ecs::Storage<QTPFS::NodeLayerSpeedInfoSweep>* s =
		    QTPFS::registry.FindStorage<QTPFS::NodeLayerSpeedInfoSweep>();
		return s == nullptr ? 0 : s->Size();
	}
	/// Every leaf of a layer at one cost.
	void SetLeafCosts(unsigned layer, float cost)
	{
		QTPFS::NodeLayer& l = Layer(layer);
		for (uint32_t i = 0; i < l.GetNodeIndexLimit(); ++i) {
			QTPFS::INode& n = l.GetPoolNode(i);
			if (n.IsLeaf() && !n.IsClosed())
				n.moveCost = cost;
		}
	}
	/// The frames of [first, last] as the manager runs them, and those on which layer 0's
	/// published maximum changed.
	std::vector<int> RunFrames(int first, int last)
	{
		std::vector<int> changes;
		for (int f = first; f <= last; ++f) {
			gs->frameNum = f;
			const float before = Info(0).maxRelSpeed;
			QTPFS::systemUtils.RunHooks(SystemUtils::SystemUtils::General);
			if (Component().nextScanFrame == INT_MAX)
				Component().nextScanFrame = f + Component().scanDelay;
			if (Info(0).maxRelSpeed != before)
				changes.push_back(f);
		}
		return changes;
	}

	static constexpr const char* Shortest = "{name = 'short', speedModClass = 0, maxWaterDepth = 22, height = 30, "
	                                        "preferShortestPath = true}";
};

TEST_F(SpeedModInfoTest, WholeMapScanPublishesMaximumAndMean)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(256, 256);
	spec.moveDefs = {Shortest, Shortest};
	spec.structures = {{70, 70, 73, 75}};
	Start(spec);
	QTPFS::PathSpeedModInfoSystem::Init();
	// layer 0: every open leaf costs 1, the closed ones add 0 to the sum but count
	const QTPFS::NodeLayer& l = Layer(0);
	ASSERT_GT(l.GetNumClosedNodes(), 0);
	EXPECT_EQ(Info(0).maxRelSpeed, 1.0f);
	EXPECT_EQ(Info(0).meanRelSpeed, float(l.GetNumOpenNodes()) / float(l.GetNumLeafNodes()));
	EXPECT_EQ(Component().nextScanFrame, INT_MAX);
	EXPECT_EQ(Component().scanState, QTPFS::PathSpeedModInfoSystemComponent::ScanStateIdle);

	// leaves never evaluated (-1) count -1 each
	ResetRegistry();
	qtpfs_test::SWorldSpec open = qtpfs_test::FlatWorld(256, 256);
	open.moveDefs = {Shortest};
	Start(open);
	QTPFS::PathSpeedModInfoSystem::Init();
	EXPECT_EQ(Info(0).maxRelSpeed, 1.0f);
	EXPECT_EQ(Info(0).meanRelSpeed, 1.0f);
	manager->InitNodeLayer(0, SRectangle(0, 0, 256, 256));
	QTPFS::PathSpeedModInfoSystem::Init();
	EXPECT_EQ(Info(0).maxRelSpeed, -1.0f);
	EXPECT_EQ(Info(0).meanRelSpeed, -1.0f);
}

TEST_F(SpeedModInfoTest, BackgroundScansPublishEvery1800Frames)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(128, 128);
	spec.moveDefs = {Shortest};
	Start(spec);
	QTPFS::PathSpeedModInfoSystem::Init();
	ASSERT_EQ(Info(0).maxRelSpeed, 1.0f);

	SetLeafCosts(0, 0.5f);
	// scheduled at frame 0 for 30, a scan starts on frame 899 and publishes on 1799
	EXPECT_EQ(RunFrames(0, 1800), std::vector<int>{1799});
	EXPECT_EQ(Info(0).maxRelSpeed, 2.0f);
	SetLeafCosts(0, 0.25f);
	EXPECT_EQ(RunFrames(1801, 3700), std::vector<int>{3599});
	EXPECT_EQ(Info(0).maxRelSpeed, 4.0f);
}

TEST_F(SpeedModInfoTest, InitTwiceDuplicatesNothingAndShutdownStopsTheScans)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(128, 128);
	spec.moveDefs = {Shortest, Shortest, Shortest};
	Start(spec);
	QTPFS::PathSpeedModInfoSystem::Init();
	SetLeafCosts(0, 0.5f);
	QTPFS::PathSpeedModInfoSystem::Init();
	EXPECT_EQ(NumSweeps(), 3u);
	EXPECT_EQ(Info(0).maxRelSpeed, 2.0f) << "the second Init rescans the whole map";
	SetLeafCosts(0, 0.25f);
	EXPECT_EQ(RunFrames(0, 1800), std::vector<int>{1799});

	// the system entity went with its component but the callback stayed: a new Init
	// registers it once (twice, the last step would run on the frame a scan starts)
	QTPFS::registry.Destroy(QTPFS::systemGlobals.systemEntity);
	QTPFS::PathSpeedModInfoSystem::Init();
	SetLeafCosts(0, 0.125f);
	EXPECT_EQ(RunFrames(1801, 3600), std::vector<int>{3599});

	QTPFS::PathSpeedModInfoSystem::Shutdown();
	EXPECT_EQ(NumSweeps(), 0u);
	SetLeafCosts(0, 0.0625f);
	EXPECT_TRUE(RunFrames(3601, 5500).empty());
}
} // namespace
