// The `gl` table on Mesa's software renderer, drawing into an off-screen target
// that is read back: primitives, Lua textures rendered into, replayed lists,
// occlusion queries, pixel read-back and a small golden panel.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaOpenGLTestEnv.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
// Pixel coordinates of the 64x64 target, (0, 0) at the lower left.
constexpr const char* PixelSpace = "gl.MatrixMode(GL.PROJECTION) gl.LoadIdentity() gl.Ortho(0, 64, 0, 64, -1, 1)\n"
                                   "gl.MatrixMode(GL.MODELVIEW) gl.LoadIdentity()\n";

class LuaOpenGLRealTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		setenv("TARNEL_COMPILE_LISTS", "", 1);
		context = std::make_unique<ScopedRealContext>(int2{64, 64});
		if (!context->ok)
			GTEST_SKIP() << "no software GL context";
		target = std::make_unique<CGLTestTarget>(64, 64);
		ASSERT_TRUE(target->IsComplete());
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &targetFBO);
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		gl = std::make_unique<CLuaGLState>(false);
	}
	void TearDown() override
	{
		gl.reset();
		target.reset();
		context.reset();
		CPooledLuaTest::TearDown();
	}
	std::string Draw(const std::string& code) { return gl->Draw(std::string(PixelSpace) + code); }
	/// Top-row-first read-back, asked by GL coordinates (y from the bottom).
	std::array<int, 4> Pixel(int x, int y) const { return target->ReadBack().Pixel(x, 63 - y); }

	std::unique_ptr<ScopedRealContext> context;
	std::unique_ptr<CGLTestTarget> target;
	std::unique_ptr<CLuaGLState> gl;
	GLint targetFBO = 0;
};

using RGBA = std::array<int, 4>;
} // namespace

TEST_F(LuaOpenGLRealTest, PrimitivesReachThePixels)
{
	ASSERT_EQ(Draw("gl.Color(1, 0, 0, 1) gl.Rect(4, 4, 20, 20)\n"
	               "gl.Color(0, 1, 0, 1)\n"
	               "gl.BeginEnd(GL.TRIANGLES, function() gl.Vertex(32, 4) gl.Vertex(60, 4) gl.Vertex(32, 32) end)"),
	          "");
	EXPECT_EQ(Pixel(10, 10), (RGBA{255, 0, 0, 255}));
	EXPECT_EQ(Pixel(36, 8), (RGBA{0, 255, 0, 255}));
	EXPECT_EQ(Pixel(58, 30), (RGBA{0, 0, 0, 255})) << "outside the triangle";
	EXPECT_EQ(Pixel(2, 2), (RGBA{0, 0, 0, 255}));
}

TEST_F(LuaOpenGLRealTest, ALuaTextureRenderedIntoIsDrawnWithTexRect)
{
	ASSERT_EQ(Draw("tex = gl.CreateTexture(8, 8, {fbo = true, min_filter = GL.NEAREST, mag_filter = GL.NEAREST})\n"
	               "assert(tex == '!1')\n"
	               "gl.RenderToTexture(tex, function()\n"
	               "  gl.Clear(GL.COLOR_BUFFER_BIT, 0, 0, 1, 1)\n"
	               "  local r, g, b, a = gl.ReadPixels(2, 2, 1, 1)\n"
	               "  assert(r == 0 and g == 0 and b == 1 and a == 1, 'clear colour read back')\n"
	               "end)"),
	          "");
	glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(targetFBO));
	glViewport(0, 0, 64, 64);
	ASSERT_EQ(Draw("gl.Color(1, 1, 1, 1) gl.Texture(tex) gl.TexRect(8, 8, 40, 40) gl.Texture(false)\n"
	               "local info = gl.TextureInfo(tex) assert(info.xsize == 8 and info.ysize == 8)"),
	          "");
	EXPECT_EQ(Pixel(20, 20), (RGBA{0, 0, 255, 255}));
	EXPECT_EQ(Pixel(50, 50), (RGBA{0, 0, 0, 255}));
}

