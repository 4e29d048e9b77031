/*
 * Owns the camera slots and the controllers, one of which is current, and feeds it the input of
 * each frame. InitStatic comes first, since it sets up the slots and camHandler; Init then builds
 * the controllers and picks the starting mode, and Kill and KillStatic take these down again. In a
 * frame, UpdateController applies input to the controller, advances the transition and reports the
 * camera's movement. Actions, settings, direct control of a unit and loaded states can change the
 * mode; modeStack remembers where to return.
 */
#include "Game/CameraHandler.h"

#include "Game/Camera/CameraEnvironment.h"
#include "Game/Camera/DollyController.h"
#include "Game/Camera/FPSController.h"
#include "Game/Camera/FreeController.h"
#include "Game/Camera/OverheadController.h"
#include "Game/Camera/OverviewController.h"
#include "Game/Camera/RotOverheadController.h"
#include "Game/Camera/TarnelController.h"
#include "Game/Players/Player.h"
#include "Game/UnitTracker.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/Action.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {
// Text beyond 255 characters is cut off. A format with only four places ignores e and f.
std::string FormatDescription(const char* format, int a, int b, int c, int d, int e = 0, int f = 0)
{
	char text[256];
	std::snprintf(text, sizeof(text), format, a, b, c, d, e, f);
	return text;
}
} // namespace

CONFIG(std::string, CamModeName)
    .contentWritable(true)
    .defaultValue("")
    .description("The name of the camera mode to start in (\"fps\", \"ta\", \"tarnel\", \"rot\", \"free\", \"ov\"); "
                 "when empty, CamMode decides.");
CONFIG(int, CamMode)
    .contentWritable(true)
    .defaultValue(CCameraHandler::CAMERA_MODE_TARNEL)
    .minimumValue(0)
    .maximumValue(CCameraHandler::CAMERA_MODE_DOLLY)
    .description(FormatDescription("Defines the used camera. Options are:\n%i = FPS\n%i = Overhead\n%i = Tarnel\n%i = "
                                   "RotOverhead\n%i = Free\n%i = Overview",
                                   0, 1, 2, 3, 4, 5));
CONFIG(bool, WindowedEdgeMove)
    .contentWritable(true)
    .defaultValue(true)
    .description("Sets whether moving the mouse cursor to the screen edge will move the camera across the map.");
CONFIG(bool, FullscreenEdgeMove)
    .contentWritable(true)
    .defaultValue(true)
    .description("see WindowedEdgeMove, just for fullscreen mode");
CONFIG(float, CamTimeFactor)
    .contentWritable(true)
    .defaultValue(1.0f)
    .minimumValue(0.0f)
    .description("Scales the speed of camera transitions, e.g. zooming or position change.");
CONFIG(float, CamTimeExponent)
    .contentWritable(true)
    .defaultValue(4.0f)
    .minimumValue(0.0f)
    .description("Camera transitions happen at lerp(old, new, timeNorm ^ CamTimeExponent).");
CONFIG(int, CamTransitionMode)
    .contentWritable(true)
    .defaultValue(0)
    .minimumValue(0)
    .maximumValue(3)
    .description(
        FormatDescription("Defines the function used for camera transitions. Options are:\n%i = Exponential "
                          "Decay\n%i = Spring Dampened\n%i = Spring Dampened with timed transitions\n%i = Lerp "
                          "Smoothed",
                          0, 1, 2, 3));
CONFIG(int, CamSpringHalflife)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .description("For Spring Dampened camera. It is the time in milliseconds at which the camera should be "
                 "approximately halfway towards the goal.");

