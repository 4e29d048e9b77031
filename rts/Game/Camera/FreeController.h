// The free-flying camera with inertia ("free"): input events add impulses that
// are smoothed over configurable times; the eye can be held above or locked to
// the ground with gravity, sliding and automatic tilt, and orbits a tracked
// unit. Settings are read once. Owned by the camera handler. Main thread only.
// Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"

class CFreeController : public CCameraController {
public:
	CFreeController();

	std::string GetName() const override { return "free"; }

	void KeyMove(float3 move) override;
	void MouseMove(float3 move) override;
	void ScreenEdgeMove(float3 move) override;
	void MouseWheelMove(float move) override;
	void MouseWheelMove(float move, const float3& /*newDir*/) override { MouseWheelMove(move); }

	void Update() override;
	float3 GetDir() const override;
	float3 GetRot() const override { return rot; }
	void SetPos(const float3& newPos) override;
	void SetRot(const float3& newRot) override;

	bool DisableTrackingByKey() override { return false; }

	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;
	void SetTrackingInfo(const float3& target, float radius) override;

private:
	void UpdateGround(float ft, float vyIn, float y0);

public:
	float3 frameVel;
	float3 frameAvel;
	float3 vel;
	float3 avel;
	float3 rot;
	float3 trackPos;
	float trackRadius = 0.0f;
	float tiltSpeed;
	float velTime;
	float avelTime;
	float gndOffset;
	float gravity;
	float autoTilt;
	float slide;
	bool tracking = false;
	bool gndLock = false;
	bool invertAlt;
	bool goForward;
};
