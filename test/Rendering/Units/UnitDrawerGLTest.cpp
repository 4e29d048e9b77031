// The demo's units drawn by the legacy path on Mesa's software renderer: the
// commander, factory, raider, tank and rocket of two teams on flat ground from
// a fixed camera, against one golden image; each unit's centre shows nearer
// its own team's colour than the other's. With the shadow map on, the units'
// shadow pass darkens the ground on the side away from the sun. A unit known only
// by radar is the radar dot at any distance, drawn by the icon programs; a seen
// unit turns into its icon past the icon distance; the minimap dims remembered
// icons; build pictures fall back to one red pixel. With GL4 support the modern
// path batches a bin into one instanced draw, draws a unit as the legacy path
// does and clips the build stages alike.
#include "Rendering/Units/UnitDrawer.h"

#include "Sim/Models/ModelFileWriters.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/IconHandler.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/ModelFrameInputs.h"
#include "Rendering/UniformConstants.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int ImageSize = 256;

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string BaseShader(const std::string& name)
{
	return ReadFile(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
}

const float3 Eye(350.0f, 170.0f, 560.0f);
const float3 Target(350.0f, 10.0f, 330.0f);

class UnitDrawerGLTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok);
		eye = Eye;
		target = Target;
		std::map<std::string, std::string> files;
		for (const char* name : {"ModelVertProg.glsl", "ModelFragProg.glsl", "ModelVertProgGL4.glsl",
		                         "ModelFragProgGL4.glsl", "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl",
		                         "ShadowGenVertMapProg.glsl", "ShadowGenVertProgGL4.glsl", "ShadowGenFragProgGL4.glsl",
		                         "Icons3DVS.glsl", "Icons2DVS.glsl", "IconsFS.glsl"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		SetBaseFiles(files);
		CUnitWorldTest::SetUp();

		textureHandler3DO.Reset();
		S3DModelVAO::Init(CreateModelVAOBuffers());
		modelLoader.Init(&ModelTextureHandlers());
		modelUniformsStorage.Init();
		ASSERT_NE(GetModelVAOBuffers(), nullptr) << "the model store has GL buffers on a real context";
		const std::map<std::string, std::string> modelOf = {{"worker", "crimson_commander"},
		                                                    {"plant", "crimson_factory"},
		                                                    {"scout", "crimson_raider"},
		                                                    {"tank", "crimson_tank"},
		                                                    {"post", "crimson_rocket"}};
		for (const auto& [def, name] : modelOf) {
			const std::string text = ReadFile(std::string(TARNEL_DEMO_MODELS_DIR) + "/" + name + ".q3o");
			ASSERT_FALSE(text.empty()) << name;
			modelFiles.Add("objects3d/" + name + ".q3o", std::vector<std::uint8_t>(text.begin(), text.end()));
			S3DModel* m = modelLoader.LoadModel(name);
			ASSERT_NE(m, nullptr);
			ASSERT_GE(m->indxStart, 0) << name << " reached the GPU";
			Def(def)->model = m;
		}
		const unsigned char colours[3][4] = {{220, 40, 40, 255}, {220, 40, 40, 255}, {40, 90, 230, 255}};
		for (int t = 0; t < 3; ++t)
			std::copy(colours[t], colours[t] + 4, teamHandler.Team(t)->color);

		savedSun = *sunLightingInst;
		sunLightingInst->modelAmbientColor = float4(0.35f, 0.35f, 0.35f, 1.0f);
		sunLightingInst->modelDiffuseColor = float4(0.75f, 0.75f, 0.75f, 1.0f);
		sunLightingInst->modelSpecularColor = float4(0.1f, 0.1f, 0.1f, 1.0f);
		sunLightingInst->modelShadowDensity = 0.8f;
		savedShadowHooks = shadowHandler.peers;
		SShadowHandlerHooks hooks;
		hooks.skyLightDir = [] { return float4(float3(1.0f, 1.0f, 0.5f).Normalize(), 1.0f); };
		hooks.loadShadowCamera = [](const SShadowCameraState& st) {
			glViewport(0, 0, st.viewportSize, st.viewportSize);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(st.drawProjection.m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(st.drawView.m);
		};
		hooks.drawModelShadows = [] {
			const CUnitDrawer::ScopedPush push(true, false, false);
			CUnitDrawer::GetDrawer()->DrawShadowPass();
		};
		shadowHandler.peers = hooks;
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
		globalRendering->supportDepthBufferBitDepth = 24;

		CUnitDrawer::InitStatic();
		CUnitDrawer::SelectImplementation(true, true, true);
		ASSERT_NE(CUnitDrawer::GetDrawer(), nullptr);
		ASSERT_TRUE(CUnitDrawer::GetDrawerState()->IsValid());
	}
	void TearDown() override
	{
		shadowHandler.Kill();
		CUnitDrawer::KillStatic(false);
		CShaderHandler::FreeInstance();
		CUnitWorldTest::TearDown();
		modelUniformsStorage.Kill();
		modelLoader.Kill();
		S3DModelVAO::Kill();
		*sunLightingInst = savedSun;
		shadowHandler.peers = savedShadowHooks;
	}

	static CMatrix44f Projection()
	{
		return CMatrix44f::PerspProj(1.0f, std::tan(0.5f * 50.0f * 3.14159265f / 180.0f), 10.0f, 3000.0f);
	}
	static CMatrix44f View() { return CMatrix44f::LookAtView(eye, target, float3(0.0f, 1.0f, 0.0f)); }
	/// The fixed camera unless a case moves it.
	static inline float3 eye = Eye;
	static inline float3 target = Target;

	/// Where a world point lands in the image, rows from the top.
	static std::array<int, 2> Project(const float3& p)
	{
		const float4 clip = (Projection() * View()) * float4(p, 1.0f);
		const float x = (clip.x / clip.w * 0.5f + 0.5f) * ImageSize;
		const float y = (clip.y / clip.w * 0.5f + 0.5f) * ImageSize;
		return {static_cast<int>(x), ImageSize - 1 - static_cast<int>(y)};
	}

	/// This frame's draw flags for a full view; with shadows also the shadow map, drawn over the whole map.
	static void UpdateFrame(bool shadows, SViewer viewer = {0, true})
	{
		SUnitDrawFrame frame;
		frame.viewer = viewer;
		frame.frameNum = gs->frameNum;
		frame.drawShadows = shadows;
		CUnitDrawer::GetDrawer()->Update(frame);
		if (!shadows)
			return;
		configHandler->Set("Shadows", 1);
		configHandler->Set("ShadowMapSize", 1024);
		configHandler->Set("ShadowProjectionMode", 0);
		shadowHandler.Init(shadowHandler.peers);
		ASSERT_TRUE(shadowHandler.shadowsReady);
		const float3 dirs[3] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
		const float3 corners[8] = {{0, 300, 0},  {1024, 300, 0},  {1024, 300, 1024},  {0, 300, 1024},
		                           {0, -100, 0}, {1024, -100, 0}, {1024, -100, 1024}, {0, -100, 1024}};
		shadowHandler.SetShadowMatrix(dirs, corners);
		shadowHandler.CreateShadows(nullptr);
		FBO::Unbind();
	}

	/// Flat grey ground under the units, then the units by the current drawer.
	STestImage Render()
	{
		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0.45f, 0.6f, 0.8f, 1.0f);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(Projection().m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(View().m);
		// the ground goes through the legacy model programs too, so that it receives the shadows
		const IModelDrawerState* state = IModelDrawerState::modelDrawerStates[MODEL_DRAWER_GLSL];
		state->SetupOpaqueDrawing(false);
		state->GetActiveProgram()->SetUniform("teamColor", 0.5f, 0.5f, 0.45f, 1.0f);
		glBegin(GL_QUADS);
		glNormal3f(0.0f, 1.0f, 0.0f);
		glVertex3f(0.0f, GroundHeight, 0.0f);
		glVertex3f(0.0f, GroundHeight, 1024.0f);
		glVertex3f(1024.0f, GroundHeight, 1024.0f);
		glVertex3f(1024.0f, GroundHeight, 0.0f);
		glEnd();
		state->ResetOpaqueDrawing(false);
		CUnitDrawer::GetDrawer()->Draw(false, false);
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(ImageSize, ImageSize)};
	ScopedGlobalRendering rendering;
	model_files::CMemoryFileSource modelFiles;
	model_files::CScopedFileSource scopedSource{modelFiles};
	CSunLighting savedSun;
	SShadowHandlerHooks savedShadowHooks;
};

int Distance(const std::array<int, 4>& px, const unsigned char* colour)
{
	return std::abs(px[0] - colour[0]) + std::abs(px[1] - colour[1]) + std::abs(px[2] - colour[2]);
}
} // namespace

