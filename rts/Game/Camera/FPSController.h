// The first-person camera ("fps"): the eye moves freely along the view, the
// mouse turns it; unless clamping is off it stays over the map, 5 to 9000 above
// the ground. While the local player drives a unit it neither clamps nor
// corrects the height. Owned by the camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

class CFPSController : public CCameraController {
public:
	CFPSController();
	~CFPSController() override;

	std::string GetName() const override { return "fps"; }

	void KeyMove(float3 move) override;
	void MouseMove(float3 move) override;
	void ScreenEdgeMove(float3 move) override { KeyMove(move); }
	void MouseWheelMove(float move) override;
	void MouseWheelMove(float move, const float3& newDir) override;

	void Update() override;
	float3 GetRot() const override { return rot; }
	void SetPos(const float3& newPos) override;
	void SetRot(const float3& newRot) override;
	void SetDir(const float3& newDir) override;

	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;

	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);

public:
	float3 rot = {2.677f, 0.0f, 0.0f};
	float mouseScale = 0.01f;
	float oldHeight = 300.0f;
	bool clampPos = true;
};
