// The rotatable overhead camera ("rot"): the eye itself hovers at a kept
// height above the ground; keys move it along the view's ground direction, the
// mouse turns it and the wheel scales the height. Settings are read once.
// Owned by the camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

class CRotOverheadController : public CCameraController {
public:
	CRotOverheadController();

	std::string GetName() const override { return "rot"; }

	void KeyMove(float3 move) override;
	void MouseMove(float3 move) override;
	void ScreenEdgeMove(float3 move) override { KeyMove(move); }
	void MouseWheelMove(float move) override;
	void MouseWheelMove(float move, const float3& /*newDir*/) override { MouseWheelMove(move); }

	void Update() override;
	float3 GetDir() const override;
	float3 GetRot() const override { return rot; }
	void SetPos(const float3& newPos) override;
	void SetRot(const float3& newRot) override { rot = newRot; }

	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;

public:
	float3 rot = {2.677f, 0.0f, 0.0f};
	float mouseScale = 0.01f;
	float oldHeight = 500.0f;
	bool clampMap = true;
};
