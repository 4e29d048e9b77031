// The minimap without drawing: its geometry from the settings text, the boxes
// of the map and the buttons, the flip with the camera and its events, the
// console sub-commands, the pixel to map mapping under every rotation, the
// drag and resize limits, the orders it hands to the command menu, its box
// selection planes, and the parts of its picture that are numbers (circle
// segments, the notes' sizes and life, the camera's outline).
#include "Interface/UI/MiniMap.h"
#include "Game/SelectionTestUtil.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Records the two minimap events for as long as it lives: the constructor registers it with the
// global event handler and the destructor takes it out again, so the handler keeps no pointer to a
// dead probe. Make it before the action whose events are wanted.
class CMiniMapEventProbe : public CEventClient {
public:
	CMiniMapEventProbe() : CEventClient("MiniMapProbe", 1, false)
	{
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "MiniMapRotationChanged");
		eventHandler.InsertEvent(this, "MiniMapStateChanged");
	}
	~CMiniMapEventProbe() override { eventHandler.RemoveClient(this); }
	void MiniMapRotationChanged(float newRot, float oldRot) override { rotations.push_back({newRot, oldRot}); }
	void MiniMapStateChanged(bool minimized, bool maximized, bool slave) override
	{
		states.push_back({minimized, maximized, slave});
	}
	std::vector<std::pair<float, float>> rotations;
	std::vector<std::array<bool, 3>> states;
};

// What the fixture's hooks were called with, plus rotY, the camera angle in radians that a test
// sets for the minimap to read.
struct SRecordedMenu {
	std::vector<int> pressButtons;
	std::vector<float3> pressPos;
	std::vector<float3> pressDir;
	float rotY = 0.0f;
	std::vector<float3> views;
};
// The hook lambdas capture nothing, so they reach their record through this global. SetUp replaces
// it to start each test empty.
SRecordedMenu menuRec;
} // namespace

class MiniMapTest : public CSelectionWorldTest {
protected:
	CTempDir configDir;
	void SetUp() override
	{
		CSelectionWorldTest::SetUp();
		// Settings come from an empty file in a temporary directory, so the tests see the default
		// values and not those of the machine they run on.
		WriteFileText(configDir.Path("tarnelsettings.cfg"), "");
		ConfigHandler::InstantiateWithLocations({configDir.Path("tarnelsettings.cfg")}, false);
		CGlobalRendering::InitStatic();
		SetView(1024, 768);
		menuRec = SRecordedMenu();
		SMouseMenuHooks& m = menuHooks;
		// Expects the negated button number and turns it back into an index: -3 reads buttons[3].
		// The press position and direction are copied during the call, so the minimap must have
		// stored them before it calls the hook. Returning true takes the press.
		m.mousePress = [](int, int, int button) {
			menuRec.pressButtons.push_back(button);
			menuRec.pressPos.push_back(mouse->buttons[-button].pressCamPos);
			menuRec.pressDir.push_back(mouse->buttons[-button].pressDir);
			return true;
		};
		SMiniMapDrawHooks& d = drawHooks;
		d.cameraRotY = [] { return menuRec.rotY; };
		d.moveView = [](const float3& p) { menuRec.views.push_back(p); };
		mouse = &handler;
	}
	// Undoes SetUp in reverse order. The global mouse pointer goes first, since it points at a
	// member of this fixture.
	void TearDown() override
	{
		mouse = nullptr;
		CGlobalRendering::KillStatic();
		ConfigHandler::Deallocate();
		CSelectionWorldTest::TearDown();
	}
	// Keeps the pixel sizes equal to one over the view's sides; whoever changes the view size has
	// to change them together.
	static void SetView(int w, int h)
	{
		globalRendering->viewSizeX = w;
		globalRendering->viewSizeY = h;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = 1.0f / float(w);
		globalRendering->pixelY = 1.0f / float(h);
	}
	/// A minimap over a map of the given squares, the rest of the world as it is.
	std::unique_ptr<CMiniMap> Make(int mapx, int mapy) const
	{
		// The dimensions are swapped only while the constructor runs, which is when the default
		// geometry is worked out. Later calls on the minimap see the world's own map size again.
		const int sx = mapDims.mapx, sy = mapDims.mapy;
		mapDims.mapx = mapx;
		mapDims.mapy = mapy;
		auto m = std::make_unique<CMiniMap>(drawHooks, menuHooks);
		mapDims.mapx = sx;
		mapDims.mapy = sy;
		return m;
	}