TEST_F(LuaOpenGLRealTest, AReplayedListDrawsWhatItRecorded)
{
	ASSERT_EQ(Draw("list = gl.CreateList(function() gl.Color(1, 1, 0, 1) gl.Rect(30, 30, 50, 50) end)\n"
	               "assert(list == 1)"),
	          "");
	EXPECT_EQ(Pixel(40, 40), (RGBA{0, 0, 0, 255})) << "compiling draws nothing";
	ASSERT_EQ(Draw("gl.CallList(list)"), "");
	EXPECT_EQ(Pixel(40, 40), (RGBA{255, 255, 0, 255}));
}

TEST_F(LuaOpenGLRealTest, AHiddenObjectsQueryCountsNoSamples)
{
	ASSERT_TRUE(GL::ext.ARB_occlusion_query);
	// The orthographic projection looks down -z: the quad at z 0.5 hides one at -0.9, not one at 0.9.
	ASSERT_EQ(
	    Draw(
	        "gl.DepthTest(GL.LESS) gl.DepthMask(true)\n"
	        "gl.Color(1, 1, 1, 1)\n"
	        "gl.BeginEnd(GL.QUADS, function()\n"
	        "  gl.Vertex(0, 0, 0.5) gl.Vertex(64, 0, 0.5) gl.Vertex(64, 64, 0.5) gl.Vertex(0, 64, 0.5) end)\n"
	        "local hidden, seen = gl.CreateQuery(), gl.CreateQuery()\n"
	        "gl.RunQuery(hidden, function()\n"
	        "  gl.BeginEnd(GL.QUADS, function()\n"
	        "    gl.Vertex(10, 10, -0.9) gl.Vertex(20, 10, -0.9) gl.Vertex(20, 20, -0.9) gl.Vertex(10, 20, -0.9) end)\n"
	        "end)\n"
	        "gl.RunQuery(seen, function()\n"
	        "  gl.BeginEnd(GL.QUADS, function()\n"
	        "    gl.Vertex(10, 10, 0.9) gl.Vertex(20, 10, 0.9) gl.Vertex(20, 20, 0.9) gl.Vertex(10, 20, 0.9) end)\n"
	        "end)\n"
	        "hiddenCount, seenCount = gl.GetQuery(hidden), gl.GetQuery(seen)\n"
	        "gl.DeleteQuery(hidden) gl.DeleteQuery(seen) gl.DepthTest(false)"),
	    "");
	lua_State* L = gl->L();
	lua_getglobal(L, "hiddenCount");
	lua_getglobal(L, "seenCount");
	EXPECT_EQ(lua_tonumber(L, -2), 0.0f);
	EXPECT_EQ(lua_tonumber(L, -1), 100.0f) << "a 10x10 square in front";
	lua_settop(L, 0);
}

TEST_F(LuaOpenGLRealTest, ReadPixelsNestsRowsInBufferOrder)
{
	// Entry [i][j] is buffer pixel (i - 1) * h + (j - 1): [2][1] is pixel 3, at (1, 1) of the
	// two-wide rows.
	ASSERT_EQ(Draw("gl.Scissor(1, 1, 1, 1) gl.Clear(GL.COLOR_BUFFER_BIT, 1, 0, 0, 1) gl.Scissor(false)\n"
	               "local p = gl.ReadPixels(0, 0, 2, 3)\n"
	               "assert(#p == 2 and #p[1] == 3 and #p[2] == 3)\n"
	               "local function show(q) return table.concat(q, ',') end\n"
	               "assert(p[2][1][1] == 1 and p[2][1][2] == 0, 'buffer pixel 3 at [2][1]: ' ..\n"
	               "  show(p[1][1]) .. ' ' .. show(p[1][2]) .. ' ' .. show(p[1][3]) .. ' ' .. show(p[2][1]))\n"
	               "assert(p[1][1][1] == 0 and p[1][2][1] == 0 and p[1][3][1] == 0 and p[2][2][1] == 0)"),
	          "");
}

