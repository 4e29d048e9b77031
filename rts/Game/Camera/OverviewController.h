// The whole-map view from straight above ("ov"): it ignores movement input;
// entering it lifts the camera until the map fits and minimises the minimap,
// leaving it restores the minimap and hands over the ground point under the
// cursor. Owned by the camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

/// The height above (x, z) at which a camera looking straight down sees a map of
/// half-extents x by z with the given vertical half field of view; at most 25000.
float GetCamHeightToFitMapInView(float x, float z, float halfFovDeg, bool flipped);

class COverviewController : public CCameraController {
public:
	COverviewController();
	~COverviewController() override;

	std::string GetName() const override { return "ov"; }

	void KeyMove(float3) override {}
	void MouseMove(float3) override {}
	void ScreenEdgeMove(float3) override {}
	void MouseWheelMove(float) override {}
	void MouseWheelMove(float, const float3&) override {}

	float3 GetRot() const override;
	void SetPos(const float3&) override {}
	void SetRot(const float3& newRot) override { azimuth = newRot.y; }
	void SetDir(const float3&) override {}

	/// Restores the minimap and returns the ground point under the cursor.
	float3 SwitchFrom() const override;
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override { CCameraController::GetState(sm); }
	bool SetState(const StateMap& sm) override;

	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);

public:
	bool minimapWasMinimized = false;
	bool dynamicRotation = false;
	float azimuth;
};
