// The world drawer over recording peers, a recording sky and a recording water renderer on
// Mesa's software renderer: the load
// steps and what a failing ground drawer leaves behind, the pass order with and
// without visible water (the peers' calls and the GL calls in one log), the
// ground switch, what the view frame steers, the lighting-texture refreshes and
// the per-frame update.
#include "Game/View/WorldDrawer.h"

#include "GL/GLTestFixture.h"
#include "Game/Actions/PresentationTargets.h"
#include "Map/BaseGroundDrawer.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/GL/LoadLock.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/ShadowHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
void Log(const std::string& name, std::vector<std::string> args = {})
{
	CGLRecorder::Current().Log(name.c_str(), std::move(args));
}

std::string B(bool b)
{
	return b ? "1" : "0";
}

class CRecordingGround final : public CBaseGroundDrawer {
public:
	void Draw(const DrawPass::e& drawPass) override { Log("Ground::Draw", {std::to_string(int(drawPass))}); }
	void Update() override { Log("Ground::Update"); }
	void UpdateRenderState() override {}
	void IncreaseDetail() override {}
	void DecreaseDetail() override {}
	void SetDetail(int) override {}
	int GetGroundDetail(const DrawPass::e&) const override { return 0; }
};

class CRecordingSky final : public ISky {
public:
	void Update() override { Log("UpdateSky"); }
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override { Log("UpdateSkyTexture"); }
	void Draw() override { Log("DrawSky"); }
	bool IsValid() const override { return true; }
	std::string GetName() const override { return "RecordingSky"; }
};

class CRecordingWater final : public IWater {
public:
	void InitResources(bool) override {}
	void FreeResources() override {}
	void Draw() override { Log("Water::Draw", {B(wireFrameMode)}); }
	void Update() override { Log("UpdateWater"); }
	void UpdateWater(const CGame*) override { Log("Water::UpdateWater"); }
	int GetID() const override { return 0; }
};

/// Logs every peer call into the recorder's log, next to the GL calls.
class CRecordingPeers final : public IWorldDrawerPeers {
public:
	std::function<void()> onInitGround;
	bool visibleWater = false;
	bool preload = false;
	CRecordingGround ground;

	void SetLoadMessage(const std::string& text) override { Log("msg", {text}); }
	bool PreloadModels() const override { return preload; }

	void InitGroundDrawer() override
	{
		Log("InitGroundDrawer");
		if (onInitGround)
			onInitGround();
	}
	void KillGroundDrawer() override { Log("KillGroundDrawer"); }
	CBaseGroundDrawer* GroundDrawer() override { return &ground; }
	void UpdateMapDraw(bool firstCall) override { Log("UpdateMapDraw", {B(firstCall)}); }
	bool HasVisibleWater() const override { return visibleWater; }
	void UpdateShadingTexture() override { Log("UpdateShadingTexture"); }

	void UpdateReflectionTexture() override { Log("UpdateReflectionTexture"); }
	void UpdateSpecularTexture() override { Log("UpdateSpecularTexture"); }

	void CreateInfoTextures() override { Log("CreateInfoTextures"); }
	void CreateGrassDrawer() override { Log("CreateGrassDrawer"); }
	void DrawGrass() override { Log("DrawGrass"); }
	void CreateInMapDrawView() override { Log("CreateInMapDrawView"); }
	void DrawInMapDrawView(const float3& cameraPos) override
	{
		Log("DrawInMapDrawView", {std::to_string(int(cameraPos.y))});
	}
	void SetPathDrawer() override { Log("SetPathDrawer"); }
	void InitGroundDecals() override { Log("InitGroundDecals"); }
	void DrawGroundDecals() override { Log("DrawGroundDecals"); }
	void DrawSmoothHeightMesh(float) override { Log("DrawSmoothHeightMesh"); }
	void DrawSelection() override { Log("DrawSelection"); }
	void UpdateLuaObjectDrawer(bool firstCall) override { Log("UpdateLuaObjectDrawer", {B(firstCall)}); }
	void InitUnitDrawer() override { Log("InitUnitDrawer"); }
	void UpdateModelDrawers() override { Log("UpdateModelDrawers"); }
	void DrawOpaqueModels(bool refl, bool refr) override { Log("DrawOpaqueModels", {B(refl), B(refr)}); }
	void DrawAlphaModels(bool refl, bool refr) override { Log("DrawAlphaModels", {B(refl), B(refr)}); }
	void DrawUnitIcons() override { Log("DrawUnitIcons"); }
	void KillFeatureDrawers(bool reload) override { Log("KillFeatureDrawers", {B(reload)}); }
	void KillUnitDrawer(bool reload) override { Log("KillUnitDrawer", {B(reload)}); }
	void KillProjectileDrawer(bool reload) override { Log("KillProjectileDrawer", {B(reload)}); }
	void InitProjectileDrawer() override { Log("InitProjectileDrawer"); }
	void UpdateProjectileDrawFlags() override { Log("UpdateProjectileDrawFlags"); }
	void UpdateProjectileTextures() override { Log("UpdateProjectileTextures"); }
	void DrawGroundFlashes() override { Log("DrawGroundFlashes"); }
	void DrawOpaqueProjectiles(bool refl, bool refr) override { Log("DrawOpaqueProjectiles", {B(refl), B(refr)}); }
	void DrawAlphaProjectiles(bool above, bool below, bool refl, bool refr) override
	{
		Log("DrawAlpha", {B(above), B(below), B(refl), B(refr)});
	}
};

