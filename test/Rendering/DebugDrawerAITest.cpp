// The AI debug drawer: bounds of positions and sizes, teams and handles, the
// kept texture data and its updates, the graph's frame (label column, counted
// grid lines, line vertices, colours), the drawing conditions with GL
// recorded, and an overlay texture and a visibility box on a real context.
#include "Rendering/DebugDrawerAI.h"

#include "ExternalAI/AIHost.h"
#include "Map/ReadMap.h"
#include "Rendering/DebugVisibilityDrawer.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// The drawer is one shared instance, so teams, textures and hooks set by one test would still be
// there for the next. SetUp therefore starts over with three teams, numbered 0 to 2, and the
// drawer switched off.
class DebugDrawerAITest : public testing::Test {
protected:
	void SetUp() override
	{
		drawer = DebugDrawerAI::GetInstance();
		drawer->ResetTeams(3);
		drawer->SetEnabled(false);
		// Fixed text measures make label sizes predictable without a font: ten units a character
		// and twelve high, so "ab" is 20 wide and "a long label" 120.
		drawer->measure.width = [](const std::string& text) { return 10.0f * float(text.size()); };
		drawer->measure.height = [](const std::string&) { return 12.0f; };
		// Team 1 has an AI and team 2 has none, though both are valid teams. The drawing test
		// needs that difference.
		drawer->teamHasSkirmishAI = [](int team) { return team == 1; };
	}
	// The instance outlives the fixture, so its teams are dropped here.
	void TearDown() override { drawer->ResetTeams(0); }
	// The pointer is dereferenced unchecked, and GetGraph gives null for a team outside the table;
	// pass 0 to 2 here.
	const DebugDrawerAI::Graph& G(int team = 1) const { return *drawer->GetGraph(team); }
	// The reference points into the drawer's own storage, so fetch it again after ResetTeams or a
	// deletion instead of keeping it.
	const DebugDrawerAI::TexSet::Texture& T(int handle, int team = 1) const
	{
		return drawer->GetTexSet(team)->textures.at(handle);
	}
	DebugDrawerAI* drawer = nullptr;
};

// Leaves out z and colour, so that a strip can be compared with a plain list of points.
std::vector<float2> Xy(const std::vector<VA_TYPE_C>& verts)
{
	std::vector<float2> out;
	for (const VA_TYPE_C& v : verts)
		out.emplace_back(v.pos.x, v.pos.y);
	return out;
}
} // namespace

TEST_F(DebugDrawerAITest, PositionsAndSizesOutsideTheViewAreRefused)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Positions may lie in -1 to 1 and sizes in 0 to 2, limits included. One bad component refuses
	// the whole pair: (0.5, 1.01) must not leave 0.5 behind in x. NaN fails every ordered
	// comparison, so a check written as "refuse if below or above" would let it through.
	const struct {
		bool pos;
		float a, b;
		bool accepted;
	} cases[] = {
	    {true, -1.0f, 1.0f, true}, {true, -1.01f, 0.0f, false}, {true, 0.5f, 1.01f, false},  {true, nan, 0.0f, false},
	    {false, 2.0f, 0.0f, true}, {false, 2.01f, 1.0f, false}, {false, -0.1f, 1.0f, false}, {false, 1.0f, nan, false},
	};
	const int handle = drawer->AddOverlayTexture(1, nullptr, 2, 2);
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
		// A refused call keeps the old value. Without a reset for each case, that would be the
		// pair accepted by the case before and not zero. The reset also restarts the handle count,
		// which is why the handle taken before the loop stays valid.
		drawer->ResetTeams(3);
		ASSERT_EQ(drawer->AddOverlayTexture(1, nullptr, 2, 2), handle);
		if (c.pos) {
			drawer->SetGraphPos(1, c.a, c.b);
			drawer->SetOverlayTexturePos(1, handle, c.a, c.b);
		} else {
			drawer->SetGraphSize(1, c.a, c.b);
			drawer->SetOverlayTextureSize(1, handle, c.a, c.b);
		}
		const float3 graph = c.pos ? G().pos : G().size;
		const float3 tex = c.pos ? T(handle).pos : T(handle).size;
		const float3 expected = c.accepted ? float3(c.a, c.b, 0.0f) : float3();
		EXPECT_EQ(graph, expected);
		EXPECT_EQ(tex, expected);
	}
}

