// The world drawer over recording peers, a recording sky, a recording water renderer and
// the real projectile drawer with its test content, on Mesa's software renderer: the load
// steps and what a failing ground drawer leaves behind, the pass order with and
// without visible water (the peers' calls and the GL calls in one log), the
// ground switch, what the view frame steers, the lighting-texture refreshes and
// the per-frame update.
#include "Game/View/WorldDrawer.h"

#include "Env/Particles/ProjectileDrawerTestEnv.h"
#include "Game/View/DebugOverlayPeers.h"
#include "GL/GLTestFixture.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/InMapDrawView.h"
#include "Interface/UI/CommandColors.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/DebugColVolDrawer.h"
#include "Rendering/DebugDrawerAI.h"
#include "Rendering/DebugDrawerQuadField.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "System/Threading/LoadLock.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Path/IPathDrawer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/SmoothHeightMeshDrawer.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "Interface/Save/GameStateCollector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Puts a peer call in the same list as the recorded GL calls, so one expected sequence can check
// the order of both. It writes to the current recorder, so the fixture's recorder must be alive
// whenever a peer, drawer or destructor logs.
void Log(const std::string& name, std::vector<std::string> args = {})
{
	CGLRecorder::Current().Log(name.c_str(), std::move(args));
}

// Flags are written as 1 or 0 to keep expectations short: a draw with neither reflection nor
// refraction reads "Units::Draw(0, 0)".
std::string B(bool b)
{
	return b ? "1" : "0";
}

// Logs the pass as its integer, so the one terrain pass of a world frame reads "Ground::Draw(0)".
// The detail calls do nothing, since no case here depends on ground detail.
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

// Only the drawing and update calls are replaced. The light and the atmosphereChanged flag still
// come from ISky, and the lighting test changes those to provoke refreshes. "UpdateSky" is a
// prefix of "UpdateSkyTexture", so a filter on the shorter name picks up both entries.
class CRecordingSky final : public ISky {
public:
	void Update() override { Log("UpdateSky"); }
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override { Log("UpdateSkyTexture"); }
	void Draw() override { Log("DrawSky"); }
	bool IsValid() const override { return true; }
	std::string GetName() const override { return "RecordingSky"; }
};

// The log names are chosen for prefix filters: "Water::" selects the draw and the pre-draw step,
// "UpdateWater" the per-frame update, and "WaterEnvMode" escapes both. Renaming one of them can
// silently widen or empty a filter.
class CRecordingWater final : public IWater {
public:
	void InitResources(bool) override {}
	void FreeResources() override {}
	void Draw(const SEnvDrawHooks& env) override
	{
		// wireFrameMode is read at the moment of drawing, so the entry shows whether the world
		// drawer had passed the switch on before this call.
		Log("Water::Draw", {B(wireFrameMode)});
		// Asking the hook for the draw mode shows that the environment handed in is the one the
		// peers gave: a test whose hook answers 7 expects "WaterEnvMode(7)".
		Log("WaterEnvMode", {std::to_string(env.gameDrawMode())});
	}
	void Update() override { Log("UpdateWater"); }
	void UpdateWater(const SEnvDrawHooks& env) override
	{
		Log("Water::UpdateWater");
		Log("WaterEnvMode", {std::to_string(env.gameDrawMode())});
	}
	int GetID() const override { return 0; }
};

/// Logs every peer call into the recorder's log, next to the GL calls.
class CRecordingPeers final : public IWorldDrawerPeers {
public:
	// Runs inside InitGroundDrawer when set. Tests throw from it to play a ground drawer that
	// fails to load.
	std::function<void()> onInitGround;
	bool visibleWater = false;
	bool preload = false;
	CRecordingGround ground;

	void SetLoadMessage(const std::string& text) override { Log("msg", {text}); }
	bool PreloadModels() const override { return preload; }

	void InitGroundDrawer() override
	{
		// Logged before the hook runs, so the attempt is on record even when the hook throws.
		Log("InitGroundDrawer");
		if (onInitGround)
			onInitGround();
	}
	void KillGroundDrawer() override { Log("KillGroundDrawer"); }
	// The ground drawer is a member of the peers and is handed out by address. Nobody may delete
	// it, which is why KillGroundDrawer just logs.
	CBaseGroundDrawer* GroundDrawer() override { return &ground; }
	void UpdateMapDraw(bool firstCall) override { Log("UpdateMapDraw", {B(firstCall)}); }
	bool HasVisibleWater() const override { return visibleWater; }
	void UpdateShadingTexture() override { Log("UpdateShadingTexture"); }

	void CreateGrassDrawer() override { Log("CreateGrassDrawer"); }
	void DrawGrass() override { Log("DrawGrass"); }

	// Both hook sets are returned by value, so a caller holds a copy. A hook the load steps are to
	// use must be set here before InitPost runs.
	SShadowHandlerHooks shadow;
	SShadowHandlerHooks ShadowHandlerPeers() const override { return shadow; }
	SEnvDrawHooks env;
	SEnvDrawHooks EnvDrawPeers() const override { return env; }
};

/// Put where `groundDecals` points: the load steps keep it while decals stay off, and log its draws.
class CRecordingDecals final : public IGroundDecalDrawer {
public:
	// The one decal call that is logged. The other overrides return empty answers to satisfy the
	// interface.
	void Draw() override { Log("DrawGroundDecals"); }
	void ReloadTextures() override {}
	void DumpAtlasTextures(const std::string&) override {}
	unsigned GetTexID() const override { return 0; }
	unsigned GetTexTarget() const override { return 0; }
	int2 GetTexSize() const override { return {}; }
	unsigned CreateLuaDecal() override { return 0; }
	bool DeleteLuaDecal(unsigned) override { return false; }
	GroundDecal* GetDecalById(unsigned) override { return nullptr; }
	const GroundDecal* GetDecalById(unsigned) const override { return nullptr; }
	bool SetDecalTexture(unsigned, const std::string&, bool) override { return false; }
	std::string GetDecalTexture(unsigned, bool) const override { return {}; }
	std::vector<std::string> GetDecalTextures(const std::optional<bool>&) const override { return {}; }
	std::vector<std::string> GetDecalTextureFileNames(const std::vector<std::string>&) const override { return {}; }
	const CSolidObject* GetDecalSolidObjectOwner(unsigned) const override { return nullptr; }
	void SetUnitLeaveTracks(CUnit*, bool) override {}
	void AddSolidObject(const CSolidObject*) override {}
	void ForceRemoveSolidObject(const CSolidObject*) override {}
	void GhostDestroyed(const GhostSolidObject*) override {}
	void GhostCreated(const CSolidObject*, const GhostSolidObject*) override {}
};