void LogClipPlane(GLenum plane, const GLdouble* eq)
{
	std::vector<std::string> args{GLRecording::FormatArg(plane)};
	for (int i = 0; i < 4; ++i)
		args.push_back(GLRecording::FormatArg(eq[i]));
	Log("plane", std::move(args));
	CGLRecorder::Original<&GL::FunctionTable::ClipPlane>()(plane, eq);
}

bool LoadLockFreeElsewhere()
{
	bool free = false;
	std::thread([&] {
		tarnel::mutex_wrapper_concept* m = CLoadLock::loadLockImpl.GetActiveMutex();
		free = m->try_lock();
		if (free)
			m->unlock();
	}).join();
	return free;
}
} // namespace

class WorldDrawerTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		globalRendering->viewSizeX = 32;
		globalRendering->viewSizeY = 32;
		globalRendering->drawGround = true;
		globalRendering->drawWater = true;
		globalRendering->drawMapMarks = false;
		globalRendering->drawFog = true;
		ISky::sky = std::make_unique<CRecordingSky>();
		// basic water alone, so that no program file is asked for
		IWater::ResetAllowedModes(IWater::SCapabilities{});
		IWater::water = std::make_unique<CRecordingWater>();
		mapRenderingInst->voidWater = false;
		// a map of one texel: the load steps make it, no program is built
		configHandler->Set("Shadows", 0);
		GL_FAKE(recorder, ClipPlane, &LogClipPlane);
		GL_RECORD(recorder, Enable);
		GL_RECORD(recorder, Disable);
		GL_RECORD(recorder, BlitFramebufferEXT);
		GL_RECORD(recorder, DrawArrays);
	}
	void TearDown() override
	{
		DepthBufferCopy::Kill();
		shadowHandler.Kill();
		shadowHandler.shadowsReady = false;
		InstallHooks(SShadowHandlerHooks{});
		InstallHooks(SEnvDrawHooks{});
		ISky::sky.reset();
		IWater::water.reset();
		IWater::ResetAllowedModes();
		IPresentationTargets::Get().Presentation().wireWater = false;
	}

	static constexpr const char* FogOn = "glEnable(0xb60)";

	/// The log's texts that start with one of `keep`, in order; a blit by its name alone.
	std::vector<std::string> Sequence(const std::vector<std::string>& keep) const
	{
		std::vector<std::string> out;
		for (const SGLCall& call : recorder.Calls()) {
			for (const std::string& k : keep) {
				if (call.Text().rfind(k, 0) == 0) {
					out.push_back(call.name == "glBlitFramebufferEXT" ? std::string("blit") : call.Text());
					break;
				}
			}
		}
		return out;
	}

	CGLRecorder recorder;
	CRecordingPeers peers;
	CWorldDrawer drawer{peers};
	SViewFrame frame = [] {
		SViewFrame f;
		f.pos = float3(0.0f, 100.0f, 0.0f);
		f.farPlane = 200.0f;
		return f;
	}();
};

