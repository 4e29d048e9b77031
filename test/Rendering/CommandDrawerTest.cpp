// The command queue drawer over a small unit world: which drawing each kind of
// command AI gets, the depth rule, targets that cannot be seen, ground attack
// points, areas, builders' and factories' orders, custom commands, Lua's queue
// set and the queued buildings' footprints (GL recorded). Lines are read from
// the line drawer, icons from the cursor icons, circles from a recording hook.
#include "Interface/CommandDrawer.h"

#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/LineDrawer.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Color.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The definitions are chosen for the command AI they lead to: post is generic, tank mobile, worker
// a builder, plant a factory and flyer an aircraft. The worker can build post and mex but not
// tank, which the tests use for build orders that must be ignored.
constexpr const char* DrawerTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 50},
	post = {name = 'Post', health = 1000, buildCostMetal = 20, footprintX = 2, footprintZ = 1, yardMap = 'oo', objectName = 'm.q3o'},
	worker = {name = 'Worker', movementClass = 'tank2', builder = true, workerTime = 10, buildDistance = 100,
		speed = 20, canMove = true, footprintX = 1, footprintZ = 1, buildOptions = {'post', 'mex'},
		objectName = 'm.q3o', canResurrect = true, canCapture = true, buildCostMetal = 20},
	plant = {name = 'Plant', builder = true, workerTime = 10, buildDistance = 100, footprintX = 2, footprintZ = 2,
		yardMap = 'oooo', buildOptions = {'tank'}, objectName = 'm.q3o', buildCostMetal = 20},
	mex = {name = 'Mex', health = 500, footprintX = 2, footprintZ = 2, yardMap = 'oooo', extractsMetal = 0.5,
		extractRange = 100, objectName = 'm.q3o', buildCostMetal = 20},
	flyer = {name = 'Flyer', canFly = true, canMove = true, speed = 80, footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 20},
})";

// One call of the surface circle hook, with its arguments kept for the checks.
struct SCircle {
	float3 centre;
	float radius;
	SColor colour;
	unsigned int segments;
};

// Tests spawn units, put orders straight into their queues, call the drawer and read what it left
// behind. The drawer, the line drawer and the cursor icons are shared by all tests, so they are
// emptied both before and after each one.
class CommandDrawerTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MapSpec(), DrawerTestDefs, "return {}", FeatureTestDefs);
		// Definitions that name a model are pointed at the fixture's own.
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec())
			if (!fd.modelName.empty())
				fd.model = &model;
		// Replaces the drawing of circles, so an area or a range ends up in the list with its
		// arguments.
		drawer->surfaceCircle = [this](const float3& c, float r, const SColor& col, unsigned int n) {
			circles.push_back({c, r, col, n});
		};
		Reset();
	}
	virtual SQMFSpec MapSpec() const
	{
		// Every raw sample is 0, which maps to the lower bound, so the whole map lies flat at
		// GroundHeight.
		return MakeMapSpec(
		    MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f);
	}
	void TearDown() override
	{
		// The queue set and the lines would otherwise carry over into the next test. They are
		// emptied before the base class takes the world down.
		Reset();
		drawer->ClearLuaQueuedUnits();
		CFeatureWorldTest::TearDown();
	}
	void Reset()
	{
		lineDrawer.solidStrips.clear();
		lineDrawer.stippledStrips.clear();
		lineDrawer.stippleActive = false;
		lineDrawer.SetSegmentStyle(false, false, nullptr, 0.0f);
		// Passes the icons of a path on to cursorIcons, where Icons() reads them back.
		lineDrawer.addIcon = [](int id, const float3& pos) { cursorIcons.AddIcon(id, pos); };
		cursorIcons.Clear();
		circles.clear();
	}

	/// Every vertex the line drawer holds, strip after strip.
	static std::vector<float3> Vertices()
	{
		std::vector<float3> all;
		// Vertices are stored as flat x, y, z triples. Comparing i + 2 with the size also works
		// for an empty strip, where size - 2 would wrap around. Stippled strips are not read.
		for (const CLineDrawer::LinePair& s : lineDrawer.solidStrips)
			for (size_t i = 0; i + 2 < s.vertices.size(); i += 3)
				all.emplace_back(s.vertices[i], s.vertices[i + 1], s.vertices[i + 2]);
		return all;
	}
	static std::vector<int> Icons()
	{
		std::vector<int> ids;
		for (const CCursorIcons::Icon& icon : cursorIcons.icons)
			ids.push_back(icon.cmdID);
		return ids;
	}
	// Skips the command AI's own handling of new orders, so orders with odd parameter counts or
	// unusable targets reach the drawer as written.
	static void Queue(CUnit* u, const Command& c) { u->commandAI->commandQue.push_back(c); }
	static Command At(int id, std::vector<float> params) { return Command(id, 0, std::move(params)); }

	CommandDrawer* drawer = CommandDrawer::GetInstance();
	std::vector<SCircle> circles;
};
} // namespace

