// The map marks' drawing: the marker texture, the pins and lines each mark
// adds, which marks a viewer gets, the GL state around the batch, and a pin
// and a line drawn on Mesa's software renderer and read back.
#include "InMapDrawTestWorld.h"

#include "Game/InMapDrawView.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"

#include <gtest/gtest.h>

#include <array>

namespace {
// Four bytes per texel, rows one after another: (8, 32) in a texture 128 wide starts at (32 * 128
// + 8) * 4 = 16416.
std::array<int, 4> Texel(const std::vector<unsigned char>& t, int x, int y)
{
	const size_t at = (size_t(y) * CInMapDrawView::TextureWidth + x) * 4;
	return {t[at], t[at + 1], t[at + 2], t[at + 3]};
}

using Texel4 = std::array<int, 4>;
constexpr Texel4 White200 = {255, 255, 255, 200};
constexpr Texel4 BlackOpaque = {0, 0, 0, 255};
constexpr Texel4 Clear = {0, 0, 0, 0};
} // namespace

// The left 64 columns hold the dot, where d is the distance from (32, 32). In the right 64 just
// the row counts, so (100, 8) has d = 32 - 8 = 24 whatever its column. White lies inside, black at
// the rim, and at d = 31 both halves are already clear.
TEST(InMapDrawView, TheMarkerTextureHoldsADotAndABand)
{
	const std::vector<unsigned char> t = CInMapDrawView::MarkerTexels();
	ASSERT_EQ(t.size(), 128u * 64u * 4u);
	const struct {
		int x, y;
		Texel4 texel;
		const char* why;
	} cases[] = {
	    {32, 32, White200, "the dot's centre"},
	    {8, 32, BlackOpaque, "d = 24: the rim"},
	    {1, 32, Clear, "d = 31: outside"},
	    {63, 0, Clear, "the dot's corner"},
	    {96, 32, White200, "the band's middle"},
	    {127, 32, White200, "the whole row"},
	    {100, 8, BlackOpaque, "d = 24 in the band"},
	    {64, 0, Clear, "row 0"},
	    {90, 1, Clear, "row 1"},
	    {120, 63, Clear, "row 63"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Texel(t, c.x, c.y), c.texel) << c.why;
}

namespace {
// Needs no GL context: the drawer fills these buffers in memory and the tests read the vertices
// back without submitting them.
class InMapDrawViewTest : public ::testing::Test {
protected:
	TypedRenderBuffer<VA_TYPE_TC> points{64, 64};
	TypedRenderBuffer<VA_TYPE_C> lines{64, 0};
	std::vector<const CInMapDrawModel::MapPoint*> labels;
	CInMapDrawTestWorld world;
	const float3 camera{0.0f, 500.0f, -1000.0f};

	// The drawer gets pointers to the fixture's buffers, so vertices and labels add up over
	// several DrawQuad calls, and the drawer must not outlive the fixture.
	InMapDraw_QuadDrawer Drawer(const SMapDrawViewer& viewer)
	{
		return InMapDraw_QuadDrawer(&points, &lines, &labels, viewer, camera);
	}
};
} // namespace

TEST_F(InMapDrawViewTest, APointIsAPinOfThreeQuadsFacingTheCamera)
{
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);
	ASSERT_TRUE(world.Model().AddPoint({100.0f, 0.0f, 100.0f}, "", 1, me));
	ASSERT_TRUE(world.Model().AddPoint({120.0f, 0.0f, 100.0f}, "here", CInMapDrawTestWorld::Spectator, me));
	// The viewer is a spectator so that both marks are visible whoever placed them.
	InMapDraw_QuadDrawer drawer = Drawer(CInMapDrawTestWorld::Viewer(CInMapDrawTestWorld::Spectator));
	drawer.DrawQuad(0, 0);
	// Two pins of three quads, four vertices and six indices to a quad: 2 * 3 * 4 = 24 and 2 * 3 *
	// 6 = 36. Within a pin the foot starts at vertex 0, the post at 4 and the head at 8; the
	// second pin starts at 12.
	ASSERT_EQ(points.Vertices().size(), 24u);
	EXPECT_EQ(points.Indices().size(), 36u);
	const VA_TYPE_TC& foot = points.Vertices()[0];
	const VA_TYPE_TC& head = points.Vertices()[8];
	EXPECT_FLOAT_EQ(foot.pos.y, 12.0f + 5.0f) << "foot: the stored height + 5";
	EXPECT_FLOAT_EQ(head.pos.y, 12.0f + 105.0f) << "head: 100 above the foot";
	// u 0.25 is column 32 of 128, the middle of the dot; 0.75 is column 96, the middle of the
	// band.
	EXPECT_FLOAT_EQ(foot.u, 0.25f);
	EXPECT_FLOAT_EQ(points.Vertices()[4].u, 0.75f) << "the post maps the band";
	EXPECT_EQ(foot.color.a, 200);
	EXPECT_EQ(foot.color.r, 10);
	const VA_TYPE_TC& spec = points.Vertices()[12];
	EXPECT_EQ(spec.color.r, 255) << "a spectator's pin is white";
	EXPECT_EQ(spec.color.a, 200);
	// Side vectors lie across the view: 6 to each side of the stored x.
	EXPECT_NEAR(std::abs(foot.pos.x - 100.0f), 6.0f, 0.5f);
	ASSERT_EQ(labels.size(), 1u) << "only the labelled point";
	EXPECT_EQ(labels[0]->label, "here");
}

