// The unit tracker: which ids may be tracked, a repeated track walking through
// the group in Single mode and stopping after the last, the modes and their
// log lines, the group positions, and a tracked unit's death moving on.
#include "Game/UnitTracker.h"

#include "Game/Camera/CameraTestEnv.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
class UnitTrackerTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		gu->spectating = gu->spectatingFullView = gu->spectatingFullSelect = false;
		selectedUnitsHandler.ClearSelected();
		unitTracker = CUnitTracker();
	}
	void TearDown() override
	{
		unitTracker = CUnitTracker();
		selectedUnitsHandler.ClearSelected();
		gu->myTeam = 1;
		gu->myAllyTeam = 1;
		CUnitWorldTest::TearDown();
	}
	CUnit* Seen(const std::string& def, float x, int team = 0)
	{
		CUnit* u = Spawn(def, x, 500, team);
		u->StoreLosStatus(0, CUnit::LOS_INLOS);
		return u;
	}
	CLogCapture capture;
};
} // namespace

TEST_F(UnitTrackerTest, OnlySeenUnitsOfSelectableTeamsMayBeTracked)
{
	CUnit* own = Seen("tank", 100);
	CUnit* enemy = Seen("tank", 200, 2);
	CUnit* hidden = Spawn("tank", 300, 500, 0);
	hidden->StoreLosStatus(0, 0);
	struct Case {
		int id;
		bool invalid;
	};
	for (const Case& c : {Case{own->id, false}, Case{enemy->id, true}, Case{hidden->id, true}, Case{-1, true},
	                      Case{unitHandler->MaxUnits(), true}})
		EXPECT_EQ(IsInvalidUnitForSelection(c.id), c.invalid) << c.id;
	// a spectator with full view and full selection may follow anybody
	gu->spectating = gu->spectatingFullView = gu->spectatingFullSelect = true;
	EXPECT_FALSE(IsInvalidUnitForSelection(enemy->id));
	EXPECT_FALSE(IsInvalidUnitForSelection(hidden->id));
}

TEST_F(UnitTrackerTest, RepeatedTracksWalkTheGroupInSingleModeAndStopAfterTheLast)
{
	CUnit* a = Seen("tank", 100);
	CUnit* b = Seen("tank", 200);
	selectedUnitsHandler.AddUnit(a);
	selectedUnitsHandler.AddUnit(b);
	unitTracker.SetMode(CUnitTracker::TrackAverage);

	unitTracker.Track({});
	ASSERT_TRUE(unitTracker.enabled);
	const int first = unitTracker.trackUnit;
	EXPECT_EQ(first, *unitTracker.trackGroup.begin());
	EXPECT_EQ(unitTracker.GetMode(), CUnitTracker::TrackAverage);

	unitTracker.Track({});
	EXPECT_TRUE(unitTracker.enabled);
	EXPECT_EQ(unitTracker.GetMode(), CUnitTracker::TrackSingle);
	EXPECT_NE(unitTracker.trackUnit, first);
	EXPECT_NE(capture.AllText().find("TrackMode: Single"), std::string::npos);

	unitTracker.Track({});
	EXPECT_FALSE(unitTracker.enabled);

	// given ids become the selection; the invalid ones are dropped
	unitTracker.Track({-5, b->id, 9999});
	EXPECT_EQ(std::vector<int>(selectedUnitsHandler.selectedUnits.begin(), selectedUnitsHandler.selectedUnits.end()),
	          (std::vector<int>{b->id}));
	EXPECT_TRUE(unitTracker.enabled);
}

