// The shadow map on Mesa's software renderer over a loaded flat map of 1024 x 1024 world units: the pass
// masks of the settings, what Init makes for each setting, Reload's parsing and
// clamping, the generation programs' version lines and their one fallback, the
// projection's corner cases, the sun below the horizon, and a box between sun
// and ground whose shadow covers exactly the ground it hides from the sun.
#include "Rendering/ShadowHandler.h"

#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Reads a shader from the base content next to the test data. A file that cannot be opened gives
// an empty string and no error here, so a wrong path shows up later as a program that fails to
// build.
std::string BaseShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Maps archive paths to file contents in the form SetBaseFiles takes. It returns a fresh copy, so
// a case can replace one shader without touching the files on disk.
std::map<std::string, std::string> ShadowShaders()
{
	std::map<std::string, std::string> files;
	for (const char* name : {"ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl", "ShadowGenVertMapProg.glsl",
	                         "ShadowGenVertProgGL4.glsl", "ShadowGenFragProgGL4.glsl"})
		files[std::string("shaders/GLSL/") + name] = BaseShader(name);
	return files;
}

// Asks the driver for the real width of level 0 rather than trusting the handler's own fields. It
// leaves no 2D texture bound on the active unit.
int TextureWidth(unsigned int tex)
{
	GLint w = 0;
	glBindTexture(GL_TEXTURE_2D, tex);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
	glBindTexture(GL_TEXTURE_2D, 0);
	return w;
}

// Leaves the default framebuffer bound, whatever was bound before.
GLenum FramebufferStatus(unsigned int fbo)
{
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	return status;
}

/// The hooks a case installs: the shadow camera is the GL matrix stacks and the viewport.
struct SCaseHooks {
	// The hooks are lambdas without captures, so their state has to be static. It survives from
	// one case to the next, which is why SetUp resets it.
	static inline float4 sun = float4(0.0f, 1.0f, 0.0f, 1.0f);
	static inline std::vector<std::string> passes;
	static inline std::function<void()> drawModels;

	// The lambdas read the static state when they are called, so a case may change the sun or the
	// model drawing after Init.
	static SShadowHandlerHooks Make()
	{
		SShadowHandlerHooks h;
		// Leaves the model-view stack selected, so drawing code works with the shadow camera's
		// matrices through the fixed-function state.
		h.loadShadowCamera = [](const SShadowCameraState& s) {
			glViewport(0, 0, s.viewportSize, s.viewportSize);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(s.drawProjection.m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(s.drawView.m);
		};
		h.skyLightDir = [] { return sun; };
		h.drawGrassShadow = [] { passes.push_back("grass"); };
		h.drawProjectilesOpaque = [] { passes.push_back("projectiles"); };
		h.drawProjectilesTransparent = [] { passes.push_back("projectiles-transparent"); };
		h.drawModelShadows = [] {
			passes.push_back("models");
			// Calling an empty std::function throws, so cases that only look at the pass list
			// leave it unset.
			if (drawModels)
				drawModels();
		};
		return h;
	}
};
} // namespace

// A positive setting gives 0x1E & ~setting: 6 clears the bits 2 and 4 and leaves 0x18, and 30
// clears all four. Bit 0 belongs to no pass, so 2 and 3 give the same mask. Zero and -1 give no
// passes at all.
TEST(ShadowPassMask, EachSetBitOfTheSettingSwitchesItsPassOff)
{
	const std::vector<std::pair<int, std::uint32_t>> cases{{-1, 0x00}, {0, 0x00}, {1, 0x1E}, {2, 0x1C},
	                                                       {3, 0x1C},  {4, 0x1A}, {6, 0x18}, {30, 0x00}};
	for (const auto& [setting, mask] : cases)
		EXPECT_EQ(CShadowHandler::PassMaskOf(setting), mask) << setting;
}