/// Put where `pathDrawer` points before the load steps ask for one, which then keep it.
class CRecordingPathDrawer final : public IPathDrawer {
public:
	// Logging from the destructor shows when the overlay is deleted and that it happens once.
	~CRecordingPathDrawer() override { Log("Paths::deleted"); }
	// Logs the switch rather than obeying it, so a test can tell "called while off",
	// Paths::DrawAll(0), from "not called at all".
	void DrawAll() const override { Log("Paths::DrawAll", {B(enabled)}); }
};

/// Put where the unit family's current implementation points: logs the passes the world drawer asks for.
class CRecordingUnitDrawer final : public CUnitDrawer {
public:
	// Swaps the family's static pointer, which a derived class can reach, and drops any pending
	// request to choose an implementation again. The drawer stays owned by the fixture. Rebuilding
	// the family undoes this, so tests that run InitPost and then look for unit entries call it
	// again.
	static void MakeCurrent(CUnitDrawer* drawer)
	{
		modelDrawer = drawer;
		reselectionRequested = false;
	}
	void Update(const SUnitDrawFrame& frame, const std::function<void()>& meanwhile = {}) const override
	{
		// The two frame values show that the caller filled in the frame: with the fixture's 32
		// pixel wide view and the interface visible the entry reads "Units::Update(32, 0)".
		Log("Units::Update", {std::to_string(frame.viewSizeX), B(frame.interfaceHidden)});
		// The callback is work the caller wants done during the update. It may be empty, and
		// calling an empty std::function would throw; leaving it out would lose that work.
		if (meanwhile)
			meanwhile();
	}
	void Draw(bool refl, bool refr) const override { Log("Units::Draw", {B(refl), B(refr)}); }
	void DrawAlphaPass(bool refl, bool refr) const override { Log("Units::DrawAlphaPass", {B(refl), B(refr)}); }
	void DrawUnitIcons() const override { Log("Units::DrawUnitIcons"); }
	void DrawOpaquePass(bool, bool, bool) const override {}
	void DrawShadowPass() const override {}
	void DrawOpaqueObjects(int, bool, bool) const override {}
	void DrawOpaqueObjectsAux(int) const override {}
	void DrawOpaqueObjectsLua(bool, bool, bool) const override {}
	void DrawAlphaObjects(int, bool, bool) const override {}
	void DrawAlphaObjectsAux(int) const override {}
	void DrawAlphaObjectsLua(bool, bool) const override {}
	void DrawObjectsShadow(int) const override {}
	void DrawShadowObjectsLua() const override {}
	bool ShowUnitBuildSquare(const BuildInfo&, const std::vector<Command>&) const override { return false; }
	void DrawIndividualDefOpaque(const UnitDef*, int, bool, bool) const override {}
	void DrawIndividualDefAlpha(const UnitDef*, int, bool, bool) const override {}
	void DrawBuildIcons(const std::vector<SBuildIconView>&) const override {}
	void DrawUnitIconsScreen() const override {}
	void DrawUnitMiniMapIcons(const SMiniMapIconView&) const override {}
};

/// The same for the feature family.
class CRecordingFeatureDrawer final : public CFeatureDrawer {
public:
	static void MakeCurrent(CFeatureDrawer* drawer)
	{
		modelDrawer = drawer;
		reselectionRequested = false;
	}
	void Update(const SFeatureDrawFrame& frame) const override
	{
		// The frame number is logged so that a test can set gs->frameNum and see it arrive here.
		Log("Features::Update", {std::to_string(frame.frameNum)});
	}
	void Draw(bool refl, bool refr) const override { Log("Features::Draw", {B(refl), B(refr)}); }
	void DrawAlphaPass(bool refl, bool refr) const override { Log("Features::DrawAlphaPass", {B(refl), B(refr)}); }
	void DrawOpaquePass(bool, bool, bool) const override {}
	void DrawShadowPass() const override {}
	void DrawOpaqueObjects(int, bool, bool) const override {}
	void DrawAlphaObjects(int, bool, bool) const override {}
	void DrawObjectsShadow(int) const override {}
};

// Stands in for glClipPlane. The equation arrives as a pointer, so its four coefficients are
// written out to be comparable: plane 0x3003 with {0, -1, 0, 0} becomes "plane(0x3003, 0, -1, 0,
// 0)".
void LogClipPlane(GLenum plane, const GLdouble* eq)
{
	std::vector<std::string> args{GLRecording::FormatArg(plane)};
	for (int i = 0; i < 4; ++i)
		args.push_back(GLRecording::FormatArg(eq[i]));
	Log("plane", std::move(args));
	// Passes the call on, so the real GL state still gets its plane and the frame is drawn as it
	// would be without the recording.
	CGLRecorder::Original<&GL::FunctionTable::ClipPlane>()(plane, eq);
}

// Tells whether the load lock is free by trying it from a second thread. A try from the calling
// thread would prove nothing: a recursive mutex lets its own holder in again, and trying a plain
// mutex one already holds is undefined.
bool LoadLockFreeElsewhere()
{
	bool free = false;
	std::thread([&] {
		tarnel::mutex_wrapper_concept* m = CLoadLock::loadLockImpl.GetActiveMutex();
		// A lock that was gained is given back at once, so the check leaves the mutex as it found
		// it. The join comes before the result is read, so the plain bool needs no synchronisation
		// of its own.
		free = m->try_lock();
		if (free)
			m->unlock();
	}).join();
	return free;
}
} // namespace