TEST_F(UnitTrackerTest, ModesCycleAndClampAndTheGroupPositionsFollowTheirMembers)
{
	for (const char* name : {"Average", "Extents", "Single"}) {
		unitTracker.IncMode();
		EXPECT_NE(capture.AllText().find(std::string("TrackMode: ") + name), std::string::npos) << name;
	}
	struct Case {
		int in, stored;
	};
	for (const Case& c : {Case{7, 2}, Case{-3, 0}, Case{1, 1}}) {
		unitTracker.SetMode(c.in);
		EXPECT_EQ(unitTracker.GetMode(), c.stored) << c.in;
	}

	EXPECT_EQ(unitTracker.CalcExtentsPos(), float3());
	CUnit* left = Seen("tank", 0.0f + 8.0f);
	CUnit* mid = Seen("tank", 20.0f + 8.0f);
	CUnit* right = Seen("tank", 100.0f + 8.0f);
	for (const CUnit* u : {left, mid, right})
		unitTracker.trackGroup.insert(u->id);
	// the middle one does not matter
	EXPECT_FLOAT_EQ(unitTracker.CalcExtentsPos().x, (left->pos.x + right->pos.x) * 0.5f);
	EXPECT_NEAR(unitTracker.CalcAveragePos().x, (left->pos.x + mid->pos.x + right->pos.x) / 3.0f, 1e-3f);
}

TEST_F(UnitTrackerTest, TheTrackedUnitsDeathMovesOnAndTheLastOneStopsTracking)
{
	CUnit* a = Seen("tank", 100);
	CUnit* b = Seen("tank", 200);
	selectedUnitsHandler.AddUnit(a);
	selectedUnitsHandler.AddUnit(b);
	unitTracker.Track({});
	const int first = unitTracker.trackUnit;
	CUnit* tracked = (first == a->id) ? a : b;
	CUnit* other = (first == a->id) ? b : a;

	// out of sight counts as gone
	tracked->StoreLosStatus(0, 0);
	EXPECT_EQ(unitTracker.GetTrackUnit(), other);
	EXPECT_TRUE(unitTracker.enabled);
	other->StoreLosStatus(0, 0);
	EXPECT_EQ(unitTracker.GetTrackUnit(), nullptr);
	EXPECT_FALSE(unitTracker.enabled);
	EXPECT_EQ(unitTracker.smoothedRight, float3(1.0f, 0.0f, 0.0f));
}

namespace {
/// The tracker with the camera handler in first-person mode over the unit world.
class UnitTrackerChaseTest : public UnitTrackerTest {
protected:
	void SetUp() override
	{
		UnitTrackerTest::SetUp();
		camera = std::make_unique<CCameraWorld>();
		camHandler->Init();
		camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_FIRSTPERSON);
	}
	void TearDown() override
	{
		camera.reset();
		UnitTrackerTest::TearDown();
	}
	std::unique_ptr<CCameraWorld> camera;
};
} // namespace

TEST_F(UnitTrackerChaseTest, TheChaseStartsItsClockAndNeverRunsOnAClockThatWentBack)
{
	CUnit* u = Seen("scout", 300);
	selectedUnitsHandler.AddUnit(u);
	gs->frameNum = 40;
	// a chase of an earlier game ended far later than this game's clock
	unitTracker.lastUpdateTime = 90000.0f;
	unitTracker.Track({});
	ASSERT_TRUE(unitTracker.enabled);
	EXPECT_FLOAT_EQ(unitTracker.lastUpdateTime, 40.0f + globalRendering->timeOffset);

	struct Case {
		const char* name;
		float lastUpdate;
	};
	for (const Case& c : {Case{"clock went back", 1.0e6f}, Case{"no time", 40.0f}, Case{"long pause", -1.0e6f}}) {
		SCOPED_TRACE(c.name);
		unitTracker.lastUpdateTime = c.lastUpdate + globalRendering->timeOffset;
		const float3 before = unitTracker.trackPos;
		unitTracker.SetCam();
		const float3 pos = CCamera::GetActive()->GetPos();
		EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z));
		EXPECT_TRUE(std::isfinite(unitTracker.smoothedRight.x) && std::isfinite(unitTracker.smoothedRight.y));
		if (c.lastUpdate >= 40.0f) {
			EXPECT_EQ(unitTracker.trackPos, before) << "no time passed: the camera stays";
		} else {
			// long enough to arrive: behind the unit, at least twice its radius above the ground
			EXPECT_GE(unitTracker.trackPos.y, u->radius * 2.0f + GroundHeight - 1e-3f);
		}
	}
}
