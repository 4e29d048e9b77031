/*
 * Moves the active camera towards the pose its controller wants, by one of four methods picked
 * through the two tables at the end. A start function runs when a transition is requested; the
 * matching update function then runs per frame, reading the controller afresh so that a moving
 * target is followed. Mode 0 blends from a recorded start pose between two clock times, while the
 * others step from the camera's current pose by the time since the previous update. Without an
 * active camera nothing happens.
 */
#include "Game/Camera/CameraTransitions.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraController.h"
#include "Game/Camera/CameraEnvironment.h"
#include "System/Config/ConfigHandler.h"
#include "System/SpringDampers.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

namespace {
struct STarget {
	float3 pos;
	float3 rot;
	float fov;
};

STarget TargetOf(const CCameraController* cc)
{
	return {cc->GetPos(), cc->GetRot(), cc->GetFOV()};
}

// Directions are rebuilt from the same rotation that is stored, so the two cannot disagree.
void Apply(CCamera* cam, const float3& p, const float3& r, float fov)
{
	cam->pos = p;
	cam->rot = r;
	cam->UpdateDirsFromRot(r);
	cam->SetVFOV(fov);
}

// Separate from Apply because Snap writes the pose without it; the update functions call it after
// each Apply.
void Refresh(CCamera* cam)
{
	cam->Update({true, true, true, true, true});
}

// The floor of 1 avoids dividing by zero before a frame rate is known: 60 fps gives about 16.7 ms,
// 0 fps gives 1000.
float NextFrameMs(const ICameraClock& clock)
{
	return 1000.0f / std::max(clock.FPS(), 1.0f);
}

// Along the shorter arc, in [0, 2pi).
float TweenAngle(float from, float to, float h)
{
	using namespace CameraMath;
	// From 6.2 to 0.1 the raw difference is -6.1, which becomes about +0.18 after adding a full
	// turn; halfway lands at about 6.29, wrapped to 0.008, instead of swinging back through pi.
	const float s = WrapTwoPi(from);
	const float e = WrapTwoPi(to);
	float d = e - s;
	if (d > Pi)
		d -= TwoPi;
	else if (d <= -Pi)
		d += TwoPi;
	return WrapTwoPi(s + d * h);
}

// The field of view must match exactly, so the springs keep running until it does, even with
// position and rotation within tolerance.
bool Settled(const CCamera* cam, const STarget& t)
{
	const float3 eps(1e-4f, 1e-4f, 1e-4f);
	return cam->pos.equals(t.pos, eps) && cam->rot.equals(t.rot, eps) && cam->fov == t.fov;
}

// Moves lastTime on as well as measuring, so call it once per update and before any early return
// that depends on the pose; otherwise idle time would pile up into one huge step.
float StepTime(SCamTransitionState& s)
{
	const double now = CameraEnv::Clock().NowMs();
	const float dt = static_cast<float>(now - s.lastTime);
	s.lastTime = now;
	return dt;
}

void Snap(const CCameraController* cc)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const STarget t = TargetOf(cc);
	Apply(cam, t.pos, t.rot, t.fov);
}
} // namespace

namespace CameraTransitions {
void CameraTransitionExpDecay(const CCameraController* /*cc*/, SCamTransitionState& s, float seconds)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const ICameraClock& clock = CameraEnv::Clock();
	// Zero, negative and NaN lengths all become 0, a transition that ends as it starts.
	const float d = (seconds > 0.0f) ? seconds * s.timeFactor : 0.0f;
	// With frame time correction the start is the predicted next frame, which can lie ahead of the
	// current frame's start.
	s.startTime = (cam->frameTimeCorrection == 0) ? clock.FrameStartMs() : clock.SwapEndMs() + NextFrameMs(clock);
	s.endTime = s.startTime + static_cast<double>(d) * 1000.0;
	s.startPos = cam->pos;
	s.startRot = cam->rot;
	s.startFOV = cam->fov;
}

void UpdateTransitionExpDecay(const CCameraController* cc, SCamTransitionState& s)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const STarget t = TargetOf(cc);
	s.endPos = t.pos;
	s.endRot = t.rot;
	s.endFOV = t.fov;

	const ICameraClock& clock = CameraEnv::Clock();
	const int vsync = configHandler->Get<int>("VSync");
	const int ftc = cam->frameTimeCorrection;
	const float fps = std::max(clock.FPS(), 1.0f);
	double now = clock.FrameStartMs();
	if (vsync == 1 && ftc > 0)
		now = clock.SwapEndMs() + NextFrameMs(clock);

	// A zero span counts as no time left, which avoids 0 / 0.
	const double span = s.endTime - s.startTime;
	// Bounded above as well: a frame that starts before the transition does (frame-time
	// correction predicts the next frame) would otherwise give h < 0 and swing away.
	const float r = (span == 0.0) ? 0.0f : std::clamp(static_cast<float>((s.endTime - now) / span), 0.0f, 1.0f);

	// In the last branch the time left is raised to a power for a fast start and soft landing:
	// with exponent 4, half the time left gives h = 1 - 0.0625 = 0.94.
	float h;
	if (vsync == 1 && ftc == 1)
		h = 1.0f - r;
	else if (vsync == 0 && ftc == 1)
		h = static_cast<float>(span) * 0.08f / fps;
	else
		h = 1.0f - math::pow(r, s.timeExponent);
	h = std::clamp(h, 0.0f, 1.0f);

	// Past the end the camera is set to the target every frame, so it follows the controller
	// exactly until another transition starts.
	if (now >= s.endTime) {
		Apply(cam, s.endPos, s.endRot, s.endFOV);
		Refresh(cam);
		return;
	}
	// A zero-length transition whose moment has not come yet leaves the camera as it is.
	if (s.startTime >= s.endTime)
		return;

	const float3 p = s.startPos + (s.endPos - s.startPos) * h;
	const float3 rr(TweenAngle(s.startRot.x, s.endRot.x, h), TweenAngle(s.startRot.y, s.endRot.y, h),
	                TweenAngle(s.startRot.z, s.endRot.z, h));
	Apply(cam, p, rr, s.startFOV + (s.endFOV - s.startFOV) * h);
	Refresh(cam);
}