TEST_F(UnitDrawerGLTest, GoldenDemoUnitsOfTwoTeamsInTheirColours)
{
	struct SPlaced {
		const char* def;
		float x;
		float z;
		int team;
	};
	const SPlaced placed[] = {
	    {"worker", 280.0f, 320.0f, 0}, {"plant", 350.0f, 270.0f, 0}, {"scout", 420.0f, 320.0f, 0},
	    {"tank", 290.0f, 400.0f, 2},   {"post", 350.0f, 410.0f, 2},  {"scout", 410.0f, 400.0f, 2},
	};
	std::vector<CUnit*> units;
	for (const SPlaced& p : placed) {
		CUnit* u = Spawn(p.def, p.x, p.z, p.team, 0, false);
		ASSERT_NE(u, nullptr) << p.def;
		// turned three-quarters towards the camera
		u->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
		units.push_back(u);
	}
	UpdateFrame(false);
	const STestImage image = Render();
	EXPECT_TRUE(MatchesGolden(image, "units-demo-two-teams", {3, 0.003}));

	const unsigned char red[3] = {220, 40, 40};
	const unsigned char blue[3] = {40, 90, 230};
	for (std::size_t i = 0; i < units.size(); ++i) {
		SCOPED_TRACE(placed[i].def);
		const std::array<int, 2> at = Project(units[i]->midPos);
		ASSERT_TRUE(at[0] >= 0 && at[0] < ImageSize && at[1] >= 0 && at[1] < ImageSize);
		const std::array<int, 4> px = image.Pixel(at[0], at[1]);
		const bool redTeam = placed[i].team == 0;
		EXPECT_LT(Distance(px, redTeam ? red : blue), Distance(px, redTeam ? blue : red))
		    << "pixel " << px[0] << "," << px[1] << "," << px[2];
	}
}

