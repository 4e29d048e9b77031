/*
 * Drives the GL debug switch, its message callback and the error drain against a function table
 * filled with shims, so no driver is involved. The shims append their arguments to one shared
 * list, or hand out errors from a queue, and the tests compare that list in order, together with
 * the captured log and the stored setting. As this state sits at file scope, the fixture's
 * constructor clears it, then plugs in the shims and creates globalRendering last. A test sets
 * glDebug before toggling, because the toggle applies that flag and doesn't flip it.
 */
#include "Rendering/GL/DebugOutput.h"

#include "Rendering/GlobalRendering.h"
#include "RenderingTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {
// At file scope because the GL table holds plain function pointers, which can't carry a fixture
// with them.
std::vector<std::string> calls;
std::deque<GLenum> pendingErrors;
int errorReads = 0;
bool endlessErrors = false;

void GLAPIENTRY ShimEnable(GLenum cap)
{
	calls.push_back("Enable " + std::to_string(cap));
}
void GLAPIENTRY ShimDisable(GLenum cap)
{
	calls.push_back("Disable " + std::to_string(cap));
}
// Records just whether the pointers are null; their addresses would differ from run to run.
void GLAPIENTRY ShimCallback(GLDEBUGPROC callback, const void* user)
{
	calls.push_back(std::string("Callback ") + (callback != nullptr ? "set" : "null") +
	                (user != nullptr ? "" : " nouser"));
}
// A count of 0 means the filter addresses whole classes of messages and no single ids.
void GLAPIENTRY ShimControl(GLenum source, GLenum type, GLenum severity, GLsizei count, const GLuint*, GLboolean on)
{
	calls.push_back("Control " + std::to_string(source) + " " + std::to_string(type) + " " + std::to_string(severity) +
	                " " + std::to_string(count) + " " + std::to_string(on));
}
// Counts each read, including the one that finds no error and ends a drain. The endless mode takes
// precedence over the queue.
GLenum GLAPIENTRY ShimGetError()
{
	errorReads++;
	if (endlessErrors)
		return GL_OUT_OF_MEMORY;
	if (pendingErrors.empty())
		return GL_NO_ERROR;
	const GLenum e = pendingErrors.front();
	pendingErrors.pop_front();
	return e;
}

class DebugOutputTest : public testing::Test {
protected:
	// Members are constructed before this body runs, so the scoped guards exist by the time the GL
	// table is overwritten. In the same way the destructor's body runs before they are destroyed.
	DebugOutputTest()
	{
		calls.clear();
		pendingErrors.clear();
		errorReads = 0;
		endlessErrors = false;
		GL::fn = GL::FunctionTable{};
		GL::ext = GL::ExtensionFlags{};
		GL::fn.Enable = &ShimEnable;
		GL::fn.Disable = &ShimDisable;
		GL::fn.DebugMessageCallback = &ShimCallback;
		GL::fn.DebugMessageControl = &ShimControl;
		GL::fn.GetError = &ShimGetError;
		GL::ext.KHR_debug = true;
		CGlobalRendering::InitStatic();
	}
	~DebugOutputTest() override { CGlobalRendering::KillStatic(); }

	// Builds the text ShimControl records for a filter that enables its messages and lists no ids.
	std::string Control(GLenum source, GLenum type, GLenum severity) const
	{
		return "Control " + std::to_string(source) + " " + std::to_string(type) + " " + std::to_string(severity) +
		       " 0 1";
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedGLTable table;
	CLogCapture log;
};
} // namespace

TEST_F(DebugOutputTest, FilterIndicesWrapAroundTheirTables)
{
	struct Case {
		unsigned source, type, severity;
		std::string control;
		const char* logged;
	};
	// Source 7 gives the same result as source 0 in the second row, and type 10 the same as type 0
	// in the third: an index past the end starts again at the front instead of reading beyond the
	// table.
	const Case cases[] = {
	    {7, 10, 4, Control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE),
	     "(source=DONT_CARE type=DONT_CARE severity=DONT_CARE)"},
	    {0, 1, 3, Control(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH),
	     "(source=DONT_CARE type=ERROR severity=HIGH)"},
	    {3, 0, 2, Control(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DEBUG_SEVERITY_MEDIUM),
	     "(source=SHADER_COMPILER type=DONT_CARE severity=MEDIUM)"},
	};
	globalRendering->glDebug = true;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.logged);
		calls.clear();
		log.Clear();
		ASSERT_TRUE(globalRendering->ToggleGLDebugOutput(c.source, c.type, c.severity));
		// The order matters to the comparison: synchronous output first, so that messages arrive
		// within the GL call that causes them, then the callback, then the filter.
		const std::vector<std::string> expected = {"Enable " + std::to_string(GL_DEBUG_OUTPUT_SYNCHRONOUS),
		                                           "Callback set", c.control};
		EXPECT_EQ(calls, expected);
		EXPECT_NE(log.AllText().find(c.logged), std::string::npos);
	}
	EXPECT_EQ(configHandler->GetString("DebugGL"), "1");
}

