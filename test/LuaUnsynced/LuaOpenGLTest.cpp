// The `gl` table over recording GL stubs: registration, the drawing rule, the draw
// modes and the event bus around them, the state, matrix, immediate-mode, list and
// query functions.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/GLMatrixStateTracker.h"
#include "Lua/LuaOpenGLTestEnv.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Runs Lua snippets against a `gl` table whose GL calls land in a recorder as text, such as
// "glDisable(0xb71)", and compares that text with the expected sequence. gl->Draw runs a snippet
// with drawing allowed and gl->Run without it; both answer the Lua error, or an empty string on
// success. Draw mode, safe mode and the deprecation settings are statics of LuaOpenGL, so they are
// set anew for each test of the fixture. The recorder and the matrix record carry over from one
// snippet to the next, so a test clears them where its counts must start at zero.
class LuaOpenGLTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		// Tests leave these statics changed: the screen mode test ends with safe mode off and the
		// deprecation test at level 2. Setting them here keeps the tests independent of their
		// order.
		LuaOpenGL::drawMode = LuaOpenGL::DRAW_NONE;
		LuaOpenGL::prevDrawMode = LuaOpenGL::DRAW_NONE;
		LuaOpenGL::safeMode = true;
		LuaOpenGL::deprecatedGLWarnLevel = 0;
		LuaOpenGL::deprecatedGLWarned.clear();
		// Lists are compiled for the whole process once the first one is made.
		setenv("TARNEL_COMPILE_LISTS", "", 1);
		gl = std::make_unique<CLuaGLState>();
	}
	void TearDown() override
	{
		// The Lua state goes before the base fixture's teardown, the reverse of the order in
		// SetUp.
		gl.reset();
		CPooledLuaTest::TearDown();
	}

	std::vector<std::string> Texts(const std::string& name = "") const { return gl->recorder.Texts(name); }
	std::size_t Count(const std::string& name) const { return gl->recorder.Count(name); }
	// Compares whole call texts, not parts of them: "glDisable(0xb7)" does not match a recorded
	// "glDisable(0xb71)".
	bool Contains(const std::string& text) const
	{
		for (const std::string& t : Texts())
			if (t == text)
				return true;
		return false;
	}

	std::unique_ptr<CLuaGLState> gl;
};