TEST_F(UnitDrawerGLTest, GoldenFactoryShadowFallsAwayFromTheSun)
{
	CUnit* factory = Spawn("plant", 350.0f, 330.0f, 0, 0, false);
	ASSERT_NE(factory, nullptr);
	factory->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
	UpdateFrame(false);
	const STestImage lit = Render();
	UpdateFrame(true);
	const STestImage shadowed = Render();
	EXPECT_TRUE(MatchesGolden(shadowed, "units-demo-factory-shadow", {3, 0.003}));

	// the darkened pixels lie on the side away from the sun (+x, +z): to the left of the
	// factory and behind it, as this camera looks along -z
	const std::array<int, 2> centre = Project(factory->midPos);
	int darkened = 0;
	long sumX = 0;
	long sumY = 0;
	for (int y = 0; y < ImageSize; ++y) {
		for (int x = 0; x < ImageSize; ++x) {
			const std::array<int, 4> a = lit.Pixel(x, y);
			const std::array<int, 4> b = shadowed.Pixel(x, y);
			if ((b[0] + b[1] + b[2]) * 5 >= (a[0] + a[1] + a[2]) * 4)
				continue;
			++darkened;
			sumX += x;
			sumY += y;
		}
	}
	ASSERT_GT(darkened, 100) << "the factory casts a shadow";
	EXPECT_LT(sumX / darkened, centre[0]);
	EXPECT_LT(sumY / darkened, centre[1] + 10);
}

TEST_F(UnitDrawerGLTest, ARadarBlipIsTheDefaultIconAtAnyDistanceAndIsDrawnAtTheUnit)
{
	ASSERT_NE(CUnitDrawer::icons3DShader, nullptr) << "the icon programs link";
	ASSERT_NE(CUnitDrawer::icons2DShader, nullptr);
	icon::iconHandler.LoadIcons("gamedata/no-icon-table.lua");
	ASSERT_NE(icon::iconHandler.GetDefaultIconIdx(), icon::CIconHandler::NoIcon);
	CUnit* blip = Spawn("tank", 350.0f, 330.0f, 2, 0, false);
	ASSERT_NE(blip, nullptr);
	blip->StoreLosStatus(0, CUnit::LOS_INRADAR);
	CUnitDrawerData& data = *CUnitDrawer::GetDrawerData();
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.frameNum = gs->frameNum;
	frame.viewSizeX = 1920;
	frame.viewSizeY = 1080;
	frame.cameraRight = float3(1.0f, 0.0f, 0.0f);
	frame.cameraUp = float3(0.0f, 230.0f, -160.0f).Normalize();
	for (const float3& camera : {float3(350.0f, 20.0f, 340.0f), Eye, float3(350.0f, 9000.0f, 330.0f)}) {
		SCOPED_TRACE(camera.y);
		frame.cameraPos = camera;
		data.Update(frame);
		EXPECT_EQ(blip->currentIconIndex, icon::iconHandler.GetDefaultIconIdx()) << "never seen: the radar dot";
		EXPECT_EQ(int(data.GetDrawFlag(blip)), int(DRAW_FLAG_ICON)) << "an icon and no model pass";
	}
	EXPECT_FLOAT_EQ(data.iconSizeBase, 9.6f);

	frame.cameraPos = Eye;
	data.Update(frame);
	RenderBuffer::InitStatic();
	CGLTestTarget target(ImageSize, ImageSize);
	target.Clear(0.5f, 0.5f, 0.5f, 1.0f);
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(Projection().m);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(View().m);
	CUnitDrawer::GetDrawer()->DrawUnitIcons();
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	const STestImage image = target.ReadBack();
	const std::array<int, 2> at = Project(blip->midPos);
	const std::array<int, 4> px = image.Pixel(at[0], at[1]);
	// the test's content has no icon bitmap: the square shows where it lies, not its picture
	const unsigned char clear[3] = {127, 127, 127};
	EXPECT_GT(Distance(px, clear), 30) << "pixel " << px[0] << "," << px[1] << "," << px[2];
	EXPECT_GT(blip->iconRadius, 0.0f) << "the world icon's half size";
	RenderBuffer::KillStatic();
	icon::iconHandler.Kill();
}

