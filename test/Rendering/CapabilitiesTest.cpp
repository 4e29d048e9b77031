/*
 * Runs the detection of driver, versions and features on a real software-rendered context while
 * chosen driver answers are replaced. InjectStrings puts ShimGetString into the function table;
 * the detection then reads the fake strings and leaves its results in globalRendering and
 * globalRenderingInfo, which the tests compare. Both are globals, so the fixture builds and resets
 * them around each test. A test that injects strings has to put the real function back after each
 * case. The video memory test needs no context and fakes the integer query instead.
 */
#include "Rendering/GlobalRendering.h"

#include "Rendering/GlobalRenderingInfo.h"
#include "RenderingTestEnv.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const char* fakeVendor = nullptr;
const char* fakeRenderer = nullptr;
const char* fakeVersion = nullptr;
const char* fakeGLSL = nullptr;
decltype(GL::fn.GetString) realGetString = nullptr;

const GLubyte* GLAPIENTRY ShimGetString(GLenum name)
{
	const char* text = nullptr;
	switch (name) {
	case GL_VENDOR:
		text = fakeVendor;
		break;
	case GL_RENDERER:
		text = fakeRenderer;
		break;
	case GL_VERSION:
		text = fakeVersion;
		break;
	case GL_SHADING_LANGUAGE_VERSION:
		text = fakeGLSL;
		break;
	default:
		return realGetString(name);
	}
	// A null fake is passed on as null, which is how a driver without shader support is imitated.
	return reinterpret_cast<const GLubyte*>(text);
}

/// The global object on a real software-rendered context, with the fake window system for SDL queries.
class CapabilitiesTest : public testing::Test {
protected:
	CapabilitiesTest()
	{
		// The record outlives each test, so it is cleared here and again after the global object
		// is gone.
		globalRenderingInfo = GlobalRenderingInfo{};
		// The members are constructed before this body runs, so the configuration, the fake window
		// system and the context already exist when the global object is created. They are
		// destroyed only after KillStatic has run.
		CGlobalRendering::InitStatic();
	}
	~CapabilitiesTest() override
	{
		CGlobalRendering::KillStatic();
		globalRenderingInfo = GlobalRenderingInfo{};
	}

	/// Sends the identity strings through the shim; the rest of the driver stays real.
	void InjectStrings(const char* vendor, const char* renderer, const char* version, const char* glsl)
	{
		fakeVendor = vendor;
		fakeRenderer = renderer;
		fakeVersion = version;
		fakeGLSL = glsl;
		// Saves whatever is installed at this moment. Injecting twice without restoring in between
		// would save the shim itself, and a name it does not fake would then recurse without end.
		realGetString = GL::fn.GetString;
		GL::fn.GetString = &ShimGetString;
	}

	// Runs the version query first and the support flags after it, the same order as the full
	// sequence in the software renderer test. The two texts are dropped.
	void Detect()
	{
		char sdlText[64] = {};
		char memText[64] = "unknown";
		globalRendering->QueryVersionInfo(sdlText, memText);
		globalRendering->SetGLSupportFlags();
	}

	// Declaration order is construction order: the configuration and the window system come before
	// the context, and destruction runs in reverse.
	ScopedConfig config{"ForceImmediateModeFlush = 0\n"};
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	CLogCapture log;
};
} // namespace