TEST_F(DebugDrawerAITest, HandlesCountPerTeamAreNeverReusedAndUnknownTeamsAreIgnored)
{
	EXPECT_EQ(drawer->AddOverlayTexture(1, nullptr, 4, 4), 0);
	EXPECT_EQ(drawer->AddOverlayTexture(1, nullptr, 4, 4), 1);
	// One texture is left after this, so a handle taken from the number of textures would be 1
	// again and clash with the live one. The next handle is 2 because the count runs on past
	// deletions.
	drawer->DelOverlayTexture(1, 0);
	EXPECT_EQ(drawer->AddOverlayTexture(1, nullptr, 4, 4), 2);
	EXPECT_EQ(drawer->AddOverlayTexture(2, nullptr, 4, 4), 0) << "each team counts its own";
	EXPECT_EQ(drawer->GetTexSet(1)->textures.size(), 2u);

	// One below the table, the first past its end and one far beyond. The setters return nothing,
	// so for them the check is that they come back without touching a graph.
	for (const int team : {-1, 3, 1000}) {
		EXPECT_EQ(drawer->AddOverlayTexture(team, nullptr, 4, 4), -1);
		drawer->AddGraphPoint(team, 0, 1.0f, 1.0f);
		drawer->SetGraphPos(team, 0.5f, 0.5f);
		EXPECT_EQ(drawer->GetGraph(team), nullptr);
	}
	drawer->ResetTeams(5);
	EXPECT_NE(drawer->GetGraph(4), nullptr) << "a later game with more teams";
	EXPECT_EQ(drawer->AddOverlayTexture(1, nullptr, 4, 4), 0) << "a new game counts anew";
}

TEST_F(DebugDrawerAITest, UpdatesInsideTheTextureApplyAndAnythingPastItIsIgnored)
{
	const float start[6] = {0, 1, 2, 3, 4, 5};
	const int h = drawer->AddOverlayTexture(1, start, 3, 2);
	const float patch[4] = {9, 9, 9, 9};
	// With a texture of 3 by 2, {2, 0, 2, 1} ends at column 4 and {0, 1, 3, 2} at row 3. For x =
	// 0x7FFFFFFF the sum x + w doesn't fit an int, so a bounds test that relies on that sum could
	// wrap and accept it. A size of 0 by 0 is valid but writes nothing.
	const struct {
		int x, y, w, h;
		bool applied;
	} cases[] = {
	    {1, 0, 2, 2, true},   {2, 0, 2, 1, false},          {0, 1, 3, 2, false}, {-1, 0, 1, 1, false},
	    {0, 0, -1, 1, false}, {0x7FFFFFFF, 0, 2, 1, false}, {0, 0, 0, 0, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
		             std::to_string(c.h));
		// Writes the starting values back over the whole texture, so a patch applied in one case
		// can't be mistaken for a change in the next.
		drawer->UpdateOverlayTexture(1, h, start, 0, 0, 3, 2);
		drawer->UpdateOverlayTexture(1, h, patch, c.x, c.y, c.w, c.h);
		const std::vector<float> after = T(h).data;
		const bool changed = after != std::vector<float>(start, start + 6);
		EXPECT_EQ(changed, c.applied && c.w * c.h > 0);
	}
	// Texels are stored row by row, three to a row, so a 2 by 2 patch at column 1 lands on indices
	// 1, 2, 4 and 5 and leaves 0 and 3 as they were.
	drawer->UpdateOverlayTexture(1, h, patch, 1, 0, 2, 2);
	EXPECT_EQ(T(h).data, (std::vector<float>{0, 9, 9, 3, 9, 9})) << "x + w equal to the width";
	// An unknown handle has to be ignored; there is no result to compare, just no crash.
	drawer->UpdateOverlayTexture(1, 99, patch, 0, 0, 1, 1);

	// 2^20 times 2^20 is 2^40 texels, more than a 32-bit int can hold, so the size has to be
	// judged without an int product.
	const int big = drawer->AddOverlayTexture(1, nullptr, 1 << 20, 1 << 20);
	EXPECT_TRUE(T(big).data.empty()) << "refused, never drawn, but its handle is handed out";
	// Null data stands for zeros: two texels, both 0.
	EXPECT_EQ(T(drawer->AddOverlayTexture(1, nullptr, 2, 1)).data, (std::vector<float>{0, 0}));
}