TEST_F(LuaOpenGLRealTest, BandsOfAWideReadKeepTheBufferOrder)
{
	// 16384 columns come four rows a band; entry [i][j] is still buffer pixel (i - 1) * 9 + (j - 1),
	// here for (3, 2) in the first band, (1, 5) in the second and (2, 8) in the last.
	ASSERT_EQ(Draw("for _, at in ipairs({{3, 2}, {1, 5}, {2, 8}}) do\n"
	               "  gl.Scissor(at[1], at[2], 1, 1) gl.Clear(GL.COLOR_BUFFER_BIT, 1, 0, 0, 1)\n"
	               "end\n"
	               "gl.Scissor(false)\n"
	               "local p = gl.ReadPixels(0, 0, 16384, 9, 0x1903)\n"
	               "assert(#p == 16384 and #p[1] == 9)\n"
	               "assert(p[3642][3] == 1 and p[9103][4] == 1 and p[14564][8] == 1, 'the marked pixels')\n"
	               "assert(p[3642][2] == 0 and p[9103][3] == 0 and p[7282][9] == 0, 'their neighbours')"),
	          "");
}

TEST_F(LuaOpenGLRealTest, AWidgetPanelMatchesItsGolden)
{
	ASSERT_EQ(
	    Draw("gl.Blending('alpha')\n"
	         // the panel and its darker title bar
	         "gl.Color(0.15, 0.2, 0.3, 0.9) gl.Rect(6, 6, 58, 58)\n"
	         "gl.Color(0.3, 0.4, 0.6, 1) gl.Rect(6, 48, 58, 58)\n"
	         // a vertical gradient bar
	         "gl.BeginEnd(GL.QUADS, function()\n"
	         "  gl.Color(0.9, 0.5, 0.1, 1) gl.Vertex(12, 12) gl.Vertex(24, 12)\n"
	         "  gl.Color(1, 0.9, 0.2, 1) gl.Vertex(24, 40) gl.Vertex(12, 40) end)\n"
	         // a checked box: a textured square from a Lua texture
	         "local box = gl.CreateTexture(4, 4, {fbo = true, min_filter = GL.NEAREST, mag_filter = GL.NEAREST})\n"
	         "gl.RenderToTexture(box, function() gl.Clear(GL.COLOR_BUFFER_BIT, 0.2, 0.8, 0.3, 1) end)\n"
	         "panelBox = box"),
	    "");
	glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(targetFBO));
	glViewport(0, 0, 64, 64);
	ASSERT_EQ(
	    Draw("gl.Blending('alpha') gl.Color(1, 1, 1, 1)\n"
	         "gl.Texture(panelBox) gl.TexRect(32, 20, 48, 36) gl.Texture(false)\n"
	         // the border, and a stippled divider under the title
	         "gl.Color(0.8, 0.85, 0.9, 1) gl.LineWidth(1)\n"
	         "gl.Shape(GL.LINE_LOOP, {{v = {6.5, 6.5}}, {v = {57.5, 6.5}}, {v = {57.5, 57.5}}, {v = {6.5, 57.5}}})\n"
	         "gl.LineStipple(1, 0x0F0F) gl.BeginEnd(GL.LINES, function() gl.Vertex(8, 46.5) gl.Vertex(56, 46.5) end)\n"
	         "gl.LineStipple(false) gl.ResetState()"),
	    "");
	EXPECT_TRUE(MatchesGolden(target->ReadBack(), "lua_gl_panel", SGoldenTolerance{2, 0.01}));
}