	CMouseHandler handler;
	/// What the fixture's minimaps reach of the menu and the camera.
	SMouseMenuHooks menuHooks;
	SMiniMapDrawHooks drawHooks;
};

TEST_F(MiniMapTest, DefaultGeometryFollowsTheMapsShapeAndTheButtonsSitBelowIt)
{
	{
		// A map twice as wide as high keeps about the area of the 200 x 200 default: 200 times the
		// root of 2 gives 282, 200 divided by it gives 141. The position counts from the view's
		// bottom, so 768 - 2 - 141 leaves 2 pixels at the top.
		const auto wide = Make(256, 128);
		EXPECT_EQ(wide->size, int2(282, 141));
		EXPECT_EQ(wide->pos, int2(2, 768 - 143));
	}
	const auto m = Make(128, 128);
	EXPECT_EQ(m->size, int2(200, 200));
	EXPECT_EQ(m->buttonSize, 16);
	struct Case {
		const char* name;
		const CMiniMap::IntBox& box;
		int xmin, xmax, ymin, ymax;
	};
	// Box limits are inclusive and y counts down from the top: 2 to 201 is 200 pixels. The 16
	// pixel buttons start two pixels below the map, at 204, and run leftwards from its right edge:
	// 186 to 201, then 170 to 185, and so on.
	for (const Case& c :
	     {Case{"map", m->mapBox, 2, 201, 2, 201}, Case{"resize", m->resizeBox, 186, 201, 204, 219},
	      Case{"move", m->moveBox, 170, 185, 204, 219}, Case{"maximise", m->maximizeBox, 154, 169, 204, 219},
	      Case{"minimise", m->minimizeBox, 138, 153, 204, 219}}) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.box.xmin, c.xmin);
		EXPECT_EQ(c.box.xmax, c.xmax);
		EXPECT_EQ(c.box.ymin, c.ymin);
		EXPECT_EQ(c.box.ymax, c.ymax);
	}
	// The button box spans the whole row, from the left edge of the minimise button to the bottom
	// of all four.
	EXPECT_EQ(m->buttonBox.xmin, 138);
	EXPECT_EQ(m->buttonBox.ymax, 219);

	m->ParseGeometry("10 10 300 0");
	EXPECT_EQ(m->size, int2(300, 300)) << "the height follows the square map";
	// With both sides 0 the default size comes back, while the given offsets from the left and the
	// top stay: 768 - 10 - 200 is the new bottom.
	m->ParseGeometry("10 10 0 0");
	EXPECT_EQ(m->size, int2(200, 200));
	EXPECT_EQ(m->pos, int2(10, 768 - 210));
}