void CameraTransitionSpringDampened(const CCameraController* cc, SCamTransitionState& /*s*/, float seconds)
{
	// Any other length is left to the spring, which pulls towards the target anyway.
	if (seconds == 0.0f)
		Snap(cc);
}

void UpdateTransitionSpringDampened(const CCameraController* cc, SCamTransitionState& s)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const STarget t = TargetOf(cc);
	const float dt = StepTime(s);
	if (Settled(cam, t) || dt <= 0.0f)
		return;

	// Both factors depend only on half-life and step, so all three springs share them. The
	// velocities live in the state, which keeps the motion smooth when the target changes midway.
	const float y = spring_damper_damping(s.halfLife);
	const float e = spring_damper_eydt(y, dt);
	float3 p = cam->pos;
	float3 r = cam->rot;
	float f = cam->fov;
	simple_spring_damper_exact_vector(p, s.posVelocity, t.pos, y, e, dt);
	simple_spring_damper_exact_vector(r, s.rotVelocity, t.rot, y, e, dt);
	simple_spring_damper_exact(f, s.fovVelocity, t.fov, y, e, dt);
	Apply(cam, p, r, f);
	Refresh(cam);
}

void CameraTransitionTimedSpringDampened(const CCameraController* cc, SCamTransitionState& s, float seconds)
{
	// Negative and NaN lengths leave a running transition untouched.
	if (std::isnan(seconds) || seconds < 0.0f)
		return;
	if (seconds == 0.0f) {
		Snap(cc);
		return;
	}
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const double t = static_cast<double>(seconds) * 1000.0 * s.timeFactor;
	// Here both fields hold milliseconds left, not clock times: 0.5 s at factor 1 stores 500 in
	// each. The update counts them down to 0.
	s.startTime = s.endTime = t;
	s.startPos = cam->pos;
	s.startRot = cam->rot;
	s.startFOV = cam->fov;
}

void UpdateTransitionTimedSpringDampened(const CCameraController* cc, SCamTransitionState& s)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const STarget t = TargetOf(cc);
	const float dt = StepTime(s);
	// Counted down before the early return, so the time runs out even while the camera rests on
	// its target.
	s.startTime = std::max(s.startTime - dt, 0.0);
	s.endTime = std::max(s.endTime - dt, 0.0);
	// Two updates within one clock tick gave dt = 0 and a 0 / 0 goal velocity once
	// the time left had run out.
	if (Settled(cam, t) || dt <= 0.0f)
		return;

	const float y = spring_damper_damping(s.halfLife);
	const float e = spring_damper_eydt(y, dt);
	float3 p = cam->pos;
	float3 r = cam->rot;
	float f = cam->fov;
	// Position is timed by endTime and rotation by startTime, each from its recorded start; the
	// field of view uses the untimed spring.
	timed_spring_damper_exact_vector(p, s.posVelocity, s.startPos, t.pos, static_cast<float>(s.endTime), s.halfLife, y,
	                                 e, dt, 2.0f);
	timed_spring_damper_exact_vector(r, s.rotVelocity, s.startRot, t.rot, static_cast<float>(s.startTime), s.halfLife,
	                                 y, e, dt, 2.0f);
	simple_spring_damper_exact(f, s.fovVelocity, t.fov, y, e, dt);
	Apply(cam, p, r, f);
	Refresh(cam);
}

void UpdateTransitionLerpSmoothed(const CCameraController* cc, SCamTransitionState& s)
{
	CCamera* cam = CCamera::GetActive();
	if (cam == nullptr)
		return;
	const STarget t = TargetOf(cc);
	const float dt = StepTime(s);
	// k is the share of the gap that remains: halfLife 100 and a 10 ms step give exp(-1) = 0.37.
	// Shares multiply, so two 5 ms steps equal one of 10 ms, and a zero step changes nothing.
	const float k = math::exp(-(s.halfLife / 1000.0f) * dt);
	// Angles blend as plain numbers, without TweenAngle's shorter arc, so this relies on the
	// controller keeping its yaw continuous across pi.
	Apply(cam, t.pos + (cam->pos - t.pos) * k, t.rot + (cam->rot - t.rot) * k, t.fov + (cam->fov - t.fov) * k);
	Refresh(cam);
}

// Indexed by mode, in the same order as the update table below. Mode 3 borrows the spring's start
// function, since all it needs is the snap for a length of 0.
const StartFunc cameraTransitionFunction[ModeCount] = {
    CameraTransitionExpDecay,
    CameraTransitionSpringDampened,
    CameraTransitionTimedSpringDampened,
    CameraTransitionSpringDampened,
};

const UpdateFunc cameraUpdateTransitionFunction[ModeCount] = {
    UpdateTransitionExpDecay,
    UpdateTransitionSpringDampened,
    UpdateTransitionTimedSpringDampened,
    UpdateTransitionLerpSmoothed,
};
} // namespace CameraTransitions
