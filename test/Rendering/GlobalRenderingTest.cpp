/*
 * Checks the life of the global CGlobalRendering object: its defaults, the settings it observes,
 * the members it registers for saving, and how it creates a window and a context. Tests fill the
 * fakes' state with displays, failures or granted versions, create the object through Init, and
 * read back the recorded attempts, messages and log. WindowCreationTest adds a fake EGL to the
 * base fixture. The last test goes without fakes and makes a context with the installed EGL.
 */
#include "Rendering/GlobalRendering.h"

#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "RenderingTestEnv.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Class.h"
#include "System/creg/Type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {
/// Sets or clears an environment variable for the object's lifetime.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : name(name)
	{
		// The old value is copied before setenv, because a pointer from getenv may not survive a
		// change to the environment.
		if (const char* old = std::getenv(name))
			saved = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		// A variable that was unset is removed again, while one that was set to an empty string
		// comes back empty.
		if (saved)
			setenv(name, saved->c_str(), 1);
		else
			unsetenv(name);
	}

private:
	// Only the pointer is kept, so the name must outlive the object; the string literals used here
	// do.
	const char* name;
	std::optional<std::string> saved;
};

/// The global object over a fake window system, destroyed with the fixture.
class GlobalRenderingTest : public testing::Test {
protected:
	// Does not create the object yet, so a test can set the environment, settings or fakes first
	// and then call Init.
	explicit GlobalRenderingTest(const std::string& settings = "") : config(settings) {}
	~GlobalRenderingTest() override
	{
		// Some tests kill the object themselves, which leaves the pointer null.
		if (globalRendering != nullptr)
			CGlobalRendering::KillStatic();
	}

	CGlobalRendering& Init()
	{
		CGlobalRendering::InitStatic();
		return *globalRendering;
	}

	// These members are built before any object exists and outlive it, since the destructor's body
	// kills the object before they are destroyed.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedErrorBox errorBoxes;
	CLogCapture log;
};
} // namespace

TEST_F(GlobalRenderingTest, InitStaticGivesTheDefaultsBeforeAnyWindow)
{
	const CGlobalRendering& gr = Init();
	struct Case {
		const char* field;
		double actual;
		double expected;
	};
	// Each value is widened to double so that one table can hold integers, flags and floats. The
	// comparison is exact, which is why pixelX is expected as 0.01f: the float nearest to 0.01,
	// widened, is not the double 0.01.
	const Case cases[] = {
	    {"drawFrame", double(gr.drawFrame), 1},
	    {"FPS", gr.FPS, 1.0},
	    {"numDisplays", double(gr.numDisplays), 1},
	    {"winPosX (WindowPosX)", double(gr.winPosX), 0},
	    {"winPosY (WindowPosY)", double(gr.winPosY), 32},
	    {"winSizeX", double(gr.winSizeX), 1},
	    {"viewSizeX", double(gr.viewSizeX), 1},
	    {"viewSizeY", double(gr.viewSizeY), 1},
	    {"dualViewSizeX", double(gr.dualViewSizeX), 0},
	    {"pixelX", gr.pixelX, 0.01f},
	    {"minViewRange", gr.minViewRange, 4.0},
	    {"maxViewRange", gr.maxViewRange, 32768.0},
	    {"aspectRatio", gr.aspectRatio, 1.0},
	    {"forceSwapBuffers", double(gr.forceSwapBuffers), 1},
	    {"msaaLevel", double(gr.msaaLevel), 0},
	    {"maxTextureSize", double(gr.maxTextureSize), 2048},
	    {"maxTexSlots", double(gr.maxTexSlots), 2},
	    {"maxFragShSlots", double(gr.maxFragShSlots), 8},
	    {"supportDepthBufferBitDepth", double(gr.supportDepthBufferBitDepth), 16},
	    {"supportPolygonModeLine", double(gr.supportPolygonModeLine), 1},
	    {"supportImmediateModeBatching", double(gr.supportImmediateModeBatching), 1},
	    {"teamNanospray", double(gr.teamNanospray), 1},
	    {"fullScreen (Fullscreen)", double(gr.fullScreen), 1},
	    {"drawDebug", double(gr.drawDebug), 0},
	    {"haveGL4", double(gr.haveGL4), 0},
	    {"grTime", double(gr.grTime.ToNanoSecsi()), 0},
	    {"lastFrameStart", double(gr.lastFrameStart.ToNanoSecsi()), 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.field);
		EXPECT_EQ(c.actual, c.expected);
	}
	// A pointer and a container do not fit the table of doubles.
	EXPECT_EQ(gr.sdlWindow, nullptr);
	EXPECT_TRUE(gr.glExtensions.empty());
	EXPECT_FALSE(gr.supportClipSpaceControl);
}