TEST_F(UnitDrawerGLTest, BuildPicturesFallBackToRedAndAreOwnedOnceSet)
{
	CUnitDrawerData& data = *CUnitDrawer::GetDrawerData();
	const UnitDef* tank = Def("tank");
	// no picture named and no "unitpics/" file of the definition's name
	const unsigned int red = data.GetUnitDefImage(tank);
	ASSERT_NE(red, 0u);
	const CUnitDrawerData::SUnitDefImage* record = data.GetUnitDefImageRecord(tank);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->imageSizeX, 1);
	EXPECT_EQ(record->imageSizeY, 1);
	std::array<std::uint8_t, 4> texel = {};
	glBindTexture(GL_TEXTURE_2D, red);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ(texel, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
	EXPECT_EQ(data.GetUnitDefImage(tank), red) << "loaded once";

	// a texture handed over replaces the picture, which is deleted
	GLuint mine = 0;
	glGenTextures(1, &mine);
	glBindTexture(GL_TEXTURE_2D, mine);
	glBindTexture(GL_TEXTURE_2D, 0);
	data.SetUnitDefImage(tank, mine, 64, 32);
	EXPECT_FALSE(glIsTexture(red));
	EXPECT_EQ(data.GetUnitDefImage(tank), mine);
	EXPECT_EQ(data.GetUnitDefImageRecord(tank)->imageSizeX, 64);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UnitDrawerGLTest, ASeenUnitBecomesAnIconPastTheIconDistance)
{
	icon::iconHandler.LoadIcons("gamedata/no-icon-table.lua");
	CUnit* tank = Spawn("tank", 350.0f, 330.0f, 2, 0, false);
	ASSERT_NE(tank, nullptr);
	tank->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS | CUnit::LOS_INRADAR);
	CUnitDrawerData& data = *CUnitDrawer::GetDrawerData();
	data.SetUnitIconDist(200);
	EXPECT_FLOAT_EQ(data.iconLength, 3.0e7f);
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.frameNum = gs->frameNum;
	frame.drawShadows = true;
	struct SCase {
		float dist;
		bool cloaked;
		int flag;
	};
	// the default icon's distance is 1: the switch lies at the square root of 3e7, about 5477
	const SCase cases[] = {{5470, false, DRAW_FLAG_OPAQUE | DRAW_FLAG_SHADOW_OPAQUE},
	                       {5470, true, DRAW_FLAG_ALPHA | DRAW_FLAG_SHADOW_ALPHA},
	                       {5485, false, DRAW_FLAG_ICON},
	                       {5485, true, DRAW_FLAG_ICON}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.dist);
		tank->isCloaked = c.cloaked;
		frame.cameraPos = float3(tank->pos) + float3(0.0f, c.dist, 0.0f);
		data.Update(frame);
		EXPECT_EQ(tank->currentIconIndex, icon::iconHandler.GetDefaultIconIdx()) << "its own icon: none is named";
		EXPECT_EQ(int(data.GetDrawFlag(tank)), c.flag);
	}
	tank->isCloaked = false;
	data.UpdateUnitIconsByUnitDef(tank->unitDef);
	EXPECT_EQ(tank->currentIconIndex, icon::iconHandler.GetDefaultIconIdx());
	icon::iconHandler.Kill();
}