/// The projectile drawer's fixture gives the content it loads and the drawer made as the
/// load steps make it.
class WorldDrawerTest : public ProjectileDrawerGLTest {
protected:
	void SetUp() override
	{
		// The base comes first: the recording drawers, sky and water below are put over the state
		// it has made.
		ProjectileDrawerGLTest::SetUp();
		// A small view keeps the software renderer quick. The width also appears in the log, as
		// the 32 of "Units::Update(32, 0)".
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
		// With decals off in both the setting and the flag, the load steps keep the recording
		// drawer set just below instead of building a real one.
		configHandler->Set("GroundDecals", false);
		IGroundDecalDrawer::hasDecals = false;
		groundDecals = std::make_unique<CRecordingDecals>();
		GL_FAKE(recorder, ClipPlane, &LogClipPlane);
		GL_RECORD(recorder, Enable);
		GL_RECORD(recorder, Disable);
		// The copy of the depth buffer is seen through its blit, which Named shortens to "blit".
		GL_RECORD(recorder, BlitFramebufferEXT);
		GL_RECORD(recorder, DrawArrays);
		// the real families, each with a recording implementation current
		CUnitDrawer::InitStatic();
		CFeatureDrawer::InitStatic();
		// the test content has no icon programs: the unit family's attempt to build them
		// leaves a GL error that the under-water case would read as its own
		glGetError();
		// Has to follow InitStatic above, which sets up the family whose current drawer is
		// replaced here.
		CRecordingUnitDrawer::MakeCurrent(&unitDrawer);
		CRecordingFeatureDrawer::MakeCurrent(&featureDrawer);
		// the selection's boxes and the queues' lines show by their widths
		cmdColors.unitBoxLineWidth = 7.0f;
		// The widths serve as signatures: 7 for the selection boxes, 5 for the command queues and
		// 3 for the map marks. Two equal widths would make those steps indistinguishable in the
		// log.
		cmdColors.queuedLineWidth = 5.0f;
		GL_RECORD(recorder, LineWidth);
	}
	void TearDown() override
	{
		// Nearly everything undone from here on is static or global and would leak into the next
		// test in the same process. The defaults are read from a fresh CCommandColors so that they
		// need no second copy here.
		cmdColors.unitBoxLineWidth = CCommandColors{}.unitBoxLineWidth;
		cmdColors.queuedLineWidth = CCommandColors{}.queuedLineWidth;
		cmdColors.alwaysDrawQueue = false;
		lineDrawer.Clear();
		delete inMapDrawerView;
		inMapDrawerView = nullptr;
		// Frees the overlay a test or the load steps left behind. The recording one logs from its
		// destructor, which works because the recorder member outlives TearDown.
		IPathDrawer::FreeInstance(pathDrawer);
		DebugDrawerQuadField::SetEnabled(false);
		DebugColVolDrawer::enable = false;
		SmoothHeightMeshDrawer::FreeInstance();
		cubeMapHandler.Free();
		infoTextureHandler.reset();
		IGroundDecalDrawer::FreeInstance();
		DebugOverlayPeers::ResetAIDebugDraw();
		// Empty hook sets replace the installed ones, so that nothing called later reaches into
		// drawers that are about to go.
		InstallHooks(SGroundMoveDebugHooks{});
		InstallHooks(SUnitDrawerSaveHooks{});
		// Tests that end with world.Kill have already taken the families down, so in those cases
		// this is a second kill.
		CUnitDrawer::KillStatic(false);
		CFeatureDrawer::KillStatic(false);
		shadowHandler.Kill();
		shadowHandler.shadowsReady = false;
		shadowHandler.peers = {};
		ISky::sky.reset();
		IWater::water.reset();
		// Without an argument, in contrast to SetUp, which passes empty capabilities to narrow the
		// choice to basic water.
		IWater::ResetAllowedModes();
		// The switches live in a singleton, and tests set several of them (wireWater, airMesh,
		// debugPath, debugColVol, lodScale). Assigning a fresh state returns them all to their
		// defaults.
		IPresentationTargets::Get().Presentation() = SPresentationState{};
		// Last, mirroring SetUp: everything freed above was built on the base fixture's state.
		ProjectileDrawerGLTest::TearDown();
	}

	/// As before a game loads: no projectile or unit drawer, no depth copy.
	static void DropProjectileDrawer()
	{
		// SetUp has already made these objects. A test that checks what InitPost creates must
		// remove them first, or a non-null pointer would say nothing about the load steps.
		CProjectileDrawer::KillStatic(false);
		CUnitDrawer::KillStatic(false);
		DepthBufferCopy::Kill();
	}

	/// The cube maps made as a game makes them, of the smallest size.
	static void MakeCubeMaps()
	{
		// Faces of 4 by 4 texels without mipmaps keep each refresh cheap. The settings have to be
		// in place before Init.
		configHandler->Set("CubeTexSizeSpecular", 4);
		configHandler->Set("CubeTexSizeReflection", 4);
		configHandler->Set("CubeTexGenerateMipMaps", false);
		// A failing ASSERT in a helper returns from the helper alone; the calling test carries on
		// with its failure already noted.
		ASSERT_TRUE(cubeMapHandler.Init());
	}

	/// The unit family exists and the save reaches its state.
	static bool UnitDrawerMade()
	{
		// Both parts must hold for true. A test expecting false is therefore satisfied as soon as
		// either the drawer data or the save hook is gone.
		return CUnitDrawer::GetDrawerData() != nullptr && InstalledHooks<SUnitDrawerSaveHooks>().serialize != nullptr;
	}

	// The recorder's text for switching the fog on, where 0xb60 is GL_FOG. Tests use it as a
	// prefix for Sequence.
	static constexpr const char* FogOn = "glEnable(0xb60)";

	/// A particle pass's clip plane by the halves it draws ("particles(above)"), a blit and a
	/// viewport by their names alone, else the call's text.
	std::string Named(const SGLCall& call) const
	{
		// The arguments of blits and viewports depend on sizes and framebuffers the order tests do
		// not care about, so the name alone is kept.
		if (call.name == "glBlitFramebufferEXT")
			return "blit";
		if (call.name == "glViewport")
			return "viewport";
		const std::string text = call.Text();
		// rfind(prefix, 0) == 0 is a "starts with" test. While clipUniform is still "-" no GL
		// call's text can match it, so uniform calls come back unchanged until a test sets the
		// real prefix.
		if (call.name != "glUniform4f" || text.rfind(clipUniform, 0) != 0)
			return text;
		// Matched against what follows the prefix. With the uniform at location 5, "glUniform4f(5,
		// 0, -1, 0, 0)" leaves "0, -1, 0, 0)" and becomes "particles(below)". A plane keeps points
		// whose dot product is not negative: -y >= 0 is the lower half, y >= 0 the upper, and the
		// constant 1 keeps everything.
		static const std::vector<std::pair<std::string, std::string>> planes{
		    {"0, -1, 0, 0)", "below"}, {"0, 1, 0, 0)", "above"}, {"0, 0, 0, 1)", "both"}};
		for (const auto& [args, halves] : planes) {
			if (text.compare(clipUniform.size(), std::string::npos, args) == 0)
				return "particles(" + halves + ")";
		}
		// A plane not in the table keeps its raw text. A filter on "particles" then misses it, and
		// the comparison fails for want of an entry.
		return text;
	}

