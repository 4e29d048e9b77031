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
