// The four ways the player's camera moves to what the current controller wants:
// exponential decay, damped spring, timed damped spring and smoothed lerp. Each
// has a start function (a transition of some seconds was asked for) and an
// update function (once per drawn frame). The camera handler owns the state and
// picks the functions by the configured mode. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

class CCameraController;

/// Times are milliseconds as doubles; only differences become floats, so the
/// steps stay exact after days of uptime.
struct SCamTransitionState {
	float3 startPos;
	float3 endPos;
	float3 startRot;
	float3 endRot;
	float startFOV = 0.0f;
	float endFOV = 0.0f;
	/// Mode 0: start and end time; mode 2: time left for the rotation and position goals.
	double startTime = 0.0;
	double endTime = 0.0;
	float3 posVelocity;
	float3 rotVelocity;
	float fovVelocity = 0.0f;
	double lastTime = 0.0;
	float timeFactor = 1.0f;
	float timeExponent = 4.0f;
	float halfLife = 100.0f;
};

namespace CameraTransitions {
using StartFunc = void (*)(const CCameraController*, SCamTransitionState&, float);
using UpdateFunc = void (*)(const CCameraController*, SCamTransitionState&);

constexpr unsigned int ModeCount = 4;

void CameraTransitionExpDecay(const CCameraController* cc, SCamTransitionState& s, float seconds);
void UpdateTransitionExpDecay(const CCameraController* cc, SCamTransitionState& s);
void CameraTransitionSpringDampened(const CCameraController* cc, SCamTransitionState& s, float seconds);
void UpdateTransitionSpringDampened(const CCameraController* cc, SCamTransitionState& s);
void CameraTransitionTimedSpringDampened(const CCameraController* cc, SCamTransitionState& s, float seconds);
void UpdateTransitionTimedSpringDampened(const CCameraController* cc, SCamTransitionState& s);
void UpdateTransitionLerpSmoothed(const CCameraController* cc, SCamTransitionState& s);

extern const StartFunc cameraTransitionFunction[ModeCount];
extern const UpdateFunc cameraUpdateTransitionFunction[ModeCount];
} // namespace CameraTransitions