TEST_F(CapabilitiesTest, SoftwareRendererIsMesaWithGL45AndUnknownVideoMemory)
{
	ASSERT_TRUE(context.ok) << "Mesa's EGL and llvmpipe (libegl-mesa0, libgl1-mesa-dri) must be installed";
	configHandler->SetString("ForceImmediateModeFlush", "-1");
	CGlobalRendering& gr = *globalRendering;
	ASSERT_TRUE(gr.CheckGLContextVersion({3, 0}));
	char sdlText[64] = {};
	// Preset, because the same text is expected after the query when no memory figure is found.
	char memText[64] = "unknown";
	gr.QueryVersionInfo(sdlText, memText);
	gr.CheckGLExtensions();
	gr.SetGLSupportFlags();
	gr.QueryGLMaxVals();
	gr.LogVersionInfo(sdlText, memText);

	const GlobalRenderingInfo& info = globalRenderingInfo;
	EXPECT_TRUE(gr.haveMesa);
	EXPECT_FALSE(gr.haveAMD || gr.haveIntel || gr.haveNvidia);
	// Both numbers are the version without its point: 4.5 gives 45 and 4.50 gives 450.
	EXPECT_EQ(info.glVersionNum, 45);
	EXPECT_EQ(info.glslVersionNum, 450);
	EXPECT_EQ(info.glContextVersion, int2(4, 5));
	EXPECT_FALSE(info.glContextIsCore);
	EXPECT_STREQ(info.gpuVendor, info.glVendor) << "an unrecognised Mesa vendor is shown as the driver says";
	EXPECT_STREQ(info.gpuName, info.glRenderer);
	EXPECT_STREQ(info.gladVersion, "0.1.36");
	EXPECT_STREQ(memText, "unknown");
	// The compiled half depends on the SDL headers used for the build, so it is put together from
	// their macros, while the linked half is a fixed text.
	const std::string compiled = std::to_string(SDL_MAJOR_VERSION) + "." + std::to_string(SDL_MINOR_VERSION) + "." +
	                             std::to_string(SDL_PATCHLEVEL);
	EXPECT_EQ(std::string(sdlText), "2.26.5 (linked) / " + compiled + " (compiled)");
	EXPECT_GE(gr.supportDepthBufferBitDepth, 24);
	EXPECT_TRUE(gr.haveGL4) << "llvmpipe compiles the GLSL 4.30 probe";
	EXPECT_TRUE(gr.supportPolygonModeLine);
	EXPECT_TRUE(gr.supportImmediateModeBatching);
	EXPECT_TRUE(gr.IsExtensionSupported("GL_ARB_clip_control"));
	EXPECT_FALSE(gr.IsExtensionSupported("GL_ARB_CLIP_CONTROL")) << "names match exactly";
	EXPECT_GE(gr.maxTextureSize, 4096);
	EXPECT_GT(gr.glslMaxStorageBufferBindings, 0);

	const std::string report = log.AllText();
	for (const char* line : {"\tGPU memory  : unknown\n", "\tInitialized OpenGL Context: 4.5 (Compat)\n",
	                         "\tGLAD version: 0.1.36\n", "\tSDL driver  : fake\n"}) {
		SCOPED_TRACE(line);
		EXPECT_NE(report.find(line), std::string::npos);
	}
	EXPECT_NE(report.find("\tCompressed texture formats: "), std::string::npos);
}