// A size the driver cannot have is a Lua error before any GL call: a driver asked for far
// too much may take the window down instead of failing. Per call, the sizes around the edges.
TEST_F(LuaOpenGLRealTest, SizesPastTheDriversLimitsAreLuaErrorsBeforeAnyGLCall)
{
	GLint maxTexture = 0, max3D = 0, maxRenderbuffer = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
	glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
	glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
	ASSERT_GT(maxTexture, 0);
	const std::string tex = std::to_string(maxTexture), tex1 = std::to_string(maxTexture + 1);
	const std::string d3 = std::to_string(max3D), d31 = std::to_string(max3D + 1);
	const std::string rb = std::to_string(maxRenderbuffer), rb1 = std::to_string(maxRenderbuffer + 1);
	const std::string texLimit = "is outside 1 to " + tex + " (the driver's GL_MAX_TEXTURE_SIZE)";
	const std::string rbLimit = "is outside 1 to " + rb + " (the driver's GL_MAX_RENDERBUFFER_SIZE)";
	const std::string positive = "Texture Size must be greater than zero!";
	const struct {
		std::string call;
		std::string error; // "" when it succeeds
	} cases[] = {
	    {"assert(gl.CreateTexture(0, 8))", positive},
	    {"assert(gl.CreateTexture(-4, 8))", positive},
	    {"assert(gl.CreateTexture(0/0, 8))", "bad argument #1 to 'CreateTexture' (number expected, got +-NaN"},
	    {"assert(gl.CreateTexture(" + tex + ", 8))", ""},
	    {"assert(gl.CreateTexture(" + tex1 + ", 8))", "gl.CreateTexture: width " + tex1 + " " + texLimit},
	    {"assert(gl.CreateTexture(1e9, 1e9))", "gl.CreateTexture: width 1000000000 " + texLimit},
	    {"assert(gl.CreateTexture(8, 8, " + d3 + ", {target = GL.TEXTURE_3D}))", ""},
	    {"assert(gl.CreateTexture(8, 8, " + d31 + ", {target = GL.TEXTURE_3D}))",
	     "gl.CreateTexture: depth " + d31 + " is outside 1 to " + d3 + " (the driver's GL_MAX_3D_TEXTURE_SIZE)"},
	    {"assert(gl.CreateRBO(0, 8))", "gl.CreateRBO: width 0 " + rbLimit},
	    {"assert(gl.CreateRBO(-1, 8))", "gl.CreateRBO: width -1 " + rbLimit},
	    {"assert(gl.CreateRBO(8, 0/0))", "bad argument #2 to 'CreateRBO' (number expected, got +-NaN"},
	    {"assert(gl.CreateRBO(" + rb + ", 8))", ""},
	    {"assert(gl.CreateRBO(8, " + rb1 + "))", "gl.CreateRBO: height " + rb1 + " " + rbLimit},
	    {"assert(gl.CreateRBO(1e9, 1e9))", "gl.CreateRBO: width 1000000000 " + rbLimit},
	    {"gl.BlitFBO(0, 0, 8, 8, 0, 0, 8, 8)", ""},
	    {"gl.BlitFBO(-" + rb + ", 0, 8, 8, 0, 0, 8, 8)", ""},
	    {"gl.BlitFBO(0, 0, " + rb1 + ", 8, 0, 0, 8, 8)",
	     "gl.BlitFBO: corner " + rb1 + " is outside -" + rb + " to " + rb + " (the driver's GL_MAX_RENDERBUFFER_SIZE)"},
	    {"gl.BlitFBO(0, 0, 8, 8, 0, 0, 1e9, 8)",
	     "gl.BlitFBO: corner 1000000000 is outside -" + rb + " to " + rb + " (the driver's GL_MAX_RENDERBUFFER_SIZE)"},
	    {"gl.BlitFBO(0, 0, 8, 0/0, 0, 0, 8, 8)", "bad argument #4 to 'BlitFBO' (number expected, got +-NaN"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.call);
		const std::string result = gl->Run(c.call);
		if (c.error.empty())
			EXPECT_EQ(result, "");
		else
			EXPECT_NE(result.find(c.error), std::string::npos) << result;
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing reached the driver that it refused";
	}

	// Copies stay inside the texture they write.
	const struct {
		const char* args;
		const char* error;
	} copies[] = {
	    {"0, 0, 0, 0, 16, 16", ""},
	    {"0, 0, -8, -8, 16, 16", ""},
	    {"8, 0, 0, 0, 9, 16", "gl.CopyToTexture: x offset 8 plus width 9 is past the texture's 16"},
	    {"0, 0, 0, 0, 16, 1e9", "gl.CopyToTexture: height 1000000000 is outside 0 to"},
	    {"-1, 0, 0, 0, 4, 4", "gl.CopyToTexture: x offset -1 is outside 0 to"},
	    {"0, 0, 0/0, 0, 4, 4", "bad argument #4 to 'CopyToTexture' (number expected, got +-NaN"},
	};
	ASSERT_EQ(gl->Run("copyTarget = gl.CreateTexture(16, 16)"), "");
	for (const auto& c : copies) {
		SCOPED_TRACE(c.args);
		const std::string result = Draw(std::string("gl.CopyToTexture(copyTarget, ") + c.args + ")");
		if (*c.error == '\0')
			EXPECT_EQ(result, "");
		else
			EXPECT_NE(result.find(c.error), std::string::npos) << result;
	}
}