namespace {
// The slots, the handler and its controllers live in static storage so that
// nothing of the camera is allocated while a game is played.
CCamera cameras[CameraSlot::Count];
// Owns the handler for the InitStatic and KillStatic without arguments; camHandler only points to
// it.
std::unique_ptr<CCameraHandler> camHandlerMem;

// The local player's direct control reaches the camera through the bus, raised where the
// player takes the unit or gives it up; subscribed while a handler is made.
class CDirectControlCamera : public CEventClient {
public:
	CDirectControlCamera() : CEventClient("[CameraHandler]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
	}
	void LocalDirectControlChanged(const CUnit*, bool controlling) override
	{
		if (camHandler == nullptr)
			return;
		if (controlling) {
			// Pushed before the switch, so that the stack holds the mode to come back to and not
			// first person.
			camHandler->PushMode();
			camHandler->SetCameraMode(CCameraHandler::CAMERA_MODE_FIRSTPERSON);
		} else {
			camHandler->PopMode();
		}
	}
};

/// Made on first use, after the bus, and so gone before it.
CDirectControlCamera& DirectControlCamera()
{
	static CDirectControlCamera client;
	return client;
}

// Each optional builds its controller in place, so the pointers in controllers stay valid until
// reset or another emplace.
struct SControllerMem {
	std::optional<CFPSController> fps;
	std::optional<COverheadController> overhead;
	std::optional<CTarnelController> tarnel;
	std::optional<CRotOverheadController> rotOverhead;
	std::optional<CFreeController> free;
	std::optional<COverviewController> overview;
	std::optional<CDollyController> dolly;
};
SControllerMem camControllerMem;

// A hash usable in case labels, which lets PushAction switch over strings. It starts at 5381, so
// "a" gives 5381 * 33 + 97 = 177670; overflow wraps, as the type is unsigned. The cast to unsigned
// char gives the same result where char is signed.
constexpr uint32_t Djb2(const char* s)
{
	uint32_t h = 5381;
	for (; *s != '\0'; ++s)
		h = h * 33u + static_cast<unsigned char>(*s);
	return h;
}

uint32_t Djb2(const std::string& s)
{
	return Djb2(s.c_str());
}

// Movement is compared with the last reported value, not with the last frame, so a slow drift adds
// up until it is reported.
const float3 RotEventTolerance(0.001f, 0.001f, 0.001f);
const float3 PosEventTolerance(0.01f, 0.01f, 0.01f);
// A reserved name in savedViews, under which LoadView keeps the view it leaves.
const char* const OldViewName = "__old_view";
} // namespace

const std::vector<std::string>& CCameraHandler::ActionNames()
{
	// Each name needs its case in PushAction; without one the action ends in the default branch
	// and is reported as not handled.
	static const std::vector<std::string> names = {
	    "viewfps",        "viewta",        "viewtarnel", "viewrot",  "viewfree",      "viewov",          "viewtaflip",
	    "toggleoverview", "togglecammode", "viewsave",   "viewload", "camtimefactor", "camtimeexponent",
	};
	return names;
}

CCameraHandler::CCameraHandler()
{
	controllers[CAMERA_MODE_DUMMY] = &dummyController;
}

CCameraHandler::~CCameraHandler()
{
	controllers[CAMERA_MODE_DUMMY] = nullptr;
}

void CCameraHandler::InitStatic()
{
	InitStatic(camHandlerMem);
}

void CCameraHandler::KillStatic()
{
	KillStatic(camHandlerMem);
}

void CCameraHandler::InitStatic(std::unique_ptr<CCameraHandler>& storage)
{
	CCamera::slots = cameras;
	const bool clipControl = (globalRendering != nullptr) && globalRendering->supportClipSpaceControl;
	// With clip control, depth is halved and shifted by a half, which takes -1 to 0 and keeps 1 at
	// 1. Without it, c is 0 and the matrix stays the identity.
	const float c = clipControl ? 1.0f : 0.0f;
	for (uint32_t i = 0; i < CameraSlot::Count; ++i) {
		CCamera& cam = cameras[i];
		cam.SetCamType(i);
		cam.SetProjType((i == CameraSlot::Shadow) ? ProjectionType::Orthographic : ProjectionType::Perspective);
		cam.clipControlMatrix = CMatrix44f();
		cam.clipControlMatrix.Translate(0.0f, 0.0f, 0.5f * c);
		cam.clipControlMatrix.Scale(float3(1.0f, 1.0f, 1.0f - 0.5f * c));
		cam.InitConfigNotify();
	}
	// The last slot is no view of its own: its type tells which slot is active. This must follow
	// the loop, which gave it its own index.
	cameras[CameraSlot::ActiveMarker].SetCamType(CameraSlot::Player);

	storage = std::make_unique<CCameraHandler>();
	camHandler = storage.get();
	eventHandler.AddClient(&DirectControlCamera());
}

void CCameraHandler::KillStatic(std::unique_ptr<CCameraHandler>& storage)
{
	// Done even when there is no handler; the rest runs only once for a given storage.
	for (CCamera& cam : cameras)
		cam.RemoveConfigNotify();
	if (storage == nullptr)
		return;
	// Unsubscribed before the handler goes, so no event arrives during the teardown.
	eventHandler.RemoveClient(&DirectControlCamera());
	// Another storage may hold the current handler; then camHandler is left alone.
	if (camHandler == storage.get())
		camHandler = nullptr;
	storage.reset();
	CCamera::slots = nullptr;
}

