/*
 * Flies a free camera over the map from keyboard, mouse and wheel input. The input handlers change
 * position or rotation and then call Update, which keeps the position within bounds and records
 * the height above ground that SetPos later restores. While the player drives a unit, or with
 * clamping switched off, Update leaves the position alone. Settings are read at construction and
 * again whenever one of the observed ones changes.
 */
#include "Game/Camera/FPSController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>

CONFIG(int, FPSScrollSpeed)
    .contentWritable(true)
    .defaultValue(10)
    .description("Movement speed of the first-person camera, in tenths.");
CONFIG(float, FPSMouseScale)
    .contentWritable(true)
    .defaultValue(0.01f)
    .description("Turn of the first-person camera per pixel of mouse motion, in radians.");
CONFIG(bool, FPSEnabled)
    .contentWritable(true)
    .defaultValue(true)
    .description("Whether the first-person camera can be chosen by cycling through the camera modes.");
CONFIG(float, FPSFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the first-person camera, in degrees.");
CONFIG(bool, FPSClampPos)
    .defaultValue(true)
    .description("Whether the first-person camera stays over the map and above the ground.");

namespace {
bool DrivingUnit()
{
	return gu != nullptr && gu->fpsMode;
}
} // namespace

CFPSController::CFPSController()
{
	ConfigUpdate();
	if (const CCamera* cam = Camera(); cam != nullptr)
		dir = cam->GetForward();
	// The callback captures this, so the destructor has to remove it. A new setting belongs both
	// in this list and in ConfigUpdate.
	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"FPSScrollSpeed", "FPSMouseScale", "FPSEnabled", "FPSFOV", "FPSClampPos"});
}

CFPSController::~CFPSController()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void CFPSController::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void CFPSController::ConfigUpdate()
{
	// The default of 10 becomes a factor of 1.
	scrollSpeed = configHandler->Get<int>("FPSScrollSpeed") * 0.1f;
	mouseScale = configHandler->Get<float>("FPSMouseScale");
	enabled = configHandler->Get<bool>("FPSEnabled");
	fov = configHandler->Get<float>("FPSFOV");
	clampPos = configHandler->Get<bool>("FPSClampPos");
}

void CFPSController::Update()
{
	if (DrivingUnit() || !clampPos)
		return;
	const ICameraGround& ground = CameraEnv::Ground();
	// x and z are bounded first because the ground height below is sampled there.
	pos.x = std::min(std::max(pos.x, 0.01f), ground.MapX() * 8.0f - 0.01f);
	pos.z = std::min(std::max(pos.z, 0.01f), ground.MapY() * 8.0f - 0.01f);
	const float g = ground.HeightAboveWater(pos.x, pos.z);
	// At least 5 above ground or water, but the ceiling is applied last and wins. Over ground at
	// 100, a y of 50 becomes 105 and oldHeight 5.
	pos.y = std::min(std::max(pos.y, g + 5.0f), 9000.0f);
	oldHeight = pos.y - g;
}

void CFPSController::KeyMove(float3 move)
{
	const CCamera* cam = Camera();
	// move.x and move.y already carry the frame time, so this is 400 world units per second at
	// factor and multiplier 1. Directions come from the active camera, not from dir.
	pos += (cam->GetForward() * move.y + cam->GetRight() * move.x) * 400.0f * move.z * scrollSpeed;
	Update();
}

void CFPSController::MouseMove(float3 move)
{
	// Yaw is left unwrapped, so it runs on past a full turn without a jump; 100 pixels at the
	// default scale turn it by 1 radian.
	rot.y += mouseScale * move.x;
	// move.z is -1 for an inverted mouse and flips the pitch, which stays strictly between 0 and
	// pi.
	rot.x = std::min(std::max(rot.x + mouseScale * move.y * move.z, 0.01f), 0.99f * CameraMath::Pi);
	Update();
}

void CFPSController::MouseWheelMove(float move)
{
	const CCamera* cam = Camera();
	MouseWheelMove(move, (cam != nullptr) ? cam->GetUp() : float3(0.0f, 1.0f, 0.0f));
}

void CFPSController::MouseWheelMove(float move, const float3& newDir)
{
	pos += newDir * move;
	Update();
}

void CFPSController::SetPos(const float3& newPos)
{
	pos = newPos;
	if (DrivingUnit())
		return;
	// The requested y is dropped in favour of the last height above ground: 20 above ground at 100
	// becomes 170 where the ground is at 150.
	pos.y = oldHeight + CameraEnv::Ground().HeightAboveWater(pos.x, pos.z);
	Update();
}

// Sets dir along with rot, as SetDir does the other way round, so both describe one view.
void CFPSController::SetRot(const float3& newRot)
{
	rot = newRot;
	dir = CCamera::GetFwdFromRot(rot);
}

void CFPSController::SetDir(const float3& newDir)
{
	dir = newDir;
	rot = CCamera::GetRotFromDir(dir);
}

void CFPSController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to FPS style camera");
	const float3 from = oldCam->SwitchFrom();
	// From this controller only the map position is taken over; rotation stays as this camera last
	// had it, and Update corrects the height.
	if (oldCam->GetName() == "ov") {
		pos.x = from.x;
		pos.z = from.z;
		Update();
		return;
	}
	rot = oldCam->GetRot();
	// Taken unclamped; the next Update brings it within bounds.
	pos = from;
}

void CFPSController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	// Saved so that a SetPos after a restore keeps the same height above ground. The names must
	// match those in SetState.
	sm["oldHeight"] = oldHeight;
	sm["rx"] = rot.x;
	sm["ry"] = rot.y;
	sm["rz"] = rot.z;
}

bool CFPSController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	SetStateFloat(sm, "oldHeight", oldHeight);
	SetStateFloat(sm, "rx", rot.x);
	SetStateFloat(sm, "ry", rot.y);
	SetStateFloat(sm, "rz", rot.z);
	return true;
}