TEST_F(MiniMapTest, FlippingWithTheCameraAndConsoleSubCommands)
{
	const auto m = Make(128, 128);
	CMiniMapEventProbe probe;
	m->canFlip = 1;
	m->renderToTexture = true;
	struct Case {
		float degrees;
		CMiniMap::RotationOptions rotation;
		size_t events;
	};
	// The rounds build on each other and the event count is a running total. The picture turns
	// over for angles past 90 up to 270 degrees, after wrapping: -80 counts as 280 and 600 as 240.
	// An angle that leaves the rotation as it is, such as 270 after 91, sends no event.
	for (const Case& c : {Case{90.0f, CMiniMap::ROTATION_0, 0}, Case{91.0f, CMiniMap::ROTATION_180, 1},
	                      Case{270.0f, CMiniMap::ROTATION_180, 1}, Case{-80.0f, CMiniMap::ROTATION_0, 2},
	                      Case{600.0f, CMiniMap::ROTATION_180, 3}}) {
		SCOPED_TRACE(c.degrees);
		menuRec.rotY = c.degrees * 3.1415927f / 180.0f;
		// Resets the time of the next draw, so that one left by the round before cannot hold this
		// Update back.
		m->nextDrawScreen = tarnel_time();
		m->Update();
		EXPECT_EQ(m->rotation, c.rotation);
		EXPECT_EQ(probe.rotations.size(), c.events);
	}

	m->drawCommands = 2;
	m->ConfigCommand("drawcommands");
	EXPECT_EQ(m->drawCommands, 0) << "no argument toggles 2 to 0";
	m->ConfigCommand("drawcommands");
	EXPECT_EQ(m->drawCommands, 1);
	// A number sets the value directly, and one below zero is raised to 0.
	m->ConfigCommand("drawcommands -3");
	EXPECT_EQ(m->drawCommands, 0);

	// The sub-command's name is matched without regard to case.
	m->ConfigCommand("GEOMETRY 0 0 300 300");
	EXPECT_EQ(m->size, int2(300, 300));
	EXPECT_EQ(m->mapBox.xmin, 0);
	EXPECT_EQ(m->mapBox.ymin, 0) << "its top-left corner at the view's";

	m->drawPings = true;
	m->AddNotification(float3(1, 0, 1), float3(1, 0, 0), 1.0f);
	ASSERT_EQ(m->notes.size(), 1u);
	// Switching pings off does two things: it empties the notes already there and makes
	// AddNotification ignore new ones.
	m->ConfigCommand("drawpings 0");
	EXPECT_TRUE(m->notes.empty());
	m->AddNotification(float3(1, 0, 1), float3(1, 0, 0), 1.0f);
	EXPECT_TRUE(m->notes.empty()) << "dropped at once while off";

	const float size = m->unitBaseSize;
	m->ConfigCommand("unitsize nan");
	// A nan is unequal even to itself, so this passes only if the old size was kept.
	EXPECT_EQ(m->unitBaseSize, size) << "not a finite size";
	// The size factor is derived from the exponent, so an infinite exponent must not reach it.
	m->ConfigCommand("unitexp inf");
	EXPECT_TRUE(std::isfinite(m->unitSizeX));
	m->ConfigCommand("unitsize -1");
	EXPECT_EQ(m->unitBaseSize, 0.0f);

	// Drops the events of the commands above, so the count below covers the maximize calls alone.
	// Without an argument the command toggles; with 1 it asks for a state that already holds and
	// sends nothing.
	probe.states.clear();
	m->ConfigCommand("maximize");
	EXPECT_TRUE(m->maximized);
	m->ConfigCommand("maximize 1");
	EXPECT_EQ(probe.states.size(), 1u) << "already maximised";
	m->ConfigCommand("max");
	EXPECT_FALSE(m->maximized);
}

TEST_F(MiniMapTest, TheCentrePixelIsTheMapsCentreInEveryRotation)
{
	const auto m = Make(128, 128);
	m->Update();
	// The map box is 200 pixels wide, so this is 100 pixels in from its left edge.
	const int cx = m->mapBox.xmin + m->size.x / 2;
	const int cy = m->mapBox.ymin + m->size.y / 2;
	for (const auto r : {CMiniMap::ROTATION_0, CMiniMap::ROTATION_90, CMiniMap::ROTATION_180, CMiniMap::ROTATION_270}) {
		SCOPED_TRACE(int(r));
		// Turning the picture leaves its centre in place, so one expected position serves all four
		// rotations. A square is 8 world units, which puts the centre of 128 squares at 512.
		m->rotation = r;
		const float3 p = m->GetMapPosition(cx, cy);
		EXPECT_NEAR(p.x, 4.0f * 128.0f, 0.01f);
		EXPECT_NEAR(p.z, 4.0f * 128.0f, 0.01f);
		// The height is the map's current maximum, not the ground below the point.
		EXPECT_EQ(p.y, readMap->GetCurrMaxHeight());
	}
	// The loop ended at 270 degrees; unrotated, the top-left pixel is the map's origin again.
	m->rotation = CMiniMap::ROTATION_0;
	const float3 corner = m->GetMapPosition(m->mapBox.xmin - 50, m->mapBox.ymin - 50);
	EXPECT_EQ(corner.x, 0.0f) << "clamped onto the map";
	EXPECT_EQ(corner.z, 0.0f);
}