class ShadowHandlerTest : public CLoadedMapTest {
protected:
	// Two handlers take part, the member used by nearly every case and the global one that the box
	// case draws through, and both get the test hooks. The base files are set before the map is
	// loaded, and a case that swaps shaders repeats that order.
	void SetUp() override
	{
		ASSERT_TRUE(context.ok);
		// each case is a program start of its own
		CShadowHandler::firstInit = true;
		// Static like firstInit, so without the reset the result of one case would decide whether
		// shadows are available in the next.
		CShadowHandler::shadowsSupported = false;
		savedHooks = shadowHandler.peers;
		shadowHandler.peers = handler.peers = SCaseHooks::Make();
		SCaseHooks::sun = float4(0.0f, 1.0f, 0.0f, 1.0f);
		SCaseHooks::passes.clear();
		SCaseHooks::drawModels = nullptr;
		// Makes the driver's features the same on each run; the shader version case relies on this
		// flag to see #version 420.
		globalRendering->supportFragDepthLayout = true;
		globalRendering->supportDepthBufferBitDepth = 24;
		SetBaseFiles(ShadowShaders());
		LoadFlatMap();
	}
	// Kill runs first, while the shader handler and the GL context still exist. The global
	// handler's hooks are put back last.
	void TearDown() override
	{
		handler.Kill();
		CShaderHandler::FreeInstance();
		shadowHandler.peers = savedHooks;
	}

	/// 128 x 128 squares (1024 x 1024 world units) at height 0.
	void LoadFlatMap()
	{
		LoadMap(MakeMapSpec(
		    128, 128, [](int, int) { return uint16_t(0); }, 0.0f, 100.0f));
	}

	// Only writes the settings; a handler picks them up at its next Init.
	void Configure(int shadows, int size = 256, int projection = 0, bool colour = true)
	{
		configHandler->Set("Shadows", shadows);
		configHandler->Set("ShadowMapSize", size);
		configHandler->Set("ShadowProjectionMode", projection);
		configHandler->Set("ShadowColorMode", colour);
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(64, 64)};
	ScopedGlobalRendering rendering;
	// Declared after the context and the rendering state, so it is destroyed before them.
	CShadowHandler handler;
	SShadowHandlerHooks savedHooks;
};

// Shadows 0 is not the same as -1. With 0 the handler still makes a complete framebuffer with 1 x
// 1 textures and reports support, but is not ready; with -1 it makes nothing and reports no
// support.
TEST_F(ShadowHandlerTest, InitMakesWhatTheSettingAsksFor)
{
	struct SCase {
		int shadows;
		int size;
		int texels;
		bool ready;
		bool supported;
	};
	const std::vector<SCase> cases{
	    {2, 2048, 2048, true, true}, {0, 2048, 1, false, true}, {1, 64, 64, true, true}, {-1, 2048, 0, false, false}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "Shadows " << c.shadows);
		// Each row stands for a new program start; without these resets the earlier rows would
		// influence the later ones.
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
		Configure(c.shadows, c.size);
		handler.Init(SCaseHooks::Make());
		EXPECT_EQ(handler.shadowsReady, c.ready);
		EXPECT_EQ(CShadowHandler::shadowsSupported, c.supported);
		EXPECT_EQ(handler.passMask, CShadowHandler::PassMaskOf(c.shadows));
		if (c.texels > 0) {
			EXPECT_EQ(FramebufferStatus(handler.GetShadowMapFBO().GetId()),
			          static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
			EXPECT_EQ(TextureWidth(handler.depthTexture), c.texels);
			EXPECT_EQ(TextureWidth(handler.colorTexture), c.texels);
		} else {
			EXPECT_EQ(handler.depthTexture, 0u);
			EXPECT_FALSE(handler.GetShadowMapFBO().IsValid());
		}
		for (const auto slot : {CShadowHandler::SHADOWGEN_PROGRAM_MODEL, CShadowHandler::SHADOWGEN_PROGRAM_MAP,
		                        CShadowHandler::SHADOWGEN_PROGRAM_PROJ_OPAQ}) {
			Shader::IProgramObject* po = handler.GetShadowGenProg(slot);
			// The generation programs exist exactly when the handler is ready, so callers have to
			// expect null otherwise.
			EXPECT_EQ(po != nullptr, c.ready);
			if (po != nullptr) {
				EXPECT_TRUE(po->IsValid()) << po->GetName() << ": " << po->GetLog();
			}
		}
		// Frees this row's textures and programs, so the next Init starts from nothing.
		handler.Kill();
	}
}