TEST_F(UnitDrawerGLTest, MiniMapIconsDimWhatIsOnlyRememberedButNeverASelectedUnit)
{
	icon::iconHandler.LoadIcons("gamedata/no-icon-table.lua");
	RenderBuffer::InitStatic();
	const unsigned char colour[4] = {200, 100, 50, 255};
	std::copy(colour, colour + 4, teamHandler.Team(2)->color);
	CUnit* remembered = Spawn("tank", 300.0f, 330.0f, 2, 0, false);
	CUnit* selected = Spawn("tank", 400.0f, 330.0f, 2, 0, false);
	ASSERT_TRUE(remembered != nullptr && selected != nullptr);
	CUnitDrawerData& data = *CUnitDrawer::GetDrawerData();
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.frameNum = gs->frameNum;
	// seen once, now out of sight and radar: icons from an earlier sighting
	for (CUnit* u : {remembered, selected}) {
		u->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
		u->leavesGhost = true;
	}
	data.Update(frame);
	for (CUnit* u : {remembered, selected}) {
		u->StoreLosStatus(0, CUnit::LOS_PREVLOS);
		data.UnitLeftLos(u, 0);
	}
	selected->isSelected = true;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC3>();
	const SMiniMapIconView view{};
	struct SCase {
		float dimming;
		std::size_t squares;
		int red;
	};
	for (const SCase& c : {SCase{0.8f, 2, 160}, SCase{0.0f, 1, -1}}) {
		SCOPED_TRACE(c.dimming);
		data.ghostIconDimming = c.dimming;
		rb.SwapBuffer();
		CUnitDrawer::GetDrawer()->DrawUnitMiniMapIcons(view);
		ASSERT_EQ(rb.Vertices().size(), 4 * c.squares);
		std::vector<int> reds;
		for (std::size_t i = 0; i < rb.Vertices().size(); i += 4)
			reds.push_back(rb.Vertices()[i].color.r);
		EXPECT_EQ(std::count(reds.begin(), reds.end(), 255), 1) << "the selected unit: white";
		if (c.red >= 0) {
			EXPECT_EQ(std::count(reds.begin(), reds.end(), c.red), 1) << "200 dimmed by 0.8";
		}
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	RenderBuffer::KillStatic();
	icon::iconHandler.Kill();
}

namespace {
/// The same world with the context's GL4 support on: the modern path qualifies and is
/// chosen; its programs read the cameras, sun and team colours from the engine's blocks
/// and the transforms from the uploaded store.
class UnitDrawerGL4Test : public UnitDrawerGLTest {
protected:
	void SetUp() override
	{
		globalRendering->haveGL4 = true;
		globalRendering->supportPersistentMapping = false;
		UnitDrawerGLTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(UniformConstants::Supported());
		UniformConstants::GetInstance().Init();
		transformsUploader.Init();
		modelUniformsUploader.Init();
		ASSERT_EQ(CUnitDrawer::GetDrawer()->drawerType, MODEL_DRAWER_GL4) << "the modern path qualifies";
		ASSERT_TRUE(CUnitDrawer::GetDrawerState()->IsValid());
	}
	void TearDown() override
	{
		transformsUploader.Kill();
		modelUniformsUploader.Kill();
		UniformConstants::GetInstance().Kill();
		UnitDrawerGLTest::TearDown();
	}

	/// The frame's draw flags, the transforms on the GPU and the blocks filled for this camera;
	/// with shadows also the shadow map (by the fixture's hook) and the shadow camera's matrices.
	void PrepareFrame(SViewer viewer = {0, true}, bool shadows = false)
	{
		UpdateFrame(shadows, viewer);
		transformsUploader.Update();
		modelUniformsUploader.Update();
		SUniformFrameInputs in = ModelFrameInputs(View(), Projection(), shadows);
		in.frameNum = gs->frameNum;
		BindFrameInputs(in);
	}

	static void SelectPath(int type)
	{
		CUnitDrawer::preferedDrawerType = type;
		CUnitDrawer::SelectImplementation(true, true, true);
		ASSERT_EQ(CUnitDrawer::GetDrawer()->drawerType, type);
	}

	/// What each indirect multi-draw asked for: (index count, instances) per command, and its mode.
	static inline std::vector<std::vector<std::array<GLuint, 2>>> draws;
	static inline std::vector<GLenum> drawModes;
	static void RecordIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei count, GLsizei stride)
	{
		drawModes.push_back(mode);
		GLint buffer = 0;
		glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &buffer);
		std::vector<SDrawElementsIndirectCommand> cmds(static_cast<std::size_t>(count));
		const auto offset = reinterpret_cast<GLintptr>(indirect);
		if (buffer != 0)
			glGetBufferSubData(GL_DRAW_INDIRECT_BUFFER, offset, GLsizeiptr(cmds.size() * sizeof(cmds[0])), cmds.data());
		std::vector<std::array<GLuint, 2>> entry;
		for (const SDrawElementsIndirectCommand& c : cmds)
			entry.push_back({c.count, c.instanceCount});
		draws.push_back(entry);
		CGLRecorder::Original<&GL::FunctionTable::MultiDrawElementsIndirect>()(mode, type, indirect, count, stride);
	}
};

