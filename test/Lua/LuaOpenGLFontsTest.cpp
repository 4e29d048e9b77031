// Lua font objects and the default font's `gl` functions over the font tests'
// recording renderer and the test fonts: option letters, colours, the "Font"
// metatable, deleted fonts, shared fonts, measuring and batches; and on Mesa's
// software renderer a small golden image of gl.Text and an outlined print.
#include "FontTestEnv.h"
#include "LuaUnsynced/LuaFonts.h"
#include "LuaOpenGLTestEnv.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class LuaOpenGLFontsTest : public FontTestBase {
protected:
	LuaOpenGLFontsTest()
	{
		RestartLuaMemPools(true);
		// The shared pointer keeps the previous default font alive while the global points at the
		// test's own, and the destructor puts it back. The Lua state is closed before that, so its
		// font objects are released while the font and the pools still exist.
		savedFont = font;
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 20, 2, 25.0f);
		gl = std::make_unique<CLuaGLState>();
	}
	~LuaOpenGLFontsTest() override
	{
		gl.reset();
		font = savedFont;
		LuaMemPool::KillStatic();
	}
	std::string Run(const std::string& code) { return gl->Run(code); }
	std::string Draw(const std::string& code) { return gl->Draw(code); }
	std::string Global(const char* name)
	{
		lua_getglobal(gl->L(), name);
		// lua_isstring is also true for numbers, and lua_tostring converts them, so a count of 2
		// reads as "2". The text is copied before the pop, because the pointer is only good while
		// the value is on the stack.
		std::string text = lua_isstring(gl->L(), -1) != 0 ? lua_tostring(gl->L(), -1) : "<none>";
		lua_pop(gl->L(), 1);
		return text;
	}

	std::shared_ptr<CglFont> savedFont;
	std::unique_ptr<CLuaGLState> gl;
};
} // namespace

TEST(LuaFontsOptions, LettersBecomeOptionBits)
{
	struct SCase {
		const char* letters;
		bool fontMethod;
		int bits;
	};
	// FONT_NEAREST is on from the start and each n flips it: one n gives 0, two give it back. x
	// wins over v in either order, S, N and B count only for font methods, and unknown letters are
	// skipped.
	const SCase cases[] = {
	    {"", true, FONT_NEAREST},
	    {"n", true, 0},
	    {"nn", true, FONT_NEAREST},
	    {"xv", true, FONT_BASELINE | FONT_NEAREST},
	    {"vx", true, FONT_BASELINE | FONT_NEAREST},
	    {"bt", true, FONT_TOP | FONT_NEAREST},
	    {"rc", true, FONT_CENTER | FONT_NEAREST},
	    {"so", true, FONT_OUTLINE | FONT_NEAREST},
	    {"s", true, FONT_SHADOW | FONT_NEAREST},
	    {"SNB", true, FONT_SCALE | FONT_NORM | FONT_BUFFERED | FONT_NEAREST},
	    {"SNB", false, FONT_NEAREST},
	    {"zq?", true, FONT_NEAREST},
	};
	for (const SCase& c : cases)
		EXPECT_EQ(LuaFonts::ParseOptions(c.letters, c.fontMethod), c.bits) << c.letters << " " << c.fontMethod;
}

TEST_F(LuaOpenGLFontsTest, TextColoursOutlinesByTheLastLetter)
{
	struct SCase {
		const char* options;
		float4 outline;
	};
	// Both letters are present in both rows and the text colour is the same, so only their order
	// can explain the different outline: o last gives the light one, O last the dark one.
	const SCase cases[] = {
	    {"oO", float4(0.95f, 0.95f, 0.95f, 0.8f)},
	    {"Oo", float4(0.15f, 0.15f, 0.15f, 0.8f)},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.options);
		ASSERT_EQ(Draw(std::string("gl.Color(0.5, 1, 0, 1) gl.Text('hi', 10, 10, 12, '") + c.options + "')"), "");
		EXPECT_EQ(font->GetOutlineColor(), c.outline);
	}
	// The drawing colour passes through bytes: 0.5 * 255 is 127.5, cut to 127, and 127 / 255 is
	// about 0.498. Comparing with 0.5 itself would fail.
	const float half = static_cast<float>(static_cast<int>(0.5f * 255.0f)) / 255.0f;
	EXPECT_EQ(font->GetTextColor(), float4(half, 1.0f, 0.0f, 1.0f)) << "the drawing colour on the 8-bit grid";
	EXPECT_NE(Run("gl.Text('hi', 1, 1)").find("Text(): OpenGL calls can only be used in Draw() call-ins"),
	          std::string::npos);
}

