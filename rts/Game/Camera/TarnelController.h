// The orbiting overhead camera, the default mode ("tarnel"): it looks at a
// focus point on the terrain from a distance along a view direction given by
// elevation and azimuth; keys pan or rotate, the wheel zooms to and from the
// cursor, and the height follows the terrain in one of three ways. Owned by the
// camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

class CTarnelController : public CCameraController {
public:
	CTarnelController();
	~CTarnelController() override;

	std::string GetName() const override { return "tarnel"; }

	void KeyMove(float3 move) override;
	void MouseMove(float3 move) override;
	void ScreenEdgeMove(float3 move) override;
	void MouseWheelMove(float move) override;
	void MouseWheelMove(float move, const float3& newDir) override;

	void Update() override;
	/// The eye: the focus point backed off along dir, kept 5 above the ground.
	float3 GetPos() const override;
	float3 GetRot() const override;
	void SetPos(const float3& newPos) override;
	void SetRot(const float3& newRot) override;

	float3 SwitchFrom() const override { return GetPos(); }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;

	/// The azimuth through the cardinal lock.
	float GetAzimuth() const;
	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);

	float GetDist() const { return dist; }
	float GetMaxDist() const { return maxDist; }
	float GetMinDist() const { return minDist; }
	int GetTrackMapHeightMode() const { return trackMapHeightMode; }

private:
	float MoveAzimuth(float delta);
	/// The transition length in seconds.
	float ZoomOut(const float3& camPos, const float3& newDir, float distBefore, float scale);
	void SmoothCamHeight(const float3& prevFocus);
	bool InMap(const float3& p) const;

public:
	float3 rot = {2.677f, 0.0f, 0.0f};
	float dist;
	float maxDist;
	float minDist = 20.0f;
	float savedDist = 0.0f;
	float fastScaleMouseMove = 0.3f;
	float fastScaleMousewheelMove = 0.2f;
	bool wholeMapView = false;
	bool zoomInToMouse = true;
	bool zoomOutFromMouse = false;
	bool edgeRotate = false;
	bool lockCardinalDirections = true;
	int trackMapHeightMode = 1;
};
