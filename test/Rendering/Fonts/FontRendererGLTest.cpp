// The renderers on Mesa's software renderer: programs, uploads, read-backs and
// a golden image of one outlined line.
#include "Rendering/Fonts/glFont.h"

#include "FontTestEnv.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLTestImage.h"
#include "System/Log/LogCapture.h"
#include "System/UTF8.h"

#include <gtest/gtest.h>

namespace {
// Fonts are locals of the cases, so they are released while the fixture's GL context still exists.
class FontGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		// The base constructor installed the recording factory; without this line LoadFont would
		// give fonts that draw nothing.
		CglFontRenderer::SetFactory(nullptr);
	}

	// One unit is one pixel, with the origin at the lower left, so glPrint positions and sizes
	// read as pixels. The modelview matrix stays selected.
	static void OrthoPixels(int width, int height)
	{
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
	}

	// The font's program is bound only between push and pop, so it is queried there; the pop puts
	// the earlier one back.
	static GLint ProgramWhilePushed(CglFont& f)
	{
		f.GetRenderer().PushGLState(f);
		GLint program = 0;
		glGetIntegerv(GL_CURRENT_PROGRAM, &program);
		f.GetRenderer().PopGLState();
		return program;
	}

	/// Pixels of the image whose alpha is above the threshold, inside and outside a rectangle.
	static std::pair<int, int> Covered(const STestImage& image, int x0, int y0, int x1, int y1, int threshold)
	{
		int inside = 0;
		int outside = 0;
		for (int y = 0; y < image.height; ++y)
			for (int x = 0; x < image.width; ++x) {
				// Strictly above: with a threshold of 128 an alpha of 128 is skipped and 129
				// counts. The rectangle's right and lower bounds are exclusive.
				if (image.Pixel(x, y)[3] <= threshold)
					continue;
				(x >= x0 && x < x1 && y >= y0 && y < y1) ? ++inside : ++outside;
			}
		return {inside, outside};
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
};
} // namespace

TEST_F(FontGLTest, BothProgramsCompileAndAreSharedBetweenFonts)
{
	auto first = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	auto second = CglFont::LoadFont("fonts/DejaVuSansMono.ttf", 14, 1, 5.0f);
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_FALSE(first->GetRenderer().IsLegacy());
	EXPECT_TRUE(first->GetRenderer().IsValid());

	const GLint program = ProgramWhilePushed(*first);
	EXPECT_NE(program, 0);
	EXPECT_EQ(ProgramWhilePushed(*second), program) << "one pair of programs for every font";

	first.reset();
	EXPECT_EQ(ProgramWhilePushed(*second), program) << "the programs outlive the first font";
	EXPECT_TRUE(glIsProgram(static_cast<GLuint>(program)));
	// Starts at -1 so that a query that wrote nothing could not pass for program 0.
	GLint current = -1;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(current, 0) << "the program in use before the push is restored";
}

TEST_F(FontGLTest, NoUploadWhileADisplayListIsCompiled)
{
	auto f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	f->GetTextWidth(utf8::FromUnicode(0x416));
	ASSERT_TRUE(f->GlyphAtlasTextureNeedsUpdate());

	const GLuint list = glGenLists(1);
	// GL_COMPILE records commands without running them: an upload made here would go into the list
	// and be lost with it, leaving the texture unchanged.
	glNewList(list, GL_COMPILE);
	f->GetRenderer().HandleTextureUpdate(*f, false);
	glEndList();
	glDeleteLists(list, 1);
	EXPECT_FALSE(f->GlyphAtlasTextureNeedsUpdate()) << "the bitmap was updated";
	EXPECT_TRUE(f->GlyphAtlasTextureNeedsUpload()) << "but not uploaded";

	f->GetRenderer().HandleTextureUpdate(*f, true);
	EXPECT_FALSE(f->GlyphAtlasTextureNeedsUpload());
}

