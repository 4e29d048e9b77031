// The command line drawer: the pen's strips and colours, the stipple pattern's
// rotation and phase, the batch's GL sequence (recorded), and a stippled strip
// drawn on Mesa's software renderer and read back.
#include "Rendering/LineDrawer.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
constexpr float Red[4] = {1.0f, 0.0f, 0.0f, 0.8f};
constexpr float Green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float Grey[4] = {0.4f, 0.4f, 0.4f, 0.7f};

std::vector<float> Vec(std::initializer_list<float> v)
{
	return v;
}
} // namespace

TEST(LineDrawer, StipplePatternsRotateWithThePhase)
{
	const struct {
		uint32_t pattern;
		float phase;
		uint16_t rotated;
	} cases[] = {
	    {0x00FF, 0.0f, 0x01FE},  {0x00FF, 0.1f, 0x07F8},
	    {0x00FF, 0.75f, 0x00FF}, {0xABCD00FF, 0.0f, 0x01FE}, // only the low 16 bits count
	    {0x8001, 0.05f, 0x0006},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CLineDrawer::RotatedStipplePattern(c.pattern, c.phase), c.rotated)
		    << std::hex << c.pattern << " at " << c.phase;
}

TEST(LineDrawer, ThePhaseAdvancesWithFrameTimeAndWrapsAtPointEight)
{
	CLineDrawer drawer;
	drawer.stipplePhase = 0.79f;
	drawer.UpdateLineStipple(20.0f, 1.0f);
	EXPECT_FLOAT_EQ(drawer.stipplePhase, 0.00999999f);
	drawer.UpdateLineStipple(100.0f, 2.0f);
	EXPECT_FLOAT_EQ(drawer.stipplePhase, 0.20999999f);
	drawer.UpdateLineStipple(std::numeric_limits<float>::quiet_NaN(), 1.0f);
	EXPECT_EQ(drawer.stipplePhase, 0.0f) << "a broken frame time restarts the pattern";
}

TEST(LineDrawer, PathsBecomeStripsOfCopiedColours)
{
	CLineDrawer drawer;
	// Line-strip mode: the path's colour first, then one vertex per line.
	auto colour = std::make_unique<float[]>(4);
	std::copy(Green, Green + 4, colour.get());
	drawer.StartPath({0, 0, 0}, colour.get());
	colour[1] = 0.5f; // the caller's array changes (an AI frees it): the drawer copied it
	drawer.DrawLine({1, 0, 0}, Red);
	drawer.DrawLine({2, 0, 0}, Red);
	drawer.DrawLine({3, 0, 0}, Red);
	ASSERT_EQ(drawer.solidStrips.size(), 1u);
	const CLineDrawer::LinePair& strip = drawer.solidStrips[0];
	EXPECT_EQ(strip.primitive, CLineDrawer::LINE_STRIP);
	EXPECT_EQ(strip.vertices.size(), 12u);
	ASSERT_EQ(strip.colours.size(), 16u);
	EXPECT_EQ(Vec({strip.colours[0], strip.colours[1], strip.colours[2], strip.colours[3]}), Vec({0, 1, 0, 1}));

	// Break then Restart: the new strip starts at the break, in its colour.
	drawer.Break({9, 0, 9}, Grey);
	drawer.Restart();
	ASSERT_EQ(drawer.solidStrips.size(), 2u);
	EXPECT_EQ(drawer.solidStrips[1].vertices, Vec({9, 0, 9}));
	EXPECT_EQ(drawer.solidStrips[1].colours, Vec({0.4f, 0.4f, 0.4f, 0.7f}));

	// Segment mode: each segment fades in from the scaled alpha, or from the fixed colour.
	drawer.SetSegmentStyle(true, false, Grey, 0.25f);
	drawer.StartPath({0, 0, 0}, Green);
	drawer.DrawLine({5, 0, 0}, Red);
	const CLineDrawer::LinePair& segments = drawer.solidStrips.back();
	EXPECT_EQ(segments.primitive, CLineDrawer::LINES);
	EXPECT_EQ(segments.vertices, Vec({0, 0, 0, 5, 0, 0}));
	EXPECT_EQ(segments.colours, Vec({1, 0, 0, 0.2f, 1, 0, 0, 0.8f}));
	drawer.SetSegmentStyle(true, true, Grey, 0.25f);
	drawer.DrawLine({6, 0, 0}, Red);
	EXPECT_EQ(Vec({segments.colours[8], segments.colours[9], segments.colours[10], segments.colours[11]}),
	          Vec({0.4f, 0.4f, 0.4f, 0.7f}));
	EXPECT_EQ(drawer.GetLastPos(), float3(6, 0, 0));
}