/// The share of pixels of a box of the image that differ from the clear colour.
double CoveredShare(const STestImage& img, int x0, int y0, int x1, int y1)
{
	const unsigned char clear[3] = {115, 153, 204};
	int covered = 0;
	int all = 0;
	for (int y = std::max(y0, 0); y <= std::min(y1, ImageSize - 1); ++y) {
		for (int x = std::max(x0, 0); x <= std::min(x1, ImageSize - 1); ++x) {
			++all;
			covered += Distance(img.Pixel(x, y), clear) > 30 ? 1 : 0;
		}
	}
	return all > 0 ? double(covered) / all : 0.0;
}
} // namespace

TEST_F(UnitDrawerGL4Test, OneBinIsOneInstancedDrawAndUnitsBeingBuiltFollowOneByOne)
{
	std::vector<CUnit*> tanks;
	for (int i = 0; i < 5; ++i)
		tanks.push_back(Spawn("tank", 250.0f + 25.0f * float(i), 330.0f, i % 2 == 0 ? 0 : 2, 0, false));
	CUnit* building = Spawn("tank", 350.0f, 380.0f, 0, 0, true);
	ASSERT_NE(building, nullptr);
	building->buildProgress = 0.95f;
	ASSERT_TRUE(CUnitDrawer::ShowsBuildStages(building));
	PrepareFrame();

	CGLTestTarget target(ImageSize, ImageSize);
	for (const bool lineMode : {true, false}) {
		SCOPED_TRACE(lineMode);
		globalRendering->supportPolygonModeLine = lineMode;
		CGLRecorder rec;
		draws.clear();
		drawModes.clear();
		GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
		CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

		ASSERT_FALSE(draws.empty());
		// one model and one texture: one bin, one command of all five finished tanks, whatever their teams
		ASSERT_EQ(draws[0].size(), 1u);
		EXPECT_EQ(draws[0][0][1], 5u);
		EXPECT_EQ(draws[0][0][0], GLuint(tanks[0]->model->indxCount));
		// then the unit being built alone: wire, flat and fill stage, each one instance
		ASSERT_EQ(draws.size(), 4u);
		for (std::size_t i = 1; i < draws.size(); ++i) {
			ASSERT_EQ(draws[i].size(), 1u);
			EXPECT_EQ(draws[i][0][1], 1u);
		}
		// without line polygons the wire stage reads the triangles' indices as lines
		EXPECT_EQ(drawModes[1], GLenum(lineMode ? GL_TRIANGLES : GL_LINES));
		EXPECT_EQ(drawModes[2], GLenum(GL_TRIANGLES));
	}
}

namespace {
/// The units a Lua material takes in the opaque pass, and how often it was asked.
const CUnit* luaMaterialUnit = nullptr;
int luaMaterialAsked = 0;
bool TakeLuaMaterialUnit(const CSolidObject* obj, int)
{
	++luaMaterialAsked;
	return obj == luaMaterialUnit;
}
} // namespace