	/// The log's texts (as Named gives them) that start with one of `keep`, in order.
	std::vector<std::string> Sequence(const std::vector<std::string>& keep) const
	{
		std::vector<std::string> out;
		for (const SGLCall& call : recorder.Calls()) {
			const std::string text = Named(call);
			for (const std::string& k : keep) {
				// Matching is by prefix, so "Units::Draw" also takes DrawAlphaPass and
				// DrawUnitIcons; write "Units::Draw(" to get the opaque pass alone. The break
				// keeps a text that fits two prefixes from being listed twice.
				if (text.rfind(k, 0) == 0) {
					out.push_back(text);
					break;
				}
			}
		}
		return out;
	}

	// Declared ahead of the drawers, peers and world, so it is destroyed after them and can still
	// take what their destructors log.
	CGLRecorder recorder;
	CRecordingUnitDrawer unitDrawer;
	CRecordingFeatureDrawer featureDrawer;
	/// "glUniform4f(L, " for the particle program's clip plane at L, once a test asks for it.
	std::string clipUniform = "-";
	// The world drawer is built from this object, so it must stay declared before `world` to be
	// there first and go last.
	CRecordingPeers peers;
	CWorldDrawer world{peers};
	// A camera 100 above the water level at y = 0, with the far plane at 200. Tests change single
	// fields of this frame for their case.
	SViewFrame frame = [] {
		SViewFrame f;
		f.pos = float3(0.0f, 100.0f, 0.0f);
		f.farPlane = 200.0f;
		return f;
	}();
};

// A content error from the ground drawer is held back: grass, projectile and unit drawers are
// still made, and then it is thrown again with the load step's name around its text. Water, fog
// and model finalising are not reached.
TEST_F(WorldDrawerTest, AGroundDrawerContentErrorStillMakesTheOtherDrawersThenThrows)
{
	DropProjectileDrawer();
	// The recording decals go too, so that the load steps have to make the drawer the setting asks
	// for, which with decals off is the null one.
	groundDecals.reset();
	peers.onInitGround = [] { throw content_error("x"); };
	try {
		world.InitPost();
		// Reached when InitPost returns normally. An exception of another type passes the catch
		// below and fails the test through the framework.
		FAIL() << "InitPost went on";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[WorldDrawer::InitPost] caught exception \"x\"");
	}
	IWater* water = IWater::water.get();
	// The bare "msg" prefix takes in every load message, so a step added, dropped or moved in
	// InitPost before the throw shows up here.
	const std::vector<std::string> seq = Sequence({"InitGroundDrawer", "CreateGrassDrawer", FogOn, "msg"});
	const std::vector<std::string> expected{
	    "msg(Loading Models)",
	    "msg(Creating ShadowHandler)",
	    "msg(Creating InfoTextureHandler)",
	    "msg(Creating GroundDrawer)",
	    "InitGroundDrawer()",
	    "msg(Creating GrassDrawer)",
	    "CreateGrassDrawer()",
	    "msg(Creating ProjectileDrawer & UnitDrawer)",
	};
	EXPECT_EQ(seq, expected) << "no water, fog or model finalising";
	EXPECT_NE(projectileDrawer, nullptr);
	EXPECT_TRUE(UnitDrawerMade());
	// the family built here queues and draws Lua-material units through the Lua object drawer
	const SModelDrawerLuaStage& stage = CUnitDrawer::GetDrawerData()->luaStage;
	EXPECT_TRUE(stage.addOpaqueMaterialObject != nullptr && stage.drawOpaqueMaterialObjects != nullptr &&
	            stage.deferredDrawingAllowed != nullptr);
	EXPECT_NE(infoTextureHandler, nullptr);
	EXPECT_NE(dynamic_cast<NullGroundDecalDrawer*>(groundDecals.get()), nullptr) << "the setting's drawer";
	EXPECT_EQ(IWater::water.get(), water);
	EXPECT_NE(depthBufferCopy, nullptr);
	// InitPost left by throwing, so this checks that the lock was released on the way out and
	// other threads can load.
	EXPECT_TRUE(LoadLockFreeElsewhere());
}

// The counterpart of the content error: a std::runtime_error is not held back. Steps before the
// ground drawer have happened and later ones, from the grass drawer on, have not.
TEST_F(WorldDrawerTest, AnyOtherExceptionLeavesAtOnceWithTheLoadLockFree)
{
	DropProjectileDrawer();
	peers.onInitGround = [] { throw std::runtime_error("y"); };
	EXPECT_THROW(world.InitPost(), std::runtime_error);
	EXPECT_EQ(Sequence({"CreateGrassDrawer"}), std::vector<std::string>{});
	EXPECT_NE(infoTextureHandler, nullptr) << "made before the ground drawer";
	// Null means "not made by InitPost", because the drawer from SetUp was dropped at the start.
	EXPECT_EQ(projectileDrawer, nullptr);
	EXPECT_FALSE(UnitDrawerMade());
	EXPECT_TRUE(LoadLockFreeElsewhere());
}

TEST_F(WorldDrawerTest, AFullInitPostSetsUpWaterAndFogAndFinalisesThePreload)
{
	// The same three entries are expected with and without preloading, so the finalising message
	// does not depend on that setting.
	for (const bool preload : {false, true}) {
		SCOPED_TRACE(preload);
		DropProjectileDrawer();
		recorder.Clear();
		peers.preload = preload;
		IWater* water = IWater::water.get();
		world.InitPost();
		// The filters leave off the closing bracket and match as prefixes. Their order in the
		// result is the order in the log: water, then fog, then models.
		EXPECT_EQ(Sequence({"msg(Creating Water", FogOn, "msg(Finalizing"}),
		          (std::vector<std::string>{"msg(Creating Water)", FogOn, "msg(Finalizing Models)"}));
		EXPECT_EQ(IWater::water.get(), water) << "the water of the asked mode is kept";
		EXPECT_TRUE(LoadLockFreeElsewhere());
	}
}

TEST_F(WorldDrawerTest, TheShadowHandlerIsBuiltWithThePeersCamerasAndCasters)
{
	// Returning false reports no camera to use. The call itself is the evidence wanted, so no
	// matrices need to be filled in.
	peers.shadow.playerCamera = [](float3(&)[3], float3(&)[8]) {
		Log("PlayerCamera");
		return false;
	};
	world.InitPost();
	// Drops whatever the load steps logged, so the one expected entry must come from the Update
	// below.
	recorder.Clear();
	// the frame's shadow matrices start from the player camera the peers reach
	shadowHandler.Update();
	EXPECT_EQ(Sequence({"PlayerCamera"}), std::vector<std::string>{"PlayerCamera()"});
}

