// The classic top-down view ("ta"): the camera looks at a focus point on the
// ground from a distance along a direction in the map's north-south plane,
// tilting between straight down and level; keys and edges scroll, the wheel
// zooms to the cursor or tilts, the reset key jumps to the whole map and back.
// Owned by the camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

class COverheadController : public CCameraController {
public:
	COverheadController();
	~COverheadController() override;

	std::string GetName() const override { return "ta"; }

	void KeyMove(float3 move) override;
	void MouseMove(float3 move) override;
	void ScreenEdgeMove(float3 move) override { KeyMove(move); }
	void MouseWheelMove(float move) override;
	void MouseWheelMove(float move, const float3& newDir) override;

	void Update() override;
	/// The eye: the focus point backed off along dir by height.
	float3 GetPos() const override { return pos - dir * height; }
	void SetPos(const float3& newPos) override;
	void SetRot(const float3& newRot) override;

	float3 SwitchFrom() const override { return GetPos(); }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;

	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);

public:
	bool flipped = false;
	bool updateReturnHeight = true;
	float middleClickScrollSpeed = 0.01f;
	float height;
	float returnHeight;
	float maxHeight = 10000.0f;
	float minHeight = 60.0f;
	float tiltSpeed = 1.0f;
	float angle = 0.464f;
	float fastScale = 0.3f;
};
