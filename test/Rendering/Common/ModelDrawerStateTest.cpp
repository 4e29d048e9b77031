// The model drawer states: the translucency levels of the setting, the team test,
// the exact GL state of the pass brackets (through the recording GL table), the
// program slot of each pass, and the legacy path's programs built from the base
// content on Mesa's software renderer, drawing a lit square in its team colour
// that the shadow map darkens. Also the per-model-type helpers' bindings.
#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Common/ModelDrawerStateGL4.h"
#include "Rendering/Common/ModelDrawerStateGLSL.h"

#include "Map/MapTestUtil.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/TeamHighlight.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Loads one shader source from the base content, found relative to the test data directory. A file
// that can't be opened gives an empty string and no error here, so a wrong path first shows when a
// program built from the text is checked.
std::string BaseShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

/// A state without programs whose Enable and Disable join the recorded GL calls.
class CRecordingState : public IModelDrawerState {
public:
	explicit CRecordingState(bool legacy) : legacy(legacy) {}
	bool CanEnable() const override { return true; }
	bool IsLegacy() const override { return legacy; }
	void Enable(bool deferredPass, bool alphaPass) const override
	{
		// Logging is opt-in, so a state built only for its modes or the team test never asks for a
		// current recorder. With it on, the flags land in the same log as the GL calls, which lets
		// a test pin the order between the two.
		if (recording)
			CGLRecorder::Current().Log("Enable", {std::to_string(deferredPass), std::to_string(alphaPass)});
	}
	void Disable(bool deferredPass) const override
	{
		if (recording)
			CGLRecorder::Current().Log("Disable", {std::to_string(deferredPass)});
	}
	void EnableTextures() const override {}
	void DisableTextures() const override {}
	void SetNanoColor(const float4&) const override {}

	bool legacy;
	bool recording = false;
};

/// Two teams with colours, for the team test and the team colour.
class ScopedTeams {
public:
	// Leaves exactly teams 0 and 1 valid, so 2 is the first index past the count. The highlight
	// reset makes the team colours come out as written here.
	ScopedTeams()
	{
		teamHandler.teams.clear();
		teamHandler.teams.resize(2);
		const unsigned char colours[2][4] = {{200, 100, 50, 255}, {10, 20, 230, 255}};
		for (int t = 0; t < 2; ++t)
			std::copy(colours[t], colours[t] + 4, teamHandler.teams[t].color);
		CTeamHighlight::Reset();
	}
	// Empties the global handler rather than bringing back what it held before.
	~ScopedTeams() { teamHandler.teams.clear(); }
	ScopedTeams(const ScopedTeams&) = delete;
	ScopedTeams& operator=(const ScopedTeams&) = delete;
};

// Stubs each GL call that the pass brackets are expected to make, so they are logged as text in
// call order and a test can compare the whole sequence at once.
void RecordBrackets(CGLRecorder& rec)
{
	GL_STUB(rec, PushAttrib);
	GL_STUB(rec, PopAttrib);
	GL_STUB(rec, PolygonMode);
	GL_STUB(rec, CullFace);
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);
	GL_STUB(rec, AlphaFunc);
	GL_STUB(rec, BlendFunc);
	GL_STUB(rec, DepthMask);
}
} // namespace