TEST_F(InMapDrawViewTest, LinesArePulledTowardTheCameraAndOnlyVisibleMarksAreDrawn)
{
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);
	ASSERT_TRUE(world.Model().AddLine({100.0f, 0.0f, 100.0f}, {200.0f, 0.0f, 200.0f}, 1, me));
	ASSERT_TRUE(world.Model().AddLine({100.0f, 0.0f, 100.0f}, {200.0f, 0.0f, 200.0f}, 2, me));
	ASSERT_TRUE(world.Model().AddPoint({100.0f, 0.0f, 100.0f}, "enemy", 2, me));
	InMapDraw_QuadDrawer drawer = Drawer(me);
	drawer.DrawQuad(0, 0);
	EXPECT_TRUE(points.Vertices().empty()) << "the enemy's point is not drawn";
	EXPECT_TRUE(labels.empty());
	ASSERT_EQ(lines.Vertices().size(), 2u) << "one segment: the ally's line";
	const float3 end(100.0f, 12.0f, 100.0f);
	const float3 pulled = lines.Vertices()[0].pos;
	// The length alone would also allow a sideways shift. The next check, that the camera is
	// nearer by the same 26, fixes the direction.
	EXPECT_NEAR(pulled.distance(end), 26.0f, 1e-3f);
	EXPECT_NEAR(pulled.distance(camera) + 26.0f, end.distance(camera), 1e-2f);
	EXPECT_EQ(lines.Vertices()[0].color.g, 11);
	EXPECT_EQ(lines.Vertices()[0].color.a, 255);

	// The drawer was built before this change, so the flag is read while drawing. The buffers
	// still hold the first pass: 2 + 4 line vertices make 6, and the enemy's pin adds 12 to the
	// empty point buffer.
	world.Model().showAllMarks = true;
	drawer.DrawQuad(0, 0);
	EXPECT_EQ(lines.Vertices().size(), 6u);
	EXPECT_EQ(points.Vertices().size(), 12u);
	// This map has four quads to a side, 0 to 3, so -1 and 4 are the first indices outside it.
	drawer.DrawQuad(-1, 0);
	drawer.DrawQuad(4, 0);
	EXPECT_EQ(lines.Vertices().size(), 6u) << "quads the store has not are skipped";
}

namespace {
class InMapDrawViewGLTest : public RealGLTest {
protected:
	// The order matters: the GL context first, then the shared render buffers, then the view that
	// takes pointers to two of them. TearDown releases the view before the buffers for the same
	// reason.
	void SetUp() override
	{
		RealGLTest::SetUp();
		RenderBuffer::InitStatic();
		view = std::make_unique<CInMapDrawView>(&RenderBuffer::GetTypedBuffer<VA_TYPE_TC>(),
		                                        &RenderBuffer::GetTypedBuffer<VA_TYPE_C>());
	}
	void TearDown() override
	{
		view.reset();
		RenderBuffer::KillStatic();
	}
	CInMapDrawTestWorld world;
	std::unique_ptr<CInMapDrawView> view;
};
} // namespace