TEST_F(WorldDrawerTest, TheProjectileSwitchesStartFromTheDrawerAndThenSteerIt)
{
	DropProjectileDrawer();
	// A reference to the shared state, so the reads after InitPost see what the load steps wrote
	// into it.
	SPresentationState& state = IPresentationTargets::Get().Presentation();
	world.InitPost();
	ASSERT_NE(projectileDrawer, nullptr);
	// At load the values flow from the drawer into the shared switches. From then on they flow the
	// other way, with each Update.
	EXPECT_EQ(state.distSortProjectiles, projectileDrawer->distanceSorting);
	EXPECT_EQ(state.drawOrderParticles, projectileDrawer->drawOrderSorting);
	EXPECT_EQ(state.softParticles, projectileDrawer->wantSoften);
	EXPECT_TRUE(projectileDrawer->distanceSorting && projectileDrawer->drawOrderSorting) << "the drawer's defaults";

	// Just the shared state is changed here; the drawer keeps its old values until the next Update
	// copies them over.
	state.distSortProjectiles = false;
	state.drawOrderParticles = false;
	globalRendering->timeOffset = 0.25f;
	world.Update(false);
	EXPECT_FALSE(projectileDrawer->distanceSorting);
	EXPECT_FALSE(projectileDrawer->drawOrderSorting);
	EXPECT_EQ(projectileDrawer->GetFrame().view.timeOffset, 0.25f) << "this frame's viewer reaches the drawer";
}

TEST_F(WorldDrawerTest, TranslucentPassesSplitAtVisibleWater)
{
	// a shot in the translucent lists, so that each particle pass loads its clip plane
	GL_RECORD(recorder, Uniform4f);
	ASSERT_EQ(projectileDrawer->wantSoften, 0) << "the hard program draws";
	// The location is asked from the hard program because softening is off and that is the one in
	// use. A location of -1 would mean the uniform is not active, and no plane could then be
	// recognised in the log.
	const GLint clip = glGetUniformLocation(projectileDrawer->fxShaderHard->GetObjID(), "clipPlane");
	ASSERT_GE(clip, 0);
	clipUniform = "glUniform4f(" + std::to_string(clip) + ", ";
	AddShot(float3(0.0f, 0.0f, -10.0f), 1.0f, Rgba(255, 255, 255, 255));
	// Brings the shot into the lists the passes draw from, so it has to come before the first
	// Draw.
	world.Update(false);
	const std::vector<std::string> keep{
	    "plane",     "glEnable(0x3003)", "glDisable(0x3003)", "Units::DrawAlpha", "Features::DrawAlpha",
	    "particles", "Water::"};
	// One combination of the water switch and water in view, with the log it should give. The
	// split needs both; with either missing there is a single pass over both halves. When split,
	// the half below the surface is drawn first, then the water, then the half above, so that each
	// blends over what lies behind it when seen from above.
	struct SCase {
		bool drawWater;
		bool visibleWater;
		std::vector<std::string> expected;
	};
	// the program sends a uniform only when it changes: each case's first plane differs
	// from the one before it
	const std::vector<SCase> cases{
	    {true, false, {"Units::DrawAlphaPass(0, 0)", "Features::DrawAlphaPass(0, 0)", "particles(both)"}},
	    {true,
	     true,
	     {"plane(0x3003, 0, -1, 0, 0)", "glEnable(0x3003)", "Units::DrawAlphaPass(0, 0)",
	      "Features::DrawAlphaPass(0, 0)", "particles(below)", "glDisable(0x3003)", "Water::UpdateWater()",
	      "Water::Draw(0)", "plane(0x3003, 0, 1, 0, 0)", "glEnable(0x3003)", "Units::DrawAlphaPass(0, 0)",
	      "Features::DrawAlphaPass(0, 0)", "particles(above)", "glDisable(0x3003)"}},
	    {false, true, {"Units::DrawAlphaPass(0, 0)", "Features::DrawAlphaPass(0, 0)", "particles(both)"}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "drawWater " << c.drawWater << " visible " << c.visibleWater);
		globalRendering->drawWater = c.drawWater;
		peers.visibleWater = c.visibleWater;
		recorder.Clear();
		world.Draw(frame);
		EXPECT_EQ(Sequence(keep), c.expected);
	}
}

// The switch is read again for each frame: changing the shared state between two draws is enough
// to change what the water sees.
TEST_F(WorldDrawerTest, TheWaterDrawsWithTheWireFrameSwitchAndGoesWithTheGame)
{
	peers.visibleWater = true;
	// both of the water's steps reach the environment the peers give
	peers.env.gameDrawMode = [] { return 7; };
	for (const bool wire : {true, false}) {
		SCOPED_TRACE(wire);
		IPresentationTargets::Get().Presentation().wireWater = wire;
		recorder.Clear();
		world.Draw(frame);
		EXPECT_EQ(Sequence({"Water::"}),
		          (std::vector<std::string>{"Water::UpdateWater()", "Water::Draw(" + B(wire) + ")"}));
		// One entry from UpdateWater and one from Draw, both carrying the mode from the peers'
		// hook.
		EXPECT_EQ(Sequence({"WaterEnvMode"}), (std::vector<std::string>{"WaterEnvMode(7)", "WaterEnvMode(7)"}));
	}
	world.Kill(frame);
	EXPECT_EQ(IWater::water, nullptr);
	recorder.Clear();
	// Draw and Update must both cope with a null water after Kill. Update(true) is used because a
	// simulation frame is when the water would be updated.
	world.Draw(frame);
	world.Update(true);
	EXPECT_EQ(Sequence({"Water::", "UpdateWater"}), std::vector<std::string>{}) << "no water, nothing drawn";
}

