// The windowed program's targets of the actions: the "Shadows" refusals by
// configuration and by missing support before any reload, the camera's move
// flags and moves, and the switches handed to their owners.
#include "Game/View/ViewPresentationTargets.h"
#include "Game/View/ViewWorld.h"

#include "../Camera/CameraTestEnv.h"
#include "Game/Camera.h"
#include "Game/Camera/TarnelController.h"
#include "Game/CameraHandler.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Interface/UI/ResourceBar.h"
#include "Interface/UI/TooltipConsole.h"
#include "Game/InMapDraw.h"
#include "Net/Protocol/Action.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "System/TimeProfiler.h"

#include <functional>

#include <gtest/gtest.h>

namespace {
/// A view world with no panels and no targets of its own.
SViewWorldSpec NoServices()
{
	SViewWorldSpec spec;
	spec.services.reset();
	return spec;
}
} // namespace

TEST(ViewPresentationTargets, ShadowReloadsAnswerTheConfigurationOrWhyNot)
{
	ScopedConfig config;
	const CViewWorld view(NoServices());
	CViewPresentationTargets targets(view);
	struct SCase {
		int setting;
		bool supported;
		const char* args;
		int expected;
		const char* why;
	};
	const SCase cases[] = {
	    {-1, true, "", -1, "forced off by the configuration"},
	    {2, false, "", -2, "the first start found no support"},
	    {2, true, "2 2048 1 1", 2, "the values in force: nothing to rebuild"},
	};
	const bool savedSupported = CShadowHandler::shadowsSupported;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		shadowHandler.shadowsSetting = c.setting;
		shadowHandler.textureSize = 2048;
		shadowHandler.projectionMode = 1;
		shadowHandler.colorMode = 1;
		CShadowHandler::shadowsSupported = c.supported;
		EXPECT_EQ(targets.ReloadShadows(c.args), c.expected);
		EXPECT_EQ(shadowHandler.shadowsSetting, c.setting) << "no reload changed the handler";
	}
	CShadowHandler::shadowsSupported = savedSupported;
	shadowHandler.shadowsSetting = 0;
}

// The camera actions' targets: the move flags of the camera active now, which the
// handler's frame then turns into a pan of the orbiting controller by the distance
// its rule gives for the time the key was held; a transition to a point; the tracker.
TEST(ViewPresentationTargets, CameraMovesReachTheActiveCameraAndPanByTheControllersRule)
{
	CCameraWorld world(CTestGround::Flat(64, 64), "CamTarnelLockCardinalDirections = 0\n");
	camHandler->Init();
	const CViewWorld view(NoServices());
	CViewPresentationTargets targets(view);
	auto& orbit =
	    *static_cast<CTarnelController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_TARNEL));
	orbit.SetPos(float3(256.0f, 0.0f, 256.0f));
	const float3 focus = orbit.pos;

	targets.SetCameraMove(CCamera::MoveRight, true);
	EXPECT_TRUE(world.Cam().GetMovState(CCamera::MoveRight));
	// the key is held for the 100 ms the frame takes: the pan follows the held time
	world.clock.frameTime = 100.0f;
	world.clock.Advance(100.0);
	const float pixelSize =
	    2.0f * world.Cam().GetTanHalfFov() / float(globalRendering->viewSizeY) * orbit.GetDist() * 2.0f;
	camHandler->UpdateController(nullptr, false);
	targets.SetCameraMove(CCamera::MoveRight, false);
	EXPECT_FALSE(world.Cam().GetMovState(CCamera::MoveRight)) << "the release clears the flag";
	const float expected = 200.0f * 0.1f * pixelSize * 2.0f * 1.0f;
	EXPECT_NEAR((orbit.pos - focus).Length2D(), expected, expected * 0.01f) << "200 x dt x pixel size x 2 x speed";

	targets.SetCameraMove(CCamera::MoveStateCount, true);
	targets.SetCameraMove(-1, true);
	for (int s = 0; s < CCamera::MoveStateCount; ++s)
		EXPECT_FALSE(world.Cam().GetMovState(static_cast<CCamera::MoveState>(s))) << "no flag outside 0 .. 10";

	targets.MoveCameraTo(float3(100.0f, 0.0f, 200.0f), 0.6f);
	EXPECT_FLOAT_EQ(orbit.pos.x, 100.0f);
	EXPECT_FLOAT_EQ(orbit.pos.z, 200.0f);

	EXPECT_FALSE(targets.IsTracking());
	targets.Track({});
	EXPECT_FALSE(targets.IsTracking()) << "nothing selected, nothing to follow";
	targets.DisableTracking();
	camHandler->Kill();
}

// The switches the actions keep in the presentation record reach the subsystems that
// read them, and a change made there (by Lua, a setting) comes back into the record.
TEST(ViewPresentationTargets, SwitchesReachTheirOwnersAndComeBack)
{
	CCameraWorld world;
	const CViewWorld view(NoServices());
	CViewPresentationTargets targets(view);
	globalRendering->drawSky = true;
	CModelDrawerConcept::wireFrameMode = false;
	SPresentationState& state = targets.Presentation();
	EXPECT_TRUE(state.drawSky) << "read from the owner";
	state.drawSky = false;
	state.wireModel = true;
	state.shadowFrustumDebug = !shadowHandler.frustumDebugOn;
	const bool frustum = state.shadowFrustumDebug;
	(void)targets.Presentation();
	EXPECT_FALSE(globalRendering->drawSky);
	EXPECT_TRUE(CModelDrawerConcept::wireFrameMode);
	EXPECT_EQ(shadowHandler.frustumDebugOn, frustum);

	globalRendering->drawSky = true;
	EXPECT_TRUE(targets.Presentation().drawSky) << "the owner's own change stays";
	CModelDrawerConcept::wireFrameMode = false;
	shadowHandler.frustumDebugOn = false;
}

