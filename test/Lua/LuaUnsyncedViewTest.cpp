// What the player's camera shows, as the unsynced API lists it, over the synced
// API's small unit world with a camera looking down on the map: which units,
// features and projectiles the view holds for a handle's sight, how radii and
// team filters narrow the lists, and the per-unit view reads.
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/Features/FeatureDrawerData.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Units/DrawSwitchStandIn.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {
class LuaUnsyncedViewTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		handle.reset();
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = 800;
		globalRendering->viewSizeY = 600;
		globalRendering->winSizeX = 800;
		globalRendering->aspectRatio = 800.0f / 600.0f;
		globalRendering->minViewRange = 0.1f;
		globalRendering->maxViewRange = 65536.0f;
		CCameraHandler::InitStatic();
		// Over the middle of the map, looking straight down: the view covers the centre only.
		Look(float3(512.0f, 400.0f, 512.0f));
		inView = Spawn("tank", 512, 512);
		// On the corner of four quad-field cells.
		corner = Spawn("post", 512, 384);
		outside = Spawn("tank", 40, 40);
		enemy = Spawn("tank", 540, 540, 2);
		const std::pair<const char*, int> names[] = {
		    {"U", inView->id}, {"C", corner->id}, {"O", outside->id}, {"E", enemy->id}};
		for (const auto& [name, id] : names)
			Run(std::string(name) + " = " + std::to_string(id));
		Rights(0, 0, 0);
		for (CUnit* u : {inView, corner, outside})
			SeenBy(u, 0, 1);
	}

	void TearDown() override
	{
		handle.reset();
		CCameraHandler::KillStatic();
		CGlobalRendering::KillStatic();
		CLuaApiTest::TearDown();
	}

	static void Look(const float3& pos)
	{
		CCamera& cam = *CCamera::GetActive();
		cam.SetPos(pos);
		cam.SetDir(float3(0.0f, -1.0f, 0.001f).SafeNormalize());
		cam.SetVFOV(45.0f);
		cam.Update();
	}

	void Rights(int readTeam, int readAllyTeam, int ctrlTeam)
	{
		luaContextData& d = handle->Context();
		d.synced = false;
		d.ctrlTeam = ctrlTeam;
		d.fullCtrl = ctrlTeam == -2;
		d.readTeam = readTeam;
		d.readAllyTeam = readAllyTeam;
		d.fullRead = readAllyTeam == -2;
	}

	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	/// The listed ids, sorted, as "a b c"; "none" without a result.
	std::string Listed(const std::string& call)
	{
		return Run("local t = " + call +
		           " if t == nil then return 'none' end table.sort(t) local s = {} for i, v in ipairs(t) do s[i] = "
		           "tostring(v) end return table.concat(s, ' ')");
	}

	std::string Ids(std::vector<const CUnit*> units) const
	{
		std::sort(units.begin(), units.end(), [](const CUnit* a, const CUnit* b) { return a->id < b->id; });
		std::string s;
		for (const CUnit* u : units)
			s += (s.empty() ? "" : " ") + std::to_string(u->id);
		return s;
	}

	CUnit* inView = nullptr;
	CUnit* corner = nullptr;
	CUnit* outside = nullptr;
	CUnit* enemy = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedViewTest, TheViewListsEachSeenUnitOnceWithoutTouchingTheSyncedVisitCounter)
{
	const unsigned tempNum = gs->tempNum;
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits()"), Ids({inView, corner}));
	EXPECT_EQ(gs->tempNum, tempNum);
	// The own team for a handle with a read team, every team without one.
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-2)"), Ids({inView, corner}));
	Rights(-1, -2, -2);
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-2)"), Listed("Tarnel.GetVisibleUnits(-1)"));
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-1)"), Ids({inView, corner, enemy}));
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(2)"), Ids({enemy}));
	// A full reader has no ally team of its own: nothing is its ally, everything its enemy.
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-4)"), Ids({inView, corner, enemy}));
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-3)"), "");
	const CDrawSwitchStandIn drawers;
	CDrawSwitchStandIn::units.switches[inView->id].noDraw = true;
	CDrawSwitchStandIn::units.flags[corner->id] = 129;
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-1, nil, false)"), Ids({enemy}));
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(-1)"), Ids({corner, enemy}));
}