TEST_F(MiniMapTest, DraggingAndResizingStayInsideTheView)
{
	const auto m = Make(128, 128);
	// Sets the state that a press on the move button would leave, so MouseMove can be tried alone.
	m->mouseMove = true;
	m->MouseMove(0, 0, -500, -900, 1);
	EXPECT_EQ(m->pos.x, 0) << "never left of the view";
	EXPECT_EQ(m->mapBox.ymin, 0) << "never above the top";
	// Downward mouse movement is positive while the position counts from the bottom, so a long
	// drag down ends at the lower limit of 16, which leaves room for the button row.
	m->MouseMove(0, 0, 0, 2000, 1);
	EXPECT_EQ(m->pos.y, m->buttonSize) << "its bottom stays the buttons' height up";
	// No release ends this drag, so the flag is cleared by hand before the resize starts.
	m->mouseMove = false;

	m->mouseResize = true;
	// Shrinking far past zero stops at the smallest size, 5 x 5.
	m->MouseMove(0, 0, -1000, -1000, 1);
	EXPECT_EQ(m->size, int2(5, 5));
	m->MouseRelease(0, 0, 1);
	EXPECT_FALSE(m->mouseResize);
}

TEST_F(MiniMapTest, AProxiedRightPressAimsAtTheNearestSeenUnit)
{
	const auto m = Make(128, 128);
	m->Update();
	// Four units off the map's centre on both axes. A pixel covers 1024 / 200 = 5.12 units, so the
	// click lands close to the unit but not on it, and the result shows whether the aim moves over
	// to the unit.
	CUnit* u = Spawn("tank", 516, 508);
	const int cx = m->mapBox.xmin + m->size.x / 2;
	const int cy = m->mapBox.ymin + m->size.y / 2;
	m->fullProxy = true;
	// The aim looks only at units the player's ally team can see, so the sighting is set by hand.
	u->StoreLosStatus(gu->myAllyTeam, CUnit::LOS_INLOS);
	ASSERT_TRUE(m->MousePress(cx, cy, 3));
	EXPECT_TRUE(m->proxyMode);
	ASSERT_EQ(menuRec.pressButtons, std::vector<int>{-3}) << "the negated button";
	// The target is the unit's middle with the ally team's error added, that is, where the unit
	// appears to the player. The press itself starts at the map's maximum height and points
	// straight down.
	const float3 expect = float3(u->midPos) + u->GetErrorVector(gu->myAllyTeam);
	EXPECT_NEAR(menuRec.pressPos[0].x, expect.x, 1e-3f);
	EXPECT_NEAR(menuRec.pressPos[0].z, expect.z, 1e-3f);
	EXPECT_EQ(menuRec.pressPos[0].y, readMap->GetCurrMaxHeight());
	EXPECT_EQ(menuRec.pressDir[0], float3(0.0f, -1.0f, 0.0f));
	// The comparison above treats -0 and 0 as equal, so the sign needs its own check.
	EXPECT_TRUE(std::signbit(menuRec.pressDir[0].x)) << "(-0, -1, -0)";
	m->MouseRelease(cx, cy, 3);
	EXPECT_FALSE(m->proxyMode);

	m->fullProxy = false;
	ASSERT_TRUE(m->MousePress(cx, cy, 3));
	EXPECT_TRUE(m->mouseLook) << "without the full proxy the right button moves the camera";
	EXPECT_EQ(menuRec.views.size(), 1u);
	m->MouseRelease(cx, cy, 3);
}