TEST_F(WorldDrawerTest, AGroundDrawerContentErrorStillMakesTheOtherDrawersThenThrows)
{
	peers.onInitGround = [] { throw content_error("x"); };
	try {
		drawer.InitPost();
		FAIL() << "InitPost went on";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[WorldDrawer::InitPost] caught exception \"x\"");
	}
	IWater* water = IWater::water.get();
	const std::vector<std::string> seq =
	    Sequence({"InitGroundDrawer", "CreateGrassDrawer", "InitProjectileDrawer", "InitUnitDrawer", FogOn, "msg"});
	const std::vector<std::string> expected{
	    "msg(Loading Models)",
	    "msg(Creating ShadowHandler)",
	    "msg(Creating InfoTextureHandler)",
	    "msg(Creating GroundDrawer)",
	    "InitGroundDrawer()",
	    "msg(Creating GrassDrawer)",
	    "CreateGrassDrawer()",
	    "msg(Creating ProjectileDrawer & UnitDrawer)",
	    "InitProjectileDrawer()",
	    "InitUnitDrawer()",
	};
	EXPECT_EQ(seq, expected) << "no water, fog or model finalising";
	EXPECT_EQ(IWater::water.get(), water);
	EXPECT_NE(depthBufferCopy, nullptr);
	EXPECT_TRUE(LoadLockFreeElsewhere());
}

TEST_F(WorldDrawerTest, AnyOtherExceptionLeavesAtOnceWithTheLoadLockFree)
{
	peers.onInitGround = [] { throw std::runtime_error("y"); };
	EXPECT_THROW(drawer.InitPost(), std::runtime_error);
	EXPECT_EQ(Sequence({"CreateGrassDrawer", "InitUnitDrawer"}), std::vector<std::string>{});
	EXPECT_TRUE(LoadLockFreeElsewhere());
}

TEST_F(WorldDrawerTest, AFullInitPostSetsUpWaterAndFogAndFinalisesThePreload)
{
	for (const bool preload : {false, true}) {
		SCOPED_TRACE(preload);
		recorder.Clear();
		peers.preload = preload;
		IWater* water = IWater::water.get();
		drawer.InitPost();
		EXPECT_EQ(Sequence({"msg(Creating Water", FogOn, "msg(Finalizing"}),
		          (std::vector<std::string>{"msg(Creating Water)", FogOn, "msg(Finalizing Models)"}));
		EXPECT_EQ(IWater::water.get(), water) << "the water of the asked mode is kept";
		EXPECT_TRUE(LoadLockFreeElsewhere());
		DepthBufferCopy::Kill();
	}
}

TEST_F(WorldDrawerTest, TranslucentPassesSplitAtVisibleWater)
{
	const std::vector<std::string> keep{"plane", "glEnable(0x3003)", "glDisable(0x3003)", "DrawAlpha", "Water::"};
	struct SCase {
		bool drawWater;
		bool visibleWater;
		std::vector<std::string> expected;
	};
	const std::vector<SCase> cases{
	    {true,
	     true,
	     {"plane(0x3003, 0, -1, 0, 0)", "glEnable(0x3003)", "DrawAlphaModels(0, 0)", "DrawAlpha(0, 1, 0, 0)",
	      "glDisable(0x3003)", "Water::UpdateWater()", "Water::Draw(0)", "plane(0x3003, 0, 1, 0, 0)",
	      "glEnable(0x3003)", "DrawAlphaModels(0, 0)", "DrawAlpha(1, 0, 0, 0)", "glDisable(0x3003)"}},
	    {true, false, {"DrawAlphaModels(0, 0)", "DrawAlpha(1, 1, 0, 0)"}},
	    {false, true, {"DrawAlphaModels(0, 0)", "DrawAlpha(1, 1, 0, 0)"}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "drawWater " << c.drawWater << " visible " << c.visibleWater);
		globalRendering->drawWater = c.drawWater;
		peers.visibleWater = c.visibleWater;
		recorder.Clear();
		drawer.Draw(frame);
		EXPECT_EQ(Sequence(keep), c.expected);
	}
}