TEST_F(GlobalRenderingTest, ObservesExactlyTheTwelvePlacementKeys)
{
	CGlobalRendering& gr = Init();
	const std::vector<std::string> observed = {"DualScreenMode",
	                                           "DualScreenMiniMapOnLeft",
	                                           "Fullscreen",
	                                           "WindowBorderless",
	                                           "DWMFlush",
	                                           "XResolution",
	                                           "YResolution",
	                                           "XResolutionWindowed",
	                                           "YResolutionWindowed",
	                                           "WindowPosX",
	                                           "WindowPosY",
	                                           "MinSampleShadingRate"};
	// Fullscreen is on by default, so it needs "0" to be a change, and the sample rate takes a
	// fraction to show that it is not read as an integer.
	for (const std::string& key : observed)
		configHandler->SetString(key, key == "MinSampleShadingRate" ? "0.5" : key == "Fullscreen" ? "0" : "1");
	// A counter-check: this setting also changes but is not observed, so a notification for it
	// would make the lists differ.
	configHandler->SetString("MSAALevel", "4");
	configHandler->Update();

	std::vector<std::string> notified;
	for (const std::string& text : log.Texts()) {
		// The prefix is 26 characters long, so the key starts at index 26 and runs up to the next
		// space.
		if (text.rfind("[GR::ConfigNotify][1] key=", 0) == 0)
			notified.push_back(text.substr(26, text.find(' ', 26) - 26));
	}
	// Changes arrive in key order.
	std::vector<std::string> expected = observed;
	// The order is by character code, in which capitals come first: DWMFlush sorts before
	// DualScreenMode. The comparison is of whole lists, so a missing, extra or repeated
	// notification fails.
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(notified, expected);
	// The object starts at drawFrame 1, and changes are applied one frame later.
	EXPECT_EQ(gr.winChgFrame, 2) << "reapplied on the next drawn frame";
	EXPECT_EQ(gr.gmeChgFrame, 0) << "no game runs";
	EXPECT_EQ(gr.forceDWMFlush, 1);
	EXPECT_FLOAT_EQ(gr.minSampleShadingRate, 0.5f);
	EXPECT_TRUE(gr.dualScreenMode);
}