TEST(ModelDrawerState, TranslucencyLevelsFollowTheSettingWithALowerBound)
{
	struct SCase {
		float t;
		float4 expected;
		const char* why;
	};
	// The four levels are the opacity 1 - t plus 0, 0.1, 0.2 and 0.4, each capped at 1. For t =
	// 0.7 that is 0.3, 0.4, 0.5 and 0.7; for t = 0 each sum is at least 1. The opacity itself is
	// held at 0.11 or more, which gives 0.11, 0.21, 0.31 and 0.51 for t = 1 and for t = 2 alike.
	const SCase cases[] = {
	    {0.7f, {0.300000012f, 0.400000006f, 0.5f, 0.700000048f}, "the default"},
	    {0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, "opaque saturates every level"},
	    {1.0f, {0.11f, 0.21f, 0.31f, 0.51f}, "invisible stops at 0.11"},
	    {2.0f, {0.11f, 0.21f, 0.31f, 0.51f}, "beyond invisible as well"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const float4 v = IModelDrawerState::AlphaValuesOf(c.t);
		EXPECT_FLOAT_EQ(v.x, c.expected.x);
		EXPECT_FLOAT_EQ(v.y, c.expected.y);
		EXPECT_FLOAT_EQ(v.z, c.expected.z);
		EXPECT_FLOAT_EQ(v.w, c.expected.w);
	}
}

TEST(ModelDrawerState, TeamTestRefusesTeamsOutsideTheCountAndTheShadowPasses)
{
	ScopedTeams teams;
	// CRecordingState does not override SetTeamColor, so these calls reach the base class test
	// that the concrete states are measured against as well.
	const CRecordingState state(true);
	EXPECT_TRUE(state.SetTeamColor(0, 1.0f));
	EXPECT_TRUE(state.SetTeamColor(1, 0.5f));
	EXPECT_FALSE(state.SetTeamColor(2, 1.0f)) << "the team count";
	EXPECT_FALSE(state.SetTeamColor(-1, 1.0f));
	shadowHandler.drawingShadows = true;
	EXPECT_FALSE(state.SetTeamColor(0, 1.0f)) << "during the shadow passes";
	// The handler is global, so the flag has to be cleared by hand. The checks above are EXPECT
	// and not ASSERT, so this line is reached even when one of them fails.
	shadowHandler.drawingShadows = false;
}

TEST(ModelDrawerState, ModesReturnThePreviousValue)
{
	// The setters work on a const state and return the mode they replace, so a caller can put it
	// back afterwards. The three modes are independent: the matrix mode still reports its normal
	// value after the camera mode has changed twice.
	const CRecordingState state(false);
	EXPECT_EQ(state.SetCameraMode(REFRAC_CAMERA), NORMAL_CAMERA);
	EXPECT_EQ(state.SetCameraMode(NORMAL_CAMERA), REFRAC_CAMERA);
	EXPECT_EQ(state.SetMatrixMode(ARRAY_MATMODE), NORMAL_MATMODE);
	EXPECT_EQ(state.SetShadingMode(SKIP_SHADING), NORMAL_SHADING);
	EXPECT_EQ(state.SetShadingMode(NORMAL_SHADING), SKIP_SHADING);
}

TEST(ModelDrawerState, ProgramSlotFollowsShadowsAndTheDeferredPass)
{
	const bool saved = shadowHandler.shadowsReady;
	for (const bool shadows : {false, true}) {
		shadowHandler.shadowsReady = shadows;
		// The slot is 1 for shadows plus 2 for the deferred pass. Shadows with a forward pass give
		// 1, a deferred pass without shadows gives 2, and both together give 3.
		EXPECT_EQ(IModelDrawerState::ProgramSlot(false), shadows ? 1u : 0u);
		EXPECT_EQ(IModelDrawerState::ProgramSlot(true), shadows ? 3u : 2u);
	}
	shadowHandler.shadowsReady = saved;
}

// Compares complete call lists, so an extra, missing or reordered GL call fails. In the opaque
// bracket the fixed state is set before Enable, while in the translucent one the blending and
// depth mask follow it. Both end with Disable and then glPopAttrib. The glAlphaFunc calls appear
// in the legacy rows only, and wireframe changes just the second argument of glPolygonMode.
TEST(ModelDrawerState, BracketsSetExactlyTheirGLState)
{
	struct SCase {
		bool legacy;
		bool wireFrame;
		bool alpha;
		std::vector<std::string> calls;
	};
	const std::vector<SCase> cases = {
	    {true,
	     false,
	     false,
	     {"glPushAttrib(0x2008)", "glPolygonMode(0x408, 0x1b02)", "glCullFace(0x405)", "glEnable(0xb44)",
	      "glAlphaFunc(0x204, 0.5)", "glEnable(0xbc0)", "Enable(0, 0)", "Disable(0)", "glDisable(0xbc0)",
	      "glPopAttrib()"}},
	    {false,
	     true,
	     false,
	     {"glPushAttrib(0x2008)", "glPolygonMode(0x408, 0x1b01)", "glCullFace(0x405)", "glEnable(0xb44)",
	      "Enable(0, 0)", "Disable(0)", "glPopAttrib()"}},
	    {false,
	     false,
	     true,
	     {"glPushAttrib(0x2108)", "glPolygonMode(0x408, 0x1b02)", "Enable(0, 1)", "glEnable(0xde1)", "glEnable(0xbe2)",
	      "glBlendFunc(0x302, 0x303)", "glDepthMask(0)", "Disable(0)", "glPopAttrib()"}},
	    {true,
	     false,
	     true,
	     {"glPushAttrib(0x6108)", "glPolygonMode(0x408, 0x1b02)", "Enable(0, 1)", "glEnable(0xde1)", "glEnable(0xbe2)",
	      "glBlendFunc(0x302, 0x303)", "glEnable(0xbc0)", "glAlphaFunc(0x204, 0.1)", "glDepthMask(0)", "Disable(0)",
	      "glPopAttrib()"}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(std::string(c.legacy ? "legacy" : "modern") + (c.alpha ? " translucent" : " opaque") +
		             (c.wireFrame ? " wireframe" : ""));
		// A new recorder for each case starts with an empty log, so the calls of one case can't
		// leak into the next comparison.
		CGLRecorder rec;
		RecordBrackets(rec);
		CRecordingState state(c.legacy);
		state.recording = true;
		CModelDrawerConcept::wireFrameMode = c.wireFrame;
		if (c.alpha) {
			// The true passed here is not the deferred flag: the expected log shows Enable(0, 1)
			// and Disable(0), a forward pass with alpha on.
			state.SetupAlphaDrawing(true);
			state.ResetAlphaDrawing(true);
		} else {
			state.SetupOpaqueDrawing(false);
			state.ResetOpaqueDrawing(false);
		}
		// The wireframe flag is static and would otherwise carry over into later tests that draw.
		CModelDrawerConcept::wireFrameMode = false;
		EXPECT_EQ(rec.Texts(), c.calls);
	}
}

TEST(ModelDrawerHelper, TexturesBindByModelTypeAndPass)
{
	// The stubbed calls are enough for these helpers, so the test needs no GL context. The order
	// matters in the lists below, because a bind acts on whichever unit was made active last.
	CGLRecorder rec;
	GL_STUB(rec, ActiveTexture);
	GL_STUB(rec, BindTexture);
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);

	// a Q3O texture type without a material binds no texture rather than reading past the store
	CModelDrawerHelper::BindModelTypeTexture(1, 1000);
	EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glActiveTexture(0x84c1)", "glBindTexture(0xde1, 0x0)",
	                                                 "glActiveTexture(0x84c0)", "glBindTexture(0xde1, 0x0)"}));
	rec.Clear();
	// In a shadow pass only unit 0 is used, and it is switched on and off around the bind. In the
	// normal pass above, units 1 and 0 are bound and nothing is enabled, and unit 0 is left
	// active.
	shadowHandler.drawingShadows = true;
	CModelDrawerHelper::BindModelTypeTexture(2, 1000);
	CModelDrawerHelper::UnbindModelTypeTexture(2);
	shadowHandler.drawingShadows = false;
	EXPECT_EQ(rec.Texts(),
	          (std::vector<std::string>{"glActiveTexture(0x84c0)", "glEnable(0xde1)", "glBindTexture(0xde1, 0x0)",
	                                    "glBindTexture(0xde1, 0x0)", "glDisable(0xde1)", "glActiveTexture(0x84c0)"}));
	rec.Clear();
	// 3DO models draw both faces
	CModelDrawerHelper::PushModelRenderState(0);
	CModelDrawerHelper::PopModelRenderState(0);
	// Types 1 and 2 must add no calls, so the log holds only the pair made by type 0. Push and pop
	// therefore have to be called with the same type, or face culling would stay switched off.
	CModelDrawerHelper::PushModelRenderState(1);
	CModelDrawerHelper::PopModelRenderState(2);
	EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glDisable(0xb44)", "glEnable(0xb44)"}));
}