TEST_F(MiniMapTest, ABoxOnTheMinimapGivesFourAxisPlanes)
{
	const auto m = Make(128, 128);
	m->Update();
	// The corners are given in reverse order, and the planes must still come out by smallest and
	// largest. Each normal points out of the box, so a point inside gives a value of zero or less
	// for all four. With the left edge near x = 102, x = 150 gives about -48 in the first plane
	// and x = 50 about +52.
	const std::array<float4, 4> planes =
	    m->GetBoxSelectionPlanes(m->mapBox.xmin + 50, m->mapBox.ymin + 100, m->mapBox.xmin + 20, m->mapBox.ymin + 10);
	const float3 p1 = m->GetMapPosition(m->mapBox.xmin + 50, m->mapBox.ymin + 100);
	const float3 p2 = m->GetMapPosition(m->mapBox.xmin + 20, m->mapBox.ymin + 10);
	EXPECT_EQ(planes[0], float4(-1, 0, 0, std::min(p1.x, p2.x)));
	EXPECT_EQ(planes[1], float4(1, 0, 0, -std::max(p1.x, p2.x)));
	EXPECT_EQ(planes[2], float4(0, 0, 1, -std::max(p1.z, p2.z)));
	EXPECT_EQ(planes[3], float4(0, 0, -1, std::min(p1.z, p2.z)));
}

TEST_F(MiniMapTest, TwoClicksOnOneUnitSelectItsKind)
{
	const auto m = Make(128, 128);
	m->Update();
	m->fullProxy = false;
	CUnit* a = Spawn("tank", 512, 512);
	// Far from the clicked pixel, so only a selection by kind can include it.
	CUnit* other = Spawn("tank", 900, 900);
	const int cx = m->mapBox.xmin + m->size.x / 2;
	const int cy = m->mapBox.ymin + m->size.y / 2;
	ASSERT_TRUE(m->MousePress(cx, cy, 1));
	m->MouseRelease(cx, cy, 1);
	// The first click leaves the unit's id behind; a quick second click on the same unit is what
	// makes it a double click.
	EXPECT_EQ(m->lastClicked, a->id);
	ASSERT_TRUE(m->MousePress(cx, cy, 1));
	m->MouseRelease(cx, cy, 1);
	EXPECT_TRUE(selectedUnitsHandler.IsUnitSelected(other)) << "a double click selects the kind";
}