TEST_F(GlobalRenderingTest, RegistersTheSavedMembersFirstAndTheWindowStateAsIgnored)
{
	const creg::Class* cls = creg::System::GetClass("CGlobalRendering");
	ASSERT_NE(cls, nullptr);
	const std::vector<std::string> saved = {"teamNanospray",
	                                        "drawSky",
	                                        "drawWater",
	                                        "drawGround",
	                                        "drawMapMarks",
	                                        "drawFog",
	                                        "drawDebug",
	                                        "drawDebugTraceRay",
	                                        "drawDebugCubeMap",
	                                        "glDebug",
	                                        "glDebugErrors",
	                                        "timeOffset",
	                                        "lastTimeOffset",
	                                        "lastFrameTime",
	                                        "lastFrameStart",
	                                        "lastSwapBuffersEnd",
	                                        "weightedSpeedFactor",
	                                        "drawFrame",
	                                        "FPS"};
	// Guards the indexing below: besides the saved members there must be at least numDisplays and
	// grTime.
	ASSERT_GT(cls->members.size(), saved.size() + 1);
	for (std::size_t i = 0; i < saved.size(); i++) {
		SCOPED_TRACE(saved[i]);
		// The position matters as well as the name, so inserting or moving a saved member fails
		// here.
		EXPECT_EQ(cls->members[i].name, saved[i]);
		EXPECT_NE(cls->members[i].type->GetName(), "ignored");
	}
	// Index 14 is lastFrameStart, a time that has its own registered type and is not saved as a
	// plain number.
	EXPECT_EQ(cls->members[14].type->GetName(), "tarnel_time");

	std::vector<std::string> names;
	for (const auto& m : cls->members)
		names.emplace_back(m.name);
	EXPECT_EQ(names[saved.size()], "numDisplays");
	EXPECT_EQ(names.back(), "grTime");
	EXPECT_EQ(cls->members.back().type->GetName(), "tarnel_time");
	// Covers the members between the saved ones and grTime, which stands last and keeps its real
	// type. One registered as int or float would be saved along with the rest.
	for (std::size_t i = saved.size(); i + 1 < names.size(); i++) {
		SCOPED_TRACE(names[i]);
		EXPECT_NE(cls->members[i].type->GetName(), "int");
		EXPECT_NE(cls->members[i].type->GetName(), "float");
	}
	// Every field is named, the call queue and its mutex last before grTime, so the
	// registry covers all bytes: 19 saved, grTime and 82 ignored.
	EXPECT_EQ(names[names.size() - 3], "windowCallQueue");
	// Adding or removing a registered field changes this count, so the number must be updated
	// together with the registration.
	EXPECT_EQ(names.size(), 102u);
}

TEST_F(GlobalRenderingTest, KillStaticClearsThePointerAndASecondKillIsHarmless)
{
	Init();
	CGlobalRendering::KillStatic();
	EXPECT_EQ(globalRendering, nullptr);
	// The pointer is already null at this point, so the call has to cope with having no object.
	CGlobalRendering::KillStatic();
	EXPECT_EQ(globalRendering, nullptr);
}

TEST_F(GlobalRenderingTest, MathLayerProjectionsFollowTheGlobalObjectsClipSpaceFlag)
{
	// The unit square's far corner lands at depth -1 without clip-space control, at 0 with it.
	const auto farDepth = [] { return (CMatrix44f::ClipOrthoProj01() * float4(1, 1, 1, 1)).z; };
	EXPECT_FLOAT_EQ(farDepth(), -1.0f) << "no object yet";
	CGlobalRendering& gr = Init();
	EXPECT_FLOAT_EQ(farDepth(), -1.0f) << "a fresh object has no clip-space control";
	// The lambda computes the projection anew on each call, so it picks up the flag without any
	// update step.
	gr.supportClipSpaceControl = true;
	EXPECT_FLOAT_EQ(farDepth(), 0.0f);
	// The flag was still true when the object died, so a depth of -1 afterwards proves that the
	// default applies again and not a remembered value.
	CGlobalRendering::KillStatic();
	EXPECT_FLOAT_EQ(farDepth(), -1.0f) << "the destroyed object is not asked";
}

namespace {
/// Window creation over the fake window system and the fake EGL.
class WindowCreationTest : public GlobalRenderingTest {
protected:
	// Full-screen is the default, so it is switched off here; the attempts below expect a window
	// that is merely resizable.
	explicit WindowCreationTest(const std::string& settings = "Fullscreen = 0\n") : GlobalRenderingTest(settings) {}

	int2 RequestedVersion() const
	{
		// at() throws when an attribute was never requested, so a missing request fails the test
		// instead of reading as 0.
		return {sdl.state.attributes.at(SDL_GL_CONTEXT_MAJOR_VERSION),
		        sdl.state.attributes.at(SDL_GL_CONTEXT_MINOR_VERSION)};
	}

	ScopedFakeEGL egl;
	ScopedGLTable table;
};
} // namespace