TEST_F(LuaOpenGLFontsTest, ColourArgumentsOfAFont)
{
	ASSERT_EQ(Run("f = gl.LoadFont('fonts/DejaVuSans.ttf', 16)"), "");
	// Loading the same path and size with outline 2 and weight 15, the values Lua uses when they
	// are left out, yields the very font the script holds. That lets the test read the colours the
	// script sets.
	const std::shared_ptr<CglFont> f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 16, 2, 15.0f);
	ASSERT_NE(f, nullptr);
	struct SCase {
		const char* call;
		float4 text;
	};
	// Missing components count as 1, both in a table and as plain numbers. The nil row comes last
	// on purpose: the row before left another colour, so white proves that nil was written and not
	// ignored.
	const SCase cases[] = {
	    {"f:SetTextColor({0.5})", float4(0.5f, 1.0f, 1.0f, 1.0f)},
	    {"f:SetTextColor(0.25, 0.5, 0.75)", float4(0.25f, 0.5f, 0.75f, 1.0f)},
	    {"f:SetTextColor(nil)", float4(1.0f, 1.0f, 1.0f, 1.0f)},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.call);
		ASSERT_EQ(Run(c.call), "");
		EXPECT_EQ(f->GetTextColor(), c.text);
	}
	EXPECT_NE(Run("f:SetTextColor(0.5)")
	              .find("[SetTextColorShared] incorrect arguments to font:SetTextColor(font,table|number*)"),
	          std::string::npos);
	EXPECT_NE(Run("f:SetOutlineColor()")
	              .find("[SetTextColorShared] insufficient arguments to font:SetTextOutlineColor(font,table|number*)"),
	          std::string::npos);
	ASSERT_EQ(Run("f:SetOutlineColor({0, 0, 0, 0.5})"), "");
	EXPECT_EQ(f->GetOutlineColor(), float4(0.0f, 0.0f, 0.0f, 0.5f));
}

TEST_F(LuaOpenGLFontsTest, DeletedFontsKeepTheirMethodsButNotTheirFields)
{
	// Both Lua objects stand for one shared font, so deleting a gives up only its own hold on it
	// and b keeps measuring. A file that cannot be loaded gives nil, not an error.
	ASSERT_EQ(Run("a = gl.LoadFont('fonts/DejaVuSans.ttf', 18) b = gl.LoadFont('fonts/DejaVuSans.ttf', 18)\n"
	              "assert(a.size == 18 and a.path == 'fonts/DejaVuSans.ttf' and a.nothing == nil)\n"
	              "assert(getmetatable(a) == 'protected metatable')\n"
	              "assert(a.lineheight > 0 and a.descender < 0 and a.outlinewidth == 2 and a.outlineweight == 15)\n"
	              "gl.DeleteFont(a) gl.DeleteFont(nil)\n"
	              "assert(type(a.Print) == 'function')\n"
	              "assert(b:GetTextWidth('ab') > 0, 'the shared font lives on')\n"
	              "assert(gl.LoadFont('fonts/none.ttf') == nil)"),
	          "");
	EXPECT_NE(Run("local s = a.size").find("attempt to use a deleted font"), std::string::npos);
	EXPECT_NE(Draw("a:Print('x', 1, 1)").find("attempt to use a deleted font"), std::string::npos);
	// b was not deleted, so this call gets past the deleted-font check and fails only because it
	// runs outside drawing.
	EXPECT_NE(Run("b:Print('x', 1, 1)")
	              .find("[CheckDrawingEnabled::Print] OpenGL calls can only be used in Draw() "
	                    "call-ins"),
	          std::string::npos);
	EXPECT_NE(Run("setmetatable(b, {})"), "");
}

TEST_F(LuaOpenGLFontsTest, MeasuringAndWrapping)
{
	// The results go into Lua globals because Run returns only the error text. The doubled
	// backslash reaches Lua as \n, so the first text has two lines and the third has three, while
	// an empty text has none.
	ASSERT_EQ(Run("f = gl.LoadFont('fonts/DejaVuSans.ttf', 20)\n"
	              "local h, d, n = f:GetTextHeight('ab\\ncd') lines2 = n\n"
	              "local h0, d0, n0 = f:GetTextHeight('') empty = h0 .. ',' .. d0 .. ',' .. n0\n"
	              "local gh, gd, gn = gl.GetTextHeight('x\\ny\\nz') glLines = gn\n"
	              "wide = f:GetTextWidth('WWW') > f:GetTextWidth('W')\n"
	              "local text, n = f:WrapText('one two three four five six', 60) wrapped = n"),
	          "");
	EXPECT_EQ(Global("lines2"), "2");
	EXPECT_EQ(Global("empty"), "0,0,0");
	EXPECT_EQ(Global("glLines"), "3");
	EXPECT_EQ(Run("assert(wide)"), "");
	// Only a lower bound is checked, as the exact number of lines depends on the glyph widths.
	EXPECT_GT(std::stoi(Global("wrapped")), 1);
}