TEST_F(WorldDrawerTest, TheWaterDrawsWithTheWireFrameSwitchAndGoesWithTheGame)
{
	peers.visibleWater = true;
	for (const bool wire : {true, false}) {
		SCOPED_TRACE(wire);
		IPresentationTargets::Get().Presentation().wireWater = wire;
		recorder.Clear();
		drawer.Draw(frame);
		EXPECT_EQ(Sequence({"Water::"}),
		          (std::vector<std::string>{"Water::UpdateWater()", "Water::Draw(" + B(wire) + ")"}));
	}
	drawer.Kill(frame);
	EXPECT_EQ(IWater::water, nullptr);
	recorder.Clear();
	drawer.Draw(frame);
	drawer.Update(true);
	EXPECT_EQ(Sequence({"Water::", "UpdateWater"}), std::vector<std::string>{}) << "no water, nothing drawn";
}

TEST_F(WorldDrawerTest, TheOpaqueWorldComesInItsOrderAndTheGroundSwitchDropsTheTerrainSteps)
{
	DepthBufferCopy::Init();
	depthBufferCopy->AddConsumer(false);
	const std::vector<std::string> keep{
	    "Ground::Draw",     "glBlitFramebufferEXT",  "DrawGroundDecals", "DrawGroundFlashes",
	    "DrawGrass",        "DrawSmoothHeightMesh",  "DrawSky",          "DrawSelection",
	    "DrawOpaqueModels", "DrawOpaqueProjectiles", "DrawAlphaModels"};
	drawer.Draw(frame);
	EXPECT_EQ(Sequence(keep), (std::vector<std::string>{"Ground::Draw(0)", "blit", "DrawGroundDecals()",
	                                                    "DrawGroundFlashes()", "DrawGrass()", "DrawSmoothHeightMesh()",
	                                                    "DrawSky()", "DrawSelection()", "DrawOpaqueModels(0, 0)",
	                                                    "DrawOpaqueProjectiles(0, 0)", "DrawAlphaModels(0, 0)"}));

	recorder.Clear();
	globalRendering->drawGround = false;
	drawer.Draw(frame);
	EXPECT_EQ(Sequence(keep), (std::vector<std::string>{"DrawSky()", "DrawSelection()", "DrawOpaqueModels(0, 0)",
	                                                    "DrawOpaqueProjectiles(0, 0)", "DrawAlphaModels(0, 0)"}))
	    << "no terrain, depth copy, decals, flashes, grass or smooth mesh";
	depthBufferCopy->DelConsumer(false);
}

TEST_F(WorldDrawerTest, TheUnderWaterOverlayNeedsWaterACameraBelowItAndRealWater)
{
	struct SCase {
		float cameraY;
		bool drawWater;
		bool voidWater;
		std::size_t quads;
	};
	// surface, walls and the screen tint: three draws
	const std::vector<SCase> cases{
	    {-10.0f, true, false, 3}, {10.0f, true, false, 0}, {-10.0f, false, false, 0}, {-10.0f, true, true, 0}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "y " << c.cameraY << " water " << c.drawWater << " void " << c.voidWater);
		frame.pos.y = c.cameraY;
		globalRendering->drawWater = c.drawWater;
		mapRenderingInst->voidWater = c.voidWater;
		recorder.Clear();
		drawer.Draw(frame);
		EXPECT_EQ(recorder.Count("glDrawArrays"), c.quads);
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
	mapRenderingInst->voidWater = false;
}

TEST_F(WorldDrawerTest, TheFrameHidesTheMapMarksWithTheInterfaceAndTellsTheDrawersOfAReload)
{
	globalRendering->drawMapMarks = true;
	for (const bool hidden : {false, true}) {
		SCOPED_TRACE(hidden);
		frame.hideInterface = hidden;
		recorder.Clear();
		drawer.Draw(frame);
		EXPECT_EQ(Sequence({"DrawInMapDrawView"}),
		          hidden ? std::vector<std::string>{} : std::vector<std::string>{"DrawInMapDrawView(100)"});
	}
	for (const bool reload : {false, true}) {
		SCOPED_TRACE(reload);
		frame.globalReload = reload;
		recorder.Clear();
		drawer.Kill(frame);
		const std::string r = B(reload);
		EXPECT_EQ(Sequence({"KillFeatureDrawers", "KillUnitDrawer", "KillProjectileDrawer"}),
		          (std::vector<std::string>{"KillFeatureDrawers(" + r + ")", "KillUnitDrawer(" + r + ")",
		                                    "KillProjectileDrawer(" + r + ")"}));
	}
}