TEST_F(DebugDrawerAITest, ANewTextureIsInvisibleUntilSizedAndShowsItsFirstRowOnTop)
{
	const int h = drawer->AddOverlayTexture(1, nullptr, 2, 2);
	const std::vector<VA_TYPE_T> unsized = DebugDrawerAI::TexSet::Quad(T(h));
	for (const VA_TYPE_T& v : unsized)
		EXPECT_EQ(v.pos, float3()) << "a point at the view's centre";
	// The quad now spans -0.5 to 0.5 in x and -0.5 to 0 in y. Its middle height of -0.25 is what
	// tells top vertices from bottom ones below.
	drawer->SetOverlayTexturePos(1, h, -0.5f, -0.5f);
	drawer->SetOverlayTextureSize(1, h, 1.0f, 0.5f);
	const std::vector<VA_TYPE_T> q = DebugDrawerAI::TexSet::Quad(T(h));
	ASSERT_EQ(q.size(), 6u);
	for (const VA_TYPE_T& v : q)
		EXPECT_EQ(v.v, v.pos.y > -0.25f ? 0.0f : 1.0f) << "t = 0, the first row, along the top edge";
	EXPECT_EQ(q[0].pos, float3(-0.5f, 0.0f, 0.0f)) << "D first";
	drawer->SetOverlayTextureLabel(1, h, "heat");
	EXPECT_EQ(T(h).labelWidth, 40.0f);
	EXPECT_EQ(T(h).labelHeight, 12.0f);
}

TEST_F(DebugDrawerAITest, LinesRepeatEveryInnerPointAndTheLabelColumnNeverShrinks)
{
	drawer->SetGraphPos(1, 0.0f, 0.0f);
	drawer->SetGraphSize(1, 1.0f, 1.0f);
	// Twelve characters make the column 120 wide. The shorter second label replaces the text and
	// the line's own width, 20, but the column keeps its widest value.
	drawer->SetGraphLineLabel(1, 7, "a long label");
	drawer->SetGraphLineLabel(1, 7, "ab");
	EXPECT_EQ(G().maxLabelWidth, 120.0f);
	EXPECT_EQ(G().lines.at(7).labelWidth, 20.0f);
	// x runs over a range of 4 and y over 40, so in a graph at 0 with size 1 the points fall at 0,
	// 0.25, 0.5 and 1 on both axes.
	for (const float x : {0.0f, 1.0f, 2.0f, 4.0f})
		drawer->AddGraphPoint(1, 7, x, x * 10.0f);
	// 2 clamps to 1 and -1 to 0 before scaling; 0.5 * 255 = 127.5 is cut to 127. Unclamped values
	// wouldn't fit a byte.
	drawer->SetGraphLineColor(1, 7, float3(2.0f, -1.0f, 0.5f));
	const DebugDrawerAI::SGraphFrame f = G().Build(400.0f, 300.0f);
	ASSERT_FALSE(f.calls.empty());
	// The column lies left of the graph, hence the minus sign: 120 * 1.33 / 400 is about 0.4 of a
	// view unit.
	EXPECT_FLOAT_EQ(f.calls[0].verts[1].pos.x, -120.0f * 1.33f / 400.0f) << "the label column";
	const DebugDrawerAI::SDrawCall& line = f.calls.back();
	EXPECT_EQ(line.primitive, GL_LINE_STRIP);
	EXPECT_EQ(line.lineWidth, 2.0f);
	// The list reads as a pair for each of the four points: the point and the one after it, with
	// the last point followed by itself. That gives eight vertices, and the repeats merely add
	// segments of no length to the strip.
	EXPECT_EQ(Xy(line.verts),
	          (std::vector<float2>{
	              {0, 0}, {0.25f, 0.25f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}, {1, 1}, {1, 1}}));
	EXPECT_EQ(line.verts[0].color.r, 255) << "colours clamp before the byte";
	EXPECT_EQ(line.verts[0].color.g, 0);
	EXPECT_EQ(line.verts[0].color.b, 127);
	ASSERT_EQ(f.lineTexts.size(), 1u);
	EXPECT_EQ(f.lineTexts[0].text, "ab");
	EXPECT_FLOAT_EQ(f.lineTexts[0].y, 0.5f);
}