// The length check must come first: with a 3-character text and a 5-character tail, the unsigned
// subtraction would wrap to a huge offset and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail)
{
	return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TEST_F(LuaOpenGLTest, ExtensionGatedEntriesFollowTheExtensionFlags)
{
	struct SCase {
		bool on;
		const char* why;
	};
	for (const SCase c : {SCase{false, "no extensions"}, SCase{true, "every gate open"}}) {
		SCOPED_TRACE(c.why);
		gl->recorder.ClearExtensions();
		// The flags are read while PushEntries fills the table, so they have to be set before it
		// runs. A table filled earlier does not change with them.
		GL::ext.ARB_depth_clamp = c.on;
		GL::ext.ARB_multisample = c.on;
		GL::ext.EXT_blend_equation_separate = c.on;
		GL::ext.EXT_blend_func_separate = c.on;
		GL::ext.EXT_stencil_two_side = c.on;
		lua_State* L = gl->L();
		// A fresh table for each round; in a reused one, an entry from an earlier round could hide
		// that a gate stayed shut.
		lua_newtable(L);
		LuaOpenGL::PushEntries(L);
		for (const char* name : {"DepthClamp", "AlphaToCoverage", "BlendEquationSeparate", "BlendFuncSeparate",
		                         "StencilMaskSeparate", "StencilFuncSeparate", "StencilOpSeparate"}) {
			lua_getfield(L, -1, name);
			// The entry must be nil exactly when its flag is off, so one comparison covers both
			// rounds.
			EXPECT_EQ(lua_isnil(L, -1), !c.on) << name;
			lua_pop(L, 1);
		}
		// Without GL_KHR_debug the debug label entries are absent; the unconditional ones are there.
		for (const char* name : {"ObjectLabel", "PushDebugGroup", "PopDebugGroup"}) {
			lua_getfield(L, -1, name);
			EXPECT_TRUE(lua_isnil(L, -1)) << name;
			lua_pop(L, 1);
		}
		for (const char* name : {"ResetState", "Vertex", "CreateList", "GetFixedState", "PushMatrix", "Blending"}) {
			lua_getfield(L, -1, name);
			EXPECT_TRUE(lua_isfunction(L, -1)) << name;
			lua_pop(L, 1);
		}
		// Takes the table itself off, so that each round leaves the Lua stack as it found it.
		lua_pop(L, 1);
	}
}

TEST_F(LuaOpenGLTest, DrawingFunctionsRefuseOutsideDrawCallIns)
{
	const std::string error = gl->Run("gl.ResetState()");
	EXPECT_TRUE(EndsWith(
	    error, "ResetState(): OpenGL calls can only be used in Draw() call-ins, or while creating display lists"))
	    << error;
	// The refusal comes before the first GL call, so not even part of the default state is issued.
	EXPECT_TRUE(gl->recorder.Calls().empty());
	// Line and point state and list creation work at any time.
	EXPECT_EQ(gl->Run("gl.LineWidth(2) gl.PointSize(3) assert(gl.CreateList(function() end) > 0)"), "");
	// List 1 was created by the snippet before this one, so the refusal is due to the drawing rule
	// and not to an unknown list.
	EXPECT_NE(gl->Run("gl.CallList(1)").find("CallList(): OpenGL calls"), std::string::npos);
}

TEST_F(LuaOpenGLTest, ResetStateIssuesTheDefaultStateInOrder)
{
	// An open gate would put further calls into the sequence and shift the positions and the count
	// checked below.
	gl->recorder.ClearExtensions();
	ASSERT_EQ(gl->Draw("gl.ResetState()"), "");
	const std::vector<std::string> texts = Texts();
	// Stops the test here if there are too few calls; the indexing below would otherwise read past
	// the end of the vector.
	ASSERT_GE(texts.size(), 4u);
	EXPECT_EQ(texts[0], "glDisable(0xb71)") << "depth test first";
	EXPECT_EQ(texts[1], "glDepthFunc(0x203)");
	EXPECT_EQ(texts[2], "glDepthMask(0)");
	EXPECT_EQ(texts[3], "glColorMask(1, 1, 1, 1)") << "no depth clamp without its extension";
	EXPECT_TRUE(Contains("glBlendFunc(0x302, 0x303)"));
	EXPECT_TRUE(Contains("glStencilMask(0xffffffff)"));
	EXPECT_TRUE(Contains("glColor4f(1, 1, 1, 1)"));
	EXPECT_EQ(texts.back(), "glUseProgram(0x0)");
	EXPECT_EQ(Count("glDisable"), 19u) << "no two-sided stencil disable without its extension";
}

TEST_F(LuaOpenGLTest, ScreenModeResetsBetweenClientsOnlyInSafeMode)
{
	LuaOpenGL::EnableDrawScreenCommon();
	EXPECT_EQ(LuaOpenGL::drawMode, LuaOpenGL::DRAW_SCREEN);
	EXPECT_EQ(Count("glPushAttrib"), 1u);
	EXPECT_EQ(gl->recorder.CallsOf("glPushAttrib")[0].args[0], "0x694e");
	gl->recorder.Clear();
	LuaOpenGL::ResetDrawScreenCommon();
	// The default state ends with a glUseProgram, so counting that call counts how many times the
	// state was issued.
	EXPECT_EQ(Count("glUseProgram"), 1u) << "one default state";
	gl->recorder.Clear();

	// Turning safe mode off inside the mode must still pop what the enter pushed.
	LuaOpenGL::safeMode = false;
	LuaOpenGL::ResetDrawScreenCommon();
	// With safe mode off the reset between clients issues nothing at all, so one client's state
	// reaches the next.
	EXPECT_TRUE(gl->recorder.Calls().empty());
	LuaOpenGL::DisableDrawScreenCommon();
	EXPECT_EQ(Count("glPopAttrib"), 1u);
	EXPECT_EQ(LuaOpenGL::drawMode, LuaOpenGL::DRAW_NONE);
}

TEST_F(LuaOpenGLTest, MiniMapModeReturnsToTheModeItWasEnteredFrom)
{
	LuaOpenGL::EnableDrawScreenCommon();
	// Drops the calls made on entering the screen mode, so that the counts below belong to the
	// minimap pair alone.
	gl->recorder.Clear();
	LuaOpenGL::EnableDrawInMiniMap();
	EXPECT_EQ(LuaOpenGL::drawMode, LuaOpenGL::DRAW_MINIMAP);
	LuaOpenGL::DisableDrawInMiniMap();
	EXPECT_EQ(LuaOpenGL::drawMode, LuaOpenGL::DRAW_SCREEN);
	EXPECT_EQ(Count("glPushMatrix"), 3u);
	EXPECT_EQ(Count("glPopMatrix"), 3u);
	EXPECT_EQ(Count("glPopAttrib"), 1u) << "the minimap's own attribute push";
	LuaOpenGL::DisableDrawScreenCommon();
	// The second pop is the one that answers the screen mode's own push; the recorder was not
	// cleared in between, so the count goes from 1 to 2.
	EXPECT_EQ(Count("glPopAttrib"), 2u);

	// Entered from no mode this time, so leaving must lead back to DRAW_NONE and not to the screen
	// mode remembered from the first round.
	LuaOpenGL::EnableDrawInMiniMap();
	LuaOpenGL::DisableDrawInMiniMap();
	EXPECT_EQ(LuaOpenGL::drawMode, LuaOpenGL::DRAW_NONE);
}

namespace {
// An event client that notes in a shared log when DrawScreen reaches it, so that its place among
// the mode hooks can be read off. It asks for that one event only. The log is borrowed and must
// outlive the probe.
class CDrawProbe : public CEventClient {
public:
	explicit CDrawProbe(std::vector<std::string>* log) : CEventClient("probe", 0, false), log(log) {}
	void DrawScreen() override { log->push_back("client"); }
	bool WantsEvent(const std::string& name) override { return name == "DrawScreen"; }
	std::vector<std::string>* log;
};
// The hooks below capture nothing and find the log through this pointer. It points at a local of
// the test, so the hooks must be uninstalled before that test returns.
std::vector<std::string>* busLog = nullptr;
} // namespace

TEST(LuaOpenGLBus, DrawCallInEntersOnceResetsBetweenClientsAndLeaves)
{
	// The installed hooks are shared by the whole process; they are kept here and put back at the
	// end, so that later tests do not call into this one's log.
	const SDrawModeHooks saved = InstalledHooks<SDrawModeHooks>();
	std::vector<std::string> log;
	busLog = &log;
	SDrawModeHooks hooks;
	hooks.ops[static_cast<std::size_t>(EDrawModeCallIn::Screen)] = {
	    [] { busLog->push_back("enter"); }, [] { busLog->push_back("reset"); }, [] { busLog->push_back("leave"); }};
	InstallHooks(hooks);
	CEventHandler bus;
	bus.DrawScreen();
	EXPECT_TRUE(log.empty()) << "a call-in without clients enters no mode";

	CDrawProbe a(&log);
	CDrawProbe b(&log);
	bus.AddClient(&a);
	bus.AddClient(&b);
	bus.DrawScreen();
	// The reset runs between clients, not after each one: two clients give one reset, and the last
	// client is followed directly by the leave.
	EXPECT_EQ(log, (std::vector<std::string>{"enter", "client", "reset", "client", "leave"}));
	// The bus was given the addresses of the probes, and as locals they are destroyed before it,
	// in reverse order of declaration. They are taken out while all three still exist.
	bus.RemoveClient(&a);
	bus.RemoveClient(&b);
	InstallHooks(saved);
}

TEST_F(LuaOpenGLTest, DeprecationWarningsOncePerNameOrPerCaller)
{
	const std::string code = "local function a() gl.Translate(1, 2, 3) end\n"
	                         "local function b() gl.Translate(1, 2, 3) end\n"
	                         "a() b() a()";
	struct SCase {
		int level;
		std::size_t lines;
	};
	// The snippet calls a, b and a again, which makes three deprecated calls. Level 0 logs none,
	// level 1 logs one for the name, and level 2 logs two, one for each caller, since the second
	// call from a is already noted.
	for (const SCase c : {SCase{0, 0}, SCase{1, 1}, SCase{2, 2}}) {
		SCOPED_TRACE(c.level);
		LuaOpenGL::deprecatedGLWarnLevel = c.level;
		// The record of what was already warned about is static. Without clearing it, a warning
		// from one level could silence the same one in the next round.
		LuaOpenGL::deprecatedGLWarned.clear();
		CLogCapture log;
		ASSERT_EQ(gl->Draw(code), "");
		const std::string text = log.AllText();
		std::size_t lines = 0;
		// Counts the occurrences by searching on from one character past the last hit; starting at
		// the hit itself would find it forever.
		for (std::size_t at = text.find("gl.Translate: Attempt to call a deprecated OpenGL function");
		     at != std::string::npos; at = text.find("gl.Translate: Attempt", at + 1))
			++lines;
		EXPECT_EQ(lines, c.lines) << text;
		if (c.level == 2) {
			EXPECT_NE(text.find(" Caller: b"), std::string::npos) << text;
		}
	}
}

TEST_F(LuaOpenGLTest, UnsafeStateRestoresTheCapabilityAndSwallowsTheError)
{
	CLogCapture log;
	EXPECT_EQ(gl->Draw("gl.UnsafeState(0x0B71, true, function() error('boom') end)"), "");
	// With `true` the capability is off while the function runs and on again afterwards. The
	// second call is recorded although the function failed, which is what keeps the state from
	// leaking out.
	EXPECT_EQ(Texts(), (std::vector<std::string>{"glDisable(0xb71)", "glEnable(0xb71)"}));
	// The 2 is Lua's status for a runtime error. The error ends in the log, and so Draw above
	// answers an empty string.
	EXPECT_NE(log.AllText().find("gl.UnsafeState: error(2) = "), std::string::npos) << log.AllText();
	EXPECT_NE(log.AllText().find("boom"), std::string::npos);
	gl->recorder.Clear();
	EXPECT_NE(gl->Draw("gl.UnsafeState(0x0B71, 5)").find("expecting a function"), std::string::npos);
	// The arguments are checked before the capability is touched, so a bad call leaves nothing to
	// restore.
	EXPECT_TRUE(gl->recorder.Calls().empty());
}

TEST_F(LuaOpenGLTest, StateSettersMakeTheirCalls)
{
	// `calls` is the complete sequence, so an extra call fails a case as much as an absent one.
	// `error` is a part of the expected message, and an empty one means that the snippet must
	// succeed.
	struct SCase {
		const char* code;
		std::vector<std::string> calls;
		const char* error;
	};
	// An unknown blend name is ignored, while a wrong type raises an error. gl.Clear sets the
	// clear colour only when the colour bit stands alone: with the depth bit added, 0x4000 + 0x100
	// gives glClear(0x4100) and no glClearColor. A negative scissor width is refused after the
	// test has been enabled, so that glEnable stays in the record. A mask of -1 wraps to
	// 0xffffffff.
	const SCase cases[] = {
	    {"gl.Blending('add')", {"glBlendFunc(0x1, 0x1)", "glEnable(0xbe2)"}, ""},
	    {"gl.Blending('disable')", {"glBlendFunc(0x302, 0x303)", "glDisable(0xbe2)"}, ""},
	    {"gl.Blending('foo')", {}, ""},
	    {"gl.Blending(false)", {"glDisable(0xbe2)"}, ""},
	    {"gl.Blending({})", {}, "Incorrect argument to gl.Blending()"},
	    {"gl.Blending()", {}, "Incorrect arguments to gl.Blending()"},
	    {"gl.DepthTest(true, 1)", {}, "Incorrect arguments to gl.DepthTest()"},
	    {"gl.DepthTest(GL.LEQUAL)", {"glEnable(0xb71)", "glDepthFunc(0x203)"}, ""},
	    {"gl.Clear(GL.COLOR_BUFFER_BIT, 0, 0, 0, 1)", {"glClearColor(0, 0, 0, 1)", "glClear(0x4000)"}, ""},
	    {"gl.Clear(GL.COLOR_BUFFER_BIT + GL.DEPTH_BUFFER_BIT, 0, 0, 0, 1)", {"glClear(0x4100)"}, ""},
	    {"gl.Clear(GL.DEPTH_BUFFER_BIT, 1)", {"glClearDepth(1)", "glClear(0x100)"}, ""},
	    {"gl.Clear('x')", {}, "Incorrect arguments to gl.Clear()"},
	    {"gl.Scissor(10, 10, -1, 5)", {"glEnable(0xc11)"}, "<width> must be greater than or equal zero!"},
	    {"gl.Scissor(1, 2, 3, 4)", {"glEnable(0xc11)", "glScissor(1, 2, 3, 4)"}, ""},
	    {"gl.Viewport(0, 0, 4, -1)", {}, "<height> must be greater than or equal zero!"},
	    {"gl.ClipDistance(8, true)", {}, "gl.ClipDistance: bad clip number (use 0-7)"},
	    {"gl.ClipDistance(0, 1)", {}, "gl.ClipDistance: second param must be boolean"},
	    {"gl.ColorMask(true, false)", {}, "Incorrect arguments to gl.ColorMask()"},
	    {"gl.PolygonOffset(1, 2)",
	     {"glEnable(0x8037)", "glEnable(0x2a02)", "glEnable(0x2a01)", "glPolygonOffset(1, 2)"},
	     ""},
	    {"gl.PushAttrib()", {"glPushAttrib(0x7fffffff)"}, ""},
	    {"gl.PushAttrib(-1)", {"glPushAttrib(0xffffffff)"}, ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		// Without this the calls of the cases before would still be in the record, and the
		// comparison with the whole sequence would fail.
		gl->recorder.Clear();
		const std::string error = gl->Draw(c.code);
		if (c.error[0] == '\0')
			EXPECT_EQ(error, "");
		else
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
		EXPECT_EQ(Texts(), c.calls);
	}
}

TEST_F(LuaOpenGLTest, AlphaToCoverageIsIgnoredBelowFourSamplesUnlessForced)
{
	// The table built in SetUp does not follow a later change of this flag, so the entries are
	// pushed into the same global `gl` table once more.
	GL::ext.ARB_multisample = true;
	lua_State* L = gl->L();
	lua_getglobal(L, "gl");
	LuaOpenGL::PushEntries(L);
	lua_pop(L, 1);
	gl->recorder.Clear();
	// Run does not allow drawing, and still there is no error: the sample count is looked at
	// before the drawing rule.
	EXPECT_EQ(gl->Run("gl.AlphaToCoverage(true)"), "") << "no multisampling: nothing, even outside drawing";
	EXPECT_TRUE(gl->recorder.Calls().empty());
	// The second argument forces the call past the sample count, and then the drawing rule
	// applies, hence Draw.
	EXPECT_EQ(gl->Draw("gl.AlphaToCoverage(true, true)"), "");
	EXPECT_EQ(Texts(), (std::vector<std::string>{"glEnable(0x809e)"}));
}

TEST_F(LuaOpenGLTest, MatrixPushesAreCountedAndBounded)
{
	// The stubbed GL reports no stack limit of its own: only the 255 of the record applies.
	const std::string pushes = "for i = 1, 255 do gl.PushMatrix() end ";
	// Fills the record to exactly its limit and empties it again, so the next snippet starts from
	// depth 0.
	EXPECT_EQ(gl->Draw(pushes + "for i = 1, 255 do gl.PopMatrix() end"), "");
	EXPECT_NE(gl->Draw(pushes + "gl.PushMatrix()").find("Matrix stack overflow"), std::string::npos);
	// The recorder was not cleared between the two snippets: 255 pushes from the first and 255
	// from the second make 510, and the 256th push of the second is not among them.
	EXPECT_EQ(Count("glPushMatrix"), 510u) << "the refused push reaches no GL";
	// The failed snippet left the record 255 deep. A new record starts at depth 0, where a single
	// pop already underflows.
	gl->Context().glMatrixTracker = GLMatrixStateTracker{};
	EXPECT_NE(gl->Draw("gl.PopMatrix()").find("Matrix stack underflow"), std::string::npos);
	EXPECT_NE(gl->Draw("gl.PushMatrix(1)").find("gl.PushMatrix takes no arguments"), std::string::npos);

	// Inside a list the limits wait for the replay.
	gl->Context().glMatrixTracker = GLMatrixStateTracker{};
	// 300 pushes would overflow the limit of 255 if they were counted while the list is recorded;
	// here the list is created without an error.
	EXPECT_EQ(gl->Run("local id = gl.CreateList(function() for i = 1, 300 do gl.PushMatrix() end end) "
	                  "assert(id ~= 0)"),
	          "");
}

TEST_F(LuaOpenGLTest, TheRepairPopsWhatACallInLeftPushed)
{
	CLogCapture log;
	// Leaves two things behind for the repair: one pushed projection matrix, and projection as the
	// current matrix mode.
	ASSERT_EQ(gl->Draw("gl.MatrixMode(GL.PROJECTION) gl.PushMatrix()"), "");
	GLMatrixStateTracker& tracker = gl->Context().glMatrixTracker;
	EXPECT_EQ(tracker.projectionDepth, 1);
	gl->recorder.Clear();
	tracker.HandleMatrixStateError(0, "DrawScreen");
	// The repair selects the stack that is too deep, pops it once for its depth of 1 and goes back
	// to 0x1700, the model view mode.
	EXPECT_EQ(Texts(), (std::vector<std::string>{"glMatrixMode(0x1701)", "glPopMatrix()", "glMatrixMode(0x1700)"}));
	EXPECT_TRUE(tracker.IsClean());
	// 5889 is 0x1701 in decimal, the projection mode that the snippet left selected.
	EXPECT_NE(log.AllText().find("DrawScreen: OpenGL state check error, matrix mode = 5889"), std::string::npos);
	EXPECT_NE(log.AllText().find("matrix mode = GL_PROJECTION, depth = 1"), std::string::npos);

	// A record no GL function changed (a state without the gl table) has nothing of its own in GL to pop.
	GLMatrixStateTracker bare;
	// The fields are set by hand, so no GL call has taken place behind them. The repair resets the
	// record but must not pop matrices that were never pushed.
	bare.modelViewDepth = 2;
	bare.matrixMode = GLMatrixStateTracker::Texture;
	gl->recorder.Clear();
	bare.HandleMatrixStateError(1, "DrawWorld");
	EXPECT_TRUE(Texts().empty());
	EXPECT_TRUE(bare.IsClean());
}

TEST_F(LuaOpenGLTest, MatrixFunctionsCheckTheirArguments)
{
	struct SCase {
		const char* code;
		std::vector<std::string> calls;
		const char* error;
	};
	// "ptr" takes the place of pointer arguments, whose addresses differ from run to run.
	// `select('#', ...)` counts results including nils, so 0 means that nothing at all was
	// returned. In the last case the matrix is read from GL first, and only then does index 16
	// yield no result.
	const SCase cases[] = {
	    {"gl.ClipPlane(1, 0, 1, 0, -100)", {"glClipPlane(0x3004, ptr)", "glEnable(0x3004)"}, ""},
	    {"gl.ClipPlane(3, true)", {}, "gl.ClipPlane: bad plane number (use 1 or 2)"},
	    {"gl.MatrixMode(5)", {}, "Incorrect value to gl.MatrixMode"},
	    {"gl.LoadMatrix({1, 2, 3})", {}, "gl.LoadMatrix requires all 16 values"},
	    {"gl.LoadMatrix('nosuch')", {}, "Incorrect arguments to gl.LoadMatrix()"},
	    {"gl.Translate(1, 2, 1/0)", {}, "number expected, got +-Inf"},
	    {"assert(select('#', gl.GetMatrixData(true)) == 0)", {}, ""},
	    {"assert(select('#', gl.GetMatrixData(GL.MODELVIEW, 16)) == 0)", {"glGetFloatv(0xba6, ptr)"}, ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		gl->recorder.Clear();
		const std::string error = gl->Draw(c.code);
		if (c.error[0] == '\0')
			EXPECT_EQ(error, "");
		else
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
		EXPECT_EQ(Texts(), c.calls);
	}
}

TEST_F(LuaOpenGLTest, PushPopMatrixPopsBothStacksThenRaises)
{
	CLogCapture log;
	const std::string error = gl->Draw("gl.PushPopMatrix(GL.PROJECTION, GL.MODELVIEW, function() error('inner') end)");
	EXPECT_NE(error.find("inner"), std::string::npos);
	// The pops follow the order of the pushes, not its reverse. That is sound because each mode
	// has a stack of its own, and every pop selects its mode first.
	EXPECT_EQ(Texts(), (std::vector<std::string>{"glMatrixMode(0x1701)", "glPushMatrix()", "glMatrixMode(0x1700)",
	                                             "glPushMatrix()", "glMatrixMode(0x1701)", "glPopMatrix()",
	                                             "glMatrixMode(0x1700)", "glPopMatrix()"}));
	EXPECT_NE(log.AllText().find("gl.PushPopMatrix: error(2) = "), std::string::npos);
	// The pops ran before the error was raised again, so the failed function leaves the matrix
	// record balanced.
	EXPECT_TRUE(gl->Context().glMatrixTracker.IsClean());
}

TEST_F(LuaOpenGLTest, ImmediateModeWidensWithoutBatching)
{
	struct SCase {
		const char* code;
		std::vector<std::string> calls;
		const char* error;
	};
	// Absent coordinates are filled in as z = 0 and w = 1. The third argument of gl.LineStipple
	// rotates the 16-bit pattern: 0x00FF by 4 to the right gives 0xF00F, which is 61455, and -4
	// turns it left to 0x0FF0, which is 4080. When the function given to gl.BeginEnd fails, glEnd
	// is still issued before the error goes on, since an open primitive would spoil the GL calls
	// that follow.
	const SCase cases[] = {
	    {"gl.Vertex(1, 2)", {"glVertex4f(1, 2, 0, 1)"}, ""},
	    {"gl.Vertex({1, 2, 3})", {"glVertex4f(1, 2, 3, 1)"}, ""},
	    {"gl.Vertex({1})", {}, "Bad data passed to gl.Vertex()"},
	    {"gl.Vertex()", {}, "Incorrect arguments to gl.Vertex()"},
	    {"gl.Vertex(1, 2, 3, 4, 5)", {}, "Incorrect arguments to gl.Vertex()"},
	    {"gl.Vertex(1/0, 0)", {}, "number expected, got +-Inf (check your code for div0)"},
	    {"gl.TexCoord(0.5)", {"glTexCoord4fv(ptr)"}, ""},
	    {"gl.Color(1, 0)", {}, "Incorrect arguments to gl.Color()"},
	    {"gl.MultiTexCoord(32, 0, 0)", {}, "Bad texture unit(32) given to gl.MultiTexCoord()"},
	    {"gl.MultiTexCoord(-1, 0, 0)", {}, "Bad texture unit(-1) given to gl.MultiTexCoord()"},
	    {"gl.LineStipple(1, 0x00FF, 4)", {"glEnable(0xb24)", "glLineStipple(1, 61455)"}, ""},
	    {"gl.LineStipple(1, 0x00FF, -4)", {"glEnable(0xb24)", "glLineStipple(1, 4080)"}, ""},
	    {"gl.Light(8, true)", {}, "Bad light number in gl.Light"},
	    {"gl.AlphaTest(GL.GREATER, 0.5)", {"glEnable(0xbc0)", "glAlphaFunc(0x204, 0.5)"}, ""},
	    {"gl.BeginEnd(GL.LINES, function() error('in') end)", {"glFlush()", "glBegin(0x1)", "glEnd()"}, "in"},
	    {"gl.Shape(GL.TRIANGLES, {{v = {0, 0}}, {v = {1, 0}}, {v = {0, 1}}})",
	     {"glFlush()", "glBegin(0x4)", "glVertex4f(0, 0, 0, 1)", "glVertex4f(1, 0, 0, 1)", "glVertex4f(0, 1, 0, 1)",
	      "glEnd()"},
	     ""},
	    // A bad element ends the primitive before the error.
	    {"gl.Shape(GL.TRIANGLES, {{n = {0, 0, 1}}})",
	     {"glFlush()", "glBegin(0x4)", "glEnd()"},
	     "Shape: bad vertex data"},
	    {"gl.Shape(GL.TRIANGLES, {{v = {0}}})", {"glFlush()", "glBegin(0x4)", "glEnd()"}, "gl.Shape: bad vertex array"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		gl->recorder.Clear();
		const std::string error = gl->Draw(c.code);
		if (c.error[0] == '\0')
			EXPECT_EQ(error, "");
		else
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
		EXPECT_EQ(Texts(), c.calls);
	}
	gl->recorder.Clear();
	EXPECT_NE(gl->Run("gl.LineWidth(0)").find("Incorrect Width (must be greater zero)"), std::string::npos)
	    << "checked outside drawing too";
	EXPECT_EQ(gl->Draw("gl.Color(1, 0, 0)"), "");
	// gl.Color also keeps the colour in a static of LuaOpenGL, with an alpha of 1 when three
	// components are given.
	EXPECT_EQ(LuaOpenGL::color, float4(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(LuaOpenGLTest, CompiledListsReuseFreedIndicesAndCheckTheirMatrixEffect)
{
	// Indices start at 1 and a freed one is handed out again: after list 2 is deleted, the next
	// list is 2 and not 4. Deleting nil or 0 is accepted and does nothing, so a script can pass on
	// the result of a failed creation.
	EXPECT_EQ(gl->Run("local a, b, c = gl.CreateList(function() end), gl.CreateList(function() end), "
	                  "gl.CreateList(function() end)\n"
	                  "assert(a == 1 and b == 2 and c == 3)\n"
	                  "gl.DeleteList(2) assert(gl.CreateList(function() end) == 2)\n"
	                  "gl.DeleteList(nil) gl.DeleteList(0)"),
	          "");
	CLogCapture log;
	// A failing function does not raise an error here; the list index is 0 and the message goes to
	// the log.
	EXPECT_EQ(gl->Run("assert(gl.CreateList(function() error('bad list') end) == 0)"), "");
	EXPECT_NE(log.AllText().find("gl.CreateList: error(2) = "), std::string::npos);

	// This list pushes twice and pops once: it peaks two levels above its start and ends one
	// above. Both numbers matter below.
	ASSERT_EQ(gl->Run("twoPushes = gl.CreateList(function() gl.PushMatrix() gl.PushMatrix() gl.PopMatrix() end)"), "");
	gl->Context().glMatrixTracker.modelViewDepth = 254;
	gl->recorder.Clear();
	// From 254 the list would end at 255, which fits, but its peak of 256 does not. The call is
	// refused as a whole, before any glCallList.
	EXPECT_NE(gl->Draw("gl.CallList(twoPushes)").find("Matrix stack overflow in gl.CallList"), std::string::npos);
	EXPECT_EQ(Count("glCallList"), 0u);
	gl->Context().glMatrixTracker.modelViewDepth = 0;
	EXPECT_EQ(gl->Draw("gl.CallList(twoPushes)"), "");
	// Started from 0, the same list leaves its net effect of one level in the record.
	EXPECT_EQ(gl->Context().glMatrixTracker.modelViewDepth, 1);
	// The replay left one matrix pushed, so the record is put back to its start for the rest of
	// the test.
	gl->Context().glMatrixTracker = GLMatrixStateTracker{};

	// A list created while another one compiles would nest glNewList.
	EXPECT_EQ(gl->Run("local inner = -1\n"
	                  "local outer = gl.CreateList(function() inner = gl.CreateList(function() end) end)\n"
	                  "assert(inner == 0 and outer ~= 0)"),
	          "");
	// The recorder was last cleared before the first gl.CallList, so only the outer list of the
	// last snippet is counted; the inner one never reached GL.
	EXPECT_EQ(Count("glNewList"), 1u);
}

TEST_F(LuaOpenGLTest, QueriesAnswerOutsideDrawing)
{
	// Asking for 65 values answers nothing instead of raising an error, and leaving the count out
	// gives one value.
	EXPECT_EQ(gl->Run("assert(select('#', gl.GetNumber(0x0BA2, 4)) == 4)\n"
	                  "assert(select('#', gl.GetNumber(0x0BA2, 65)) == 0)\n"
	                  "assert(select('#', gl.GetNumber(0x0B21)) == 1)\n"
	                  "assert(gl.GetString(0x1F00) == '[NULL]')\n"
	                  "local a, b, c, d = gl.GetShadowMapParams() assert(a == 0.5 and d == 1)"),
	          "");
	// State names are case sensitive: "Blending" is refused here while "blending" works below.
	EXPECT_NE(gl->Draw("gl.GetFixedState('Blending')").find("Incorrect first argument (Blending) to gl.GetFixedState"),
	          std::string::npos);
	// With `true` as the second argument a table follows the flag, holding the GL constants by
	// name as text.
	EXPECT_EQ(gl->Draw("local on, t = gl.GetFixedState('blending', true)\n"
	                   "assert(on == false and t.GL_BLEND_SRC_RGB == 'GL_ZERO')\n"
	                   "assert(select('#', gl.GetFixedState('depth')) == 3)\n"
	                   "assert(select('#', gl.GetFixedState('polygonOffset')) == 1)"),
	          "");
	// Unlike the queries at the top of this test, gl.GetFixedState follows the drawing rule.
	EXPECT_NE(gl->Run("gl.GetFixedState('depth')").find("GetFixedState(): OpenGL calls"), std::string::npos);
}

TEST_F(LuaOpenGLTest, EnvironmentParametersAreReadByNameFromTheirOwners)
{
	// The results of the chunk's expression, joined by blanks.
	const auto results = [&](const std::string& expression) {
		// Run answers only the error, so the values travel through the global R. Inside a Lua
		// table constructor each call but the last is cut to exactly one value. An expression must
		// therefore put a call with several results at the end, as the splatTexMults check does.
		const std::string error = gl->Run("local t = {" + expression +
		                                  "} for i = 1, #t do t[i] = tostring(t[i]) end R = table.concat(t, ' ')");
		if (!error.empty())
			return "error: " + error;
		lua_State* L = gl->L();
		lua_getglobal(L, "R");
		// Copied before the pop, because the pointer belongs to the Lua string, which may be
		// collected once it has left the stack.
		const std::string r = lua_tostring(L, -1);
		lua_pop(L, 1);
		return r;
	};
	// The global owners get their values back whatever the test finds.
	struct SRestore {
		CSunLighting sunValues = *sunLightingInst;
		CWaterRendering waterValues = *waterRenderingInst;
		CMapRendering mapValues = *mapRenderingInst;
		// Runs on every way out of the test, including a failed ASSERT. The copies are taken when
		// the object is made, so it has to stand before the first assignment. The sun lighting is
		// put back field by field: a test line that changes another of its fields needs a line
		// here too.
		~SRestore()
		{
			sunLightingInst->groundDiffuseColor = sunValues.groundDiffuseColor;
			sunLightingInst->modelDiffuseColor = sunValues.modelDiffuseColor;
			sunLightingInst->groundShadowDensity = sunValues.groundShadowDensity;
			sunLightingInst->modelShadowDensity = sunValues.modelShadowDensity;
			*waterRenderingInst = waterValues;
			*mapRenderingInst = mapValues;
		}
	} restore;
	// Ground and model get different values, so reading the wrong one shows. All are sums of
	// powers of two and print without rounding noise.
	sunLightingInst->groundDiffuseColor = float4(0.5f, 0.25f, 0.125f, 1.0f);
	sunLightingInst->modelDiffuseColor = float4(1.0f, 0.5f, 0.0f, 1.0f);
	sunLightingInst->groundShadowDensity = 0.75f;
	sunLightingInst->modelShadowDensity = 0.5f;
	// The stored colour has four components, but only red, green and blue are answered.
	EXPECT_EQ(results("gl.GetSun('diffuse')"), "0.5 0.25 0.125");
	EXPECT_EQ(results("gl.GetSun('diffuse', 'unit')"), "1 0.5 0");
	EXPECT_EQ(results("gl.GetSun('diffuse', 7)"), "0.5 0.25 0.125") << "a mode that is no string reads the ground";
	EXPECT_EQ(results("gl.GetSun('shadowDensity', 'units'), gl.GetSun('shadowDensity')"), "0.5 0.75");
	EXPECT_EQ(results("gl.GetSun('Diffuse'), gl.GetSun('')"), "") << "names are exact";
	// Without a sky there is no light: the direction forms and the sky's values answer nothing.
	EXPECT_EQ(results("gl.GetSun(), gl.GetSun('dir'), gl.GetAtmosphere(), gl.GetAtmosphere('fogStart')"), "");

	waterRenderingInst->absorb = float3(0.5f, 0.25f, 2.0f);
	waterRenderingInst->numTiles = 4;
	waterRenderingInst->shoreWaves = true;
	waterRenderingInst->texture = "ocean.png";
	EXPECT_EQ(results("gl.GetWaterRendering('absorb')"), "0.5 0.25 2");
	EXPECT_EQ(results("gl.GetWaterRendering('numTiles'), gl.GetWaterRendering('shoreWaves'), "
	                  "gl.GetWaterRendering('texture')"),
	          "4 true ocean.png");
	mapRenderingInst->splatTexMults = float4(1.0f, 2.0f, 3.0f, 4.0f);
	mapRenderingInst->voidWater = true;
	EXPECT_EQ(results("gl.GetMapRendering('voidWater'), gl.GetMapRendering('splatTexMults')"), "true 1 2 3 4");
	// An unknown name raises an error for the water and the map, while gl.GetSun above answers
	// nothing for one. The second name differs from a valid key only in its case.
	for (const char* call : {"gl.GetWaterRendering('')", "gl.GetMapRendering('voidwater')"}) {
		const std::string r = results(call);
		EXPECT_NE(r.find("unknown key"), std::string::npos) << call << ": " << r;
	}
	EXPECT_NE(results("gl.GetWaterRendering()").find("bad argument #1"), std::string::npos);
}