TEST_F(WorldDrawerTest, LightingTexturesFollowWhatChanged)
{
	const std::vector<std::string> keep{"UpdateSpecularTexture", "UpdateSkyTexture", "UpdateShadingTexture"};
	struct SStep {
		const char* what;
		std::function<void()> change;
		std::vector<std::string> expected;
	};
	const std::vector<SStep> steps{
	    {"first frame", [] {}, {"UpdateSpecularTexture()", "UpdateSkyTexture()", "UpdateShadingTexture()"}},
	    {"nothing", [] {}, {}},
	    {"sky alone", [] { ISky::sky->atmosphereChanged = true; }, {"UpdateSkyTexture()"}},
	    {"sun lighting", [] { sunLightingInst->updated = true; }, {"UpdateShadingTexture()"}},
	    {"water rendering", [] { waterRenderingInst->updated = true; }, {"UpdateShadingTexture()"}},
	    {"tiny light move", [] { ISky::sky->GetLight()->lightDir.x += 1e-6f; }, {}},
	    {"light direction",
	     [] { ISky::sky->GetLight()->SetLightDir(float4(1.0f, 1.0f, 0.0f, 1.0f)); },
	     {"UpdateSpecularTexture()", "UpdateSkyTexture()", "UpdateShadingTexture()"}},
	};
	for (const SStep& step : steps) {
		SCOPED_TRACE(step.what);
		step.change();
		recorder.Clear();
		drawer.GenerateIBLTextures();
		EXPECT_EQ(Sequence(keep), step.expected);
	}
}

TEST_F(WorldDrawerTest, TheShadowPassRunsInDrawMode2OnlyWhileShadowsAreLoaded)
{
	static int gameDrawMode = 1;
	SShadowHandlerHooks hooks;
	hooks.loadShadowCamera = [](const SShadowCameraState&) { Log("CreateShadows", {std::to_string(gameDrawMode)}); };
	InstallHooks(hooks);
	SEnvDrawHooks env;
	env.setGameDrawMode = [](int mode) {
		gameDrawMode = mode;
		Log("SetGameDrawMode", {std::to_string(mode)});
	};
	InstallHooks(env);
	for (const bool loaded : {false, true}) {
		SCOPED_TRACE(loaded);
		shadowHandler.shadowsReady = loaded;
		recorder.Clear();
		drawer.GenerateIBLTextures();
		const std::vector<std::string> seq = Sequence({"SetGameDrawMode", "CreateShadows", "UpdateReflectionTexture"});
		const std::vector<std::string> expected =
		    loaded ? std::vector<std::string>{"SetGameDrawMode(2)", "CreateShadows(2)", "SetGameDrawMode(1)",
		                                      "UpdateReflectionTexture()"}
		           : std::vector<std::string>{"UpdateReflectionTexture()"};
		EXPECT_EQ(seq, expected);
	}
}

TEST_F(WorldDrawerTest, TheFirstUpdateOfEachGameIsReportedAndSimFramesRefreshSkyAndWater)
{
	const std::vector<std::string> keep{
	    "UpdateLuaObjectDrawer", "UpdateMapDraw", "Ground::Update", "UpdateModelDrawers",
	    "UpdateProjectile",      "UpdateSky",     "UpdateWater"};
	drawer.Update(false);
	EXPECT_EQ(Sequence(keep),
	          (std::vector<std::string>{"UpdateLuaObjectDrawer(1)", "UpdateMapDraw(1)", "Ground::Update()",
	                                    "UpdateModelDrawers()", "UpdateProjectileDrawFlags()"}));
	recorder.Clear();
	globalRendering->drawGround = false;
	drawer.Update(true);
	EXPECT_EQ(Sequence(keep), (std::vector<std::string>{"UpdateLuaObjectDrawer(0)", "UpdateMapDraw(0)",
	                                                    "UpdateModelDrawers()", "UpdateProjectileDrawFlags()",
	                                                    "UpdateProjectileTextures()", "UpdateSky()", "UpdateWater()"}));
	EXPECT_EQ(drawer.NumUpdates(), 2u);

	drawer.Kill(frame);
	EXPECT_EQ(drawer.NumUpdates(), 0u);
	recorder.Clear();
	drawer.Update(false);
	EXPECT_EQ(Sequence({"UpdateLuaObjectDrawer"}), std::vector<std::string>{"UpdateLuaObjectDrawer(1)"});
}