TEST_F(DebugOutputTest, DisablingRemovesTheCallbackAndStillWritesTheSetting)
{
	globalRendering->glDebug = false;
	// Starts from the opposite value, so "0" afterwards can come only from the toggle.
	configHandler->SetString("DebugGL", "1");
	ASSERT_TRUE(globalRendering->ToggleGLDebugOutput(0, 0, 0));
	// The callback goes before synchronous output is switched off, and its user pointer is cleared
	// with it.
	const std::vector<std::string> expected = {"Callback null nouser",
	                                           "Disable " + std::to_string(GL_DEBUG_OUTPUT_SYNCHRONOUS)};
	EXPECT_EQ(calls, expected);
	EXPECT_EQ(configHandler->GetString("DebugGL"), "0");
}

TEST_F(DebugOutputTest, WithoutDebugExtensionsNothingHappens)
{
	// Either extension would do, so both must be absent. glDebug stays on, which leaves the
	// extensions as the reason for the refusal.
	GL::ext.KHR_debug = false;
	GL::ext.ARB_debug_output = false;
	globalRendering->glDebug = true;
	configHandler->SetString("DebugGL", "1");
	EXPECT_FALSE(globalRendering->ToggleGLDebugOutput(0, 0, 0));
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(configHandler->GetString("DebugGL"), "1");
	// Callers still get an object to hold for the scope, one that does nothing.
	EXPECT_NE(dynamic_cast<GL::DebugGroupNoop*>(GL::DebugGroup::GetScoped(0x824A, "Draw").get()), nullptr);
}

TEST_F(DebugOutputTest, CallbackDropsBufferNotesAndGroupsUnlessAsked)
{
	struct Case {
		unsigned id;
		GLenum type;
		bool reportGroups;
		bool logged;
		const char* why;
	};
	// 131169 and 131185 differ by 16, which is bit 4 alone, so one masked comparison can match
	// both. 131170 differs in its lowest bits and must get through.
	const Case cases[] = {
	    {131169, GL_DEBUG_TYPE_OTHER, false, false, "buffer placement note"},
	    {131185, GL_DEBUG_TYPE_OTHER, false, false, "buffer usage note (bit 4 set)"},
	    {131170, GL_DEBUG_TYPE_OTHER, false, true, "a neighbouring id is kept"},
	    {7, GL_DEBUG_TYPE_PUSH_GROUP, false, false, "groups dropped by default"},
	    {7, GL_DEBUG_TYPE_POP_GROUP, true, true, "groups kept when asked"},
	    {1282, GL_DEBUG_TYPE_ERROR, false, true, "an error"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		log.Clear();
		// The callback reads its options through the user pointer; the second entry decides
		// whether groups are reported.
		const bool options[2] = {false, c.reportGroups};
		glDebugMessageCallbackFunc(GL_DEBUG_SOURCE_API, c.type, c.id, GL_DEBUG_SEVERITY_HIGH, 3, "msg", options);
		EXPECT_EQ(log.AllText().find("[OPENGL_DEBUG] id=") != std::string::npos, c.logged);
	}
	log.Clear();
	glDebugMessageCallbackFunc(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1282, GL_DEBUG_SEVERITY_HIGH, 3, "bad",
	                           nullptr);
	EXPECT_TRUE(log.Texts().empty()) << "no user pointer: dropped";

	const bool options[2] = {false, false};
	// 0x1234 is no GL severity; the message is still logged, with UNKNOWN in its place.
	glDebugMessageCallbackFunc(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PERFORMANCE, 42, 0x1234, 3, "slow",
	                           options);
	EXPECT_EQ(log.Texts().back(),
	          "Warning: [OPENGL_DEBUG] id=42 source=SHADER_COMPILER type=PERFORMANCE severity=UNKNOWN msg=\"slow\"");
}

TEST_F(DebugOutputTest, ErrorDrainCountsFromZeroAndStopsAtItsBound)
{
	globalRendering->drawFrame = 77;
	// Twelve queued errors take thirteen reads, the last of which finds none. The log numbers them
	// from 0000 to 0011.
	for (int i = 0; i < 12; i++)
		pendingErrors.push_back(GL_INVALID_ENUM);
	glClearErrors("GR", "SwapBuffers", true);
	const std::vector<std::string> texts = log.Texts();
	ASSERT_EQ(texts.size(), 12u);
	EXPECT_EQ(texts.front(), "Error: [GL::glClearErrors][GR::SwapBuffers][frame=77] count=0000 error=0x500");
	EXPECT_EQ(texts.back(), "Error: [GL::glClearErrors][GR::SwapBuffers][frame=77] count=0011 error=0x500");
	EXPECT_EQ(errorReads, 13);

	// A driver that never runs out of errors cannot hold the frame.
	log.Clear();
	endlessErrors = true;
	errorReads = 0;
	glClearErrors("VBO", "New", true);
	// 10000 errors are logged and one more is read before the bound ends the loop.
	EXPECT_EQ(errorReads, 10001);
	EXPECT_EQ(log.Texts().size(), 10000u);
	errorReads = 0;
	// With logging off the drain must still empty the errors, under the same bound.
	glClearErrors("VBO", "New", false);
	EXPECT_EQ(errorReads, 10001);
}