// Actions no default key binds, typed as commands: each changes the subsystem it
// names once the frame hands the switches over (the view's follow step).
TEST(ViewPresentationTargets, KeylessConsoleActionsReachTheirOwners)
{
	CCameraWorld world;
	const CViewWorld view(NoServices());
	CViewPresentationTargets targets(view);
	IPresentationTargets::Set(&targets);
	UnsyncedGameCommands* commands = UnsyncedGameCommands::CreateInstance();
	commands->AddDefaultActionExecutors();
	(void)targets.Presentation();
	CGlobalRendering& gr = *globalRendering;
	const bool sky = gr.drawSky;
	const struct {
		const char* line;
		std::function<bool()> reached;
	} cases[] = {
	    {"DrawSky", [&] { return gr.drawSky != sky; }},
	    {"WireModel", [] { return CModelDrawerConcept::wireFrameMode; }},
	    {"DebugShadowFrustum 1", [] { return shadowHandler.frustumDebugOn; }},
	    {"MinViewRange 3", [&] { return gr.minViewRange == 3.0f; }},
	    {"MapMarks 0", [&] { return !gr.drawMapMarks; }},
	    {"DebugTraceRay", [&] { return gr.drawDebugTraceRay; }},
	    {"Debug 1 0", [&] { return gr.drawDebug && CTimeProfiler::GetInstance().enabled.load(); }},
	    {"UnitDrawer 1 0", [] { return CUnitDrawer::preferedDrawerType == 1 && !CUnitDrawer::mtModelDrawer; }},
	};
	gr.drawMapMarks = true;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_TRUE(commands->ActionPressed(Action(c.line), false));
		(void)targets.Presentation();
		EXPECT_TRUE(c.reached());
	}
	EXPECT_TRUE(commands->ActionPressed(Action("Debug 0"), false));
	(void)targets.Presentation();
	EXPECT_FALSE(CTimeProfiler::GetInstance().enabled.load()) << "off with the debug mode";

	UnsyncedGameCommands::DestroyInstance(false);
	IPresentationTargets::Set(nullptr);
	CModelDrawerConcept::wireFrameMode = false;
	shadowHandler.frustumDebugOn = false;
	CUnitDrawer::preferedDrawerType = MODEL_DRAWER_CNT;
	CUnitDrawer::mtModelDrawer = true;
	CTimeProfiler::GetInstance().enabled.store(false);
}

// The drawing key held and a double click in the same frame: the label's prompt ends the
// drawing mode and the input line takes the key's release, so nothing else ends it.
TEST(ViewPresentationTargets, ALabelAskedWhileTheDrawingKeyIsHeldEndsTheDrawingMode)
{
	CCameraWorld world;
	const CViewWorld view(NoServices());
	CViewPresentationTargets targets(view);
	IPresentationTargets::Set(&targets);
	UnsyncedGameCommands* commands = UnsyncedGameCommands::CreateInstance();
	commands->AddDefaultActionExecutors();
	CInMapDraw draw;
	inMapDrawer = &draw;
	(void)targets.Presentation();
	EXPECT_TRUE(commands->ActionPressed(Action("DrawInMap"), false));
	EXPECT_TRUE(draw.drawingActive);
	draw.PromptLabel(float3(96.0f, 10.0f, 48.0f));
	EXPECT_FALSE(targets.Presentation().drawingMode);
	EXPECT_FALSE(draw.drawingActive) << "clicks would draw instead of select";

	inMapDrawer = nullptr;
	gameTextInput.isWriting = false;
	gameTextInput.skipNextChar = false;
	UnsyncedGameCommands::DestroyInstance(false);
	IPresentationTargets::Set(nullptr);
}

TEST(ViewPresentationTargets, ThePanelSwitchesReachTheViewWorldsPanelsWhileTheyLive)
{
	ScopedConfig config;
	SViewWorldSpec spec = NoServices();
	spec.services.set(static_cast<std::size_t>(EViewService::Tooltip));
	spec.services.set(static_cast<std::size_t>(EViewService::ResourceBar));
	CViewWorld view(spec);
	CViewPresentationTargets targets(view);
	EXPECT_EQ(targets.ResourceBarEnabled(), nullptr) << "no game, no bar";
	EXPECT_EQ(targets.ToolTipEnabled(), nullptr) << "no game, no tooltip";
	view.Build(EViewService::Tooltip, EViewService::ResourceBar);
	ASSERT_NE(targets.ResourceBarEnabled(), nullptr);
	ASSERT_NE(targets.ToolTipEnabled(), nullptr);
	*targets.ResourceBarEnabled() = false;
	*targets.ToolTipEnabled() = false;
	EXPECT_FALSE(view.ResourceBar()->enabled);
	EXPECT_FALSE(view.Tooltip()->enabled);
	view.Kill(EViewService::Tooltip, EViewService::ResourceBar);
	EXPECT_EQ(targets.ResourceBarEnabled(), nullptr);
	EXPECT_EQ(targets.ToolTipEnabled(), nullptr);
}