TEST_F(MiniMapTest, CirclesNotesAndTheCameraOutline)
{
	// the map's size as the picture reads it, for this case only
	struct SMapSize {
		// Saved on construction and restored by the destructor, so the other tests get their map
		// size back even when an ASSERT leaves this one early.
		MapDimensions saved = mapDims;
		SMapSize() { mapDims.mapx = mapDims.mapy = 512; }
		~SMapSize() { mapDims = saved; }
	} mapSize;
	// a camera above the horizon, for the outline below
	SMiniMapDrawHooks d = drawHooks;
	// The camera looks up and all four side points lie above it, so no view ray comes down to the
	// ground and the outline needs its substitute square, 16 units to each side of x 300, z 400.
	d.playerCamera = [](float3& pos, float3& forward, float& farDist, float3 sides[4]) {
		pos = float3(300, 500, 400);
		forward = float3(0, 1, 0);
		farDist = 1000.0f;
		for (int i = 0; i < 4; ++i)
			sides[i] = pos + float3(float(i), 100.0f, 0.0f);
		return true;
	};
	const auto m = std::make_unique<CMiniMap>(d, menuHooks);
	m->SetGeometry(0, 100, 200, 200);
	// The count follows the radius on screen: 300 units at 200 pixels per 4096 units is about 14.6
	// pixels. It stays between 8 and 256, whatever the radius.
	EXPECT_EQ(m->CircleSegments(300.0f), 16) << "200 pixels over 4096 world units, radius 300";
	EXPECT_EQ(m->CircleSegments(0.0f), 8);
	EXPECT_EQ(m->CircleSegments(1e9f), 256);

	// a note at age 0 is one map width across for the faintest shape and 0.82 of it for the last
	gu->gameTime = 5.0f;
	m->drawPings = true;
	m->AddNotification(float3(100, 0, 100), float3(1, 1, 1), 1.0f);
	std::vector<CMiniMap::LineVertex> v;
	m->GetNoteVertices(v);
	// Each segment has two vertices, so a square takes 8 and the last of the three starts at index
	// 16.
	ASSERT_EQ(v.size(), 24u) << "three squares of four segments";
	// Note vertices are flat: x holds the map's x, y holds its z, and the distance is taken in
	// those two.
	const auto radius = [&](size_t i) {
		const float3 d = v[i].pos - float3(100, 100, 0);
		return std::sqrt(d.x * d.x + d.y * d.y);
	};
	// The map's width in world units, 4096. At age 0 the last square measures 0.82 of that, about
	// 3359.
	const float a = 8.0f * 512.0f;
	EXPECT_NEAR(radius(0), a, a * 0.01f);
	EXPECT_NEAR(radius(16), a * 0.82f, a * 0.01f);
	EXPECT_EQ(v[0].color.a, 85) << "a third of the alpha";
	EXPECT_EQ(v[16].color.a, 255);
	// The note was made at 5, so it is now 2.01 seconds old. Collecting the vertices is also what
	// removes notes that are too old.
	gu->gameTime = 7.01f;
	v.clear();
	m->GetNoteVertices(v);
	EXPECT_TRUE(v.empty());
	EXPECT_TRUE(m->notes.empty()) << "dropped after 2 s";

	float2 corners[4];
	ASSERT_TRUE(m->GetCameraFrustumCorners(corners));
	EXPECT_EQ(corners[0], float2(284, 416));
	EXPECT_EQ(corners[2], float2(316, 384)) << "a 32 x 32 square around a camera above the horizon";
	m->maximized = true;
	EXPECT_FALSE(m->GetCameraFrustumCorners(corners)) << "none when maximised";
}

TEST_F(MiniMapTest, TheMinimisedMinimapClaimsOnlyItsRestoreButtonWhereItIsDrawn)
{
	const auto m = Make(128, 128);
	// Made before the minimap is minimised, so the last recorded state is the one sent by the
	// restore.
	CMiniMapEventProbe probe;
	m->SetMinimized(true);
	struct Case {
		int x, y;
		bool above;
	};
	// the button is drawn from pixel 1 to buttonSize, one pixel in from the corner
	for (const Case& c :
	     {Case{0, 5, false}, Case{1, 1, true}, Case{16, 16, true}, Case{17, 5, false}, Case{100, 100, false}}) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
		EXPECT_EQ(m->IsAbove(c.x, c.y), c.above);
	}
	EXPECT_EQ(m->GetTooltip(5, 5), "Unminimize map");
	EXPECT_FALSE(m->MousePress(100, 100, 1));
	ASSERT_TRUE(m->MousePress(5, 5, 3)) << "any button restores it";
	EXPECT_FALSE(m->minimized);
	ASSERT_FALSE(probe.states.empty());
	// All three flags are false: neither minimised nor maximised, and no slave.
	EXPECT_EQ(probe.states.back(), (std::array<bool, 3>{false, false, false}));
}