TEST_F(LuaOpenGLFontsTest, PrintsAndBatchesReachTheRenderer)
{
	ASSERT_EQ(Run("f = gl.LoadFont('fonts/DejaVuSans.ttf', 20)"), "");
	const std::size_t before = record.quads.size();
	ASSERT_EQ(Draw("f:Print('ab', 10, 10, 20, 'o') f:Begin() f:Print('cd', 10, 30) f:End()\n"
	               "gl.BeginText() gl.Text('ef', 1, 1) gl.EndText()"),
	          "");
	EXPECT_GT(record.quads.size(), before);
	// In Lua 1 / 0 is infinity and raises no error by itself; the font method has to refuse it as
	// a size.
	EXPECT_NE(Draw("f:Print('x', 1, 1, 1 / 0)").find("number expected, got +-Inf (check your code for div0)"),
	          std::string::npos);
}

TEST_F(LuaOpenGLFontsTest, ABatchLeftOpenByAnErrorEndsWithTheDrawMode)
{
	ASSERT_EQ(Run("f = gl.LoadFont('fonts/DejaVuSans.ttf', 20)"), "");
	// A second hold on the script's font, through which the test can see whether its batch is
	// open.
	const std::shared_ptr<CglFont> f = CglFont::LoadFont("fonts/DejaVuSans.ttf", 20, 2, 15.0f);
	LuaOpenGL::EnableDrawScreenCommon();
	EXPECT_NE(Draw("f:Begin() gl.BeginText() f:Print('a', 1, 1) error('in the batch')").find("in the batch"),
	          std::string::npos);
	EXPECT_TRUE(f->IsInBeginEnd());
	EXPECT_TRUE(font->IsInBeginEnd());
	// The error skipped both End calls, so the script's font and the default font are still inside
	// a batch. Leaving the draw mode has to close each of them, or the next Begin would find a
	// batch already open.
	LuaOpenGL::DisableDrawScreenCommon();
	EXPECT_FALSE(f->IsInBeginEnd());
	EXPECT_FALSE(font->IsInBeginEnd());
	EXPECT_EQ(Draw("f:Begin() f:End()"), "") << "a later batch begins afresh";
}

namespace {
class LuaOpenGLFontsRealTest : public FontTestBase {
protected:
	void SetUp() override
	{
		if (!context.ok)
			GTEST_SKIP() << "no software GL context";
		// Must come before the font is loaded, so that its glyphs go to the real renderer and not
		// to the recording one of the font tests.
		CglFontRenderer::SetFactory(nullptr);
		RestartLuaMemPools(true);
		savedFont = font;
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 16, 2, 25.0f);
		gl = std::make_unique<CLuaGLState>(false);
	}
	void TearDown() override
	{
		gl.reset();
		font = savedFont;
		LuaMemPool::KillStatic();
	}

	// Members are built in this order and destroyed in reverse, so the GL context exists before
	// anything below it and outlives the fonts and the Lua state.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
	std::shared_ptr<CglFont> savedFont;
	std::unique_ptr<CLuaGLState> gl;
};
} // namespace

// Regenerate (then look at it before committing):
//   TARNEL_UPDATE_GOLDEN=1 build/test/Lua/test_luaopengl --gtest_filter='*FontsReal*'
TEST_F(LuaOpenGLFontsRealTest, TextAndAnOutlinedPrintGolden)
{
	CGLTestTarget target(96, 40);
	target.Clear(0.3f, 0.4f, 0.5f, 1.0f);
	// The projection maps one unit to one pixel of the 96 by 40 target, so the text positions and
	// sizes in the script are pixels counted from the lower left.
	ASSERT_EQ(gl->Draw("gl.MatrixMode(GL.PROJECTION) gl.LoadIdentity() gl.Ortho(0, 96, 0, 40, -1, 1)\n"
	                   "gl.MatrixMode(GL.MODELVIEW) gl.LoadIdentity()\n"
	                   "gl.Color(1, 0.9, 0.2, 1) gl.Text('Lua gl', 4, 24, 14, 'O')\n"
	                   "f = gl.LoadFont('fonts/DejaVuSans.ttf', 16, 2, 25)\n"
	                   "f:SetTextColor(0.2, 1, 0.4, 1) f:SetOutlineColor({0, 0, 0, 1})\n"
	                   "f:Print('font', 4, 6, 16, 'o')"),
	          "");
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "lua-text-and-font-print", {12, 0.02}));
}