TEST_F(UnitDrawerGL4Test, TheOpaquePassDrawsTheUnitsAsTheyAreWhenItRunsNotAsTheUpdateListedThem)
{
	// the update lists each pass's units once; what changes between it and the pass must still show
	struct SCase {
		const char* what;
		void (*change)(std::vector<CUnit*>& tanks, CUnit* building);
		GLuint instances;
		std::size_t buildStageDraws;
		int luaAskedPerPass;
	};
	const SCase cases[] = {
	    {"nothing", [](std::vector<CUnit*>&, CUnit*) {}, 3, 3, 4},
	    {"a tank is gone",
	     [](std::vector<CUnit*>& tanks, CUnit*) { CUnitDrawer::GetDrawerData()->RenderUnitDestroyed(tanks[1]); }, 2, 3, 3},
	    {"a simulation frame finished the building",
	     [](std::vector<CUnit*>&, CUnit* building) {
		     building->beingBuilt = false;
		     building->buildProgress = 1.0f;
		     ++gs->frameNum;
	     },
	     4, 0, 4},
	    {"Lua keeps the engine from drawing a tank",
	     [](std::vector<CUnit*>& tanks, CUnit*) {
		     std::uint8_t& mask = CUnitDrawer::GetDrawerData()->SwitchesOf(tanks[0]->id).engineDrawMask;
		     mask = static_cast<std::uint8_t>(mask & ~DRAW_FLAG_OPAQUE);
	     },
	     2, 3, 4},
	    {"a Lua material takes a tank", [](std::vector<CUnit*>& tanks, CUnit*) { luaMaterialUnit = tanks[2]; }, 2, 3, 4},
	};
	SModelDrawerLuaStage& lua = CUnitDrawer::GetDrawerData()->luaStage;
	const SModelDrawerLuaStage savedLua = lua;
	lua.addOpaqueMaterialObject = &TakeLuaMaterialUnit;
	CGLTestTarget target(ImageSize, ImageSize);
	float z = 300.0f;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<CUnit*> tanks;
		for (int i = 0; i < 3; ++i)
			tanks.push_back(Spawn("tank", 280.0f + 30.0f * float(i), z, 0, 0, false));
		CUnit* building = Spawn("tank", 400.0f, z, 0, 0, true);
		ASSERT_NE(building, nullptr);
		building->buildProgress = 0.95f;
		z += 10.0f;
		luaMaterialUnit = nullptr;
		const int frameNum = gs->frameNum;
		PrepareFrame();
		c.change(tanks, building);
		luaMaterialAsked = 0;
		for (int pass = 0; pass < 2; ++pass) {
			CGLRecorder rec;
			draws.clear();
			GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
			CUnitDrawer::GetDrawer()->DrawOpaquePass(false, false, false);
			EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
			ASSERT_EQ(draws.size(), 1 + c.buildStageDraws);
			ASSERT_EQ(draws[0].size(), 1u);
			EXPECT_EQ(draws[0][0][1], c.instances);
		}
		// every pass asks Lua's materials once of each unit it would draw: they queue what they take
		EXPECT_EQ(luaMaterialAsked, 2 * c.luaAskedPerPass);
		for (CUnit* u : tanks)
			CUnitDrawer::GetDrawerData()->RenderUnitDestroyed(u);
		CUnitDrawer::GetDrawerData()->RenderUnitDestroyed(building);
		gs->frameNum = frameNum;
	}
	lua = savedLua;
}

TEST_F(UnitDrawerGL4Test, TheShadowPassOnTheModernPathIsOneDrawPerBinAndCastsTheLegacyShadow)
{
	CUnit* factory = Spawn("plant", 350.0f, 330.0f, 0, 0, false);
	ASSERT_NE(factory, nullptr);
	factory->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
	for (const float x : {270.0f, 300.0f})
		ASSERT_NE(Spawn("tank", x, 360.0f, 2, 0, false), nullptr);
	// the shadow map by the legacy path, the one each piece is drawn for
	PrepareFrame({0, true}, true);
	const STestImage legacy = Render();

	// the game's shadow pass: the current path where it qualifies
	SShadowHandlerHooks hooks = shadowHandler.peers;
	hooks.drawModelShadows = [] {
		const CUnitDrawer::ScopedPush push(true, true, false);
		CUnitDrawer::GetDrawer()->DrawShadowPass();
	};
	shadowHandler.peers = hooks;
	{
		CGLRecorder rec;
		draws.clear();
		GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
		GL_RECORD(rec, DrawElements);
		shadowHandler.CreateShadows(nullptr);
		FBO::Unbind();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		EXPECT_EQ(rec.Count("glDrawElements"), 0u) << "no piece is drawn by itself";
		std::size_t instances = 0;
		std::size_t commands = 0;
		for (const auto& cmds : draws) {
			commands += cmds.size();
			for (const auto& cmd : cmds)
				instances += cmd[1];
		}
		EXPECT_EQ(instances, 3u);
		EXPECT_EQ(commands, 2u) << "one command per model: the two tanks are one";
	}
	const STestImage modern = Render();

	int differing = 0;
	for (int y = 0; y < ImageSize; ++y) {
		for (int x = 0; x < ImageSize; ++x) {
			const std::array<int, 4> a = modern.Pixel(x, y);
			const std::array<int, 4> b = legacy.Pixel(x, y);
			differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24 ? 1 : 0;
		}
	}
	// a shadow missing, cast from the wrong place or through the wrong matrices moves thousands
	EXPECT_LT(differing, 60) << "at most a few shadow edge pixels differ";
}