CCamera* CCameraHandler::GetCamera(uint32_t type)
{
	TARNEL_ASSERT(type < CameraSlot::ActiveMarker);
	return &cameras[type];
}

void CCameraHandler::SetActiveCamera(uint32_t type)
{
	// The marker slot itself may not be made active.
	TARNEL_ASSERT(type < CameraSlot::ActiveMarker);
	cameras[CameraSlot::ActiveMarker].SetCamType(type);
}

void CCameraHandler::Init()
{
	InitControllers();
	// Needed before SetCameraMode below, which looks names up in this table.
	for (uint32_t i = 0; i < CAMERA_MODE_DUMMY; ++i)
		modeNames[controllers[i]->GetName()] = i;

	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"CamModeName", "WindowedEdgeMove", "FullscreenEdgeMove", "CamTimeFactor",
	                            "CamTimeExponent", "CamTransitionMode", "CamSpringHalflife"});

	transitionState.startFOV = 90.0f;
	transitionState.startTime = 0.0;
	transitionState.endTime = 0.0;
	// An empty key skips the mode name and loads the other settings. This must precede the first
	// SetCameraMode, whose transition is chosen by transitionMode.
	ConfigNotify("", "");

	SetCameraMode(configHandler->GetString("CamModeName"));
	// Brings the controllers that are not current within their limits as well.
	for (uint32_t i = 0; i < CAMERA_MODE_DUMMY; ++i)
		controllers[i]->Update();
}

void CCameraHandler::Kill()
{
	// Removed first, so that a changed setting cannot switch modes while the controllers are being
	// destroyed.
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	KillControllers();
}

void CCameraHandler::InitControllers()
{
	SControllerMem& m = camControllerMem;
	controllers[CAMERA_MODE_FIRSTPERSON] = &m.fps.emplace();
	controllers[CAMERA_MODE_OVERHEAD] = &m.overhead.emplace();
	controllers[CAMERA_MODE_TARNEL] = &m.tarnel.emplace();
	controllers[CAMERA_MODE_ROTOVERHEAD] = &m.rotOverhead.emplace();
	controllers[CAMERA_MODE_FREE] = &m.free.emplace();
	controllers[CAMERA_MODE_OVERVIEW] = &m.overview.emplace();
	controllers[CAMERA_MODE_DOLLY] = &m.dolly.emplace();
}

void CCameraHandler::KillControllers()
{
	// An empty first slot means that the controllers were not built or are already gone.
	if (controllers[0] == nullptr)
		return;
	// Selected before anything is destroyed, so the current controller remains a live object. The
	// dummy branch of SetCameraMode only sets the index and calls no controller.
	SetCameraMode(CAMERA_MODE_DUMMY);
	for (uint32_t i = 0; i < CAMERA_MODE_DUMMY; ++i)
		controllers[i] = nullptr;
	SControllerMem& m = camControllerMem;
	m.fps.reset();
	m.overhead.reset();
	m.tarnel.reset();
	m.rotOverhead.reset();
	m.free.reset();
	m.overview.reset();
	m.dolly.reset();
	modeNames.clear();
}

// The step for one frame. The order counts: a pending position is applied before input, so input
// moves on from there; the controller's Update then limits the result before the transition
// follows it.
void CCameraHandler::UpdateController(CPlayer* player, bool fpsMode)
{
	CCameraController& cc = GetCurrentController();
	const bool fullScreen = (globalRendering != nullptr) && globalRendering->fullScreen;
	const bool edge = fullScreen ? fullscreenEdgeMove : windowedEdgeMove;

	// Controllers read the camera they are about to move; with decay it must be this frame's.
	if (transitionMode == 0)
		CameraTransitions::UpdateTransitionExpDecay(&cc, transitionState);

	if (player != nullptr) {
		float3& pending = player->fpsController.pendingCameraPos;
		// Zero stands for no request, so clearing it below makes the jump happen once.
		if (!pending.equals(float3(), float3(1e-4f, 1e-4f, 1e-4f))) {
			cc.SetPos(pending);
			pending = float3();
		}
	}

	if (!fpsMode)
		UpdateController(cc, true, true, edge);

	cc.Update();
	UpdateTransition();

	const CCamera* cam = CCamera::GetActive();
	// Checked after the transition, on the camera itself, so events also come while it is still
	// gliding and no key is held.
	if (!cam->rot.equals(lastEventRot, RotEventTolerance)) {
		eventHandler.CameraRotationChanged(cam->rot);
		lastEventRot = cam->rot;
	}
	if (!cam->pos.equals(lastEventPos, PosEventTolerance)) {
		eventHandler.CameraPositionChanged(cam->pos);
		lastEventPos = cam->pos;
	}
}