TEST_F(DebugDrawerAITest, GridLinesAreCountedSoTinyRangesNeitherHangNorFlood)
{
	// The last two ranges differ by a factor of a million and still give 21 lines an axis. A loop
	// that kept adding a float step until it passed the end could stand still once the step is too
	// small to change the sum.
	const struct {
		float range;
		size_t perAxis;
	} cases[] = {{100.0f, 11}, {1.0f, 11}, {0.05f, 13}, {1e-6f, 21}, {1e-12f, 21}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.range);
		drawer->ResetTeams(3);
		drawer->SetGraphSize(1, 1.0f, 1.0f);
		drawer->AddGraphPoint(1, 0, 0.0f, 0.0f);
		drawer->AddGraphPoint(1, 0, c.range, c.range);
		const DebugDrawerAI::SGraphFrame f = G().Build(400.0f, 300.0f);
		// the label bracket, the grid lines, the data line
		EXPECT_EQ(f.calls.size(), 2 + 2 * c.perAxis);
		EXPECT_EQ(f.gridTexts.size(), 2 * c.perAxis);
	}
	drawer->ResetTeams(3);
	drawer->SetGraphSize(1, 1.0f, 1.0f);
	// Both points share x = 5, so the x range is 0 while y still spans 2. Dividing by that range
	// would give no usable position; the axis is put at 0.5 instead. With one range at zero,
	// neither axis gets grid lines.
	drawer->AddGraphPoint(1, 0, 5.0f, 1.0f);
	drawer->AddGraphPoint(1, 0, 5.0f, 3.0f);
	const DebugDrawerAI::SGraphFrame f = G().Build(400.0f, 300.0f);
	EXPECT_EQ(f.calls.size(), 2u) << "a zero range draws no grid";
	EXPECT_EQ(f.calls.back().verts[0].pos.x, 0.5f) << "and centres its axis";
}

TEST_F(DebugDrawerAITest, DeletingPointsSlidesTheWindowAndRecomputesTheRange)
{
	// The three points span 0 to 10 in x and -2 to 5 in y, which is the scale of 10 by 7 expected
	// below.
	drawer->AddGraphPoint(1, 1, 0.0f, 0.0f);
	drawer->AddGraphPoint(1, 1, 10.0f, 5.0f);
	drawer->AddGraphPoint(1, 2, 3.0f, -2.0f);
	drawer->DelGraphPoints(1, 9, 5);
	EXPECT_EQ(G().scale, float3(10.0f, 7.0f, 0.0f)) << "an unknown line changes nothing";
	// Asking for more points than the line has empties it but keeps its entry, so at(2) still
	// finds it. The lowest y returns from -2 to 0, which needs a fresh pass over the remaining
	// points: a running minimum can't rise again.
	drawer->DelGraphPoints(1, 2, 5);
	EXPECT_TRUE(G().lines.at(2).points.empty());
	EXPECT_EQ(G().scale, float3(10.0f, 5.0f, 0.0f));
	// A single remaining point has no extent, so both ranges become zero.
	drawer->DelGraphPoints(1, 1, 1);
	EXPECT_EQ(G().lines.at(1).points.size(), 1u);
	EXPECT_EQ(G().scale, float3(0.0f, 0.0f, 0.0f));
	drawer->DelGraphPoints(1, 1, 0);
	EXPECT_EQ(G().lines.at(1).points.size(), 1u);
}