TEST(ModelDrawerHelper, CommonTexturesIncludeTheCubeMapsOnUnitsFourAndFive)
{
	CGLRecorder rec;
	GL_STUB(rec, ActiveTexture);
	GL_STUB(rec, BindTexture);
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);
	// A default view carries no cube map hooks, and the helper has to cope with that. It finishes
	// on unit 0, so code that binds a texture next without choosing a unit hits the first one.
	CModelDrawerHelper::EnableTexturesCommon(SModelDrawerView{});
	// no cube maps handed: texture 0 on both units, which samples black
	EXPECT_EQ(rec.Texts(),
	          (std::vector<std::string>{"glActiveTexture(0x84c1)", "glEnable(0xde1)", "glActiveTexture(0x84c4)",
	                                    "glEnable(0x8513)", "glBindTexture(0x8513, 0x0)", "glActiveTexture(0x84c5)",
	                                    "glEnable(0x8513)", "glBindTexture(0x8513, 0x0)", "glActiveTexture(0x84c0)",
	                                    "glEnable(0xde1)"}));
	rec.Clear();
	// Disabling walks the same units in the same order and also ends on unit 0. It only switches
	// the targets off and does not rebind them.
	CModelDrawerHelper::DisableTexturesCommon();
	EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glActiveTexture(0x84c1)", "glDisable(0xde1)",
	                                                 "glActiveTexture(0x84c4)", "glDisable(0x8513)",
	                                                 "glActiveTexture(0x84c5)", "glDisable(0x8513)",
	                                                 "glActiveTexture(0x84c0)", "glDisable(0xde1)"}));
}