// The first Init sees -1 and settles that shadows are unsupported. firstInit is not reset before
// the Reload, so the new value 1 reaches the settings but creates no texture.
TEST_F(ShadowHandlerTest, ForcedOffAtStartStaysOffAfterAReload)
{
	Configure(-1);
	handler.Init(SCaseHooks::Make());
	handler.Reload("1");
	EXPECT_EQ(configHandler->GetString("Shadows"), "1") << "the setting is still written";
	EXPECT_FALSE(handler.shadowsReady);
	EXPECT_EQ(handler.depthTexture, 0u);
}

TEST_F(ShadowHandlerTest, UnusableSettingsAreReadAsTheNearestSoundOnes)
{
	// only a hand-edited file holds these: Reload clamps its own writes
	Configure(0, 100000, 7);
	handler.Init(SCaseHooks::Make());
	// With Shadows 0 the textures stay at 1 x 1, so the limit of 16384 can be checked without
	// allocating a map of that size.
	EXPECT_EQ(handler.textureSize, 16384);
	EXPECT_EQ(handler.projectionMode, CShadowHandler::SHADOWPROJ_FRUSTUM);
}

// The arguments are, in order, shadows, map size, projection mode and colour mode, and those left
// out keep their current value. "0 100000 9 5" is stored as 0, 16384, 2 and 1. A null argument
// steps the shadow setting instead, and the step after 15 is 0.
TEST_F(ShadowHandlerTest, ReloadParsesClampsAndStepsTheSettings)
{
	struct SCase {
		int shadowsBefore;
		const char* args;
		std::vector<std::string> stored;
	};
	const std::vector<SCase> cases{
	    {2, "0 100000 9 5", {"0", "16384", "2", "1"}},
	    {15, nullptr, {"0", "512", "0", "1"}},
	    {0, "-1 -5 -2 0", {"0", "512", "0", "0"}},
	    {0, "3", {"3", "512", "0", "1"}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.args != nullptr ? c.args : "(none)");
		Configure(c.shadowsBefore, 512, 0, true);
		handler.Init(SCaseHooks::Make());
		handler.Reload(c.args);
		const std::vector<std::string> stored{
		    configHandler->GetString("Shadows"), configHandler->GetString("ShadowMapSize"),
		    configHandler->GetString("ShadowProjectionMode"), configHandler->GetString("ShadowColorMode")};
		EXPECT_EQ(stored, c.stored);
		EXPECT_EQ(handler.shadowsSetting, std::stoi(c.stored[0])) << "initialised again from what was written";
		handler.Kill();
	}
}

TEST_F(ShadowHandlerTest, ReloadWithTheCurrentValuesChangesNothing)
{
	Configure(1, 512, 1, true);
	handler.Init(SCaseHooks::Make());
	const unsigned int depth = handler.depthTexture;
	// Changes the stored size behind the handler's back. Reload compares its arguments with the
	// values the handler runs on, still 512, finds no difference and returns; a write would have
	// turned the 1024 back into 512.
	configHandler->Set("ShadowMapSize", 1024);
	handler.Reload("1 512 1 1");
	EXPECT_EQ(handler.depthTexture, depth);
	EXPECT_EQ(configHandler->GetString("ShadowMapSize"), "1024") << "no write";
}