TEST_F(DebugDrawerAITest, AIRequestsMapOntoTheDrawerByMode)
{
	// Mode 0 adds a graph point, 5 labels a line, 6 creates a texture and 10 sizes it. The record
	// is cleared between requests so that no field of one mode leaks into the next.
	SAIDebugDrawRecord r;
	r.mode = 0, r.lineId = 4, r.x = 1.0f, r.y = 2.0f;
	drawer->Dispatch(1, r);
	r = {};
	r.mode = 5, r.lineId = 4, r.label = "hp";
	drawer->Dispatch(1, r);
	const float data[4] = {1, 2, 3, 4};
	r = {};
	// The record carries sizes as floats. Cut to 2 by 2 they match the four values in data;
	// rounding 2.9 up would ask for six and read past the array.
	r.mode = 6, r.texData = data, r.w = 2.9f, r.h = 2.0f;
	const int handle = drawer->Dispatch(1, r);
	r = {};
	r.mode = 10, r.texHandle = handle, r.w = 0.5f, r.h = 0.5f;
	EXPECT_EQ(drawer->Dispatch(1, r), handle);
	EXPECT_EQ(G().lines.at(4).points.size(), 1u);
	EXPECT_EQ(G().lines.at(4).label, "hp");
	EXPECT_EQ(T(handle).xsize, 2) << "sizes truncated";
	EXPECT_EQ(T(handle).size, float3(0.5f, 0.5f, 0.0f));
}

TEST_F(DebugDrawerAITest, DrawnOnlyForASpectatorOfAnAITeamAndNoCallbackTouchesGL)
{
	// The texture functions are those a callback would reach if it uploaded at once; the matrix
	// functions belong to drawing.
	CGLRecorder gl;
	GL_STUB(gl, MatrixMode);
	GL_STUB(gl, PushMatrix);
	GL_STUB(gl, GenTextures);
	GL_STUB(gl, BindTexture);
	GL_STUB(gl, TexImage2D);
	GL_STUB(gl, TexSubImage2D);
	GL_STUB(gl, DeleteTextures);
	const float data[4] = {1, 2, 3, 4};
	const int h = drawer->AddOverlayTexture(1, data, 2, 2);
	drawer->UpdateOverlayTexture(1, h, data, 0, 0, 1, 1);
	drawer->DelOverlayTexture(1, h);
	EXPECT_TRUE(gl.Calls().empty()) << "callbacks keep data on the CPU";

	// From here each step changes the conditions and draws again. The recorder isn't cleared in
	// between, so a call made at any step also fails the checks after it.
	SOverlayView view;
	view.team = 1;
	view.spectating = true;
	drawer->Draw(view);
	EXPECT_TRUE(gl.Calls().empty()) << "disabled";
	drawer->SetEnabled(true);
	view.spectating = false;
	drawer->Draw(view);
	EXPECT_TRUE(gl.Calls().empty()) << "a player";
	view.spectating = true;
	view.team = 2;
	drawer->Draw(view);
	EXPECT_TRUE(gl.Calls().empty()) << "no skirmish AI controls team 2";
	view.team = 7;
	drawer->Draw(view);
	EXPECT_TRUE(gl.Calls().empty()) << "outside the tables";
}

namespace {
// Needs a real context. The base SetUp comes first because the render buffers are created with GL
// calls.
class DebugOverlayGLTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		RenderBuffer::InitStatic();
	}
	void TearDown() override { RenderBuffer::KillStatic(); }
};
} // namespace