TEST(ModelDrawerHelper, TeamColourIsTheHighlightsInUnitRange)
{
	ScopedTeams teams;
	// The byte colours are divided by 255, so red 200 becomes about 0.784, while the alpha
	// argument passes through unchanged.
	const float4 c = CModelDrawerHelper::GetTeamColor(0, 0.25f);
	EXPECT_FLOAT_EQ(c.x, 200.0f / 255.0f);
	EXPECT_FLOAT_EQ(c.y, 100.0f / 255.0f);
	EXPECT_FLOAT_EQ(c.z, 50.0f / 255.0f);
	EXPECT_FLOAT_EQ(c.w, 0.25f);
}

namespace {
/// The legacy path's programs from the base content over a flat map on llvmpipe.
class ModelDrawerStateGLSLTest : public CLoadedMapTest {
protected:
	void SetUp() override
	{
		// Everything below needs a working context, and ASSERT leaves SetUp at once when there is
		// none.
		ASSERT_TRUE(context.ok);
		std::map<std::string, std::string> files;
		for (const char* name :
		     {"ModelVertProg.glsl", "ModelFragProg.glsl", "ModelVertProgGL4.glsl", "ModelFragProgGL4.glsl",
		      "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl", "ShadowGenVertMapProg.glsl"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		SetBaseFiles(files);
		// Each height sample is 0, so the ground is flat and cannot add relief to the lighting.
		LoadMap(MakeMapSpec(
		    128, 128, [](int, int) { return uint16_t(0); }, 0.0f, 100.0f));
		// Copied before the overrides below so that TearDown can put the global lighting back.
		savedSun = *sunLightingInst;
		// Ambient 0.2 and diffuse 0.8 add up to 1, so a surface that faces the sun shows exactly
		// its team colour. With the specular light at zero there is no highlight to shift the
		// pixel values.
		sunLightingInst->modelAmbientColor = float4(0.2f, 0.2f, 0.2f, 1.0f);
		sunLightingInst->modelDiffuseColor = float4(0.8f, 0.8f, 0.8f, 1.0f);
		sunLightingInst->modelSpecularColor = float4(0.0f, 0.0f, 0.0f, 1.0f);
		sunLightingInst->modelShadowDensity = 1.0f;
		savedHooks = shadowHandler.peers;
		SShadowHandlerHooks hooks;
		// The light comes from straight above, parallel to the normal of the test square, so the
		// diffuse term is at its full value.
		hooks.skyLightDir = [] { return float4(0.0f, 1.0f, 0.0f, 1.0f); };
		shadowHandler.peers = hooks;
	}
	void TearDown() override
	{
		// Runs before the shader handler is freed, because releasing the states also removes their
		// programs from that handler. One test has already called KillStatic by then, so it must
		// tolerate a second call. The GL context is a member of the fixture and still exists at
		// this point.
		CModelDrawerConcept::KillStatic(false);
		CShaderHandler::FreeInstance();
		*sunLightingInst = savedSun;
		shadowHandler.peers = savedHooks;
		shadowHandler.shadowsReady = false;
	}

	/// A square of side 2 facing up at height 0, seen from straight above.
	static void DrawSquare()
	{
		// Seen from above, with -z up on the screen, the corners run counter-clockwise. That makes
		// the top the front face, which matters because the opaque bracket turns face culling on.
		// The normal is set first, since each vertex takes the current one.
		glBegin(GL_QUADS);
		glNormal3f(0.0f, 1.0f, 0.0f);
		glVertex3f(-1.0f, 0.0f, 1.0f);
		glVertex3f(1.0f, 0.0f, 1.0f);
		glVertex3f(1.0f, 0.0f, -1.0f);
		glVertex3f(-1.0f, 0.0f, -1.0f);
		glEnd();
	}
	static void LoadTopDownCamera()
	{
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		// Four world units span the target, so at 32 pixels one unit is 8 pixels and the square
		// covers pixels 8 to 23 on both axes. The camera sits 5 above the square, well within the
		// depth range of 10.
		glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
		glMatrixMode(GL_MODELVIEW);
		// looking down -y: world z becomes screen -y
		const CMatrix44f view =
		    CMatrix44f::LookAtView(float3(0.0f, 5.0f, 0.0f), float3(0.0f, 0.0f, 0.0f), float3(0.0f, 0.0f, -1.0f));
		glLoadMatrixf(view.m);
	}

	// Members are built in this order before SetUp runs and destroyed in reverse after TearDown,
	// so the configuration and the fake window system outlive the context.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(64, 64)};
	ScopedTeams teams;
	CSunLighting savedSun;
	SShadowHandlerHooks savedHooks;
};
} // namespace

TEST_F(ModelDrawerStateGLSLTest, ProgramsBuildFromTheBaseContentAndFollowTheShadowSwitch)
{
	CModelDrawerConcept::InitStatic();
	// Index 0 holds the legacy state, and the GL4 tests below take the modern one from index 1.
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[0];
	ASSERT_NE(state, nullptr);
	EXPECT_TRUE(state->IsLegacy());
	EXPECT_TRUE(state->CanEnable());
	for (std::size_t j = 0; j < 4; ++j) {
		ASSERT_NE(state->GetProgram(j), nullptr);
		EXPECT_TRUE(state->GetProgram(j)->IsValid()) << CModelDrawerStateGLSL::ShaderNames[j] << "\n"
		                                             << state->GetProgram(j)->GetLog();
	}
	EXPECT_TRUE(state->IsValid());
	// Before any pass, with shadows off, the active program is that of slot 0.
	EXPECT_EQ(state->GetActiveProgram(), state->GetProgram(0));

	// shadows switched on after construction: the very next pass takes a shadowed program
	shadowHandler.shadowsReady = true;
	LoadTopDownCamera();
	// Deferred with shadows on selects slot 1 + 2 = 3. No program is rebuilt for this; the slot is
	// worked out anew when the pass starts.
	state->Enable(true, false);
	EXPECT_EQ(state->GetActiveProgram(), state->GetProgram(3));
	// Disable picks the slot for its own argument: forward with shadows still on gives slot 1, not
	// the slot that was active before the pass.
	state->Disable(false);
	EXPECT_EQ(state->GetActiveProgram(), state->GetProgram(1));
	shadowHandler.shadowsReady = false;
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// a second InitStatic keeps the states
	CModelDrawerConcept::InitStatic();
	EXPECT_EQ(IModelDrawerState::modelDrawerStates[0], state);
	CModelDrawerConcept::KillStatic(false);
	EXPECT_EQ(IModelDrawerState::modelDrawerStates[0], nullptr);
	EXPECT_EQ(CShaderHandler::GetInstance()->GetProgramObject(CModelDrawerStateLegacy::PO_CLASS,
	                                                          CModelDrawerStateGLSL::ShaderNames[0]),
	          nullptr)
	    << "the programs go with the state";
}

TEST_F(ModelDrawerStateGLSLTest, PassesDrawFromTheCameraOfTheViewTheStatesWereBuiltWith)
{
	SModelDrawerView view;
	// The three coordinates differ from each other and from the fixture's camera, so a swapped
	// component or the wrong camera would show in the results.
	view.camera.viewMatrix = [] {
		return CMatrix44f::LookAtView(float3(7.0f, 8.0f, 9.0f), float3(7.0f, 0.0f, 9.0f), float3(0.0f, 0.0f, -1.0f));
	};
	view.camera.position = [] { return float3(7.0f, 8.0f, 9.0f); };
	CModelDrawerConcept::InitStatic(false, view);
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[0];
	ASSERT_NE(state, nullptr);
	ASSERT_TRUE(state->IsValid());

	// what the pass's projection must be: the one loaded times the view's camera
	LoadTopDownCamera();
	CMatrix44f expected;
	glMatrixMode(GL_PROJECTION);
	// The product is formed on a pushed copy, so the projection that Enable meets is again the
	// plain one. glMultMatrixf multiplies from the right, which gives the projection times the
	// view.
	glPushMatrix();
	glMultMatrixf(view.camera.viewMatrix().m);
	glGetFloatv(GL_PROJECTION_MATRIX, expected.m);
	glPopMatrix();

	state->Enable(false, false);
	CMatrix44f projection;
	// Matrix and uniform are read between Enable and Disable, while the pass still has its own
	// state loaded. If the uniform were missing, pos would stay at zero and the comparisons would
	// fail.
	glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
	float pos[3] = {};
	const Shader::IProgramObject* po = state->GetActiveProgram();
	glGetUniformfv(po->GetObjID(), glGetUniformLocation(po->GetObjID(), "cameraPos"), pos);
	state->Disable(false);
	EXPECT_FLOAT_EQ(pos[0], 7.0f);
	EXPECT_FLOAT_EQ(pos[1], 8.0f);
	EXPECT_FLOAT_EQ(pos[2], 9.0f);
	for (int i = 0; i < 16; ++i)
		EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]) << i;
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModelDrawerStateGLSLTest, ASquareDrawsLitInItsTeamColour)
{
	CModelDrawerConcept::InitStatic();
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[0];
	ASSERT_NE(state, nullptr);
	ASSERT_TRUE(state->IsValid());

	CGLTestTarget target(32, 32);
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	LoadTopDownCamera();
	// This enables the program as well as the alpha test with its threshold of 0.5, so the team
	// colour's alpha of 1 lets the fragments through.
	state->SetupOpaqueDrawing(false);
	EXPECT_TRUE(state->SetTeamColor(0, 1.0f));
	DrawSquare();
	state->ResetOpaqueDrawing(false);
	const STestImage img = target.ReadBack();
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// sun straight above: ambient plus all of the diffuse light, so the team colour itself
	const std::array<int, 4> centre = img.Pixel(16, 16);
	EXPECT_NEAR(centre[0], 200, 3);
	EXPECT_NEAR(centre[1], 100, 3);
	EXPECT_NEAR(centre[2], 50, 3);
	EXPECT_EQ(img.Pixel(1, 1)[0], 0) << "nothing outside the square";

	// with no team colour set the fragment's alpha is 0 and the opaque alpha test drops it
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	state->SetupOpaqueDrawing(false);
	// The colour is white so that a fragment which got past the alpha test would show clearly. A
	// black pixel then means it was dropped, not merely drawn dark.
	state->GetActiveProgram()->SetUniform("teamColor", 1.0f, 1.0f, 1.0f, 0.0f);
	DrawSquare();
	state->ResetOpaqueDrawing(false);
	EXPECT_EQ(target.ReadBack().Pixel(16, 16)[0], 0);
}