TEST_F(FontGLTest, PrintedGlyphReadsBackWithAlphaOnItsShape)
{
	const struct {
		bool amdHacks;
		bool legacy;
	} renderers[] = {{false, false}, {true, true}};
	for (const auto& r : renderers) {
		SCOPED_TRACE(r.legacy ? "fixed function" : "shaders");
		// Set before the font is loaded, because the flag decides which renderer the font gets.
		globalRendering->amdHacks = r.amdHacks;
		auto f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 40, 2, 25.0f + (r.legacy ? 1.0f : 0.0f));
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(f->GetRenderer().IsLegacy(), r.legacy);

		CGLTestTarget target(64, 64);
		ASSERT_TRUE(target.IsComplete());
		target.Clear(0.0f, 0.0f, 0.0f, 0.0f);
		OrthoPixels(64, 64);
		f->glPrint(10.0f, 10.0f, 40.0f, FONT_BASELINE, "A");
		const STestImage image = target.ReadBack();

		// the glyph's quad in window pixels (rows counted from the top)
		const GlyphInfo& g = f->GetGlyph('A');
		// The casts drop the fraction, so one pixel is spared on the left and two on the right for
		// the quad's edges.
		const int x0 = static_cast<int>(10.0f + 40.0f * g.size.x) - 1;
		const int x1 = static_cast<int>(10.0f + 40.0f * (g.size.x + g.size.w)) + 2;
		const float glTop = 10.0f + 40.0f * (g.size.y + f->GetDescender());
		// OpenGL counts rows from the bottom and the image from the top, hence 64 minus the
		// height. The baseline at 10 puts the lowest row above it at 53; the exclusive bound of 55
		// leaves one row to spare.
		const auto [inside, outside] = Covered(image, x0, 64 - static_cast<int>(glTop) - 2, x1, 64 - 10 + 1, 128);
		EXPECT_GT(inside, 60) << "the glyph is drawn";
		EXPECT_EQ(outside, 0) << "nothing outside its quad";
		// Row 51 lies two pixels above the baseline's row 53, well below the crossbar of the A.
		EXPECT_EQ(image.Pixel((x0 + x1) / 2, 63 - 12)[3], 0) << "the gap between the legs of the A is empty";
		globalRendering->amdHacks = false;
	}
}

TEST_F(FontGLTest, OutlinedLineGolden)
{
	auto f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 16, 2, 25.0f);
	CGLTestTarget target(96, 24);
	// An opaque background, unlike the transparent one above, makes the blending of text and
	// outline part of the compared image.
	target.Clear(0.3f, 0.4f, 0.5f, 1.0f);
	OrthoPixels(96, 24);
	const float4 text(1.0f, 0.9f, 0.2f, 1.0f);
	f->SetTextColor(&text);
	f->SetOutlineColor(nullptr);
	f->glPrint(4.0f, 6.0f, 16.0f, FONT_OUTLINE | FONT_BASELINE | FONT_NEAREST, "Tarnel \x11\x40\xFF\x40ok");
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "font-outlined-line", {12, 0.02}));
}

TEST_F(FontGLTest, FullAtlasLeavesUnplacedGlyphsEmpty)
{
	// Lowered before loading, because the load already fills the atlas and logs that the limit was
	// reached.
	globalRendering->maxTextureSize = 64;
	CLogCapture log;
	auto f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	ASSERT_NE(f, nullptr);
	EXPECT_NE(log.AllText().find("[CFontTexture::LoadWantedGlyphs] Texture limit reached!"), std::string::npos);
	int unplaced = 0;
	// These are 94 characters with two copies each, so the count can reach 188.
	for (char32_t c = 33; c < 127; ++c) {
		const GlyphInfo& g = f->GetGlyph(c);
		// a glyph's sharp and outline copies are placed independently: either may miss
		unplaced += g.texCoords.x == 0.0f && g.texCoords.y == 0.0f && g.texCoords.w == 0.0f && g.texCoords.h == 0.0f;
		unplaced += g.shadowTexCoords.x == 0.0f && g.shadowTexCoords.y == 0.0f && g.shadowTexCoords.w == 0.0f &&
		            g.shadowTexCoords.h == 0.0f;
	}
	EXPECT_GT(unplaced, 0) << "some copies found no place and kept (0, 0, 0, 0)";
	EXPECT_LE(f->GetAtlasSize().x, 64);
	EXPECT_LE(f->GetAtlasSize().y, 64);
}

TEST_F(FontGLTest, StatsCountQuadsOfBothBuffers)
{
	auto f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 25.0f);
	f->glPrint(0.0f, 0.0f, 10.0f, FONT_OUTLINE, "ab");
	std::array<std::uint64_t, 8> stats{};
	f->GetStats(stats);
	// Two letters make two quads, each with 4 corners and 6 indices for its two triangles: 8 and
	// 12.
	EXPECT_EQ(stats[0], 8u) << "primary vertices";
	EXPECT_EQ(stats[1], 12u) << "primary indices";
	EXPECT_EQ(stats[3], 1u) << "one indexed draw";
	EXPECT_EQ(stats[4], 8u) << "outline vertices";
	EXPECT_EQ(stats[7], 1u);

	globalRendering->amdHacks = true;
	auto legacy = CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, 26.0f);
	legacy->glPrint(0.0f, 0.0f, 10.0f, FONT_OUTLINE, "ab");
	legacy->GetStats(stats);
	// The array still held the first font's counts, so this also shows that GetStats overwrites
	// them with zeros.
	EXPECT_EQ(stats, (std::array<std::uint64_t, 8>{})) << "the fixed-function renderer keeps no statistics";
	globalRendering->amdHacks = false;
}