// Textures, renderbuffers and buffers count against the environment's budget: a creation
// past it is a Lua error, and what is freed counts no more.
TEST_F(LuaOpenGLRealTest, GLMemoryOfOneEnvironmentHasABudget)
{
	ScopedConfig config("LuaGLMemoryMiB = 64\n");
	// 16 MiB each: four fit.
	ASSERT_EQ(gl->Run("t = {} for i = 1, 4 do t[i] = assert(gl.CreateTexture(2048, 2048)) end"), "");
	const std::string past = gl->Run("gl.CreateTexture(2048, 2048)");
	EXPECT_NE(past.find("gl.CreateTexture: 16 MiB more would take this environment's GL memory past its budget of "
	                    "64 MiB (64 MiB in use; the setting LuaGLMemoryMiB)"),
	          std::string::npos)
	    << past;
	EXPECT_NE(gl->Run("gl.CreateRBO(1024, 1024)").find("gl.CreateRBO: 4 MiB more"), std::string::npos);
	EXPECT_EQ(gl->Run("assert(gl.DeleteTexture(t[1])) assert(gl.CreateRBO(1024, 1024))"), "");
	EXPECT_EQ(gl->Run("assert(gl.CreateTexture(1024, 1024)) assert(gl.CreateTexture(1024, 1024))"), "")
	    << "the deleted texture's 16 MiB were given back: 4 for the renderbuffer, 8 for these";
	EXPECT_NE(gl->Run("gl.CreateTexture(1024, 1024, {fbo = true, fboDepth = true})").find("8 MiB more"),
	          std::string::npos)
	    << "a framebuffer's depth buffer counts too";
}

namespace {
/// The program shell's minimap as the world hooks see it: slaved or not, its geometry, and
/// a picture that is a red square over the middle of the unit square.
struct SStandInMiniMap {
	int state = 0;
	std::array<int, 4> geometry = {0, 0, 0, 0};
	std::vector<bool> normalized;
};
SStandInMiniMap standIn;

SLuaOpenGLWorldHooks StandInMiniMapHooks(SLuaOpenGLWorldHooks hooks)
{
	hooks.miniMapSlaveState = [] { return standIn.state; };
	hooks.setMiniMapSlave = [](bool slave) { standIn.state = slave ? 1 : 0; };
	hooks.setMiniMapGeometry = [](int x, int y, int w, int h) { standIn.geometry = {x, y, w, h}; };
	hooks.drawMiniMap = [](bool normalized) {
		standIn.normalized.push_back(normalized);
		glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
		glBegin(GL_QUADS);
		glVertex2f(0.25f, 0.25f);
		glVertex2f(0.75f, 0.25f);
		glVertex2f(0.75f, 0.75f);
		glVertex2f(0.25f, 0.75f);
		glEnd();
	};
	return hooks;
}
} // namespace