TEST(LineDrawer, StippleStateChoosesTheListAndALineWithoutAStripOpensOne)
{
	CLineDrawer drawer;
	CGLRecorder recorder;
	GL_STUB(recorder, LineStipple);
	for (uint32_t solid : {0x0u, 0xFFFFu, 0x1230000u, 0xFFFFFFFFu}) {
		drawer.stippleActive = true;
		drawer.SetupLineStipple(solid, 1);
		EXPECT_FALSE(drawer.stippleActive) << std::hex << solid;
	}
	EXPECT_EQ(recorder.Count("glLineStipple"), 0u);
	drawer.StartPath({0, 0, 0}, Green);
	drawer.SetupLineStipple(0x00FF, 3);
	EXPECT_TRUE(drawer.stippleActive);
	EXPECT_EQ(recorder.Texts("glLineStipple"), (std::vector<std::string>{"glLineStipple(3, 510)"}));
	// The path began solid; its next line has no stippled strip to go to.
	drawer.DrawLine({1, 0, 1}, Red);
	ASSERT_EQ(drawer.stippledStrips.size(), 1u);
	EXPECT_EQ(drawer.stippledStrips[0].vertices, Vec({0, 0, 0, 1, 0, 1}));
	EXPECT_EQ(drawer.solidStrips.size(), 1u);
}

TEST(LineDrawer, TheBatchDrawsSolidStripsBeforeStippledOnesAndThenEmpties)
{
	CLineDrawer drawer;
	CGLRecorder recorder;
	GL_STUB(recorder, EnableClientState);
	GL_STUB(recorder, DisableClientState);
	GL_STUB(recorder, PushAttrib);
	GL_STUB(recorder, PopAttrib);
	GL_STUB(recorder, Enable);
	GL_STUB(recorder, Disable);
	GL_STUB(recorder, ColorPointer);
	GL_STUB(recorder, VertexPointer);
	GL_STUB(recorder, DrawArrays);
	GL_STUB(recorder, LineStipple);

	drawer.DrawAll();
	EXPECT_TRUE(recorder.Calls().empty()) << "nothing collected: no GL call";

	drawer.SetupLineStipple(0x0F0F, 1);
	drawer.StartPath({0, 0, 0}, Green);
	drawer.DrawLine({1, 0, 0}, Red);
	drawer.SetupLineStipple(0xFFFF, 1);
	drawer.StartPath({0, 0, 0}, Green);
	drawer.DrawLine({1, 0, 0}, Red);
	drawer.DrawLine({2, 0, 0}, Red);
	drawer.Restart(); // a strip of one vertex draws a count of 1
	drawer.SetSegmentStyle(true, false, Grey, 0.5f);
	drawer.Restart(); // a strip without a vertex is skipped
	recorder.Clear();
	drawer.DrawAll();
	EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"glEnableClientState(0x8074)",
	                                                      "glEnableClientState(0x8076)",
	                                                      "glPushAttrib(0x2000)",
	                                                      "glDisable(0xde1)",
	                                                      "glDisable(0xb71)",
	                                                      "glDisable(0xb24)",
	                                                      "glColorPointer(4, 0x1406, 0, ptr)",
	                                                      "glVertexPointer(3, 0x1406, 0, ptr)",
	                                                      "glDrawArrays(0x3, 0, 3)",
	                                                      "glColorPointer(4, 0x1406, 0, ptr)",
	                                                      "glVertexPointer(3, 0x1406, 0, ptr)",
	                                                      "glDrawArrays(0x3, 0, 1)",
	                                                      "glEnable(0xb24)",
	                                                      "glColorPointer(4, 0x1406, 0, ptr)",
	                                                      "glVertexPointer(3, 0x1406, 0, ptr)",
	                                                      "glDrawArrays(0x3, 0, 2)",
	                                                      "glDisable(0xb24)",
	                                                      "glDisableClientState(0x8076)",
	                                                      "glDisableClientState(0x8074)",
	                                                      "glPopAttrib()"}));
	EXPECT_TRUE(drawer.solidStrips.empty());
	EXPECT_TRUE(drawer.stippledStrips.empty());
	EXPECT_GE(drawer.solidStrips.capacity(), 32u);
	recorder.Clear();
	drawer.DrawAll();
	EXPECT_TRUE(recorder.Calls().empty());
}

class LineDrawerGLTest : public RealGLTest {};

TEST_F(LineDrawerGLTest, AStippledStripIsDrawnInDashes)
{
	CGLTestTarget target(64, 8);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0, 0, 0, 1);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();

	CLineDrawer drawer;
	constexpr float White[4] = {1, 1, 1, 1};
	drawer.SetupLineStipple(0x00FF, 1); // phase 0: rotated to 0x01FE
	// From the centre of the first pixel, so the pattern's bit 0 falls on pixel 0.
	drawer.StartPath({-1.0f + 1.0f / 64.0f, 0.125f, 0.0f}, White);
	drawer.DrawLine({1.0f, 0.125f, 0.0f}, White);
	drawer.DrawAll();
	const STestImage image = target.ReadBack();

	int row = -1;
	for (int y = 0; y < image.height && row < 0; ++y)
		for (int x = 0; x < image.width; ++x)
			if (image.Pixel(x, y)[0] > 128)
				row = y;
	ASSERT_GE(row, 0) << "nothing drawn";
	std::string dashes;
	for (int x = 0; x < 32; ++x)
		dashes += (image.Pixel(x, row)[0] > 128) ? '#' : '.';
	// Bit 0 of the pattern is the first pixel: 0x01FE is one off, eight on, seven off.
	EXPECT_EQ(dashes, ".########........########.......");
	EXPECT_EQ(glIsEnabled(GL_LINE_STIPPLE), GL_FALSE) << "the batch switches stippling off again";
}