TEST_F(ShadowHandlerTest, FragmentStagesTakeTheDepthLayoutVersionAndFallBackOnce)
{
	std::vector<std::string> fragmentSources;
	// The replacement function has no captures and reaches the local vector through this static
	// pointer. The vector is declared before the recorder and therefore outlives it.
	static std::vector<std::string>* sink = nullptr;
	sink = &fragmentSources;
	CGLRecorder recorder;
	GL_FAKE(recorder, ShaderSource,
	        ([](GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
		        GLint type = 0;
		        // glShaderSource gets only the shader's id, so the stage type has to be queried.
		        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
		        std::string text;
		        for (GLsizei i = 0; i < count; ++i)
			        text += (lengths != nullptr && lengths[i] >= 0) ? std::string(strings[i], lengths[i]) : strings[i];
		        // The line break after the name matches only a line that ends there, which selects
		        // the model program's define. Just the text before the first #define is kept,
		        // since that is where the version line stands.
		        if (type == GL_FRAGMENT_SHADER && text.find("SHADOWGEN_PROGRAM_MODEL\n") != std::string::npos)
			        sink->push_back(text.substr(0, text.find("#define")));
		        // Passes the source on to the driver; without this the shaders would stay empty
		        // and no program could be built.
		        CGLRecorder::Original<&GL::FunctionTable::ShaderSource>()(shader, count, strings, lengths);
	        }));
	Configure(1);
	handler.Init(SCaseHooks::Make());
	ASSERT_EQ(fragmentSources.size(), 1u);
	EXPECT_NE(fragmentSources[0].find("#version 420\n"), std::string::npos);

	// a stage that the driver refuses above 1.30 is built again once, as 1.30
	handler.Kill();
	// Forgets the source of the first build, so the two entries expected below both come from the
	// second Init.
	fragmentSources.clear();
	std::map<std::string, std::string> files = ShadowShaders();
	// This stage fails for any version above 130 and compiles at 130. The first attempt at 420 is
	// therefore refused, and exactly one more attempt follows.
	files["shaders/GLSL/ShadowGenFragProg.glsl"] =
	    "#if __VERSION__ > 130\n#error the driver refuses this stage\n#endif\n"
	    "out vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";
	SetBaseFiles(files);
	// Loads the map anew after the files were replaced, in the same order as in SetUp.
	UnloadMap();
	LoadFlatMap();
	handler.Init(SCaseHooks::Make());
	ASSERT_EQ(fragmentSources.size(), 2u);
	EXPECT_NE(fragmentSources[0].find("#version 420\n"), std::string::npos);
	EXPECT_NE(fragmentSources[1].find("#version 130\n"), std::string::npos);
	EXPECT_TRUE(handler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL)->IsValid());
}

TEST_F(ShadowHandlerTest, AnOverheadSunSpansTheWholeMapAndTheCacheKeepsItsCentre)
{
	Configure(1, 256, CShadowHandler::SHADOWPROJ_MAP);
	handler.Init(SCaseHooks::Make());
	const float radius = readMap->GetBoundingRadius();
	ASSERT_GT(radius, 0.0f);
	float3 centre;
	EXPECT_FLOAT_EQ(handler.GetOrthoProjectedMapRadius(float3(0.0f, 1.0f, 0.0f), centre), 2.0f * radius);
	// The centre of a map 1024 units wide, 1024 / 2 = 512.
	EXPECT_FLOAT_EQ(centre.x, 512.0f);
	EXPECT_FLOAT_EQ(centre.z, 512.0f);

	// The start values are deliberately wrong. The direction differs from the last one by only
	// 0.00005 in z, close enough to reuse the cached extent, and the function still has to fill in
	// the centre.
	float3 other(-1.0f, -1.0f, -1.0f);
	EXPECT_FLOAT_EQ(handler.GetOrthoProjectedMapRadius(float3(0.0f, 1.0f, 0.00005f), other), 2.0f * radius);
	EXPECT_EQ(other, centre) << "a cached extent hands out its centre too";
}

TEST_F(ShadowHandlerTest, FrustumCornersAreClampedNearTheMapAndTheExtentByItsSize)
{
	Configure(1, 256, CShadowHandler::SHADOWPROJ_FRUSTUM);
	handler.Init(SCaseHooks::Make());
	// A view volume far larger than the map, at x and z of -9000 and 9000. The corners have to end
	// up within 200 units of the map, so between -200 and 1224.
	const float3 far[8] = {{-9000, 50, -9000}, {9000, 50, -9000}, {9000, 50, 9000}, {-9000, 50, 9000},
	                       {-9000, 60, -9000}, {9000, 60, -9000}, {9000, 60, 9000}, {-9000, 60, 9000}};
	float3 corners[8];
	handler.CalcShadowProjectionPos(far, corners);
	for (const float3& c : corners) {
		EXPECT_GE(c.x, -200.0f);
		EXPECT_LE(c.x, 1024.0f + 200.0f);
		EXPECT_GE(c.z, -200.0f);
		EXPECT_LE(c.z, 1024.0f + 200.0f);
	}
	CMatrix44f basis;
	float3 centre;
	// However large the view volume, the extent never exceeds the one for the whole map, which
	// would otherwise waste shadow map texels.
	EXPECT_LE(handler.GetOrthoProjectedFrustumRadius(far, basis, centre), 2.0f * readMap->GetBoundingRadius());
}