// A widget takes the minimap over: it slaves it, places it and draws it itself inside its
// screen call-in, over the whole view or in its own matrices.
TEST_F(LuaOpenGLRealTest, AWidgetSlavesPlacesAndDrawsTheMiniMap)
{
	ScopedConfig config;
	ScopedGlobalRendering rendering;
	globalRendering->viewSizeX = globalRendering->viewSizeY = 64;
	const SLuaOpenGLWorldHooks saved = InstalledHooks<SLuaOpenGLWorldHooks>();
	const LuaOpenGL::DrawMode savedMode = LuaOpenGL::drawMode;
	standIn = {};
	standIn.state = -1;
	InstallHooks(StandInMiniMapHooks(saved));
	// Without a minimap nothing happens, not even the argument check.
	EXPECT_EQ(gl->Run("gl.SlaveMiniMap('yes') gl.ConfigMiniMap()"), "");
	LuaOpenGL::drawMode = LuaOpenGL::DRAW_SCREEN;
	EXPECT_EQ(Draw("gl.DrawMiniMap()"), "");
	EXPECT_TRUE(standIn.normalized.empty());

	standIn.state = 0;
	EXPECT_NE(gl->Run("gl.SlaveMiniMap('yes')").find("boolean expected"), std::string::npos);
	EXPECT_NE(gl->Run("gl.ConfigMiniMap(1, 2, 3)").find("bad argument #4"), std::string::npos);
	EXPECT_NE(Draw("gl.DrawMiniMap()").find("gl.DrawMiniMap() can only be used if the minimap is in slave mode"),
	          std::string::npos);
	EXPECT_EQ(gl->Run("gl.SlaveMiniMap(true) gl.ConfigMiniMap(8, 16, 24, 32)"), "") << "outside drawing too";
	EXPECT_EQ(standIn.state, 1);
	EXPECT_EQ(standIn.geometry, (std::array<int, 4>{8, 16, 24, 32}));
	LuaOpenGL::drawMode = LuaOpenGL::DRAW_WORLD;
	EXPECT_NE(Draw("gl.DrawMiniMap()").find("gl.DrawMiniMap() can only be used within DrawScreenItems()"),
	          std::string::npos);
	EXPECT_TRUE(standIn.normalized.empty());

	// The picture's unit square over the whole view: the square covers 16 .. 48.
	LuaOpenGL::drawMode = LuaOpenGL::DRAW_SCREEN;
	ASSERT_EQ(Draw("gl.DrawMiniMap()"), "");
	const STestImage whole = target->ReadBack();
	EXPECT_EQ(Pixel(20, 20), (RGBA{255, 0, 0, 255}));
	EXPECT_EQ(Pixel(44, 44), (RGBA{255, 0, 0, 255}));
	EXPECT_EQ(Pixel(12, 12), (RGBA{0, 0, 0, 255}));
	EXPECT_EQ(Pixel(52, 52), (RGBA{0, 0, 0, 255}));
	// In the widget's matrices: a unit square made 0 .. 16 pixels wide puts the square at 4 .. 12.
	target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	ASSERT_EQ(Draw("gl.Scale(16, 16, 1) gl.DrawMiniMap(false)"), "");
	EXPECT_EQ(Pixel(8, 8), (RGBA{255, 0, 0, 255}));
	EXPECT_EQ(Pixel(20, 20), (RGBA{0, 0, 0, 255}));
	EXPECT_EQ(standIn.normalized, (std::vector<bool>{true, false}));
	if (const char* dir = std::getenv("TARNEL_KEEP_IMAGES"))
		WritePAM(std::string(dir) + "/lua-slaved-minimap.pam", whole);

	EXPECT_EQ(gl->Run("gl.SlaveMiniMap(false)"), "");
	EXPECT_EQ(standIn.state, 0);
	LuaOpenGL::drawMode = savedMode;
	InstallHooks(saved);
}