TEST_F(WorldDrawerTest, TheOpaqueWorldComesInItsOrderAndTheGroundSwitchDropsTheTerrainSteps)
{
	// Gives the depth copy a consumer, so that the frame has a reason to make the copy and the
	// "blit" entry appears. It is taken away again below with the same argument.
	depthBufferCopy->AddConsumer(false);
	// a ground flash, drawn with its polygon offset; the opaque projectiles end with the fog off
	GL_RECORD(recorder, PolygonOffset);
	// The flash is heap allocated and handed to the handler's list as a raw pointer. Its polygon
	// offset of -20, -1000 is what marks it in the log.
	projectileHandler.groundFlashes.push_back(new CSquareFlash(float3(0.0f, 0.0f, -10.0f), 1.0f, true, false));
	// the smooth mesh's wireframe, switched on, draws in line mode
	GL_RECORD(recorder, PolygonMode);
	IPresentationTargets::Get().Presentation().airMesh = true;
	static constexpr const char* Wireframe = "glPolygonMode(0x408, 0x1b01)";
	// "Units::Draw" and "Features::Draw" are meant as wide prefixes here: they also bring in the
	// alpha passes and the icons, so one list covers the frame from terrain to icons.
	const std::vector<std::string> keep{"Ground::Draw", "blit",           "DrawGroundDecals", "glPolygonOffset(-20",
	                                    "DrawGrass",    Wireframe,        "DrawSky",          "glLineWidth(7)",
	                                    "Units::Draw",  "Features::Draw", "glDisable(0xb60)"};
	world.Draw(frame);
	EXPECT_EQ(Sequence(keep),
	          (std::vector<std::string>{"Ground::Draw(0)", "blit", "DrawGroundDecals()", "glPolygonOffset(-20, -1000)",
	                                    "DrawGrass()", Wireframe, "DrawSky()", "glLineWidth(7)", "Units::Draw(0, 0)",
	                                    "Features::Draw(0, 0)", "glDisable(0xb60)", "Units::DrawAlphaPass(0, 0)",
	                                    "Features::DrawAlphaPass(0, 0)", "Units::DrawUnitIcons()", "glDisable(0xb60)"}))
	    << "the flashes after the decals, the opaque projectiles after the models, the icons after the world; the "
	       "world ends with the fog off";

	recorder.Clear();
	// Everything tied to the terrain drops out, while the sky, selection boxes, models and both
	// fog switches stay in the same order.
	globalRendering->drawGround = false;
	world.Draw(frame);
	EXPECT_EQ(Sequence(keep),
	          (std::vector<std::string>{"DrawSky()", "glLineWidth(7)", "Units::Draw(0, 0)", "Features::Draw(0, 0)",
	                                    "glDisable(0xb60)", "Units::DrawAlphaPass(0, 0)",
	                                    "Features::DrawAlphaPass(0, 0)", "Units::DrawUnitIcons()", "glDisable(0xb60)"}))
	    << "no terrain, depth copy, decals, flashes, grass or smooth mesh";
	depthBufferCopy->DelConsumer(false);

	// switched off, the smooth mesh draws nothing; the game's end takes the overlay with it
	recorder.Clear();
	globalRendering->drawGround = true;
	IPresentationTargets::Get().Presentation().airMesh = false;
	world.Draw(frame);
	EXPECT_EQ(Sequence({"DrawGrass", Wireframe, "DrawSky"}), (std::vector<std::string>{"DrawGrass()", "DrawSky()"}));
	EXPECT_FALSE(SmoothHeightMeshDrawer::GetInstance()->drawEnabled);
	// Set by hand to mark the present overlay. After Kill the flag reads false again, which shows
	// that the instance was replaced and not merely kept.
	SmoothHeightMeshDrawer::GetInstance()->drawEnabled = true;
	world.Kill(frame);
	EXPECT_FALSE(SmoothHeightMeshDrawer::GetInstance()->drawEnabled) << "a new overlay after the game's end";
}

TEST_F(WorldDrawerTest, TheUnderWaterOverlayNeedsWaterACameraBelowItAndRealWater)
{
	// The first case meets all three conditions; each of the others breaks exactly one: the camera
	// above the surface, the water switched off, or a void-water map.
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
		world.Draw(frame);
		// The zero cases also show that nothing else in this frame goes through glDrawArrays, so
		// the three counted calls belong to the overlay.
		EXPECT_EQ(recorder.Count("glDrawArrays"), c.quads);
		// Reads and clears the error flag, so a failure in one case is not reported again in the
		// next.
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
	mapRenderingInst->voidWater = false;
}

TEST_F(WorldDrawerTest, TheFrameHidesTheMapMarksWithTheInterfaceAndTellsTheDrawersOfAReload)
{
	// the map marks' drawer, made by the load steps, draws its lines three pixels wide
	DropProjectileDrawer();
	world.InitPost();
	ASSERT_NE(inMapDrawerView, nullptr);
	ASSERT_NE(infoTextureHandler, nullptr);
	// InitPost has rebuilt the unit family with its own drawer, so the recording one must be made
	// current again before the icons can show in the log.
	CRecordingUnitDrawer::MakeCurrent(&unitDrawer);
	struct SCase {
		bool drawMapMarks;
		bool hidden;
		bool drawn;
	};
	// The marks need their switch on and the interface visible. The three cases are both met,
	// interface hidden, and switch off.
	for (const SCase& c : {SCase{true, false, true}, SCase{true, true, false}, SCase{false, false, false}}) {
		SCOPED_TRACE(testing::Message() << "marks " << c.drawMapMarks << " hidden " << c.hidden);
		globalRendering->drawMapMarks = c.drawMapMarks;
		frame.hideInterface = c.hidden;
		recorder.Clear();
		world.Draw(frame);
		std::vector<std::string> expected{"Units::DrawUnitIcons()"};
		if (c.drawn)
			expected.push_back("glLineWidth(3)");
		EXPECT_EQ(Sequence({"glLineWidth(3)", "Units::DrawUnitIcons"}), expected) << "the marks last, over the icons";
	}
	// The order matters: the first Kill, as a reload, leaves the projectile drawer standing, and
	// the second takes it away. The other way round there would be none left for the reload to
	// keep. The second round also runs Kill over parts already gone.
	for (const bool reload : {true, false}) {
		SCOPED_TRACE(reload);
		frame.globalReload = reload;
		recorder.Clear();
		world.Kill(frame);
		EXPECT_FALSE(UnitDrawerMade());
		EXPECT_EQ(CFeatureDrawer::GetDrawerData(), nullptr) << "the model families go either way";
		EXPECT_EQ(inMapDrawerView, nullptr);
		EXPECT_EQ(infoTextureHandler, nullptr);
		EXPECT_EQ(groundDecals, nullptr);
		EXPECT_EQ(projectileDrawer != nullptr, reload) << "a reload keeps the projectile drawer";
	}
}

