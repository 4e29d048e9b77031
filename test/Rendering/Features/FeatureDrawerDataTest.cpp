// The feature drawer data over the feature test world: draw flags and fade
// alpha by the camera's distance, in and out of water and without fading; the
// distance settings and their clamps; the render events that list and drop
// features drawn as models.
#include "Rendering/Features/FeatureDrawer.h"

#include "Rendering/RenderingTestEnv.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
class FeatureDrawerDataTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		CFeatureWorldTest::SetUp();
		CFeatureDrawer::mtModelDrawer = false;
		data = std::make_unique<CFeatureDrawerData>(CFeatureDrawer::mtModelDrawer);
	}
	void TearDown() override
	{
		data.reset();
		CFeatureWorldTest::TearDown();
	}
	void UpdateFrom(const float3& cameraPos, bool shadows = true)
	{
		SFeatureDrawFrame frame;
		frame.viewer = {0, true};
		frame.frameNum = gs->frameNum;
		frame.cameraPos = cameraPos;
		frame.drawShadows = shadows;
		data->Update(frame);
	}

	ScopedConfig config;
	std::unique_ptr<CFeatureDrawerData> data;
};
} // namespace

TEST_F(FeatureDrawerDataTest, FlagsAndAlphaFollowTheCameraDistance)
{
	CFeature* rock = Place("rock", 500.0f, 300.0f);
	ASSERT_NE(rock, nullptr);
	ASSERT_EQ(data->GetAllObjects().size(), 1u);
	struct SCase {
		float distance;
		int flag;
		float alpha;
	};
	// the default distances: fading from 4500, gone beyond 6000
	const SCase cases[] = {
	    {4000.0f, 1 | 16, 1.0f}, {4500.0f, 2 | 16, 1.0f}, {5250.0f, 2 | 32, 0.5f},
	    {6000.0f, 2, 0.0f},      {6001.0f, 0, 0.0f},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.distance);
		UpdateFrom(float3(rock->pos) + float3(c.distance, 0.0f, 0.0f));
		EXPECT_EQ(int(data->GetDrawFlag(rock)), c.flag);
		EXPECT_FLOAT_EQ(data->GetRecord(rock).drawAlpha, c.alpha);
	}

	// in water the camera passes add the refraction bit
	rock->physicalState |= CSolidObject::PHYS_IN_WATER;
	UpdateFrom(float3(rock->pos) + float3(4000.0f, 0.0f, 0.0f), false);
	EXPECT_EQ(int(data->GetDrawFlag(rock)), 9);
	UpdateFrom(float3(rock->pos) + float3(5000.0f, 0.0f, 0.0f), false);
	EXPECT_EQ(int(data->GetDrawFlag(rock)), 10);
	rock->physicalState &= ~CSolidObject::PHYS_IN_WATER;

	// a feature that does not fade is opaque at any distance it is seen from
	rock->alphaFade = false;
	for (const float d : {100.0f, 5250.0f, 50000.0f}) {
		UpdateFrom(float3(rock->pos) + float3(d, 0.0f, 0.0f), false);
		EXPECT_EQ(int(data->GetDrawFlag(rock)), 1) << d;
		EXPECT_FLOAT_EQ(data->GetRecord(rock).drawAlpha, 1.0f);
	}
	EXPECT_FLOAT_EQ(rock->drawAlpha, 1.0f);
}

TEST_F(FeatureDrawerDataTest, DistanceSettingsAreClampedAndLogged)
{
	CLogCapture log;
	configHandler->Set("FeatureDrawDistance", -5.0f);
	configHandler->Update();
	EXPECT_EQ(data->GetDrawDistance(), 0.0f);
	EXPECT_EQ(data->GetFadeDistance(), 0.0f);
	ASSERT_FALSE(log.Records().empty());
	EXPECT_EQ(log.Records().back().text,
	          "[FeatureDrawer::ConfigNotify] {draw,fade}distance set to {0.000000,0.000000}");

	data->ConfigNotify("featuredrawdistance", "3000");
	data->ConfigNotify("FeatureFadeDistance", "5000");
	EXPECT_EQ(data->GetDrawDistance(), 3000.0f);
	EXPECT_EQ(data->GetFadeDistance(), 3000.0f) << "never beyond the draw distance";
	// a value that is no finite number changes nothing
	data->ConfigNotify("FeatureDrawDistance", "nan");
	data->ConfigNotify("FeatureFadeDistance", "inf");
	EXPECT_EQ(data->GetDrawDistance(), 3000.0f);
	EXPECT_EQ(data->GetFadeDistance(), 3000.0f);
}