TEST_F(WindowCreationTest, VersionOverrideTakesDigitsOnly)
{
	struct Case {
		const char* override;
		int2 expected;
		const char* why;
	};
	// Only a digit, a dot and a digit count as an override. In "a.b" the letter would give 'a' -
	// '0' = 97 - 48 = 49 as the major version. Where the text is ignored, 3.0 from the settings is
	// requested.
	const Case cases[] = {
	    {"3.3", {3, 3}, "taken as it is"},
	    {"2.1", {3, 1}, "the major version is raised to 3"},
	    {"4.", {3, 0}, "two characters are ignored: the settings apply"},
	    {"a.b", {3, 0}, "letters are not a version (they would ask for GL 49)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedEnv env("MESA_GL_VERSION_OVERRIDE", c.override);
		// Far more failures than there are attempts, so no window appears; the requested version
		// can still be read from the attributes.
		sdl.state.failingAttempts = 1000;
		CGlobalRendering& gr = Init();
		EXPECT_FALSE(gr.CreateWindowAndContext("Quenor test"));
		EXPECT_EQ(RequestedVersion(), c.expected);
		// The next round needs a new object that sees the next value of the variable.
		CGlobalRendering::KillStatic();
	}
}

TEST_F(WindowCreationTest, WindowAttemptsWalkTheDepthsThenHalveTheSamples)
{
	struct Case {
		int msaaLevel;
		std::vector<int> samples;
	};
	// Samples are halved by integer division down to 0: 6, 3, 1, 0. An odd level is first raised
	// to an even one, so 3 starts at 4. Level 0 makes a single pass without multisampling.
	const Case cases[] = {
	    {4, {4, 2, 1, 0}},
	    {6, {6, 3, 1, 0}},
	    {3, {4, 2, 1, 0}},
	    {0, {0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.msaaLevel);
		configHandler->SetString("MSAALevel", std::to_string(c.msaaLevel));
		// The fake and the error boxes keep their records between rounds, so they are emptied for
		// each case.
		sdl.state.attempts.clear();
		sdl.state.failingAttempts = 1000;
		ScopedErrorBox::Boxes().clear();
		CGlobalRendering& gr = Init();
		EXPECT_FALSE(gr.CreateWindowAndContext("Quenor test"));

		std::vector<SWindowAttempt> expected;
		// The three depths are tried in turn before the sample count drops, so level 4 makes 4 * 3
		// = 12 attempts and level 0 makes 3.
		for (const int s : c.samples) {
			for (const int depth : {24, 32, 16})
				expected.push_back({s, depth, 0, 32, 1920, 1080, SDL_WINDOW_RESIZABLE});
		}
		ASSERT_EQ(sdl.state.attempts.size(), expected.size());
		for (std::size_t i = 0; i < expected.size(); i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(sdl.state.attempts[i].samples, expected[i].samples);
			EXPECT_EQ(sdl.state.attempts[i].depth, expected[i].depth);
			EXPECT_EQ(sdl.state.attempts[i].y, 32);
			EXPECT_EQ(sdl.state.attempts[i].flags, expected[i].flags);
		}
		// One message is shown for the whole series, not one for each failed attempt.
		EXPECT_EQ(ScopedErrorBox::Boxes(),
		          std::vector<std::string>{"ERROR: [GR::CreateSDLWindow] could not create SDL-window\n"});
		CGlobalRendering::KillStatic();
	}
	// Reads what the last case left behind, so the case with level 0 must stay at the end of the
	// table.
	EXPECT_EQ(sdl.state.attributes[SDL_GL_MULTISAMPLEBUFFERS], 0) << "level 0 never asks for sample buffers";
}

namespace {
GLint fakeMajor = 3;
GLint fakeMinor = 0;
GLint fakeProfile = GL_CONTEXT_COMPATIBILITY_PROFILE_BIT;
// Stands in for the driver's query and reports a 3.0 compatibility context, whatever version was
// asked for when the context was created.
void GLAPIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
	switch (name) {
	case GL_MAJOR_VERSION:
		*value = fakeMajor;
		break;
	case GL_MINOR_VERSION:
		*value = fakeMinor;
		break;
	case GL_CONTEXT_PROFILE_MASK:
		*value = fakeProfile;
		break;
	// Other queries get 0, so the caller's variable is written for any name.
	default:
		*value = 0;
		break;
	}
}
} // namespace

TEST_F(WindowCreationTest, AContextBelowTheRequestedVersionEndsWithTheVersionMessage)
{
	configHandler->SetString("GLContextMajorVersion", "4");
	configHandler->SetString("GLContextMinorVersion", "1");
	// Versions are written as major * 10 + minor. The fake EGL grants the requested 4.1, so
	// creation succeeds and the failure comes from the later check, which sees the 3.0 reported by
	// FakeGetIntegerv.
	egl.state.compatibilityVersions = {41};
	egl.state.procs["glGetIntegerv"] = reinterpret_cast<void*>(&FakeGetIntegerv);

	CGlobalRendering& gr = Init();
	EXPECT_FALSE(gr.CreateWindowAndContext("Quenor test"));
	EXPECT_EQ(ScopedErrorBox::Boxes(),
	          std::vector<std::string>{"ERROR: current OpenGL version 3.0(core=false) is less than required "
	                                   "4.1(core=false), aborting"});
	EXPECT_EQ(egl.state.pbufferSizes.front(), (std::array<int, 2>{1920, 1080})) << "the drawable's size";
}

TEST_F(WindowCreationTest, TheContextWalkTriesEveryVersionDownToTheMinimumInBothProfiles)
{
	// No version has been granted to the fake, so each attempt fails and the whole walk is
	// recorded: from 4.6 down to the requested 4.1 makes six versions, in two profiles twelve
	// attempts.
	ASSERT_FALSE(OffscreenEGL::CreateContext({4, 1}, {0, 0}));

	std::vector<std::string> tried;
	for (const auto& a : egl.state.contextAttempts)
		tried.push_back(std::to_string(a.major) + "." + std::to_string(a.minor) + (a.core ? " core" : " compat"));
	const std::vector<std::string> expected = {"4.6 compat", "4.5 compat", "4.4 compat", "4.3 compat",
	                                           "4.2 compat", "4.1 compat", "4.6 core",   "4.5 core",
	                                           "4.4 core",   "4.3 core",   "4.2 core",   "4.1 core"};
	EXPECT_EQ(tried, expected);
	EXPECT_NE(log.AllText().find("[OffscreenEGL::InitContext] no context at GL4.1 or later, set "
	                             "MESA_GL_VERSION_OVERRIDE if Mesa reports a lower version"),
	          std::string::npos);
	EXPECT_FALSE(OffscreenEGL::HasContext()) << "everything made so far is released";

	// Drops the twelve failed attempts so that the count below covers only the second walk.
	egl.state.contextAttempts.clear();
	// Only a 4.3 core context can be made now. The walk stops at the first success, so core 4.2
	// and 4.1 are not tried.
	egl.state.coreVersions = {43};
	ASSERT_TRUE(OffscreenEGL::CreateContext({4, 1}, {0, 0}));
	EXPECT_EQ(egl.state.contextAttempts.size(), 10u) << "six compatibility tries, then core 4.6 down to 4.3";
	EXPECT_NE(log.AllText().find("created GL4.3 core-context"), std::string::npos);
	EXPECT_EQ(egl.state.pbufferSizes.back(), (std::array<int, 2>{1, 1})) << "a 0x0 surface becomes 1x1";
}

TEST(OffscreenEGL, RealSurfacelessContextHasAtLeastOnePixel)
{
	// No fake EGL is set up in this test, so the calls reach the installed one and fail where that
	// is missing.
	ScopedGLTable table;
	ASSERT_TRUE(OffscreenEGL::CreateContext({3, 0}, {0, 0})) << "Mesa's EGL (libegl-mesa0) must be installed";
	EXPECT_EQ(OffscreenEGL::GetSurfaceSize(), int2(1, 1));
	EXPECT_TRUE(OffscreenEGL::ResizeSurface({320, 200}));
	EXPECT_EQ(OffscreenEGL::GetSurfaceSize(), int2(320, 200));
	EXPECT_TRUE(OffscreenEGL::MakeCurrent(true));
	EXPECT_TRUE(OffscreenEGL::MakeCurrent(false));
	OffscreenEGL::DestroyContext(false);
	EXPECT_FALSE(OffscreenEGL::HasContext());
	// Without a context the size is 0x0, not the last 320x200, and so differs from the smallest
	// real surface of 1x1.
	EXPECT_EQ(OffscreenEGL::GetSurfaceSize(), int2(0, 0));
}