TEST_F(WorldDrawerTest, LightingTexturesFollowWhatChanged)
{
	// a specular refresh uploads one row of each of two faces
	MakeCubeMaps();
	GL_RECORD(recorder, TexSubImage2D);
	// Uploads differ in face, row and data pointer, so each matching text is replaced by this one
	// label before comparing.
	const std::string specular = "specular row";
	// The six cube map face targets run from 0x8515 to 0x851a, so the prefix 0x851 takes in an
	// upload to any face.
	const std::vector<std::string> keep{"glTexSubImage2D(0x851", "UpdateSkyTexture", "UpdateShadingTexture"};
	// A change made just before a frame and the refreshes that frame should bring. The steps build
	// on each other: "nothing" holds because the first frame has used up the initial changes, and
	// the small move is measured against the direction already taken in.
	struct SStep {
		const char* what;
		std::function<void()> change;
		std::vector<std::string> expected;
	};
	const std::vector<SStep> steps{
	    {"first frame", [] {}, {specular, specular, "UpdateSkyTexture()", "UpdateShadingTexture()"}},
	    {"nothing", [] {}, {}},
	    {"sky alone", [] { ISky::sky->atmosphereChanged = true; }, {"UpdateSkyTexture()"}},
	    {"sun lighting", [] { sunLightingInst->updated = true; }, {"UpdateShadingTexture()"}},
	    {"water rendering", [] { waterRenderingInst->updated = true; }, {"UpdateShadingTexture()"}},
	    {"tiny light move", [] { ISky::sky->GetLight()->lightDir.x += 1e-6f; }, {}},
	    {"light direction",
	     [] { ISky::sky->GetLight()->SetLightDir(float4(1.0f, 1.0f, 0.0f, 1.0f)); },
	     {specular, specular, "UpdateSkyTexture()", "UpdateShadingTexture()"}},
	};
	std::uint32_t specularStep = cubeMapHandler.GetSpecularStep();
	for (const SStep& step : steps) {
		SCOPED_TRACE(step.what);
		step.change();
		recorder.Clear();
		world.GenerateIBLTextures();
		std::vector<std::string> seq = Sequence(keep);
		for (std::string& text : seq) {
			if (text.rfind("glTexSubImage2D", 0) == 0)
				text = specular;
		}
		EXPECT_EQ(seq, step.expected);
		// A specular refresh, where expected, comes first in its list. The emptiness check must
		// stay in front, as front() on an empty vector is undefined.
		const bool refreshed = !step.expected.empty() && step.expected.front() == specular;
		// The step grows by one for a refresh although two uploads are logged, since the same step
		// covers a row on each of two faces.
		EXPECT_EQ(cubeMapHandler.GetSpecularStep(), specularStep + (refreshed ? 1u : 0u)) << "one row a light move";
		specularStep = cubeMapHandler.GetSpecularStep();
	}
}

TEST_F(WorldDrawerTest, TheShadowPassRunsInDrawMode2OnlyWhileShadowsAreLoaded)
{
	// Static, so that lambdas without captures can use it and it is still there for hook copies
	// that outlive the test body.
	static int gameDrawMode = 1;
	SShadowHandlerHooks hooks;
	// Logs the mode in force when the shadow camera is loaded. "CreateShadows(2)" therefore proves
	// that the mode was set before the pass, which the order of entries alone would not.
	hooks.loadShadowCamera = [](const SShadowCameraState&) { Log("CreateShadows", {std::to_string(gameDrawMode)}); };
	shadowHandler.peers = hooks;
	peers.env.setGameDrawMode = [](int mode) {
		gameDrawMode = mode;
		Log("SetGameDrawMode", {std::to_string(mode)});
	};
	// then one face of the reflection cube map a frame, the sky drawn into it in the reflection draw mode
	MakeCubeMaps();
	const std::vector<std::string> reflection{"SetGameDrawMode(3)", "DrawSky()", "SetGameDrawMode(1)"};
	for (const bool loaded : {false, true}) {
		SCOPED_TRACE(loaded);
		// Forces the flag directly, so the pass can be tested although shadows are off in the
		// settings.
		shadowHandler.shadowsReady = loaded;
		const std::uint32_t face = cubeMapHandler.GetReflectionStep();
		recorder.Clear();
		world.GenerateIBLTextures();
		const std::vector<std::string> seq = Sequence({"SetGameDrawMode", "CreateShadows", "DrawSky"});
		// With shadows loaded the mode goes 1, 2, 1 around the shadow pass and then 1, 3, 1 around
		// the reflection face. Without them only the reflection part remains.
		std::vector<std::string> expected =
		    loaded ? std::vector<std::string>{"SetGameDrawMode(2)", "CreateShadows(2)", "SetGameDrawMode(1)"}
		           : std::vector<std::string>{};
		expected.insert(expected.end(), reflection.begin(), reflection.end());
		EXPECT_EQ(seq, expected);
		// One face advances per frame whether or not the shadow pass ran.
		EXPECT_EQ(cubeMapHandler.GetReflectionStep(), face + 1);
	}
}

TEST_F(WorldDrawerTest, TheFirstUpdateOfEachGameIsReportedAndSimFramesRefreshSkyAndWater)
{
	// a shield's noise in use: the projectile textures render it into their atlas
	GL_RECORD(recorder, Viewport);
	// A shield using the noise texture makes drawPerlinTex true, which the next line asserts.
	// Without a user the noise would not be rendered and no viewport entries would appear.
	sscPool.sscs.emplace_back().shieldTexture = projectileDrawer->textures.perlinTex;
	ASSERT_TRUE(projectileDrawer->drawPerlinTex);
	const std::vector<std::string> keep{"UpdateMapDraw", "Ground::Update", "Features::Update", "Units::Update",
	                                    "viewport",      "UpdateSky",      "UpdateWater"};
	// the LODScale action's value reaches Lua's material drawer with the update
	IPresentationTargets::Get().Presentation().lodScale[2][1] = 3.5f;
	// exchange sets frame 7 and returns the old number, which is put back below because gs is
	// shared with other tests.
	const int frameNum = std::exchange(gs->frameNum, 7);
	world.Update(false);
	// Outside a simulation frame there is no noise, sky or water update. The 1 in UpdateMapDraw
	// marks the first update of a game.
	EXPECT_EQ(Sequence(keep), (std::vector<std::string>{"UpdateMapDraw(1)", "Ground::Update()", "Features::Update(7)",
	                                                    "Units::Update(32, 0)"}));
	EXPECT_EQ(LuaObjectDrawer::LODScaleReflection[1], 3.5f);
	recorder.Clear();
	globalRendering->drawGround = false;
	// Two things change at once: the ground switch is off, which removes "Ground::Update()", and
	// this is a simulation frame, which adds the two viewports, the sky and the water.
	world.Update(true);
	EXPECT_EQ(Sequence(keep),
	          (std::vector<std::string>{"UpdateMapDraw(0)", "Features::Update(7)", "Units::Update(32, 0)", "viewport",
	                                    "viewport", "UpdateSky()", "UpdateWater()"}))
	    << "the noise's viewport and back, on simulation frames alone";
	gs->frameNum = frameNum;
	sscPool.sscs.clear();
	LuaObjectDrawer::LODScaleReflection[1] = 1.0f;
	EXPECT_EQ(world.NumUpdates(), 2u);

	world.Kill(frame);
	// Kill sets the counter back, and a counter at zero is what makes the next update a first one,
	// so "UpdateMapDraw(1)" comes again.
	EXPECT_EQ(world.NumUpdates(), 0u);
	recorder.Clear();
	world.Update(false);
	EXPECT_EQ(Sequence({"UpdateMapDraw", "Units::", "Features::"}), std::vector<std::string>{"UpdateMapDraw(1)"})
	    << "a first update again, and no model drawers";
}