void CCameraHandler::UpdateController(CCameraController& cc, bool keyMove, bool wheelMove, bool edgeMove)
{
	CCamera* cam = CCamera::GetActive();
	// Only x and y count; z carries the speed and may be nonzero without any motion.
	const auto moves = [](const float3& v) { return (v.x * v.x + v.y * v.y) > 0.0f; };
	// Taken also when the keys do not move this camera, so a hold never piles up for later.
	const std::array<float, CCamera::TimedMoveStates> held = cam->TakeKeyHolds();

	if (keyMove) {
		// Opposite keys held equally long cancel out, and then tracking is not disturbed either.
		const float3 v(held[CCamera::MoveRight] - held[CCamera::MoveLeft],
		               held[CCamera::MoveForward] - held[CCamera::MoveBack], cam->GetMoveSpeed());
		if (moves(v)) {
			// The controller decides whether keys end unit tracking; moving by the screen edge
			// ends it regardless.
			if (cc.DisableTrackingByKey())
				unitTracker.Disable();
			cc.KeyMove(v);
		}
	}
	if (edgeMove) {
		const float3 v = cam->GetMoveVectorFromState(false);
		if (moves(v)) {
			unitTracker.Disable();
			cc.ScreenEdgeMove(v);
		}
	}
	if (wheelMove) {
		// as a wheel turned 0.2 a millisecond held
		const float a = 1000.0f * 0.2f * (held[CCamera::MoveUp] - held[CCamera::MoveDown]);
		if (a != 0.0f)
			cc.MouseWheelMove(a);
	}
}

void CCameraHandler::CameraTransition(float seconds)
{
	// transitionMode indexes a table of functions, which is why ConfigNotify clamps it.
	CameraTransitions::cameraTransitionFunction[transitionMode](&GetCurrentController(), transitionState, seconds);
}

void CCameraHandler::UpdateTransition()
{
	CameraTransitions::cameraUpdateTransitionFunction[transitionMode](&GetCurrentController(), transitionState);
}

// The full change of mode, with handover and a transition of one second. The current mode or an
// index out of range changes nothing.
void CCameraHandler::SetCameraMode(uint32_t index)
{
	if (index == currentMode || index >= CAMERA_MODE_LAST)
		return;
	// To or from the dummy there is no handover: the other side may not exist yet or is about to
	// be destroyed.
	if (index == CAMERA_MODE_DUMMY || currentMode == CAMERA_MODE_DUMMY) {
		currentMode = index;
		return;
	}

	CCameraController* oldCam = controllers[currentMode];
	currentMode = index;
	CCameraController* newCam = controllers[index];

	CCamera* cam = CCamera::GetActive();
	// Brought back into one turn, so that the transition does not unwind turns gathered earlier.
	cam->rot = CameraMath::WrapPi(cam->rot);
	cam->UpdateDirsFromRot(cam->rot);

	oldCam->SetRot(CameraMath::WrapPi(oldCam->GetRot()));
	// SwitchTo reads the old controller's position and rotation, so they must agree with the
	// wrapped angles first.
	oldCam->Update();

	newCam->SwitchTo(oldCam, true);
	newCam->Update();

	// Comes last because it works on the current controller, whose target is settled only now.
	CameraTransition(1.0f);
}

void CCameraHandler::SetCameraMode(const std::string& name)
{
	// An empty name falls back to the number in CamMode. An unknown name gives 0xFFFFFFFF and
	// leaves the mode as it is.
	const uint32_t index =
	    name.empty() ? static_cast<uint32_t>(configHandler->Get<int>("CamMode")) : GetModeIndex(name);
	if (index == 0xFFFFFFFFu)
		return;
	SetCameraMode(index);
}

uint32_t CCameraHandler::GetModeIndex(const std::string& name) const
{
	const auto it = modeNames.find(name);
	return (it == modeNames.end()) ? 0xFFFFFFFFu : it->second;
}

