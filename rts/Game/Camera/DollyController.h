// The scripted camera ("dolly"): Lua gives it a path (a fixed point or a
// NURBS curve) and a look target (a point, a curve or a unit) and runs it for
// some milliseconds, with pause and resume; it takes no user input. Owned by
// the camera handler. Main thread only. Unsynced.
#pragma once

#include "Game/Camera/CameraController.h"
#include "System/float4.h"

#include <vector>

class CDollyController : public CCameraController {
public:
	enum { DOLLY_MODE_POSITION = 1, DOLLY_MODE_CURVE = 2 };
	enum { DOLLY_RELATIVE_MODE_ABSOLUTE = 1, DOLLY_RELATIVE_MODE_RELATIVE = 2 };
	enum { DOLLY_LOOKMODE_POSITION = 1, DOLLY_LOOKMODE_UNIT = 2, DOLLY_LOOKMODE_CURVE = 3 };

	CDollyController();
	~CDollyController() override;

	std::string GetName() const override { return "dolly"; }

	void KeyMove(float3) override {}
	void MouseMove(float3) override {}
	void ScreenEdgeMove(float3) override {}
	void MouseWheelMove(float) override {}
	void MouseWheelMove(float, const float3&) override {}

	void Update() override;
	float3 GetRot() const override { return rot; }
	void SetPos(const float3& newPos) override { pos = newPos; }
	void SetRot(const float3& newRot) override { rot = newRot; }

	float3 SwitchFrom() const override { return pos; }
	void SwitchTo(const CCameraController* oldCam, bool showText) override;

	void GetState(StateMap& sm) const override;
	bool SetState(const StateMap& sm) override;

	void Run(float milliseconds);
	/// At a fraction in [0, 1] of the path, or (any other value) at the current moment.
	void Pause(float fraction);
	void Resume();
	void SetNURBS(int degree, const std::vector<float4>& points, const std::vector<float>& knotList);
	void SetLookPosition(const float3& p) { lookPosition = p; }
	void SetLookUnit(int unitID) { lookUnit = unitID; }
	void SetLookCurve(int degree, const std::vector<float4>& points, const std::vector<float>& knotList);

	/// The fraction of the run at the current moment (or the pause).
	float GetRunFraction() const;

	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);

private:
	/// The look target; false when there is none this frame.
	bool GetLookTarget(float t, float3& outTarget) const;

public:
	float3 rot = {2.677f, 0.0f, 0.0f};
	int mode = DOLLY_MODE_POSITION;
	int relativeMode = DOLLY_RELATIVE_MODE_ABSOLUTE;
	float3 position = {400.0f, 400.0f, 400.0f};
	std::vector<float4> controlPoints;
	std::vector<float> knots;
	int lookMode = DOLLY_LOOKMODE_POSITION;
	float3 lookPosition;
	int lookUnit = 0;
	int lookDegree = 0;
	std::vector<float4> lookControlPoints;
	std::vector<float> lookKnots;
	int degree = 3;
	/// Milliseconds on the engine clock (doubles: a float loses whole milliseconds
	/// after a day and a half of uptime).
	double startTime = 1.0;
	double endTime = 1.0;
	/// The frozen moment, or 0 while not paused.
	double pauseTime = 0.0;
};