TEST_F(ShadowHandlerTest, ASunBelowTheHorizonClearsTheMapAndDrawsNothing)
{
	Configure(1, 64);
	handler.Init(SCaseHooks::Make());
	// something translucent was drawn into the colour map earlier
	glBindFramebuffer(GL_FRAMEBUFFER, handler.GetShadowMapFBO().GetId());
	// Fills the colour map with grey, 0.2 * 255 = 51, so that white in the check below can only
	// come from the handler's own clear.
	glClearColor(0.2f, 0.2f, 0.2f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);

	// Only w changes to 0 while the direction still points up, so it is w that switches the
	// drawing off.
	SCaseHooks::sun = float4(0.0f, 1.0f, 0.0f, 0.0f);
	handler.CreateShadows(nullptr);
	EXPECT_TRUE(SCaseHooks::passes.empty());
	// A row has 64 * 3 = 192 bytes, a multiple of 4, so GL's default row alignment adds no padding
	// and the last byte belongs to the last texel.
	std::vector<unsigned char> rgb(64 * 64 * 3);
	glBindTexture(GL_TEXTURE_2D, handler.colorTexture);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(rgb[0], 255);
	EXPECT_EQ(rgb[rgb.size() - 1], 255);
	EXPECT_FALSE(handler.drawingShadows);
}

// Setting 4 leaves the mask 0x1A, which lacks the models. Setting 24 leaves 0x06, of which only
// the models reach a hook. The order is part of the check: transparent projectiles come after the
// models.
TEST_F(ShadowHandlerTest, ThePassesFollowTheMask)
{
	struct SCase {
		int shadows;
		std::vector<std::string> passes;
	};
	const std::vector<SCase> cases{
	    {1, {"grass", "projectiles", "models", "projectiles-transparent"}},
	    {4, {"grass", "projectiles", "projectiles-transparent"}},
	    {24, {"models"}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.shadows);
		Configure(c.shadows, 64);
		handler.Init(SCaseHooks::Make());
		SCaseHooks::passes.clear();
		handler.CreateShadows(nullptr);
		EXPECT_EQ(SCaseHooks::passes, c.passes);
		handler.Kill();
	}
}

namespace {
// The box floats 40 units above the ground, so with a slanted sun its shadow lies beside its
// footprint instead of under it.
constexpr float BoxMin[3] = {200.0f, 40.0f, 220.0f};
constexpr float BoxMax[3] = {300.0f, 80.0f, 280.0f};

void DrawBox()
{
	const float* a = BoxMin;
	const float* b = BoxMax;
	const float v[6][4][3] = {
	    {{a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], b[1], a[2]}, {a[0], b[1], a[2]}},
	    {{a[0], a[1], b[2]}, {b[0], a[1], b[2]}, {b[0], b[1], b[2]}, {a[0], b[1], b[2]}},
	    {{a[0], a[1], a[2]}, {a[0], b[1], a[2]}, {a[0], b[1], b[2]}, {a[0], a[1], b[2]}},
	    {{b[0], a[1], a[2]}, {b[0], b[1], a[2]}, {b[0], b[1], b[2]}, {b[0], a[1], b[2]}},
	    {{a[0], a[1], a[2]}, {b[0], a[1], a[2]}, {b[0], a[1], b[2]}, {a[0], a[1], b[2]}},
	    {{a[0], b[1], a[2]}, {b[0], b[1], a[2]}, {b[0], b[1], b[2]}, {a[0], b[1], b[2]}},
	};
	Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL);
	(void)po;
	// The six faces are not wound consistently, so culling would drop some of them.
	glDisable(GL_CULL_FACE);
	glEnableClientState(GL_VERTEX_ARRAY);
	// Points into a local array, which works because glDrawArrays reads client memory before it
	// returns.
	glVertexPointer(3, GL_FLOAT, 0, v);
	glDrawArrays(GL_QUADS, 0, 24);
	glDisableClientState(GL_VERTEX_ARRAY);
}