TEST_F(InMapDrawViewGLTest, TheTextureIsBuiltWithMipmapsAndLeftUnbound)
{
	// Asked before the test binds anything, so it shows what building the view left behind.
	GLint bound = -1;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(bound, 0);
	glBindTexture(GL_TEXTURE_2D, view->GetMarkerTexture());
	std::vector<unsigned char> level0(128 * 64 * 4);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
	EXPECT_EQ(level0, CInMapDrawView::MarkerTexels());
	GLint minFilter = 0, wrap = 0, smallest = 0;
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
	// Width halves at each level: 128 at level 0 is 128 / 64 = 2 at level 6, and the height of 64
	// is down to 1.
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &smallest);
	EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
	EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
	EXPECT_EQ(smallest, 2) << "the chain reaches 2 x 1";
	glBindTexture(GL_TEXTURE_2D, 0);
}

// No quad is seen, since SeeWholeMap is not called, so the stored point is not drawn. The draw
// calls are recorded too, so the exact list also proves that none was made. If depth writes stayed
// off, whatever is drawn next would leave no depth, and a depth clear would do nothing.
TEST_F(InMapDrawViewGLTest, DepthWritesComeBackOnWithNothingInView)
{
	CGLRecorder recorder;
	GL_RECORD(recorder, DepthMask);
	GL_RECORD(recorder, DrawArrays);
	GL_RECORD(recorder, DrawElementsBaseVertex);
	world.Model().AddPoint({100.0f, 0.0f, 100.0f}, "x", 0, CInMapDrawTestWorld::Viewer(0));
	view->Draw(CInMapDrawTestWorld::Viewer(0), float3(0.0f, 500.0f, 0.0f));
	EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"glDepthMask(0)", "glDepthMask(1)"}));
}

TEST_F(InMapDrawViewGLTest, APinAndALineAreDrawnInTheOwnersColour)
{
	teamHandler.teams[1].color[0] = 255;
	teamHandler.teams[1].color[1] = 0;
	teamHandler.teams[1].color[2] = 0;
	const SMapDrawViewer me = CInMapDrawTestWorld::Viewer(0);
	// Stored at height 12: the post spans 17 to 117 and x 94 to 106, seen along +z.
	ASSERT_TRUE(world.Model().AddPoint({100.0f, 0.0f, 100.0f}, "", 1, me));
	ASSERT_TRUE(world.Model().AddLine({140.0f, 0.0f, 100.0f}, {180.0f, 0.0f, 100.0f}, 1, me));
	// Without this no quad is in view and the image would stay black.
	world.SeeWholeMap();

	CGLTestTarget target(64, 128);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0, 0, 0, 1);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// 128 world units across 64 pixels and 128 up 128 pixels. The wide depth range keeps the marks
	// from being clipped.
	glOrtho(68.0, 196.0, 0.0, 128.0, -10000.0, 10000.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// One pixel per two world units across, one per unit up.
	glScalef(1.0f, 1.0f, 1.0f);
	// The camera position affects just the pin's side vectors and the pull of the line; the
	// matrices above set the projection. From this far back along z the sides lie along x, and the
	// pull of 26 shifts the line's ends by less than a quarter of a unit across.
	view->Draw(me, float3(100.0f, 12.0f, -10000.0f));
	const STestImage image = target.ReadBack();

	// Turns world x and y into a pixel, counting rows from the top: (100, 60) becomes column (100
	// - 68) / 2 = 16, row 127 - 60 = 67.
	const auto at = [&](float x, float y) { return image.Pixel(int((x - 68.0f) / 2.0f), 127 - int(y)); };
	const std::array<int, 4> post = at(100.0f, 60.0f);
	EXPECT_GT(post[0], 150) << "the band's middle: red at alpha 200";
	EXPECT_LT(post[1], 30);
	EXPECT_LT(at(100.0f, 10.0f)[0], 30) << "below the foot";
	EXPECT_LT(at(120.0f, 60.0f)[0], 30) << "beside the post";
	// The line runs at height 12 from x 140 to 180 (pulled along the view, not across it).
	int lit = 0;
	// Searches a few rows around height 12, as the exact row a thin line falls on depends on
	// rasterisation.
	for (int y = 8; y <= 16; ++y)
		lit += (at(160.0f, float(y))[0] > 128) ? 1 : 0;
	EXPECT_GE(lit, 1) << "the line";
	EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE) << "blending is left on";
}