TEST_F(MiniMapTest, RangesShowOnlyForActivatedFinishedSensors)
{
	const auto m = Make(128, 128);
	CUnit* u = Spawn("tank", 500, 500);
	selectedUnitsHandler.AddUnit(u);
	ASSERT_TRUE(selectedUnitsHandler.IsUnitSelected(u));
	// With the other two radii at 0 the radar is the only sensor that can add a circle, so the
	// vertex count below is that of one circle.
	u->radarRadius = 400;
	u->sonarRadius = u->jammerRadius = 0;
	struct Case {
		bool activated;
		bool beingBuilt;
		bool circle;
	};
	for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
		SCOPED_TRACE(testing::Message() << "activated " << c.activated << " being built " << c.beingBuilt);
		u->activated = c.activated;
		u->beingBuilt = c.beingBuilt;
		std::vector<CMiniMap::LineVertex> v;
		m->GetUnitRangeVertices(v);
		EXPECT_EQ(v.empty(), !c.circle);
		if (c.circle) {
			// A circle is a list of separate lines with two vertices per segment, and its points
			// are world positions, measured here in x and z.
			EXPECT_EQ(v.size(), size_t(2 * m->CircleSegments(400.0f)));
			const float3 d = v[0].pos - float3(u->pos);
			EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 400.0f, 0.01f);
		}
	}
	// The last case leaves the unit under construction; this ends that before the fixture is taken
	// down.
	u->beingBuilt = false;
	selectedUnitsHandler.ClearSelected();
}

TEST_F(MiniMapTest, InterceptorCirclesNeedRangeAboveThreeHundredAndShowTheStockpile)
{
	const auto m = Make(128, 128);
	CUnit* u = Spawn("tank", 500, 500);
	// No sensor circles, so whatever vertices appear come from the weapon.
	u->radarRadius = u->sonarRadius = u->jammerRadius = 0;
	ASSERT_FALSE(u->weapons.empty()) << "the tank carries its gun";
	CWeapon* w = u->weapons[0];
	const WeaponDef* savedDef = w->weaponDef;
	const float savedRange = w->range;
	// A local definition stands in for the weapon's own, so the cases can change it without
	// touching the shared one. The old pointer has to be back before this object goes out of
	// scope.
	WeaponDef def;
	def.coverageRange = 600.0f;
	w->weaponDef = &def;
	selectedUnitsHandler.AddUnit(u);
	const auto byteColor = [](const CCommandColors::Color& c) { return SColor(c[0], c[1], c[2], c[3]); };
	const SColor on = byteColor(cmdColors.rangeInterceptorOn);
	const SColor off = byteColor(cmdColors.rangeInterceptorOff);
	// If the two colours were equal, the stockpile cases could not tell them apart.
	ASSERT_NE(on.i, off.i);
	struct Case {
		int interceptor;
		float range;
		bool stockpile;
		int stocked;
		int colour; // 0 none, 1 on, 2 off
		const char* why;
	};
	// The weapon's range decides whether there is a circle, and it must be more than 300; the
	// definition's coverage of 600 gives the radius. The stocked count matters only with a
	// stockpile: the first case has none stocked and still gets the on colour.
	for (const Case& c : {Case{1, 301.0f, false, 0, 1, "an interceptor that reaches past 300"},
	                      Case{1, 300.0f, false, 0, 0, "an interceptor of range 300 has no circle"},
	                      Case{0, 900.0f, false, 0, 0, "no interceptor"},
	                      Case{1, 900.0f, true, 0, 2, "an empty stockpile: the off colour"},
	                      Case{1, 900.0f, true, 2, 1, "a stocked one: the on colour"}}) {
		SCOPED_TRACE(c.why);
		def.interceptor = c.interceptor;
		def.stockpile = c.stockpile;
		w->range = c.range;
		w->numStockpiled = c.stocked;
		std::vector<CMiniMap::LineVertex> v;
		m->GetUnitRangeVertices(v);
		if (c.colour == 0) {
			EXPECT_TRUE(v.empty());
			continue;
		}
		ASSERT_EQ(v.size(), size_t(2 * m->CircleSegments(600.0f)));
		EXPECT_EQ(v[0].color.i, (c.colour == 1 ? on : off).i);
		const float3 d = v[0].pos - float3(u->pos);
		EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 600.0f, 0.01f) << "the coverage, not the weapon's range";
	}
	// Gives the weapon its own definition, range and count back, since the unit lives on after the
	// local definition is gone.
	w->weaponDef = savedDef;
	w->range = savedRange;
	w->numStockpiled = 0;
	selectedUnitsHandler.ClearSelected();
}