TEST_F(CommandDrawerTest, EachKindOfCommandAIGetsItsOwnDrawing)
{
	// The vertex count is the start, one for each drawn leg and one for each restart. The aircraft
	// has the start, the move, the fight, the area's centre and the restart there, which makes 5.
	const struct {
		const char* def;
		size_t vertices;
		size_t circles;
		const char* why;
	} cases[] = {
	    {"post", 1, 0, "generic: move, fight and area attack are Lua's to draw"},
	    {"tank", 2, 0, "mobile: the move; a fight of two parameters draws nothing"},
	    {"worker", 3, 0, "builder: move and fight of any count"},
	    {"flyer", 5, 1, "aircraft: move, fight, the area and the restart at its centre"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Earlier units stay in the world, but only the lines of the current row may be counted.
		Reset();
		CUnit* u = Spawn(c.def, 500.0f, 500.0f);
		ASSERT_NE(u, nullptr);
		Queue(u, At(CMD_MOVE, {100.0f, 20.0f, 100.0f}));
		Queue(u, At(CMD_FIGHT, {200.0f, 20.0f}));
		Queue(u, At(CMD_AREA_ATTACK, {300.0f, 20.0f, 300.0f, 50.0f}));
		drawer->Draw(u->commandAI, -1);
		EXPECT_EQ(Vertices().size(), c.vertices);
		EXPECT_EQ(circles.size(), c.circles);
		EXPECT_EQ(Vertices()[0], float3(u->midPos)) << "the path starts at the unit";
	}
	// A factory walks its rally orders, not its own queue, 3 above their height.
	Reset();
	CUnit* plant = Spawn("plant", 300.0f, 300.0f);
	// A decoy: if the plant's own queue were walked, a third vertex or a wrong end point would
	// show up.
	Queue(plant, At(CMD_MOVE, {1.0f, 1.0f, 1.0f}));
	static_cast<CFactoryCAI*>(plant->commandAI)->newUnitCommands.push_back(At(CMD_MOVE, {100.0f, 20.0f, 100.0f}));
	drawer->Draw(plant->commandAI, -1);
	ASSERT_EQ(Vertices().size(), 2u);
	EXPECT_EQ(Vertices()[1], float3(100.0f, 23.0f, 100.0f));
}

TEST_F(CommandDrawerTest, TheDepthLimitsTheWalkExceptForMobileUnits)
{
	CUnit* post = Spawn("post", 500.0f, 500.0f);
	CUnit* tank = Spawn("tank", 600.0f, 600.0f);
	for (int i = 0; i < 5; ++i) {
		Queue(post, At(CMD_ATTACK, {100.0f + i, 0.0f, 100.0f}));
		Queue(tank, At(CMD_MOVE, {100.0f + i, 0.0f, 100.0f}));
	}
	// A depth of 2 still draws three orders, which gives 4 vertices with the start. Depths 0 and
	// -1 mean no limit and 9 exceeds the five queued orders, so these give 6. The tank gives 6 at
	// depth 2 as well.
	const struct {
		CUnit* unit;
		int depth;
		size_t vertices;
	} cases[] = {{post, 2, 4}, {post, 0, 6}, {post, -1, 6}, {post, 9, 6}, {tank, 2, 6}};
	for (const auto& c : cases) {
		Reset();
		drawer->Draw(c.unit->commandAI, c.depth);
		EXPECT_EQ(Vertices().size(), c.vertices) << c.unit->unitDef->name << " at depth " << c.depth;
	}
	// The generic ground attack: at the ground height + 3, p2 = 0 for two parameters.
	Reset();
	post->commandAI->commandQue.clear();
	// The 999 must not come back in any coordinate: the height is taken from the ground.
	Queue(post, At(CMD_ATTACK, {100.0f, 999.0f}));
	drawer->Draw(post->commandAI, -1);
	ASSERT_EQ(Vertices().size(), 2u);
	EXPECT_EQ(Vertices()[1], float3(100.0f, GroundHeight + 3.0f, 0.0f));
}

TEST_F(CommandDrawerTest, UnseenTargetsDrawNothingAndRadarOnesAreShiftedByTheError)
{
	LoadTeams({0, 1}, 2);
	CUnit* tank = Spawn("tank", 500.0f, 500.0f, 0);
	CUnit* enemy = Spawn("tank", 700.0f, 700.0f, 1);
	// Status 0 for ally team 0 means neither in sight nor on radar.
	enemy->StoreLosStatus(0, 0);
	Queue(tank, At(CMD_ATTACK, {float(enemy->id)}));
	Queue(tank, At(CMD_MOVE, {100.0f, 20.0f, 100.0f}));
	Queue(tank, At(CMD_ATTACK, {100.0f, 0.0f}));
	// A negative number names no unit, so this order has to be skipped without a lookup going
	// wrong.
	Queue(tank, At(CMD_ATTACK, {-5.0f}));
	drawer->Draw(tank->commandAI, -1);
	// Unseen: nothing, and the move starts from the unit; two parameters: nothing for a mobile unit.
	ASSERT_EQ(Vertices().size(), 2u);
	EXPECT_EQ(Vertices()[1], float3(100.0f, 20.0f, 100.0f));
	EXPECT_EQ(Icons(), (std::vector<int>{CMD_MOVE}));

	Reset();
	enemy->StoreLosStatus(0, CUnit::LOS_INRADAR);
	enemy->SetPosErrorParams(float3(1.0f, 0.0f, -1.0f), enemy->GetPosErrorDelta());
	enemy->posErrorMask[0] |= 1u;
	const float3 error = enemy->GetErrorVector(0);
	// With a zero error the last check would also pass for a drawer that ignores the error.
	ASSERT_NE(error, float3());
	drawer->Draw(tank->commandAI, -1);
	ASSERT_GE(Vertices().size(), 2u);
	EXPECT_EQ(Vertices()[1], float3(enemy->midPos) + error);
}

TEST_F(CommandDrawerTest, AreasBreakTheLineAndTheNextLegStartsAtTheCentre)
{
	CUnit* tank = Spawn("tank", 500.0f, 500.0f);
	Queue(tank, At(CMD_UNLOAD_UNITS, {300.0f, 20.0f, 300.0f, 80.0f}));
	Queue(tank, At(CMD_UNLOAD_UNITS, {300.0f, 20.0f, 300.0f, 80.0f, 0.0f}));
	Queue(tank, At(CMD_MOVE, {100.0f, 20.0f, 100.0f}));
	drawer->Draw(tank->commandAI, -1);
	ASSERT_EQ(circles.size(), 1u) << "four parameters draw nothing, five an area";
	EXPECT_EQ(circles[0].centre, float3(300.0f, 20.0f, 300.0f));
	EXPECT_EQ(circles[0].radius, 80.0f);
	EXPECT_EQ(circles[0].segments, 100u);
	// The expected byte is cut off, not rounded, after scaling from 0..1 to 0..255.
	EXPECT_EQ(circles[0].colour.r, uint8_t(cmdColors.unload[0] * 255.0f));
	// The area ends the first strip at its centre and opens a second one there, so the move runs
	// from (300, 20, 300) and not from the tank.
	ASSERT_EQ(lineDrawer.solidStrips.size(), 2u);
	EXPECT_EQ(lineDrawer.solidStrips[1].vertices, (std::vector<float>{300, 20, 300, 100, 20, 100}));
}

TEST_F(CommandDrawerTest, CustomCommandsFollowTheirLooks)
{
	constexpr int Custom = 34567;
	// These looks borrow the icon of the move command, use blue and allow an area. The id after
	// this one gets no looks, so its order below draws nothing.
	cmdColors.SetCustomCommandDrawData(Custom, {CMD_MOVE, {0.0f, 0.0f, 1.0f, 1.0f}, true});
	CUnit* post = Spawn("post", 500.0f, 500.0f);
	Queue(post, At(Custom, {100.0f, 20.0f, 100.0f}));
	Queue(post, At(Custom, {200.0f, 20.0f, 200.0f, 40.0f}));
	Queue(post, At(Custom + 1, {1.0f, 2.0f, 3.0f}));
	Queue(post, At(Custom, {}));
	drawer->Draw(post->commandAI, -1);
	// The looks sit in a global table. They are removed before the first ASSERT, which could
	// otherwise leave the test and keep them there.
	cmdColors.RemoveCustomCommandDrawData(Custom);
	const std::vector<float3> v = Vertices();
	ASSERT_EQ(v.size(), 4u) << "start, the point, the area, the restart at its centre";
	// Custom points are raised by 3 above the stored height, here from 20 to 23.
	EXPECT_EQ(v[1], float3(100.0f, 23.0f, 100.0f));
	EXPECT_EQ(v[3], float3(200.0f, 23.0f, 200.0f));
	ASSERT_EQ(circles.size(), 1u);
	EXPECT_EQ(circles[0].radius, 40.0f);
	EXPECT_EQ(circles[0].colour.b, 255);
	EXPECT_EQ(Icons(), (std::vector<int>{CMD_MOVE, CMD_MOVE})) << "the looks' icon";
}

TEST_F(CommandDrawerTest, BuildersDrawTheirBuildsReclaimsAndRepairs)
{
	CUnit* worker = Spawn("worker", 500.0f, 500.0f);
	CFeature* rock = Place("rock", 800.0f, 800.0f);
	ASSERT_NE(rock, nullptr);
	// Unit and feature targets share one parameter: a feature is its id plus MaxUnits(), which
	// keeps it apart from the unit ids.
	const float featureParam = float(rock->id + unitHandler->MaxUnits());
	// A build order is the negated id of the definition to build.
	const int postCmd = -Def("post")->id;
	const int mexCmd = -Def("mex")->id;
	const int tankCmd = -Def("tank")->id;
	Queue(worker, At(tankCmd, {50.0f, 10.0f, 50.0f, 0.0f}));       // not in its options: nothing
	Queue(worker, At(postCmd, {100.0f, 10.0f, 100.0f, 1.0f}));     // the site
	Queue(worker, At(mexCmd, {200.0f, 10.0f, 200.0f, 0.0f}));      // the site, its range, restart there
	Queue(worker, At(CMD_RECLAIM, {float(worker->id)}));           // itself: nothing
	Queue(worker, At(CMD_RECLAIM, {featureParam}));                // the feature, seen or not
	Queue(worker, At(CMD_REPAIR, {}));                             // no parameters: nothing
	Queue(worker, At(CMD_REPAIR, {400.0f, 10.0f, 400.0f, 60.0f})); // an area
	drawer->Draw(worker->commandAI, -1);

	// The extractor's range and the repair area each break the line. The strips hold start, post
	// and mex; restart, rock and area centre; and a last restart alone: 3 + 3 + 1 = 7 vertices.
	ASSERT_EQ(lineDrawer.solidStrips.size(), 3u);
	const std::vector<float3> v = Vertices();
	ASSERT_EQ(v.size(), 7u);
	EXPECT_EQ(v[1], float3(100.0f, 10.0f, 100.0f));
	EXPECT_EQ(v[2], float3(200.0f, 10.0f, 200.0f));
	EXPECT_EQ(v[3], float3(200.0f, 10.0f, 200.0f)) << "the next leg starts at the extractor's site";
	EXPECT_EQ(v[4], float3(rock->midPos));
	EXPECT_EQ(v[5], float3(400.0f, 10.0f, 400.0f));
	ASSERT_EQ(circles.size(), 2u);
	// The game's extractor radius sets the definition's range.
	EXPECT_EQ(circles[0].radius, Def("mex")->extractRange);
	EXPECT_GT(circles[0].radius, 0.0f);
	EXPECT_EQ(circles[0].centre, float3(200.0f, 10.0f, 200.0f));
	// Ranges are drawn with 40 segments, command areas with 100.
	EXPECT_EQ(circles[0].segments, 40u);
	EXPECT_EQ(circles[0].colour.r, uint8_t(cmdColors.rangeExtract[0] * 255.0f));
	EXPECT_EQ(circles[1].radius, 60.0f);
	// The refused tank order leaves no build icon, so only post and mex remain.
	ASSERT_EQ(cursorIcons.buildIcons.size(), 2u);
	EXPECT_EQ(cursorIcons.buildIcons[0].cmdID, postCmd);
	// The facing is the fourth parameter of the build order, 1 for the post.
	EXPECT_EQ(cursorIcons.buildIcons[0].facing, 1);
	EXPECT_EQ(Icons(), (std::vector<int>{CMD_RECLAIM, CMD_REPAIR})) << "builds carry no command icon";
}

TEST_F(CommandDrawerTest, LuasQueueSetDrawsEachPairOnceAndLeavesGLAloneWhenEmpty)
{
	CGLRecorder gl;
	GL_STUB(gl, Disable);
	GL_STUB(gl, Enable);
	GL_STUB(gl, BlendFunc);
	GL_STUB(gl, LineWidth);
	GL_STUB(gl, LineStipple);
	drawer->DrawLuaQueuedUnitSetCommands();
	EXPECT_TRUE(gl.Calls().empty());

	CUnit* tank = Spawn("tank", 500.0f, 500.0f);
	Queue(tank, At(CMD_MOVE, {100.0f, 20.0f, 100.0f}));
	// An entry is the pair of unit and depth. The repeated pair with -1 collapses into one, while
	// depth 1 makes a second entry for the same tank.
	drawer->AddLuaQueuedUnit(tank, -1);
	drawer->AddLuaQueuedUnit(tank, -1);
	drawer->AddLuaQueuedUnit(tank, 1);
	drawer->DrawLuaQueuedUnitSetCommands();
	EXPECT_EQ(lineDrawer.solidStrips.size(), 2u) << "two depths: two paths";
	// The last width set must be 1, so that later drawing does not inherit the path's width.
	EXPECT_EQ(gl.Texts("glLineWidth").back(), "glLineWidth(1)");
	EXPECT_EQ(gl.Count("glEnable"), 2u) << "blending on, the depth test back on";
	drawer->ClearLuaQueuedUnits();
	EXPECT_TRUE(drawer->luaQueuedUnitSet.empty());
}

namespace {
/// Under water: -10 west of square 64, -20 east of it (one height unit per sample step).
class CommandDrawerWaterTest : public CommandDrawerTest {
protected:
	SQMFSpec MapSpec() const override
	{
		// The bounds span 65516 + 20 = 65536, the number of 16-bit values, so a sample of 10 gives
		// -20 + 10 = -10.
		return MakeMapSpec(
		    MapSquares, MapSquares, [](int x, int) { return uint16_t(x < 64 ? 10 : 0); }, -20.0f, 65516.0f);
	}
};
} // namespace

TEST_F(CommandDrawerWaterTest, QueuedBuildingsAreOutlinedAndUnderwaterOnesReachTheSurface)
{
	CGLRecorder gl;
	GL_STUB(gl, EnableClientState);
	GL_STUB(gl, DisableClientState);
	GL_STUB(gl, PushAttrib);
	GL_STUB(gl, PopAttrib);
	GL_STUB(gl, Color4f);
	// The fakes below are lambdas without captures, so they can only reach static variables.
	// Statics survive a repeated run of the test, hence the clearing.
	static const float* vertexPointer = nullptr;
	static const float* colourPointer = nullptr;
	static std::vector<std::vector<float>> drawn;
	static std::vector<float> colours;
	drawn.clear();
	colours.clear();
	GL_FAKE(gl, VertexPointer,
	        [](GLint, GLenum, GLsizei, const void* p) { vertexPointer = static_cast<const float*>(p); });
	GL_FAKE(gl, ColorPointer,
	        [](GLint, GLenum, GLsizei, const void* p) { colourPointer = static_cast<const float*>(p); });
	GL_FAKE(gl, DrawArrays, [](GLenum, GLint, GLsizei n) {
		// Copied during the call, because the drawer's array need not exist any longer when the
		// checks run.
		drawn.emplace_back(vertexPointer, vertexPointer + 3 * n);
		// The third draw holds the verticals, the only one whose colours are checked. A colour has
		// four floats, a vertex three.
		if (drawn.size() == 3)
			colours.assign(colourPointer, colourPointer + 4 * n);
	});

	CUnit* worker = Spawn("worker", 500.0f, 500.0f);
	const auto* cai = static_cast<const CBuilderCAI*>(worker->commandAI);
	drawer->DrawQuedBuildingSquares(cai);
	EXPECT_TRUE(gl.Calls().empty()) << "no builds: no GL call";

	const int postCmd = -Def("post")->id;
	Queue(worker, At(CMD_MOVE, {1.0f, 1.0f, 1.0f}));
	// This site lies on the -10 side of the step; the one at x = 704 lies on the -20 side.
	Queue(worker, At(postCmd, {104.0f, 0.0f, 104.0f, 0.0f}));
	Queue(worker, At(-Def("tank")->id, {104.0f, 0.0f, 504.0f, 0.0f})); // not a build option
	Queue(worker, At(postCmd, {704.0f, 0.0f, 304.0f, 0.0f}));
	drawer->DrawQuedBuildingSquares(cai);
	// Both buildings share three draws, in this order: ground outlines, surface outlines,
	// verticals.
	ASSERT_EQ(drawn.size(), 3u);
	ASSERT_EQ(drawn[0].size(), 16u * 3u) << "two ground outlines";
	// Ground outlines lie 1 above the ground: -10 + 1 = -9 and -20 + 1 = -19. An outline takes 8
	// vertices, so the second building starts at float 8 * 3.
	EXPECT_FLOAT_EQ(drawn[0][1], -9.0f);
	EXPECT_FLOAT_EQ(drawn[0][8 * 3 + 1], -19.0f);
	ASSERT_EQ(drawn[1].size(), 16u * 3u) << "two surface outlines";
	for (size_t i = 1; i < drawn[1].size(); i += 3)
		EXPECT_EQ(drawn[1][i], 0.0f);
	ASSERT_EQ(drawn[2].size(), 16u * 3u) << "eight verticals";
	// A vertical is a pair of vertices, with the lower height at index 1 and the upper at 4. It
	// starts on the ground itself, not at the raised outline, and ends at the surface.
	EXPECT_FLOAT_EQ(drawn[2][1], -10.0f);
	EXPECT_EQ(drawn[2][4], 0.0f);
	EXPECT_FLOAT_EQ(drawn[2][8 * 3 + 1], -20.0f);
	ASSERT_EQ(colours.size(), 16u * 4u);
	// The colours alternate along a vertical: half transparent blue at the bottom, and at the
	// surface the colour that glColor4f sets.
	EXPECT_EQ(std::vector<float>(colours.begin(), colours.begin() + 8),
	          (std::vector<float>{0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f}));
	EXPECT_EQ(gl.Texts("glColor4f"), (std::vector<std::string>{"glColor4f(0, 0.5, 1, 1)"}));
}