TEST_F(LuaUnsyncedViewTest, ATeamArgumentFiltersButNeverLendsItsSight)
{
	struct Case {
		const char* why;
		int readTeam, readAllyTeam;
		const char* call;
		std::string listed;
	};
	const Case cases[] = {
	    {"the enemy team, unseen", 0, 0, "Tarnel.GetVisibleUnits(2)", ""},
	    {"enemies, unseen", 0, 0, "Tarnel.GetVisibleUnits(-4)", ""},
	    {"allies", 0, 0, "Tarnel.GetVisibleUnits(-3)", Ids({inView, corner})},
	    {"a team past the last", 0, 0, "Tarnel.GetVisibleUnits(4)", "none"},
	    {"no ally team and no full read", -1, -1, "Tarnel.GetVisibleUnits()", "none"},
	    {"features of an ally team past the last", 0, 0, "Tarnel.GetVisibleFeatures(3)", "none"},
	    {"projectiles of an ally team past the last", 0, 0, "Tarnel.GetVisibleProjectiles(3)", "none"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Rights(c.readTeam, c.readAllyTeam, c.readTeam);
		EXPECT_EQ(Listed(c.call), c.listed);
	}
	SeenBy(enemy, 0, 1);
	Rights(0, 0, 0);
	EXPECT_EQ(Listed("Tarnel.GetVisibleUnits(2)"), Ids({enemy}));
}

// Just past the view's right edge: the centre is out, a sphere of 25 reaches in.
float3 PastTheEdge(float y)
{
	const CCamera& cam = *CCamera::GetActive();
	float x = 512.0f;
	while (cam.InView(float3(x, y, 512.0f), 0.0f))
		x += 1.0f;
	return float3(x + 19.0f, y, 512.0f);
}

TEST_F(LuaUnsyncedViewTest, NegativeRadiiReplaceTheDrawRadiusAndPositiveOnesAddToIt)
{
	Rights(-1, -2, -2);
	const float3 at = PastTheEdge(inView->midPos.y);
	// In a cell the walk covers: the one holding the edge itself.
	ASSERT_EQ(static_cast<int>(at.x) / 128, static_cast<int>(at.x - 19.0f) / 128);
	CUnit* edge = Spawn("tank", at.x, at.z);
	ASSERT_FALSE(CCamera::GetActive()->InView(edge->midPos, 1.0f));
	ASSERT_TRUE(CCamera::GetActive()->InView(edge->midPos, 25.0f));
	Run("EDGE = " + std::to_string(edge->id));
	const auto lists = [this](const std::string& args) {
		return Run("for _, id in ipairs(Tarnel.GetVisibleUnits(" + args +
		           ")) do if id == EDGE then return true end end return false");
	};
	EXPECT_EQ(lists("-1, -25"), "true");
	EXPECT_EQ(lists("-1, -1"), "false");
	EXPECT_EQ(lists("-1, 25"), "true");

	const CFeature* centre = Place("rock", 500, 500);
	const float3 rimAt = PastTheEdge(centre->midPos.y);
	const CFeature* rim = Place("rock", rimAt.x, rimAt.z);
	ASSERT_FALSE(CCamera::GetActive()->InView(rim->midPos, 0.0f));
	Run("RIM = " + std::to_string(rim->id));
	const auto listsRim = [this](const std::string& args) {
		return Run("for _, id in ipairs(Tarnel.GetVisibleFeatures(" + args +
		           ")) do if id == RIM then return true end end return false");
	};
	EXPECT_EQ(Listed("Tarnel.GetVisibleFeatures()"), std::to_string(centre->id));
	EXPECT_EQ(listsRim(""), "false");
	EXPECT_EQ(listsRim("-1, -40"), "true");
	EXPECT_TRUE(Run("return Tarnel.GetVisibleFeatures(-1, 0/0)").starts_with("error: bad argument #2"));
}

// Between simulation frames a moving object is drawn on its way from the last position
// to the current one; the view lists it where it is drawn, not where the simulation put it.
TEST_F(LuaUnsyncedViewTest, ObjectsAreListedWhereTheDrawersShowThemBetweenFrames)
{
	const bool initialized = CModelDrawerConcept::initialized;
	CModelDrawerConcept::initialized = true;
	CUnitDrawer::InitStatic();
	CFeatureDrawer::InitStatic();
	Rights(-1, -2, -2);
	// Arriving: simulated outside the view, in the last cell the walk covers (the walk
	// finds objects by their cells), drawn at its last position inside the view.
	const float lastCellX = std::floor((PastTheEdge(inView->midPos.y).x - 19.0f) / 128.0f) * 128.0f + 127.0f;
	CUnit* arriving = Spawn("tank", lastCellX, 512);
	arriving->preFrameTra.t = float3(500.0f, arriving->pos.y, 500.0f);
	// Leaving: simulated in the view, last drawn outside it.
	CUnit* leaving = Spawn("tank", 520, 520);
	leaving->preFrameTra.t = float3(40.0f, leaving->pos.y, 900.0f);
	CFeature* falling = Place("rock", lastCellX, 500);
	falling->preFrameTra.t = float3(500.0f, falling->pos.y, 500.0f);
	ASSERT_FALSE(CCamera::GetActive()->InView(arriving->midPos, arriving->GetDrawRadius()));
	ASSERT_TRUE(CCamera::GetActive()->InView(leaving->midPos, leaving->GetDrawRadius()));
	ASSERT_FALSE(CCamera::GetActive()->InView(falling->midPos, 0.0f));
	const auto drawnAt = [](float timeOffset) {
		SUnitDrawFrame units;
		units.viewer = SViewer{-1, true};
		units.timeOffset = timeOffset;
		CUnitDrawer::GetDrawerData()->Update(units);
		SFeatureDrawFrame features;
		features.viewer = SViewer{-1, true};
		features.timeOffset = timeOffset;
		CFeatureDrawer::GetDrawerData()->Update(features);
	};
	const auto lists = [this](const std::string& query, int id) {
		return Run("for _, id in ipairs(Tarnel." + query + "(-1)) do if id == " + std::to_string(id) +
		           " then return true end end return false");
	};
	drawnAt(0.0f);
	EXPECT_EQ(lists("GetVisibleUnits", arriving->id), "true");
	EXPECT_EQ(lists("GetVisibleUnits", leaving->id), "false");
	EXPECT_EQ(lists("GetVisibleFeatures", falling->id), "true");
	drawnAt(1.0f);
	EXPECT_EQ(lists("GetVisibleUnits", arriving->id), "false");
	EXPECT_EQ(lists("GetVisibleUnits", leaving->id), "true");
	EXPECT_EQ(lists("GetVisibleFeatures", falling->id), "false");
	CFeatureDrawer::KillStatic(false);
	CUnitDrawer::KillStatic(false);
	CModelDrawerConcept::initialized = initialized;
}

TEST_F(LuaUnsyncedViewTest, SingleUnitViewReads)
{
	SeenBy(enemy, 0, 2);
	EXPECT_EQ(Run("return Tarnel.IsUnitVisible(E)"), "false") << "radar only";
	EXPECT_EQ(Run("return Tarnel.IsUnitVisible(U), Tarnel.IsUnitVisible(O), Tarnel.IsUnitVisible(99999)"),
	          "true\tfalse");
	EXPECT_EQ(Run("return Tarnel.IsUnitInView(U), Tarnel.IsUnitInView(O)"), "true\tfalse");
	EXPECT_EQ(Run("return Tarnel.IsUnitVisible(O, 1e6)"), "true");
	{
		const CDrawSwitchStandIn drawers;
		CDrawSwitchStandIn::units.flags[inView->id] = 128;
		EXPECT_EQ(Run("return Tarnel.IsUnitVisible(U, nil, 1), Tarnel.IsUnitVisible(U)"), "false\ttrue");
	}
	EXPECT_EQ(Run("return Tarnel.IsUnitAllied(U), Tarnel.IsUnitAllied(E)"), "true\tfalse");
	EXPECT_EQ(Run("return Tarnel.IsUnitAllied('x')"), "error: IsUnitAllied(): unitID not a number");
	// Turned a little, so that the rotation block is no identity.
	inView->frontdir = float3(0.6f, 0.0f, 0.8f);
	inView->updir = float3(0.0f, 1.0f, 0.0f);
	inView->rightdir = float3(-0.8f, 0.0f, 0.6f);
	// A transform times its inverse is the identity: to 1e-5 relative to the entry's scale (the
	// translation column sums terms of the unit's map position).
	const std::string product = Run(R"(
		local m = {Tarnel.GetUnitTransformMatrix(U)}
		local n = {Tarnel.GetUnitTransformMatrix(U, true)}
		local worst = 0
		for c = 0, 3 do for r = 0, 3 do
			local s, scale = 0, 1
			for k = 0, 3 do
				s = s + m[k * 4 + r + 1] * n[c * 4 + k + 1]
				scale = math.max(scale, math.abs(m[k * 4 + r + 1] * n[c * 4 + k + 1]))
			end
			local want = (r == c) and 1 or 0
			worst = math.max(worst, math.abs(s - want) / scale)
		end end
		return #m, #n, worst < 1e-5)");
	EXPECT_EQ(product, "16\t16\ttrue");
	EXPECT_EQ(Run("return select('#', Tarnel.GetUnitTransformMatrix(99999))"), "0");
	EXPECT_EQ(Run("local x, y, z = Tarnel.GetUnitViewPosition(U) return x, z"), "512\t512");
}

TEST_F(LuaUnsyncedViewTest, IconsAddedFromLuaLiveInTheSecondAtlas)
{
	// The texture file is missing: the icon is defined anyway.
	EXPECT_EQ(Run("return Tarnel.AddUnitIcon('arrow', 'icons/none.png', 2, 3, true)"), "false");
	EXPECT_EQ(Run("local d = Tarnel.GetIconData('arrow', true) return d.name, d.fileName, d.size, d.distance, "
	              "d.radiusAdjust, d.atlasIndex, d.srcTexCoords.x1"),
	          "arrow\ticons/none.png\t2\t3\ttrue\t1\t1");
	EXPECT_EQ(Run("local d = Tarnel.GetIconData('arrow') return d.name, d.fileName, d.atlasIndex"), "arrow\tnil\t1");
	EXPECT_EQ(Run("for _, d in ipairs(Tarnel.GetAllIconDataArray()) do if d.name == 'arrow' then return true end end"),
	          "true");
	EXPECT_TRUE(Run("return Tarnel.AddUnitIcon('bad', 'x.png', 0/0)").starts_with("error: bad argument #3"));

	// What a unit shows: nothing yet, then the new icon.
	EXPECT_EQ(Run("return Tarnel.GetUnitIcon(U)"), "");
	EXPECT_EQ(Run("return select('#', Tarnel.GetUnitIconData(U)), select('#', Tarnel.GetUnitIcon(99999))"), "0\t0");
	inView->currentIconIndex = icon::iconHandler.GetIconIdx("arrow");
	EXPECT_EQ(Run("return Tarnel.GetUnitIcon(U), Tarnel.GetUnitIconData(U).atlasIndex"), "arrow\t1");
	EXPECT_EQ(Run("return Tarnel.GetUnitIcon('x')"), "error: GetUnitIcon(): unitID not a number");

	// A synced caller changes no client's icons.
	handle->Context().synced = true;
	EXPECT_EQ(Run("return select('#', Tarnel.AddUnitIcon('ghost', 'x.png'))"), "0");
	EXPECT_EQ(Run("return select('#', Tarnel.FreeUnitIcon('arrow'))"), "0");
	EXPECT_EQ(Run("return select('#', Tarnel.GetIconData('ghost'))"), "0");
	handle->Context().synced = false;
	EXPECT_EQ(Run("return Tarnel.FreeUnitIcon('default'), Tarnel.FreeUnitIcon('nope'), Tarnel.FreeUnitIcon('arrow')"),
	          "false\tfalse\ttrue");
}

TEST_F(LuaUnsyncedViewTest, ScreenRectanglesTakeCornersInAnyOrderAndBordersIn)
{
	const std::string onScreen = Ids({inView, corner});
	EXPECT_EQ(Listed("Tarnel.GetUnitsInScreenRectangle(0, 0, 800, 600)"), onScreen);
	EXPECT_EQ(Listed("Tarnel.GetUnitsInScreenRectangle(800, 600, 0, 0)"), onScreen);
	EXPECT_EQ(Listed("Tarnel.GetUnitsInScreenRectangle(0, 600, 800, 0)"), onScreen);
	// A rectangle whose left edge is exactly the unit's projected x.
	const std::string border = "local x, y = Tarnel.WorldToScreenCoords(" + std::to_string(inView->pos.x) + ", " +
	                           std::to_string(inView->pos.y) + ", " + std::to_string(inView->pos.z) +
	                           ") local t = Tarnel.GetUnitsInScreenRectangle(x, y, x + 1, y + 1) return #t, t[1] == U";
	EXPECT_EQ(Run(border), "1\ttrue");
	EXPECT_EQ(Listed("Tarnel.GetUnitsInScreenRectangle(0, 0, 800, 600, 2)"), "");
	EXPECT_EQ(Run("return Tarnel.GetUnitsInScreenRectangle(0, 0, 800, 600, 4)"),
	          "error: Bad teamID in GetUnitsInScreenRectangle (4)");
	Rights(-1, -2, -2);
	EXPECT_EQ(Listed("Tarnel.GetUnitsInScreenRectangle(0, 0, 800, 600, -3)"), Ids({inView, corner, enemy}));

	// Looking along the ground: a unit just behind the eye, in a cell the walk covers, is out
	// however large the rectangle.
	Look(float3(512.0f, 30.0f, 100.0f));
	CCamera::GetActive()->SetDir(float3(0.0f, 0.0f, 1.0f));
	CCamera::GetActive()->Update();
	const CUnit* behind = Spawn("tank", 512, 80);
	const CFeature* rock = Place("rock", 520, 300);
	Run("B = " + std::to_string(behind->id));
	EXPECT_EQ(Run("for _, id in ipairs(Tarnel.GetUnitsInScreenRectangle(-1e9, -1e9, 1e9, 1e9)) do if id == B then "
	              "return true end end return false"),
	          "false");
	EXPECT_EQ(Listed("Tarnel.GetFeaturesInScreenRectangle(0, 0, 800, 600)"), std::to_string(rock->id));
}