void CCameraHandler::PushMode()
{
	modeStack.push_back(currentMode);
}

void CCameraHandler::PopMode()
{
	// A pop without a matching push is ignored.
	if (modeStack.empty())
		return;
	SetCameraMode(modeStack.back());
	modeStack.pop_back();
}

void CCameraHandler::ToggleState()
{
	uint32_t candidate = (currentMode + 1) % CAMERA_MODE_LAST;
	// Skips disabled modes in a ring. The bound ends the search even if no other mode is enabled.
	for (int tries = 0; tries < 7 && !controllers[candidate]->IsEnabled(); ++tries)
		candidate = (candidate + 1) % CAMERA_MODE_LAST;
	SetCameraMode(candidate);
}

void CCameraHandler::ToggleOverviewCamera()
{
	CameraTransition(1.0f);
	// The stack decides the direction: when empty, the current mode is pushed and the overview
	// shown; otherwise the mode on top is restored, whoever pushed it.
	if (!modeStack.empty()) {
		SetCameraMode(modeStack.back());
		modeStack.pop_back();
		return;
	}
	PushMode();
	SetCameraMode(CAMERA_MODE_OVERVIEW);
}

void CCameraHandler::GetState(StateMap& sm) const
{
	sm.clear();
	sm["mode"] = static_cast<float>(currentMode);
	GetCurrentController().GetState(sm);
}

CCameraHandler::StateMap CCameraHandler::GetState() const
{
	StateMap sm;
	GetState(sm);
	return sm;
}

// Turns a stored number into a mode: 2.9 gives 2, -1 gives 0, and what is too large or not finite
// gives CAMERA_MODE_LAST, which the callers refuse.
uint32_t CCameraHandler::ModeOfState(float value)
{
	// Lua or a saved file may hand over anything; a NaN or infinity converted to an
	// unsigned integer is undefined, and must not pick a mode.
	if (!std::isfinite(value))
		return CAMERA_MODE_LAST;
	if (value <= 0.0f)
		return 0;
	if (value >= static_cast<float>(CAMERA_MODE_LAST))
		return CAMERA_MODE_LAST;
	return static_cast<uint32_t>(value);
}

bool CCameraHandler::SetState(const StateMap& sm)
{
	if (const auto* it = sm.find("mode"); it != sm.end()) {
		const uint32_t m = ModeOfState(it->second);
		// Refused before anything has changed, so a bad state leaves the camera alone.
		if (m >= CAMERA_MODE_LAST)
			return false;
		if (m != currentMode) {
			const CCameraController* oldCam = controllers[currentMode];
			// Without a "mode" entry the values go to the current controller. On a change,
			// SwitchTo runs before the controller's SetState, so the stored values are applied
			// over the handover.
			currentMode = m;
			controllers[m]->SwitchTo(oldCam, true);
		}
	}
	const bool result = GetCurrentController().SetState(sm);
	GetCurrentController().Update();
	return result;
}

// Unlike SetState, this starts a transition when the mode changes and does not call Update; the
// next UpdateController does.
bool CCameraHandler::LoadViewData(const StateMap& sm)
{
	if (sm.empty())
		return false;
	if (const auto* it = sm.find("mode"); it != sm.end()) {
		const uint32_t m = ModeOfState(it->second);
		if (m >= CAMERA_MODE_LAST)
			return false;
		if (m != currentMode) {
			CameraTransition(1.0f);
			const CCameraController* oldCam = controllers[currentMode];
			currentMode = m;
			controllers[m]->SwitchTo(oldCam, true);
		}
	}
	return GetCurrentController().SetState(sm);
}

void CCameraHandler::SaveView(const std::string& name)
{
	if (name.empty())
		return;
	StateMap& v = savedViews[name];
	v["mode"] = static_cast<float>(currentMode);
	GetCurrentController().GetState(v);
}

bool CCameraHandler::LoadView(const std::string& name)
{
	if (name.empty())
		return false;
	const auto it = savedViews.find(name);
	if (it == savedViews.end())
		return false;

	// A copy: saving the old view may grow the table and move its entries.
	const StateMap saved = it->second;
	// Loading a view that is already shown goes back to the one before: from A, loading B stores
	// A, and loading B again returns to A. The test for OldViewName stops the function from
	// calling itself without end.
	if (saved == GetState())
		return (name == OldViewName) ? false : LoadView(OldViewName);

	// Not done when returning, as it would overwrite the entry being loaded; saved keeps its
	// values either way.
	if (name != OldViewName)
		SaveView(OldViewName);
	return LoadViewData(saved);
}