TEST_F(UnitDrawerGL4Test, ACloakedEnemyThatLeftSightStaysInTheModernTranslucentPassOnly)
{
	CUnit* enemy = Spawn("tank", 350.0f, 330.0f, 2, 0, false);
	ASSERT_NE(enemy, nullptr);
	enemy->ForcedSpin(float3(0.0f, 0.0f, 1.0f));
	enemy->isCloaked = true;
	enemy->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS | CUnit::LOS_INRADAR);
	PrepareFrame({0, false});
	ASSERT_TRUE(CUnitDrawer::ShouldDrawAlphaUnit(enemy, DRAW_FLAG_ALPHA));
	// out of sight after the flags were made, before the pass
	enemy->StoreLosStatus(0, CUnit::LOS_PREVLOS | CUnit::LOS_INRADAR);
	CGLTestTarget target(ImageSize, ImageSize);
	struct SCase {
		int path;
		std::size_t instances;
	};
	for (const SCase& c : {SCase{MODEL_DRAWER_GL4, 1}, SCase{MODEL_DRAWER_GLSL, 0}}) {
		SCOPED_TRACE(c.path);
		SelectPath(c.path);
		CGLRecorder rec;
		draws.clear();
		GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
		GL_RECORD(rec, DrawElements);
		CUnitDrawer::GetDrawer()->DrawAlphaPass(false, false);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		std::size_t instances = 0;
		for (const auto& cmds : draws)
			for (const auto& cmd : cmds)
				instances += cmd[1];
		EXPECT_EQ(instances, c.instances);
		EXPECT_EQ(rec.Count("glDrawElements"), 0u) << "the legacy path draws none of its pieces";
	}
}

TEST_F(UnitDrawerGL4Test, AUnitLooksAlikeInBothPaths)
{
	CUnit* tank = Spawn("tank", 350.0f, 330.0f, 2, 0, false);
	ASSERT_NE(tank, nullptr);
	tank->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
	PrepareFrame();
	const STestImage modern = Render();
	SelectPath(MODEL_DRAWER_GLSL);
	const STestImage legacy = Render();

	// the tank is turned away from the camera's axis: a turn the wrong way would show
	const std::array<int, 2> centre = Project(tank->midPos);
	int differing = 0;
	for (int y = 0; y < ImageSize; ++y) {
		for (int x = 0; x < ImageSize; ++x) {
			const std::array<int, 4> a = modern.Pixel(x, y);
			const std::array<int, 4> b = legacy.Pixel(x, y);
			const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
			differing += d > 24 ? 1 : 0;
		}
	}
	EXPECT_LT(differing, 40) << "at most a few edge pixels of the model differ";
	const std::array<int, 4> px = modern.Pixel(centre[0], centre[1]);
	const unsigned char blue[3] = {40, 90, 230};
	const unsigned char ground[3] = {128, 128, 115};
	EXPECT_LT(Distance(px, blue), Distance(px, ground)) << "the unit is drawn at all";
}

TEST_F(UnitDrawerGL4Test, HalfBuiltTheUpperHalfIsWireOnlyInBothPaths)
{
	CUnit* plant = Spawn("plant", 350.0f, 330.0f, 0, 0, true);
	ASSERT_NE(plant, nullptr);
	plant->buildProgress = 0.5f;
	plant->ForcedSpin(float3(0.0f, 0.0f, 1.0f));
	globalRendering->supportPolygonModeLine = true;
	const float h = plant->model->maxs.y - plant->model->mins.y;
	const float3 base = plant->pos;
	// level with the model's middle: through the wire of the upper half the sky shows
	eye = base + float3(0.0f, 0.5f * h, 220.0f);
	target = base + float3(0.0f, 0.5f * h, 0.0f);
	const float front = plant->model->maxs.z;
	for (const int path : {MODEL_DRAWER_GL4, MODEL_DRAWER_GLSL}) {
		SCOPED_TRACE(path);
		SelectPath(path);
		PrepareFrame();
		CGLTestTarget frame(ImageSize, ImageSize);
		frame.Clear(0.45f, 0.6f, 0.8f, 1.0f);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(Projection().m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(View().m);
		CUnitDrawer::GetDrawer()->Draw(false, false);
		glDisable(GL_DEPTH_TEST);
		const STestImage img = frame.ReadBack();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		// boxes on the front face at a quarter and at three quarters of the height
		const std::array<int, 2> low = Project(base + float3(0.0f, 0.25f * h, front));
		const std::array<int, 2> high = Project(base + float3(0.0f, 0.75f * h, front));
		const double lower = CoveredShare(img, low[0] - 20, low[1] - 2, low[0] + 20, low[1] + 2);
		const double upper = CoveredShare(img, high[0] - 20, high[1] - 2, high[0] + 20, high[1] + 2);
		EXPECT_GT(lower, 0.95) << "the flat band fills the lower half";
		EXPECT_LT(upper, 0.7) << "only wire lines above it";
		EXPECT_GT(upper, 0.0) << "but the wire is there";
	}
}