TEST_F(FeatureDrawerDataTest, OnlyFeaturesDrawnAsModelsAreListed)
{
	CFeature* rock = Place("rock", 500.0f, 300.0f);
	CFeature* tree = Place("tree", 600.0f, 300.0f);
	ASSERT_TRUE(rock != nullptr && tree != nullptr);
	EXPECT_EQ(data->GetAllObjects().size(), 1u) << "trees have their own drawer";
	featureHandler->DeleteFeature(rock);
	RunFrames(1);
	EXPECT_TRUE(data->GetAllObjects().empty());
}

TEST_F(FeatureDrawerDataTest, EachPassListsItsFeaturesUntilOneComesOrGoesOrASimulationFrameRuns)
{
	CFeature* nearRock = Place("rock", 200.0f, 300.0f);
	CFeature* farRock = Place("rock", 900.0f, 300.0f);
	ASSERT_TRUE(nearRock != nullptr && farRock != nullptr);
	ASSERT_EQ(nearRock->model, farRock->model);
	// 4000 from the near one (opaque), 4700 from the far one (fading: translucent); both cast shadows
	const float3 camera = float3(nearRock->pos) - float3(4000.0f, 0.0f, 0.0f);
	UpdateFrom(camera);
	const auto entries = [this](std::size_t kind) {
		std::vector<CFeaturePassLists::SEntry> out;
		const CFeaturePassLists* lists = data->GetPassLists(gs->frameNum);
		if (lists == nullptr)
			return out;
		for (int t = 0; t < 3; ++t)
			for (std::size_t b = 0; b < data->GetTypeContainer(t).GetNumBins(); ++b)
				for (const CFeaturePassLists::SChunk& chunk : lists->ChunksOf(t, b))
					out.insert(out.end(), chunk.lists[kind].begin(), chunk.lists[kind].end());
		return out;
	};
	const auto listed = [&entries](std::size_t kind) {
		std::vector<const CFeature*> out;
		for (const CFeaturePassLists::SEntry& e : entries(kind))
			out.push_back(e.object);
		return out;
	};
	using List = std::vector<const CFeature*>;
	ASSERT_NE(data->GetPassLists(gs->frameNum), nullptr);
	EXPECT_EQ(listed(MODEL_PASS_OPAQUE), List{nearRock});
	EXPECT_EQ(listed(MODEL_PASS_ALPHA), List{farRock});
	EXPECT_EQ(listed(MODEL_PASS_SHADOW), (List{nearRock, farRock}));
	EXPECT_TRUE(listed(MODEL_PASS_REFLECTION).empty()) << "no reflection was drawn";
	const std::vector<CFeaturePassLists::SEntry> opaque = entries(MODEL_PASS_OPAQUE);
	ASSERT_EQ(opaque.size(), 1u);
	const CFeaturePassLists::SEntry& e = opaque[0];
	EXPECT_EQ(e.transformSlot, data->GetRecord(nearRock).transformSlot) << "the entry carries the listed slots";
	EXPECT_EQ(e.indxCount, static_cast<std::uint32_t>(nearRock->model->indxCount));

	// the lists name the features of the update: any that comes or goes after it voids them
	EXPECT_EQ(data->GetPassLists(gs->frameNum + 1), nullptr) << "a simulation frame ran since";
	data->RenderFeatureDestroyed(farRock);
	EXPECT_EQ(data->GetPassLists(gs->frameNum), nullptr);
	UpdateFrom(camera);
	EXPECT_EQ(listed(MODEL_PASS_SHADOW), List{nearRock});
	CFeature* another = Place("rock", 250.0f, 300.0f);
	ASSERT_NE(another, nullptr);
	EXPECT_EQ(data->GetPassLists(gs->frameNum), nullptr);
}