TEST_F(DebugOverlayGLTest, AnOverlayTextureShowsItsValuesAsClampedRed)
{
	CGLTestTarget target(4, 4);
	ASSERT_TRUE(target.IsComplete());
	// Cleared to blue, so a pixel the overlay missed shows up in the checks for zero blue.
	target.Clear(0, 0, 1, 1);
	DebugDrawerAI* drawer = DebugDrawerAI::GetInstance();
	drawer->ResetTeams(2);
	drawer->teamHasSkirmishAI = [](int) { return true; };
	drawer->SetEnabled(true);
	// rows top first: 2 and -1 clamp to 1 and 0
	const float data[4] = {0.5f, 2.0f, -1.0f, 0.25f};
	const int h = drawer->AddOverlayTexture(0, data, 2, 2);
	// Position -1 and size 2 fill the whole view, so each texel covers 2 by 2 pixels of the
	// target.
	drawer->SetOverlayTexturePos(0, h, -1.0f, -1.0f);
	drawer->SetOverlayTextureSize(0, h, 2.0f, 2.0f);
	SOverlayView view;
	view.spectating = true;
	drawer->Draw(view);
	const STestImage image = target.ReadBack();
	// The corner pixels lie farthest from the neighbouring texels. y = 0 is the top of the image,
	// where the first row, 0.5 and 2, is expected. 0.5 * 255 = 127.5 and 0.25 * 255 = 63.75, and
	// the tolerance of 2 absorbs the rounding.
	const struct {
		int x, y, red;
	} cases[] = {{0, 0, 127}, {3, 0, 255}, {0, 3, 0}, {3, 3, 63}};
	for (const auto& c : cases) {
		const std::array<int, 4> p = image.Pixel(c.x, c.y);
		EXPECT_NEAR(p[0], c.red, 2) << c.x << "," << c.y;
		EXPECT_EQ(p[1], 0);
		EXPECT_EQ(p[2], 0);
		EXPECT_EQ(p[3], 255) << "alpha 1";
	}
	// Dropping the teams before the error query means that an error raised by the clean-up is
	// caught too.
	drawer->ResetTeams(0);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DebugOverlayGLTest, AVisibilityBoxIsTranslucentGreenOverItsCellAlone)
{
	CGLTestTarget target(8, 8);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0, 0, 0, 1);
	// The grid takes its size from the global map dimensions: 32 squares at 16 to a cell make two
	// cells. The old value goes back before the first assertion that could leave the test.
	const MapDimensions saved = mapDims;
	mapDims.mapx = mapDims.mapy = 32;
	CDebugVisibilityDrawer grid;
	grid.ResetState();
	mapDims = saved;
	ASSERT_EQ(grid.numQuadsX, 2);
	// Marks the cell from 0 to 128 in x and z. A pixel covers 32 units, so the cell fills the four
	// left columns and the four lowest rows of the picture.
	grid.DrawQuad(0, 0);
	DebugVisibilityDrawer::SGeometry<VA_TYPE_0> boxes =
	    DebugVisibilityDrawer::WorldBoxes(grid, [](float, float) { return 0.0f; });
	// looking down on the map: world x to the right, world z up the picture
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0.0, 256.0, 0.0, 256.0, -1000.0, 1000.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// Turns world z into the picture's vertical. The box's sides are then edge on and cover no
	// pixel, so just two faces blend.
	glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
	DebugVisibilityDrawer::DrawBoxes(boxes);
	const STestImage image = target.ReadBack();
	// bottom and top faces over black: 0.3375, then 0.3375 + 0.55 * 0.3375
	const std::array<int, 4> inside = image.Pixel(1, 6);
	// 0.3375 + 0.55 * 0.3375 is about 0.523, which times 255 gives 133.
	EXPECT_NEAR(inside[1], 133, 3);
	EXPECT_EQ(inside[0], 0);
	EXPECT_EQ(inside[2], 0);
	EXPECT_EQ(image.Pixel(6, 1)[1], 0) << "the unseen cell";
	EXPECT_EQ(image.Pixel(1, 1)[1], 0) << "beyond the cell in z";
	// The boxes must leave the state as later drawing expects it: a depth mask left off would keep
	// whatever follows out of the depth buffer.
	EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
	GLboolean depthWrites = GL_FALSE;
	glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
	EXPECT_EQ(depthWrites, GL_TRUE) << "depth writes back on";
}