TEST_F(CapabilitiesTest, VendorClassAndVersionNumbersComeFromTheDriverStrings)
{
	ASSERT_TRUE(context.ok);
	struct Case {
		const char* vendor;
		const char* renderer;
		const char* version;
		const char* glsl;
		const char* flags; ///< A(MD), I(ntel), N(vidia), M(esa)
		const char* gpuVendor;
		int glVersionNum;
		int glslVersionNum;
		const char* why;
	};
	const Case cases[] = {
	    {"ATI Technologies Inc.", "Radeon", "4.6.0", "4.60", "A", "AMD", 46, 460, "the vendor names ATI"},
	    {"Advanced Micro Devices, Inc.", "AMD Radeon Pro", "4.6.0", "4.60", "A", "AMD", 46, 460,
	     "only the renderer names AMD"},
	    {"Advanced Micro Devices, Inc.", "Radeon", "4.6.0", "4.60", "", "Unknown", 46, 460,
	     "neither pattern (trailing blanks count)"},
	    {"NVIDIA", "GeForce", "4.6.0 NVIDIA 550.54", "4.60 NVIDIA", "", "Unknown", 46, 460,
	     "NVIDIA without a trailing blank"},
	    {"NVIDIA Corporation", "GeForce RTX", "4.6.0 NVIDIA 550.54", "4.60 NVIDIA", "N", "Nvidia", 46, 460,
	     "the usual NVIDIA vendor"},
	    {"Intel", "Mesa Intel(R) UHD", "4.6 (Core Profile) Mesa 23.1", "4.60", "IM", "Intel", 46, 460,
	     "Intel on Mesa is Intel first"},
	    {"Mesa/X.org", "llvmpipe", "4.5 (Compatibility Profile) Mesa 22.3.6", "4.50", "M", "Mesa/X.org", 45, 450,
	     "an unknown Mesa vendor is kept as it is"},
	    {"Acme", "Acme GPU", "garbage", "4.10", "", "Unknown", 0, 410, "an unparsable version keeps 0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Cleared for each row, so that the unparsable version shows the initial 0 and not the 45
		// of the row before it.
		globalRenderingInfo = GlobalRenderingInfo{};
		InjectStrings(c.vendor, c.renderer, c.version, c.glsl);
		Detect();
		const CGlobalRendering& gr = *globalRendering;
		// The letters are joined in the fixed order A, I, N, M, and a row has to spell its flags
		// that way: Intel on Mesa is "IM", not "MI".
		const std::string flags = std::string(gr.haveAMD ? "A" : "") + (gr.haveIntel ? "I" : "") +
		                          (gr.haveNvidia ? "N" : "") + (gr.haveMesa ? "M" : "");
		EXPECT_EQ(flags, c.flags);
		EXPECT_STREQ(globalRenderingInfo.gpuVendor, c.gpuVendor);
		EXPECT_EQ(globalRenderingInfo.glVersionNum, c.glVersionNum);
		EXPECT_EQ(globalRenderingInfo.glslVersionNum, c.glslVersionNum);
		GL::fn.GetString = realGetString;
	}
	// The record still holds the last row of the table, so the unparsable row has to stay last.
	EXPECT_STREQ(globalRenderingInfo.glVersionShort, "garbage");
}

TEST_F(CapabilitiesTest, AtiHacksFollowTheSettingAndForceTheDepth)
{
	ASSERT_TRUE(context.ok);
	struct Case {
		const char* setting;
		const char* renderer;
		bool amdHacks;
	};
	// With -1 the strings decide, and the AMD renderer on Mesa gets no hacks. 1 and 0 override the
	// strings: 1 turns the hacks on even for llvmpipe.
	const Case cases[] = {
	    {"-1", "AMD Radeon (radeonsi) Mesa ", false},
	    {"-1", "AMD Radeon Pro", true},
	    {"1", "llvmpipe", true},
	    {"0", "AMD Radeon Pro", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.setting) + " " + c.renderer);
		configHandler->SetString("AtiHacks", c.setting);
		// Starts at something other than 24, so the check below proves that the detection changed
		// it.
		globalRendering->supportDepthBufferBitDepth = 16;
		InjectStrings("Advanced Micro Devices, Inc.", c.renderer, "4.5.0", "4.50");
		Detect();
		EXPECT_EQ(globalRendering->amdHacks, c.amdHacks);
		if (c.amdHacks) {
			EXPECT_EQ(globalRendering->supportDepthBufferBitDepth, 24);
		}
		GL::fn.GetString = realGetString;
	}
}