/// Whether the ray from p towards the sun s meets the box.
bool InBoxShadow(const float3& p, const float3& s)
{
	// Intersects the ray with the box one axis at a time and keeps the overlap of the three
	// ranges. Starting at 0 ignores anything behind p. With the direction (1, 1, 0.5), the point
	// (200, 0, 220) gives 0..100, 40..80 and 0..120, overlap 40..80, so it is shaded. For (300, 0,
	// 220) the x range is -100..0, which leaves no overlap.
	float tMin = 0.0f;
	float tMax = 1e30f;
	const float o[3] = {p.x, p.y, p.z};
	const float d[3] = {s.x, s.y, s.z};
	for (int k = 0; k < 3; ++k) {
		// Along an axis the ray does not move on, dividing would blow up; the ray misses if it
		// starts outside that range, and otherwise the axis sets no limit.
		if (std::fabs(d[k]) < 1e-9f) {
			if (o[k] < BoxMin[k] || o[k] > BoxMax[k])
				return false;
			continue;
		}
		float t0 = (BoxMin[k] - o[k]) / d[k];
		float t1 = (BoxMax[k] - o[k]) / d[k];
		if (t0 > t1)
			std::swap(t0, t1);
		tMin = std::max(tMin, t0);
		tMax = std::min(tMax, t1);
	}
	return tMin <= tMax;
}

// Does not look at the compile status; a broken stage shows up in the link check of the caller.
GLuint Compile(GLenum type, const char* text)
{
	const GLuint s = glCreateShader(type);
	glShaderSource(s, 1, &text, nullptr);
	glCompileShader(s);
	return s;
}
} // namespace