// The flag is set straight on the unit family's shared data. When icons belong to the interface,
// the world pass must leave them out or they would be drawn in both places.
TEST_F(WorldDrawerTest, UnitIconsAreDrawnInTheWorldUnlessTheyAreDrawnAsInterface)
{
	for (const bool asUI : {false, true}) {
		SCOPED_TRACE(asUI);
		CUnitDrawer::GetDrawerData()->iconsAsUI = asUI;
		recorder.Clear();
		world.Draw(frame);
		EXPECT_EQ(Sequence({"Units::DrawUnitIcons"}),
		          asUI ? std::vector<std::string>{} : std::vector<std::string>{"Units::DrawUnitIcons()"});
	}
}

TEST_F(WorldDrawerTest, TheSelectedQueuesFollowTheirSwitchAndEveryCollectedLineDrawsAfterTheWorld)
{
	static constexpr float White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	// GL_LINE_STIPPLE goes off only when the line batch has lines
	const std::vector<std::string> keep{"glLineWidth(7)", "glLineWidth(5)", "glDisable(0xb24)", "Units::Draw(",
	                                    "Units::DrawUnitIcons"};
	for (const bool always : {false, true}) {
		SCOPED_TRACE(always);
		cmdColors.alwaysDrawQueue = always;
		// A path started at the origin and drawn to x = 10 gives the batch one line. It is filled
		// again in each round, because drawing the world empties it.
		lineDrawer.StartPath(float3(0.0f, 0.0f, 0.0f), White);
		lineDrawer.DrawLine(float3(10.0f, 0.0f, 0.0f), White);
		recorder.Clear();
		world.Draw(frame);
		// The boxes of width 7 appear in both rounds; the queues of width 5 appear just while
		// alwaysDrawQueue is on.
		std::vector<std::string> expected{"glLineWidth(7)", "Units::Draw(0, 0)"};
		if (always)
			expected.push_back("glLineWidth(5)");
		expected.insert(expected.end(), {"glDisable(0xb24)", "Units::DrawUnitIcons()"});
		EXPECT_EQ(Sequence(keep), expected) << "the boxes before the models, the queues and lines before the icons";
		EXPECT_TRUE(lineDrawer.solidStrips.empty()) << "the batch is drawn once";
	}
}

TEST_F(WorldDrawerTest, ThePathOverlayDrawsWithTheOpaqueWorldByItsSwitchAndGoesWithTheGame)
{
	DropProjectileDrawer();
	// Allocated with new and owned by the global pointer from here on; world.Kill deletes it. It
	// must be in place before InitPost, which makes an overlay of its own if there is none.
	pathDrawer = new CRecordingPathDrawer();
	world.InitPost();
	CRecordingUnitDrawer::MakeCurrent(&unitDrawer);
	ASSERT_NE(dynamic_cast<CRecordingPathDrawer*>(pathDrawer), nullptr) << "the load steps keep the overlay there is";
	// What the windowed view answers the AIs: their debug drawing reaches the drawer while the
	// world drawer lives, and is dropped (the record's own handle back, the drawer off) after.
	CAIHostViewPeers aiView;
	SAIDebugDrawRecord newTexture;
	newTexture.mode = 6;
	newTexture.w = newTexture.h = 1.0f;
	// The handle doubles as the sign of a dropped request: getting 77 back means no drawer took
	// the record, any other value means one did.
	newTexture.texHandle = 77;
	DebugDrawerAI::GetInstance()->SetEnabled(true);
	EXPECT_NE(aiView.DebugDraw(0, newTexture), 77) << "the AIs' debug drawing reaches its drawer";
	EXPECT_TRUE(aiView.DebugDrawEnabled());
	const std::vector<std::string> keep{"Units::Draw(", "Units::DrawAlphaPass", "Paths::"};
	for (const bool on : {true, false}) {
		SCOPED_TRACE(on);
		IPresentationTargets::Get().Presentation().debugPath = on;
		recorder.Clear();
		world.Draw(frame);
		// DrawAll is called in both rounds and only its flag changes, so the overlay itself has to
		// honour the switch. Its place is after the opaque models and before the translucent ones.
		EXPECT_EQ(Sequence(keep), (std::vector<std::string>{"Units::Draw(0, 0)", "Paths::DrawAll(" + B(on) + ")",
		                                                    "Units::DrawAlphaPass(0, 0)"}));
		EXPECT_EQ(InstalledHooks<SGroundMoveDebugHooks>().pathDrawerEnabled(), on)
		    << "the ground move type's debug lines follow the switch";
	}
	recorder.Clear();
	world.Kill(frame);
	EXPECT_EQ(Sequence({"Paths::"}), std::vector<std::string>{"Paths::deleted()"});
	EXPECT_EQ(pathDrawer, nullptr);
	// The drawer is switched on by hand once more, so that the "not enabled" answer below comes
	// from the dropped connection and not from the drawer being off.
	DebugDrawerAI::GetInstance()->SetEnabled(true);
	EXPECT_EQ(aiView.DebugDraw(0, newTexture), 77);
	EXPECT_FALSE(aiView.DebugDrawEnabled());
	DebugDrawerAI::GetInstance()->SetEnabled(false);
	// The hook is still callable after Kill and answers false, so the ground move code can go on
	// asking without a world drawer.
	EXPECT_FALSE(InstalledHooks<SGroundMoveDebugHooks>().pathDrawerEnabled());
}

TEST_F(WorldDrawerTest, TheCollisionVolumesFollowTheirSwitchEachFrame)
{
	// the visibility and quad-field overlays walk the map's grid, which this fixture has not
	for (const bool on : {true, false}) {
		SCOPED_TRACE(on);
		IPresentationTargets::Get().Presentation().debugColVol = on;
		world.Draw(frame);
		// The drawer's static flag is copied from the shared switch by each Draw, so it follows in
		// both directions, on and off.
		EXPECT_EQ(DebugColVolDrawer::enable, on);
		EXPECT_EQ(DebugDrawerQuadField::instance, nullptr) << "the quad-field overlay stays off with its switch";
	}
}