TEST_F(CapabilitiesTest, MissingDriverOrShadersEndStartUp)
{
	ASSERT_TRUE(context.ok);
	struct Case {
		const char* vendor;
		const char* glsl;
		const char* error;
	};
	// The first row fails on the vendor although its GLSL version is valid. The second gets past
	// the vendor and fails on the null GLSL string.
	const Case cases[] = {
	    {"Unknown vendor", "4.50", "OpenGL drivers not installed, aborting"},
	    {"Mesa", nullptr, "OpenGL shaders not supported, aborting"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.error);
		InjectStrings(c.vendor, "r", "4.5", c.glsl);
		char sdlText[64] = {};
		char memText[64] = "unknown";
		try {
			globalRendering->QueryVersionInfo(sdlText, memText);
			ADD_FAILURE() << "no error";
		} catch (const unsupported_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
		// Restored whether or not the query threw, since the catch block falls through to here.
		GL::fn.GetString = realGetString;
	}
}

TEST_F(CapabilitiesTest, MissingRequiredExtensionsAreNamedInCompatibilityContextsOnly)
{
	ASSERT_TRUE(context.ok);
	ScopedGLTable table;
	// The error message quotes these two fields. No version query runs in this test, so they are
	// filled by hand.
	globalRenderingInfo.glRenderer = "llvmpipe";
	globalRenderingInfo.glVersion = "4.5";
	// Two are cleared at once to show that the message collects every missing name in one pair of
	// braces behind a single GL_ARB_ prefix.
	GL::ext.ARB_texture_float = false;
	GL::ext.ARB_framebuffer_object = false;
	try {
		globalRendering->CheckGLExtensions();
		ADD_FAILURE() << "no error";
	} catch (const unsupported_error& e) {
		EXPECT_STREQ(e.what(), "OpenGL extension(s) GL_ARB_{ texture_float  framebuffer_object } not found; update "
		                       "your GPU drivers!\n  GL renderer: llvmpipe\n  GL  version: 4.5\n");
	}
	// The two extensions from above are still missing and a third joins them, so a true result can
	// only mean that the test was skipped.
	globalRenderingInfo.glContextIsCore = true;
	GL::ext.ARB_multitexture = false;
	EXPECT_TRUE(globalRendering->CheckGLExtensions()) << "core contexts skip the test";
}

namespace {
// The fake query is a plain function without captures, so its answers have to live at namespace
// scope.
GLint nvxTotal = 0;
GLint nvxAvailable = 0;
GLint atiValues[4] = {};
void GLAPIENTRY MemoryGetIntegerv(GLenum name, GLint* value)
{
	switch (name) {
	case GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX:
		*value = nvxTotal;
		break;
	case GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX:
		*value = nvxAvailable;
		break;
	case GL_TEXTURE_FREE_MEMORY_ATI:
		// This query writes four integers where the others write one, so the caller's buffer must
		// have room for four.
		std::memcpy(value, atiValues, sizeof(atiValues));
		break;
	default:
		*value = 0;
	}
}
} // namespace

TEST(GetAvailableVideoRAM, TheVendorsFirstLetterPicksTheQuery)
{
	ScopedGLTable table;
	GL::fn.GetIntegerv = &MemoryGetIntegerv;
	// The total is smaller than the available figure on purpose: the result puts the larger one
	// first, {4000, 1000}, whichever query gave it.
	nvxTotal = 1000;
	nvxAvailable = 4000;
	// Only elements 0 and 2 are added: 300 + 20 = 320. The 7 and the 9 would show in the sum if a
	// wrong element were read.
	atiValues[0] = 300;
	atiValues[1] = 7;
	atiValues[2] = 20;
	atiValues[3] = 9;
	struct Case {
		const char* vendor;
		bool nvx;
		bool ati;
		bool ok;
		std::array<int, 2> memory;
		const char* why;
	};
	// The first letter is compared with its case: "nouveau" is not taken for NVIDIA, so with NVX
	// absent it falls through to the ATI query.
	const Case cases[] = {
	    {"NVIDIA Corporation", true, false, true, {4000, 1000}, "larger is total"},
	    {"NVIDIA Corporation", false, true, false, {-5, -5}, "N asks NVX only"},
	    {"ATI Technologies", false, true, true, {320, 320}, "pool plus auxiliary, both figures"},
	    {"Intel", true, true, false, {-5, -5}, "no query for Intel"},
	    {"Mesa/X.org", true, true, false, {-5, -5}, "Mesa's query is not offered here"},
	    {"nouveau", false, true, true, {320, 320}, "other vendors try NVX, then ATI"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GL::ext.NVX_gpu_memory_info = c.nvx;
		GL::ext.ATI_meminfo = c.ati;
		// The -5 marks untouched memory, and rows that fail expect it back unchanged.
		std::array<int, 2> memory = {-5, -5};
		EXPECT_EQ(GetAvailableVideoRAM(memory, c.vendor), c.ok);
		EXPECT_EQ(memory, c.memory);
	}
}
