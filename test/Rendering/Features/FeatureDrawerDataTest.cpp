// The feature drawer data over the feature test world: draw flags and fade
// alpha by the camera's distance, in and out of water and without fading; the
// distance settings and their clamps; the render events that list and drop
// features drawn as models; resting features kept from update to update until
// they, the camera, the viewer or Lua change them.
#include "Rendering/Features/FeatureDrawer.h"

#include "Rendering/RenderingTestEnv.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
	void UpdateFrom(const float3& cameraPos, bool shadows = true, SViewer viewer = {0, true})
	{
		SFeatureDrawFrame frame;
		frame.viewer = viewer;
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

namespace {
/// The player's camera of the tests: it sees what lies at x <= seenUpTo, its one plane's key.
float seenUpTo = 1.0e6f;

SModelDrawerViewHooks CameraUpTo(bool withKey)
{
	SModelDrawerViewHooks hooks;
	hooks.sphereInView = [](int slot, const float3& pos, float radius) {
		return slot != 0 || pos.x - radius <= seenUpTo;
	};
	if (withKey)
		hooks.cullKey = [](int slot, SCameraCullKey& key) {
			key.present = slot == 0;
			key.planes[0] = -1.0f;
			key.planes[3] = (slot == 0) ? seenUpTo : 0.0f;
			key.planeMask = 1;
		};
	return hooks;
}

struct SDrawnState {
	int flag = 0;
	float alpha = 0.0f;
	float3 pos;
	CMatrix44f matrix;
	std::uint32_t team = 0;
};
} // namespace

TEST_F(FeatureDrawerDataTest, RestingFeaturesKeepTheirRecordsUntilSomethingChangesThem)
{
	data->cameraSlots = CameraUpTo(true);
	seenUpTo = 1.0e6f;
	const float3 camera(0.0f, 0.0f, 300.0f);
	// the drawn state of a feature: its record and its entry in the opaque pass's list
	const auto drawn = [this](const CFeature* f) {
		const SFeatureDrawRecord& rec = data->GetRecord(f);
		SDrawnState out{rec.drawFlag, rec.drawAlpha, rec.drawPos, rec.drawMatrix, 0xffffffffu};
		if (const CFeaturePassLists* lists = data->GetPassLists(gs->frameNum); lists != nullptr)
			for (int t = 0; t < 3; ++t)
				for (std::size_t b = 0; b < data->GetTypeContainer(t).GetNumBins(); ++b)
					for (const CFeaturePassLists::SChunk& chunk : lists->ChunksOf(t, b))
						for (const CFeaturePassLists::SEntry& e : chunk.lists[MODEL_PASS_OPAQUE])
							if (e.object == f)
								out.team = e.team;
		return out;
	};
	struct SCase {
		const char* name;
		std::function<void(CFeature*, SViewer&)> change;
		/// What the changed feature shows: its flags, whether its drawing matrix changed, its team.
		int flag;
		bool matrixChanges;
		int team;
	};
	const SCase cases[] = {
	    {"nothing changed", [](CFeature*, SViewer&) {}, 1 | 16, false, -1},
	    {"Lua hides it", [this](CFeature* f, SViewer&) { data->SwitchesOf(f->id).noDraw = true; }, 0, false, -1},
	    {"turned while resting", [](CFeature* f, SViewer&) { f->ForcedFeatureSpin(float3(1.0f, 0.0f, 0.0f)); }, 1 | 16,
	     true, -1},
	    {"pushed out of the camera's sight",
	     [](CFeature* f, SViewer&) { f->ForcedFeatureMove(float3(f->pos) + float3(1000.0f, 0.0f, 0.0f)); }, 16, true,
	     -1},
	    {"falling by its own update",
	     [this, &camera](CFeature* f, SViewer&) {
		     f->ForcedFeatureMove(float3(f->pos) + float3(0.0f, 200.0f, 0.0f));
		     UpdateFrom(camera);
		     RunFrames(3);
	     },
	     1 | 16, true, -1},
	    {"the camera turns away", [](CFeature* f, SViewer&) { seenUpTo = f->pos.x - 500.0f; }, 16, false, -1},
	    {"given to a team by Lua",
	     [](CFeature* f, SViewer&) {
		     // as every Lua control call on a feature does
		     featureHandler->NoteOutsideChange();
		     f->ChangeTeam(1);
	     },
	     1 | 16, false, 1},
	    {"the viewer loses sight",
	     [](CFeature*, SViewer& v) {
		     v = {-1, false};
	     },
	     0, false, -1},
	};
	float z = 200.0f;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.name);
		seenUpTo = 1000.0f;
		CFeature* rock = Place("rock", 400.0f, z);
		ASSERT_NE(rock, nullptr);
		z += 150.0f;
		for (int i = 0; i < 100 && InUpdateList(rock); ++i)
			RunFrames(1);
		ASSERT_FALSE(InUpdateList(rock)) << "the rock comes to rest";
		// the first update finds the new rock, the second sees its flags stay
		for (int i = 0; i < 3; ++i)
			UpdateFrom(camera);
		ASSERT_EQ(data->GetLastWalked(), 0u) << "with nothing changed no feature is looked at";
		const SDrawnState before = drawn(rock);
		ASSERT_EQ(before.flag, 1 | 16);

		SViewer viewer{0, true};
		c.change(rock, viewer);
		UpdateFrom(camera, true, viewer);
		const SDrawnState after = drawn(rock);
		EXPECT_EQ(after.flag, c.flag);
		EXPECT_EQ(std::memcmp(&after.matrix, &before.matrix, sizeof(CMatrix44f)) != 0, c.matrixChanges)
		    << "the drawing matrix follows the feature";
		if (c.team >= 0 && (c.flag & 1) != 0) {
			EXPECT_EQ(after.team, static_cast<std::uint32_t>(c.team));
		}

		// what an update that looks at every feature makes of the same state
		data->ClearPreviousDrawFlags();
		UpdateFrom(camera, true, viewer);
		EXPECT_EQ(data->GetLastWalked(), data->GetAllObjects().size());
		const SDrawnState full = drawn(rock);
		EXPECT_EQ(full.flag, after.flag);
		EXPECT_EQ(full.alpha, after.alpha);
		EXPECT_EQ(full.team, after.team);
		EXPECT_EQ(std::memcmp(&full.pos, &after.pos, sizeof(float3)), 0);
		EXPECT_EQ(std::memcmp(&full.matrix, &after.matrix, sizeof(CMatrix44f)), 0);
		featureHandler->DeleteFeature(rock);
		RunFrames(1);
	}
}

TEST_F(FeatureDrawerDataTest, WithoutACameraKeyEveryUpdateLooksAtEveryFeature)
{
	data->cameraSlots = CameraUpTo(false);
	seenUpTo = 1.0e6f;
	CFeature* rock = Place("rock", 400.0f, 300.0f);
	ASSERT_NE(rock, nullptr);
	for (int i = 0; i < 100 && InUpdateList(rock); ++i)
		RunFrames(1);
	const float3 camera(0.0f, 0.0f, 300.0f);
	UpdateFrom(camera);
	UpdateFrom(camera);
	EXPECT_EQ(data->GetLastWalked(), 1u);
	seenUpTo = 0.0f;
	UpdateFrom(camera);
	EXPECT_EQ(int(data->GetDrawFlag(rock)), 16) << "the camera's answers were not kept";
}
