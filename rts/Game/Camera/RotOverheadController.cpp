/*
 * Moves the eye itself over the map, with no focus point. The key, mouse and wheel handlers change
 * pos or rot and then call Update, which clamps the position and records the height above the
 * ground or water in oldHeight. SetPos reads that record back, so a jump to another place keeps
 * the height the eye had before.
 */
#include "Game/Camera/RotOverheadController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CONFIG(float, RotOverheadMouseScale)
    .contentWritable(true)
    .defaultValue(0.01f)
    .description(
        "Turn of the rotatable overhead camera per pixel of mouse motion (radians), and its wheel's height factor.");
CONFIG(int, RotOverheadScrollSpeed)
    .contentWritable(true)
    .defaultValue(10)
    .description("Movement speed of the rotatable overhead camera, in tenths.");
CONFIG(bool, RotOverheadEnabled)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether the rotatable overhead camera can be chosen by cycling through the camera modes.");
CONFIG(float, RotOverheadFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the rotatable overhead camera, in degrees.");
CONFIG(bool, RotOverheadClampMap)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(true)
    .description(
        "Whether the rotatable overhead camera stays over the map; without, it may go one map size beyond each edge.");

CRotOverheadController::CRotOverheadController()
{
	mouseScale = configHandler->Get<float>("RotOverheadMouseScale");
	scrollSpeed = configHandler->Get<int>("RotOverheadScrollSpeed") * 0.1f;
	enabled = configHandler->Get<bool>("RotOverheadEnabled");
	fov = configHandler->Get<float>("RotOverheadFOV");
	clampMap = configHandler->Get<bool>("RotOverheadClampMap");
}

float3 CRotOverheadController::GetDir() const
{
	return CCamera::GetFwdFromRot(rot);
}

void CRotOverheadController::Update()
{
	const ICameraGround& ground = CameraEnv::Ground();
	const float w = ground.MapX() * 8.0f;
	const float d = ground.MapY() * 8.0f;
	// With a map 8192 wide, x stays in 0.01 to 8191.99 when clamped and in -8192 to 16383.99
	// otherwise. This comes first because the height below is sampled at the clamped place.
	if (clampMap) {
		pos.x = std::min(std::max(pos.x, 0.01f), w - 0.01f);
		pos.z = std::min(std::max(pos.z, 0.01f), d - 0.01f);
	} else {
		pos.x = std::min(std::max(pos.x, -w), 2.0f * w - 0.01f);
		pos.z = std::min(std::max(pos.z, -d), 2.0f * d - 0.01f);
	}
	const float h = ground.HeightAboveWater(pos.x, pos.z);
	// The ceiling is applied last, so 9000 wins over the 5 units of clearance.
	pos.y = std::min(std::max(h + 5.0f, pos.y), 9000.0f);
	oldHeight = pos.y - h;
}

void CRotOverheadController::SetPos(const float3& newPos)
{
	pos = newPos;
	// The caller's y is dropped; only x and z choose the place.
	pos.y = oldHeight + CameraEnv::Ground().HeightAboveWater(pos.x, pos.z);
	Update();
}

void CRotOverheadController::MouseWheelMove(float move)
{
	const float h = CameraEnv::Ground().HeightAboveWater(pos.x, pos.z);
	// Scales the height above the ground, not pos.y: with a scale of 0.01, a move of 10 turns 500
	// into 550. A factor of zero or less is caught by Update, which lifts the eye to 5 above the
	// ground.
	pos.y = (move * mouseScale + 1.0f) * (pos.y - h) + h;
	Update();
}

void CRotOverheadController::MouseMove(float3 move)
{
	rot.x =
	    std::min(std::max(rot.x + mouseScale * move.y * move.z, 0.4999f * CameraMath::Pi), 0.9999f * CameraMath::Pi);
	rot.y += mouseScale * move.x;
	dir = CCamera::GetFwdFromRot(rot);
	Update();
}

void CRotOverheadController::KeyMove(float3 move)
{
	const CCamera* cam = Camera();
	// A negative move.z would make the root NaN and spoil pos, hence the floor at zero.
	const float k = 400.0f * math::sqrt(std::max(move.z, 0.0f));
	const float a = k * move.x;
	const float b = k * move.y;
	float3 g(cam->GetForward().x, 0.0f, cam->GetForward().z);
	// Looking steeply down, the forward vector has almost nothing along the ground;
	// the up vector then points where "forward" is on screen.
	if (cam->GetForward().y < -0.9f)
		g += float3(cam->GetUp().x, 0.0f, cam->GetUp().z);
	// Normalised so that the pitch does not change the speed.
	const float3 flat = CameraMath::SafeNormalized(g);
	pos += (cam->GetRight() * a + flat * b) * scrollSpeed;
	Update();
}

void CRotOverheadController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Rotatable overhead camera");
	const float3 o = oldCam->SwitchFrom();
	// From the overview only the place is taken; this camera's own rotation and pos.y stay, and
	// Update clamps them.
	if (oldCam->GetName() == "ov") {
		pos.x = o.x;
		pos.z = o.z;
		Update();
		return;
	}
	pos = o;
	rot = oldCam->GetRot();
}

void CRotOverheadController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	sm["oldHeight"] = oldHeight;
	sm["rx"] = rot.x;
	sm["ry"] = rot.y;
	sm["rz"] = rot.z;
}

bool CRotOverheadController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	// Update derives oldHeight from pos.y again, so the loaded value counts only for a SetPos that
	// comes before it.
	SetStateFloat(sm, "oldHeight", oldHeight);
	SetStateFloat(sm, "rx", rot.x);
	SetStateFloat(sm, "ry", rot.y);
	SetStateFloat(sm, "rz", rot.z);
	return true;
}