// Returns true for a known command even when it did nothing, such as viewload with an unknown
// name; false means the command is not one of the camera's.
bool CCameraHandler::PushAction(const Action& action)
{
	const std::string& arg = action.extra;
	switch (Djb2(action.command)) {
	case Djb2("viewfps"):
		SetCameraMode(CAMERA_MODE_FIRSTPERSON);
		break;
	case Djb2("viewta"):
		SetCameraMode(CAMERA_MODE_OVERHEAD);
		break;
	case Djb2("viewtarnel"):
		SetCameraMode(CAMERA_MODE_TARNEL);
		break;
	case Djb2("viewrot"):
		SetCameraMode(CAMERA_MODE_ROTOVERHEAD);
		break;
	case Djb2("viewfree"):
		SetCameraMode(CAMERA_MODE_FREE);
		break;
	case Djb2("viewov"):
		SetCameraMode(CAMERA_MODE_OVERVIEW);
		break;
	case Djb2("viewtaflip"): {
		auto* overhead = static_cast<COverheadController*>(controllers[CAMERA_MODE_OVERHEAD]);
		// The slot is empty until Init and after Kill.
		if (overhead == nullptr)
			break;
		// No argument toggles. A nonzero number sets the flag; 0 or text that is no number clears
		// it.
		overhead->flipped = arg.empty() ? !overhead->flipped : (std::atoi(arg.c_str()) != 0);
		overhead->Update();
	} break;
	case Djb2("toggleoverview"):
		ToggleOverviewCamera();
		break;
	case Djb2("togglecammode"):
		ToggleState();
		break;
	case Djb2("viewsave"): {
		if (arg.empty())
			break;
		SaveView(arg);
		LOG_L(L_NOTICE, "[CamHandler::%s] saved view \"%s\"", "PushAction", arg.c_str());
	} break;
	case Djb2("viewload"): {
		if (LoadView(arg))
			LOG_L(L_NOTICE, "[CamHandler::%s] loaded view \"%s\"", "PushAction", arg.c_str());
	} break;
	case Djb2("camtimefactor"): {
		float& factor = transitionState.timeFactor;
		// Without an argument the value is only logged. A negative number becomes 0, as does text
		// that is no number.
		if (!arg.empty())
			factor = std::max(std::strtof(arg.c_str(), nullptr), 0.0f);
		// A NaN argument fails every comparison: keep the factor finite.
		if (std::isnan(factor))
			factor = 0.0f;
		LOG_L(L_NOTICE, "[CamHandler::%s] set transition-time factor to %f", "PushAction", factor);
	} break;
	case Djb2("camtimeexponent"): {
		float& exponent = transitionState.timeExponent;
		if (!arg.empty())
			exponent = std::max(std::strtof(arg.c_str(), nullptr), 0.0f);
		if (std::isnan(exponent))
			exponent = 0.0f;
		LOG_L(L_NOTICE, "[CamHandler::%s] set transition-time exponent to %f", "PushAction", exponent);
	} break;
	default:
		return false;
	}
	return true;
}

void CCameraHandler::ConfigNotify(const std::string& key, const std::string& /*value*/)
{
	// A new mode name only switches the mode. A change to another key reads the remaining settings
	// again together.
	if (key == "CamModeName") {
		SetCameraMode(configHandler->GetString("CamModeName"));
		return;
	}
	transitionMode = static_cast<uint32_t>(std::clamp(configHandler->Get<int>("CamTransitionMode"), 0,
	                                                  static_cast<int>(CameraTransitions::ModeCount) - 1));
	windowedEdgeMove = configHandler->Get<bool>("WindowedEdgeMove");
	fullscreenEdgeMove = configHandler->Get<bool>("FullscreenEdgeMove");
	transitionState.timeFactor = configHandler->Get<float>("CamTimeFactor");
	// These replace what camtimefactor and camtimeexponent set by action.
	transitionState.timeExponent = configHandler->Get<float>("CamTimeExponent");
	transitionState.halfLife = configHandler->Get<float>("CamSpringHalflife");
	// Taken from the present time, so that a timed step is not measured from before the change.
	transitionState.lastTime = CameraEnv::Clock().NowMs();
}