TEST_F(ModelDrawerStateGLSLTest, ADynamicLightBrightensWhatLiesInsideItsRadius)
{
	// With the sun's diffuse light off, anything brighter than the ambient term must come from the
	// dynamic light. It is set before InitStatic so that the states are built with it.
	sunLightingInst->modelDiffuseColor = float4(0.0f, 0.0f, 0.0f, 1.0f);
	CModelDrawerConcept::InitStatic();
	GL::LightHandler& lights = CModelDrawerConcept::lightHandler;
	ASSERT_EQ(lights.GetBaseLight(), 2u);
	ASSERT_EQ(lights.GetMaxLights(), 1u) << "MaxDynamicModelLights defaults to 1";
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[0];
	ASSERT_NE(state, nullptr);
	ASSERT_TRUE(state->IsValid()) << state->GetProgram(0)->GetLog();

	// Draws into a new target on each call, so the picture of one case can't affect the next, and
	// returns the red of the centre pixel.
	const auto centreRed = [&] {
		CGLTestTarget target(32, 32);
		target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		LoadTopDownCamera();
		state->SetupOpaqueDrawing(false);
		state->SetTeamColor(0, 1.0f);
		DrawSquare();
		state->ResetOpaqueDrawing(false);
		return target.ReadBack().Pixel(16, 16)[0];
	};
	// the ambient light alone: 0.2 of the team's red 200
	EXPECT_NEAR(centreRed(), 40, 3);

	struct SCase {
		float height;
		float radius;
		bool brighter;
		const char* why;
	};
	// The light hangs straight above the centre, so its height is its distance: 1 against a radius
	// of 10, then 20 against the same radius.
	const SCase cases[] = {
	    {1.0f, 10.0f, true, "the square lies well inside the radius"},
	    {20.0f, 10.0f, false, "beyond the radius the light adds nothing"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		GL::Light light;
		light.position = float4(0.0f, c.height, 0.0f, 1.0f);
		light.diffuseColor = float4(1.0f, 1.0f, 1.0f, 1.0f);
		light.radius = c.radius;
		light.ttl = 1000;
		const std::uint32_t id = lights.AddLight(light);
		ASSERT_NE(id, ~0u);
		const int red = centreRed();
		// The bound of 120 is three times the ambient result of 40, far more than rounding could
		// explain.
		if (c.brighter)
			EXPECT_GT(red, 120);
		else
			EXPECT_NEAR(red, 40, 3);
		// There is room for one dynamic light only, so this one is made to expire and the next
		// case's AddLight can have the slot.
		lights.GetLight(id)->ttl = 0;
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {
/// The modern path's programs from the base content, with the context's GL4 support on.
class ModelDrawerStateGL4Test : public ModelDrawerStateGLSLTest {
protected:
	void SetUp() override
	{
		// The base fixture comes first because it checks the context and loads the shader files.
		// The GL4 flag has to be on before a test builds the states, as the modern one creates no
		// programs without it.
		ModelDrawerStateGLSLTest::SetUp();
		globalRendering->haveGL4 = true;
		drawMode = EnvDrawMode::Normal;
	}
	/// The view the states are built with: its draw mode is the case's.
	static SModelDrawerView View()
	{
		SModelDrawerView view;
		// The hook reads the static drawMode each time it is called, so a test can change the mode
		// between passes without building the states again.
		view.gameDrawMode = [] { return drawMode; };
		return view;
	}

	static float4 Uniform4(const Shader::IProgramObject* po, const char* name)
	{
		// An unknown uniform leaves the zeros in place and raises a GL error, which the glGetError
		// check at the end of a test picks up.
		float v[4] = {};
		glGetUniformfv(po->GetObjID(), glGetUniformLocation(po->GetObjID(), name), v);
		return {v[0], v[1], v[2], v[3]};
	}
	static float Uniform1(const Shader::IProgramObject* po, const char* name)
	{
		// Starting at -1 keeps a failed read apart from a uniform that really holds 0.
		float v = -1.0f;
		glGetUniformfv(po->GetObjID(), glGetUniformLocation(po->GetObjID(), name), &v);
		return v;
	}
	static int UniformInt(const Shader::IProgramObject* po, const char* name)
	{
		GLint v = -1;
		glGetUniformiv(po->GetObjID(), glGetUniformLocation(po->GetObjID(), name), &v);
		return v;
	}

	ScopedGlobalRendering rendering;
	static inline int drawMode = EnvDrawMode::Normal;
};

void ExpectFloat4(const float4& v, const float4& expected)
{
	EXPECT_FLOAT_EQ(v.x, expected.x);
	EXPECT_FLOAT_EQ(v.y, expected.y);
	EXPECT_FLOAT_EQ(v.z, expected.z);
	EXPECT_FLOAT_EQ(v.w, expected.w);
}
} // namespace

TEST_F(ModelDrawerStateGL4Test, WithoutGL4TheStateHasNoProgramsAndCannotBeEnabled)
{
	globalRendering->haveGL4 = false;
	// Built directly rather than through InitStatic, after the flag is cleared. IsValid is true
	// even with no programs at all, so it can't replace CanEnable as the test for whether the
	// state may be used.
	const CModelDrawerStateGL4 state;
	EXPECT_FALSE(state.IsLegacy());
	EXPECT_FALSE(state.CanEnable());
	EXPECT_TRUE(state.IsValid()) << "null slots are skipped";
	for (std::size_t j = 0; j < 4; ++j)
		EXPECT_EQ(state.GetProgram(j), nullptr);
	EXPECT_EQ(state.GetActiveProgram(), nullptr);
}

TEST_F(ModelDrawerStateGL4Test, EachPassSetsItsCameraModeWaterPlaneAndAlphaTest)
{
	CModelDrawerConcept::InitStatic(false, View());
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[1];
	ASSERT_NE(state, nullptr);
	EXPECT_FALSE(state->IsLegacy());
	EXPECT_TRUE(state->CanEnable());
	for (std::size_t j = 0; j < 4; ++j) {
		ASSERT_NE(state->GetProgram(j), nullptr);
		EXPECT_TRUE(state->GetProgram(j)->IsValid()) << CModelDrawerStateGL4::ShaderNames[j] << "\n"
		                                             << state->GetProgram(j)->GetLog();
	}
	ASSERT_TRUE(state->IsValid());

	struct SCase {
		int drawMode;
		bool alphaPass;
		int cameraMode;
		float4 plane;
		bool clipped;
		float threshold;
	};
	// Read as plane equations, reflection keeps what lies above height 0 and refraction what lies
	// below: a point at height 3 gives 3 with the first plane and -3 with the second. The plane of
	// the normal mode gives 1 everywhere and cuts nothing. The thresholds of 0.5 for opaque and
	// 0.1 for translucent passes match the glAlphaFunc values of the legacy brackets.
	const SCase cases[] = {
	    {EnvDrawMode::Reflection, false, REFLCT_CAMERA, {0.0f, 1.0f, 0.0f, 0.0f}, true, 0.5f},
	    {EnvDrawMode::Refraction, true, REFRAC_CAMERA, {0.0f, -1.0f, 0.0f, 0.0f}, true, 0.1f},
	    {EnvDrawMode::Normal, false, NORMAL_CAMERA, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.5f},
	    {EnvDrawMode::Normal, true, NORMAL_CAMERA, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.1f},
	};
	for (const SCase& c : cases) {
		// The trace number is unique per case: the draw mode in the tens and the alpha flag in the
		// units.
		SCOPED_TRACE(c.drawMode * 10 + int(c.alphaPass));
		drawMode = c.drawMode;
		// a mode a previous caller left behind does not survive the next pass
		state->Enable(false, false);
		state->SetCameraMode(REFRAC_CAMERA);
		state->Disable(false);

		state->Enable(false, c.alphaPass);
		const Shader::IProgramObject* po = state->GetActiveProgram();
		EXPECT_EQ(UniformInt(po, "cameraMode"), c.cameraMode);
		ExpectFloat4(Uniform4(po, "clipPlane2"), c.plane);
		EXPECT_FLOAT_EQ(Uniform4(po, "alphaCtrl").x, c.threshold);
		EXPECT_EQ(glIsEnabled(GL_CLIP_DISTANCE2), GLboolean(c.clipped));
		state->Disable(false);
		EXPECT_EQ(glIsEnabled(GL_CLIP_DISTANCE2), GLboolean(GL_FALSE)) << "off again after the pass";
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModelDrawerStateGL4Test, SettersRefuseWhatTheyDoNotKnow)
{
	CModelDrawerConcept::InitStatic();
	const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[1];
	ASSERT_NE(state, nullptr);
	ASSERT_TRUE(state->IsValid());
	// The setters are tried inside an open pass, because they write uniforms of the active program
	// that are read back below.
	state->Enable(false, false);
	const Shader::IProgramObject* po = state->GetActiveProgram();

	// The accepted call writes 0.25 and the refused ones pass 0.75, so a refusal that still
	// touched the uniform would be seen.
	EXPECT_TRUE(state->SetTeamColor(1, 0.25f));
	EXPECT_FLOAT_EQ(Uniform1(po, "teamColorAlpha"), 0.25f);
	EXPECT_FALSE(state->SetTeamColor(2, 0.75f)) << "beyond the team count";
	shadowHandler.drawingShadows = true;
	EXPECT_FALSE(state->SetTeamColor(0, 0.75f)) << "during the shadow passes";
	shadowHandler.drawingShadows = false;
	EXPECT_FLOAT_EQ(Uniform1(po, "teamColorAlpha"), 0.25f) << "unchanged by a refused call";

	const float4 planes[3] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
	for (std::uint8_t i = 0; i < 3; ++i)
		state->SetClipPlane(i, planes[i]);
	// Index 3 is one past the last plane. SetClipPlane reports nothing back, so the refusal shows
	// only in the three planes keeping their values and in the absence of a GL error.
	state->SetClipPlane(3, float4(9.0f, 9.0f, 9.0f, 9.0f));
	ExpectFloat4(Uniform4(po, "clipPlane0"), planes[0]);
	ExpectFloat4(Uniform4(po, "clipPlane1"), planes[1]);
	ExpectFloat4(Uniform4(po, "clipPlane2"), planes[2]);

	// The return value is the old mode while the uniform already holds the new one.
	EXPECT_EQ(state->SetMatrixMode(STATIC_MATMODE), NORMAL_MATMODE);
	EXPECT_EQ(UniformInt(po, "matrixMode"), int(STATIC_MATMODE));
	EXPECT_EQ(state->SetMatrixMode(NORMAL_MATMODE), STATIC_MATMODE);
	state->Disable(false);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