// Draws the box into the shadow map, renders the ground from above using that map, and compares
// each pixel with a ray test computed on the CPU. It uses the global handler, because DrawBox and
// the drawing hook refer to it.
TEST_F(ShadowHandlerTest, ABoxBetweenSunAndGroundDarkensExactlyTheGroundItHides)
{
	constexpr int N = 128;
	const float3 sun = float3(1.0f, 1.0f, 0.5f).Normalize();
	struct SCase {
		const char* what;
		int mode;
	};
	for (const SCase c : {SCase{"map extent", CShadowHandler::SHADOWPROJ_MAP},
	                      SCase{"player frustum", CShadowHandler::SHADOWPROJ_FRUSTUM}}) {
		SCOPED_TRACE(c.what);
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
		// Setting 24 switches off the grass and projectile passes and keeps the models, so the box
		// is drawn through drawModels.
		Configure(24, 1024, c.mode);
		shadowHandler.Init(SCaseHooks::Make());
		ASSERT_TRUE(shadowHandler.shadowsReady);
		SCaseHooks::sun = float4(sun, 1.0f);
		// Enables the handler's model program only around the box, since the hook is called for
		// the whole model pass.
		SCaseHooks::drawModels = [] {
			Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL);
			po->Enable();
			DrawBox();
			po->Disable();
		};
		// a player looking down on the whole map
		const float3 dirs[3] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
		// The corners reach from height 300 down to -100 over the full map, so the ground and the
		// box both lie inside the view volume.
		const float3 corners[8] = {{0, 300, 0},  {1024, 300, 0},  {1024, 300, 1024},  {0, 300, 1024},
		                           {0, -100, 0}, {1024, -100, 0}, {1024, -100, 1024}, {0, -100, 1024}};
		// The matrices have to be set before CreateShadows, which draws with them, and
		// GetShadowViewMatrix below has to return the same ones.
		shadowHandler.SetShadowMatrix(dirs, corners);
		shadowHandler.CreateShadows(nullptr);
		FBO::Unbind();

		// the ground seen from straight above, 8 world units a pixel, lit where the map lets the sun through
		FBO target;
		target.Init(false);
		target.Bind();
		target.CreateRenderBuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, N, N);
		ASSERT_TRUE(target.CheckStatus("ground"));
		const GLuint prog = glCreateProgram();
		// Maps world x and z from 0..1024 to -1..1, so pixel column i follows x and row j follows
		// z. That lets the check below turn a pixel back into a ground position.
		glAttachShader(prog, Compile(GL_VERTEX_SHADER, "#version 130\nout vec3 wp;\nvoid main() { wp = gl_Vertex.xyz;"
		                                               " gl_Position = vec4(wp.x / 512.0 - 1.0, wp.z / 512.0 - 1.0,"
		                                               " 0.0, 1.0); }\n"));
		// Adding 0.5 moves the shadow view's centred coordinates into texture range. The offset of
		// 0.001 in depth keeps a surface from being shaded by its own stored depth.
		glAttachShader(prog, Compile(GL_FRAGMENT_SHADER,
		                             "#version 130\nuniform sampler2DShadow shadowTex;\nuniform mat4 shadowView;\n"
		                             "in vec3 wp;\nvoid main() { vec4 lp = shadowView * vec4(wp, 1.0);"
		                             " lp.xy += vec2(0.5);"
		                             " float lit = shadow2D(shadowTex, vec3(lp.xy, lp.z - 0.001)).r;"
		                             " gl_FragColor = vec4(vec3(lit), 1.0); }\n"));
		glLinkProgram(prog);
		GLint linked = 0;
		glGetProgramiv(prog, GL_LINK_STATUS, &linked);
		ASSERT_EQ(linked, GL_TRUE);
		glUseProgram(prog);
		// Has to name the same unit as GL_TEXTURE0, where the shadow texture is set up below.
		glUniform1i(glGetUniformLocation(prog, "shadowTex"), 0);
		glUniformMatrix4fv(glGetUniformLocation(prog, "shadowView"), 1, GL_FALSE,
		                   shadowHandler.GetShadowViewMatrix().m);
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE0);
		glViewport(0, 0, N, N);
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_BLEND);
		const float plane[4][3] = {{0, 0, 0}, {1024, 0, 0}, {1024, 0, 1024}, {0, 0, 1024}};
		glEnableClientState(GL_VERTEX_ARRAY);
		glVertexPointer(3, GL_FLOAT, 0, plane);
		glDrawArrays(GL_QUADS, 0, 4);
		glDisableClientState(GL_VERTEX_ARRAY);
		shadowHandler.ResetShadowTexSampler(GL_TEXTURE0);
		glUseProgram(0);
		glDeleteProgram(prog);

		std::vector<unsigned char> px(N * N * 4);
		glReadPixels(0, 0, N, N, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		FBO::Unbind();

		const auto expected = [&](int i, int j) {
			// Takes the centre of the pixel: i = 0 lies at 4 world units and i = 127 at 1020.
			const float3 p((i + 0.5f) * 8.0f, 0.0f, (j + 0.5f) * 8.0f);
			return InBoxShadow(p, sun);
		};
		int dark = 0;
		int wrong = 0;
		for (int j = 0; j < N; ++j) {
			for (int i = 0; i < N; ++i) {
				// Reads the red byte, which holds the lit share; filtering gives values in
				// between, and less than half counts as shadow.
				const bool isDark = px[(j * N + i) * 4] < 128;
				dark += isDark ? 1 : 0;
				if (isDark == expected(i, j))
					continue;
				// within a texel of the outline either answer is right
				bool nearEdge = false;
				// Looks at the eight neighbours, clamped to the image. If the expected answer
				// changes among them, the pixel is on the outline and its mismatch is not counted.
				for (int dj = -1; dj <= 1 && !nearEdge; ++dj)
					for (int di = -1; di <= 1 && !nearEdge; ++di)
						nearEdge =
						    expected(std::clamp(i + di, 0, N - 1), std::clamp(j + dj, 0, N - 1)) != expected(i, j);
				wrong += nearEdge ? 0 : 1;
			}
		}
		// The exact shadow covers 10400 square units, and at 8 * 8 units a pixel that is about 162
		// pixels, so 60 leaves ample room for the outline.
		EXPECT_GT(dark, 60) << "the box casts a shadow";
		EXPECT_EQ(wrong, 0);
		// TearDown kills only the member handler, so the global one has to be shut down here, also
		// before the next mode initialises it.
		shadowHandler.Kill();
	}
}
