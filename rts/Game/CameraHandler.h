// The owner of camera control: the six camera slots, the seven controllers and
// a do-nothing one, the current mode with its stack, the transition that moves
// the player's camera to what the controller wants, saved views, the camera
// actions and the camera events. One instance, `camHandler`: the windowed view's
// (its view world owns it) or, for tests, one in static storage; null before
// InitStatic, after KillStatic and always in the headless program.
// Main thread only. Unsynced.
#pragma once

#include "Game/Camera.h"
#include "Game/Camera/CameraController.h"
#include "Game/Camera/CameraTransitions.h"
#include "System/HashMap.h"
#include "System/InstalledHooks.h"
#include "System/float3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Action;
class CPlayer;

/// Mode 7: the handler's mode before its controllers exist.
class CDummyController final : public CCameraController {
public:
	CDummyController() { enabled = false; }
	std::string GetName() const override { return "dummy"; }
	void KeyMove(float3) override {}
	void MouseMove(float3) override {}
	void ScreenEdgeMove(float3) override {}
	void MouseWheelMove(float) override {}
	void MouseWheelMove(float, const float3&) override {}
	float3 SwitchFrom() const override { return float3(); }
	void SwitchTo(const CCameraController*, bool) override {}
};

class CCameraHandler {
public:
	using StateMap = CCameraController::StateMap;
	using CamTransitionState = SCamTransitionState;

	enum CameraMode : uint32_t {
		CAMERA_MODE_FIRSTPERSON = 0,
		CAMERA_MODE_OVERHEAD = 1,
		CAMERA_MODE_TARNEL = 2,
		CAMERA_MODE_ROTOVERHEAD = 3,
		CAMERA_MODE_FREE = 4,
		CAMERA_MODE_OVERVIEW = 5,
		CAMERA_MODE_DOLLY = 6,
		CAMERA_MODE_DUMMY = 7,
		CAMERA_MODE_LAST = 8,
	};

	CCameraHandler();
	~CCameraHandler();
	CCameraHandler(const CCameraHandler&) = delete;
	CCameraHandler& operator=(const CCameraHandler&) = delete;

	/// Re-initialises the six slots and constructs the handler (no controllers yet) in
	/// `storage`, which `camHandler` points at until KillStatic.
	static void InitStatic(std::unique_ptr<CCameraHandler>& storage);
	/// Empties `storage` after the slots' settings are let go; nothing when it is empty.
	static void KillStatic(std::unique_ptr<CCameraHandler>& storage);
	/// As above, over the handler's own static storage.
	static void InitStatic();
	static void KillStatic();
	/// Slots 0 to 4.
	static CCamera* GetCamera(uint32_t type);
	static CCamera* GetActiveCamera() { return CCamera::GetActive(); }
	/// Slots 0 to 4.
	static void SetActiveCamera(uint32_t type);

	/// Creates the controllers, picks the start mode, reads the transition settings.
	void Init();
	void Kill();

	/// Once per drawn frame: input, the controller's update, the transition, events.
	void UpdateController(CPlayer* player, bool fpsMode);
	void UpdateController(CCameraController& cc, bool keyMove, bool wheelMove, bool edgeMove);

	void CameraTransition(float seconds);
	void UpdateTransition();

	void SetCameraMode(uint32_t index);
	void SetCameraMode(const std::string& name);
	/// The index of a mode name, or 0xFFFFFFFF.
	uint32_t GetModeIndex(const std::string& name) const;

	void PushMode();
	void PopMode();
	void ToggleState();
	void ToggleOverviewCamera();

	void GetState(StateMap& sm) const;
	StateMap GetState() const;
	/// False (nothing changed) for a "mode" above 7 or not a finite number.
	bool SetState(const StateMap& sm);
	bool LoadViewData(const StateMap& sm);

	void SaveView(const std::string& name);
	bool LoadView(const std::string& name);

	/// The thirteen camera actions; anything else does nothing. Whether it was one of them.
	bool PushAction(const Action& action);
	void ConfigNotify(const std::string& key, const std::string& value);

	CCameraController& GetCurrentController() { return *controllers[currentMode]; }
	const CCameraController& GetCurrentController() const { return *controllers[currentMode]; }
	uint32_t GetCurrentControllerNum() const { return currentMode; }
	/// Index 0 to 7; null for a controller that does not exist (before Init).
	CCameraController* GetController(uint32_t i) const { return (i < CAMERA_MODE_LAST) ? controllers[i] : nullptr; }
	const std::vector<uint32_t>& GetModeStack() const { return modeStack; }
	const CamTransitionState& GetTransitionState() const { return transitionState; }
	/// The factor and exponent every later transition uses.
	void SetTransitionTimes(float factor, float exponent)
	{
		transitionState.timeFactor = factor;
		transitionState.timeExponent = exponent;
	}
	uint32_t GetTransitionMode() const { return transitionMode; }

	/// The names of the camera actions, in the order they are registered.
	static const std::vector<std::string>& ActionNames();

private:
	void InitControllers();
	void KillControllers();
	/// A "mode" value as a mode index; CAMERA_MODE_LAST for one beyond 7 or not finite.
	static uint32_t ModeOfState(float value);

	float3 lastEventRot;
	float3 lastEventPos;
	uint32_t currentMode = CAMERA_MODE_DUMMY;
	uint32_t transitionMode = 0;
	CamTransitionState transitionState;
	bool windowedEdgeMove = false;
	bool fullscreenEdgeMove = false;

	CCameraController* controllers[CAMERA_MODE_LAST] = {};
	CDummyController dummyController;

	std::vector<uint32_t> modeStack;
	emilib::HashMap<std::string, StateMap> savedViews;
	emilib::HashMap<std::string, uint32_t> modeNames;
};

inline CCameraHandler* camHandler = nullptr;
