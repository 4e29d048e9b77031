/*
 * The view is held as a focus point pos on the terrain, a distance height and a tilt angle; the
 * eye follows from these. Input handlers change them and call Update, which applies the limits and
 * derives dir and pixelSize. Scrolling scales with pixelSize, so it speeds up as the camera zooms
 * out. SetRot and SetState just store values, which reach dir at the next Update. An observer
 * reloads the settings when one of them changes.
 */
#include "Game/Camera/OverheadController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Game/CameraHandler.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FastMath.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CONFIG(float, MiddleClickScrollSpeed)
    .contentWritable(true)
    .defaultValue(0.01f)
    .description("Scroll factor of dragging with the middle mouse button; a negative value reverses the drag.");
CONFIG(int, OverheadScrollSpeed)
    .contentWritable(true)
    .defaultValue(10)
    .description("Scrolling speed of the overhead camera, in tenths.");
CONFIG(float, OverheadTiltSpeed)
    .contentWritable(true)
    .defaultValue(1.0f)
    .description("Tilting speed of the overhead camera's wheel with the tilt key held.");
CONFIG(bool, OverheadEnabled)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether the overhead camera can be chosen by cycling through the camera modes.");
CONFIG(float, OverheadFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the overhead camera, in degrees.");
CONFIG(float, OverheadMinZoomDistance)
    .contentWritable(true)
    .defaultValue(60.0f)
    .description("Minimum camera zoom distance");
CONFIG(float, OverheadMaxHeightFactor)
    .contentWritable(true)
    .defaultValue(1.0f)
    .description("Float multiplier for maximum overhead camera zoom distance");
CONFIG(float, CamOverheadFastScale)
    .contentWritable(true)
    .defaultValue(3.0f / 10.0f)
    .description("Scaling for CameraMoveFastMult.");

namespace {
// Angles are measured from straight down, in radians: 0.464 is about 26.6 degrees, and HalfPi is a
// level view. The minimum keeps a horizontal part in dir, which looking exactly down would lose.
constexpr float OverheadDefaultAngle = 0.464f;
constexpr float OverheadMinAngle = 0.01f;

float OverheadAspect()
{
	return (globalRendering == nullptr || globalRendering->aspectRatio <= 0.0f) ? 1.0f : globalRendering->aspectRatio;
}
} // namespace

COverheadController::COverheadController()
{
	const ICameraGround& ground = CameraEnv::Ground();
	// Not limited yet: minHeight and maxHeight are loaded by ConfigUpdate below, and the next
	// Update applies them.
	height = ground.HeightAboveWater(pos.x, pos.z) + 2.5f * std::max(pos.x / OverheadAspect(), pos.z);
	returnHeight = height;
	// The callback captures this, so the destructor has to remove it before the object goes away.
	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"MiddleClickScrollSpeed", "OverheadScrollSpeed", "OverheadTiltSpeed", "OverheadEnabled",
	                            "OverheadFOV", "OverheadMinZoomDistance", "OverheadMaxHeightFactor",
	                            "CamOverheadFastScale"});
	ConfigUpdate();
}

COverheadController::~COverheadController()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void COverheadController::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void COverheadController::ConfigUpdate()
{
	const ICameraGround& ground = CameraEnv::Ground();
	middleClickScrollSpeed = configHandler->Get<float>("MiddleClickScrollSpeed");
	scrollSpeed = configHandler->Get<int>("OverheadScrollSpeed") * 0.1f;
	tiltSpeed = configHandler->Get<float>("OverheadTiltSpeed");
	enabled = configHandler->Get<bool>("OverheadEnabled");
	fov = configHandler->Get<float>("OverheadFOV");
	// A positive minimum matters because zooming out multiplies height, which could never grow
	// again from 0.
	minHeight = std::max(configHandler->Get<float>("OverheadMinZoomDistance"), 0.1f);
	// Map sizes are in squares of 8 world units. A longest side of 512 squares, 4096 units, allows
	// a height of 4864 at factor 1.
	maxHeight = std::max(ground.MapX(), ground.MapY()) * 9.5f * configHandler->Get<float>("OverheadMaxHeightFactor");
	fastScale = configHandler->Get<float>("CamOverheadFastScale");
}

void COverheadController::Update()
{
	const ICameraGround& ground = CameraEnv::Ground();
	pos.x = std::min(std::max(pos.x, 0.01f), ground.MapX() * 8.0f - 0.01f);
	pos.z = std::min(std::max(pos.z, 0.01f), ground.MapY() * 8.0f - 0.01f);
	// Sampled after x and z are clamped, so the height belongs to the final focus point.
	pos.y = ground.HeightAboveWater(pos.x, pos.z);
	// With a small height factor maxHeight can fall below minHeight. This nesting then yields
	// maxHeight, where std::clamp would be undefined.
	height = std::min(std::max(height, minHeight), maxHeight);
	angle = std::min(std::max(angle, OverheadMinAngle), CameraMath::HalfPi);

	// The fast sine gives the same bits everywhere only while the compiler fuses no
	// multiply-adds, which every target forbids with -ffp-contract=off.
	const float s = fastmath::sin(angle);
	// The cosine, taken as a shifted sine. An angle of 0.464 gives dir of about (0, -0.894,
	// -0.448), or +0.448 when flipped.
	const float c = fastmath::sin(angle + CameraMath::HalfPi);
	dir = float3(0.0f, -c, flipped ? s : -s);

	const CCamera* cam = Camera();
	// The fallback is the tangent of 22.5 degrees, half of the default 45 degree field of view.
	const float tanHalf = (cam != nullptr) ? cam->GetTanHalfFov() : 0.41421357f;
	const float viewY =
	    (globalRendering == nullptr) ? 1.0f : static_cast<float>(std::max(globalRendering->viewSizeY, 1));
	// Twice the world size of one pixel at the focus distance. With height 1000, tanHalf 0.4142
	// and 1080 rows it is about 1.53.
	pixelSize = (2.0f * tanHalf / viewY) * height * 2.0f;
}

void COverheadController::KeyMove(float3 move)
{
	if (flipped) {
		move.x = -move.x;
		move.y = -move.y;
	}
	// The step grows with the square root of move.z, so four times the value scrolls twice as far.
	// The max keeps a negative value from turning pos into NaN.
	const float k = 200.0f * math::sqrt(std::max(move.z, 0.0f)) * pixelSize * 2.0f * scrollSpeed;
	pos.x += k * move.x;
	pos.z -= k * move.y;
	Update();
}

void COverheadController::MouseMove(float3 move)
{
	float vx = move.z * move.x;
	float vz = move.z * move.y;
	if (flipped) {
		vx = -vx;
		vz = -vz;
	}
	const bool hidden = (mouse != nullptr) && mouse->scrollLocked;
	// While scrolling is locked the sign is dropped, so a negative setting reverses just the
	// ordinary drag.
	const float s = hidden ? std::fabs(middleClickScrollSpeed) : middleClickScrollSpeed;
	const CCamera* cam = Camera();
	const float f = cam->GetMovState(CCamera::MoveFast) ? 1.0f + cam->moveFastMult * fastScale : 1.0f;
	pos.x += f * vx * s * 100.0f * pixelSize * scrollSpeed;
	pos.z += f * vz * s * 100.0f * pixelSize * scrollSpeed;
	Update();
}

void COverheadController::MouseWheelMove(float move)
{
	MouseWheelMove(move, (mouse == nullptr) ? dir : mouse->cursorDir);
}

void COverheadController::MouseWheelMove(float move, const float3& newDir)
{
	if (move == 0.0f)
		return;

	const CCamera* cam = Camera();
	if (camHandler != nullptr)
		camHandler->CameraTransition(0.05f);
	const float shift = cam->GetMovState(CCamera::MoveFast) ? cam->moveFastMult * fastScale : 1.0f;

	if (cam->GetMovState(CCamera::MoveTilt)) {
		angle += move * tiltSpeed * shift * 0.025f * 0.11219974f;
		angle = std::clamp(angle, OverheadMinAngle, CameraMath::HalfPi);
		if (camHandler != nullptr)
			camHandler->CameraTransition(0.125f);
		Update();
		return;
	}

	// Signed height change, 0.7 percent per unit of move: at height 1000 a move of -10 gives -70.
	// Negative zooms in.
	const float zoom = move * height * 0.007f * shift;
	const bool reset = cam->GetMovState(CCamera::MoveReset);

	if (move < 0.0f) {
		// Zooming in moves the eye along the cursor ray, then finds a new focus by casting along
		// the unchanged dir. That draws the view towards the cursor.
		const float3 eye = pos - dir * height;
		float step = -zoom;
		if (height + zoom < 60.0f)
			step = height - 60.0f;
		if (reset) {
			// Keep the divisor away from 0: a cursor ray parallel to the ground would
			// send the eye to infinity.
			const float ny = (std::fabs(newDir.y) < 0.0001f) ? std::copysign(0.0001f, newDir.y) : newDir.y;
			// Scaled so the eye descends as far as it would along dir. From 5000 back to 1000 with
			// dir.y = -0.9 and ny = -0.6, the step is 6000 and the drop 3600 either way.
			step = (height - returnHeight) * dir.y / ny;
		}
		float3 wanted = eye + newDir * step;
		float h = CameraEnv::Ground().LineGroundCol(wanted, wanted + dir * 15000.0f);
		// A negative result means the ray met no ground, so height is simply scaled: 1000 becomes
		// 930 for a move of -10.
		if (h < 0.0f)
			h = height * (1.0f + move * 0.007f * shift);
		// Ground below water level does not count: the ray is cut at y = 0. From wanted.y = 900
		// with dir.y = -0.9, h becomes 1000.
		if (wanted.y + dir.y * h < 0.0f) {
			const float dy = (std::fabs(dir.y) < 0.0001f) ? std::copysign(0.0001f, dir.y) : dir.y;
			h = -wanted.y / dy;
		}
		if (h < minHeight) {
			wanted = eye + newDir * (height - minHeight);
			h = minHeight;
		}
		// At the minimum nothing moves; otherwise further wheel turns would slide the focus
		// sideways along the cursor ray.
		if (height > minHeight) {
			height = h;
			pos = wanted + dir * h;
		}
		if (!reset) {
			updateReturnHeight = true;
		} else {
			angle = OverheadDefaultAngle;
			if (camHandler != nullptr)
				camHandler->CameraTransition(1.0f);
		}
	} else {
		if (!reset) {
			height *= 1.0f + move * 0.007f * shift;
			updateReturnHeight = true;
		} else {
			// Remembers the height to come back to, once per ordinary zoom. Without the flag and
			// the half-height test, a repeated reset would overwrite it with the whole-map height.
			if (height < maxHeight * 0.5f && updateReturnHeight) {
				returnHeight = height;
				updateReturnHeight = false;
			}
			const ICameraGround& ground = CameraEnv::Ground();
			height = maxHeight;
			pos.x = ground.MapX() * 8.0f * 0.5f;
			pos.z = ground.MapY() * 8.0f * 0.55f;
			angle = OverheadDefaultAngle;
			if (camHandler != nullptr)
				camHandler->CameraTransition(1.0f);
		}
	}
	Update();
}

void COverheadController::SetPos(const float3& newPos)
{
	pos = newPos;
	Update();
}

void COverheadController::SetRot(const float3& newRot)
{
	// Straight down is rot.x = Pi, which gives angle 0 before the clamp. The yaw is ignored, since
	// this view faces along the map's z axis.
	angle = std::clamp(CameraMath::Pi - newRot.x, OverheadMinAngle, CameraMath::HalfPi);
}

void COverheadController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Overhead (TA) style camera");

	const float3 from = oldCam->SwitchFrom();
	// The overview hands over a ground point rather than an eye, so this view keeps its own height
	// and angle.
	if (oldCam->GetName() == "ov") {
		pos = from + dir * height;
		Update();
		return;
	}

	dir = oldCam->GetDir();
	// A view pointing upwards would find no ground, so it is tilted down before the distance is
	// measured.
	if (dir.y > 0.0f) {
		dir.y = -0.5f;
		dir.SafeNormalize();
	}
	height = DistanceToGround(from, dir, 0.0f);
	pos = from + dir * height;
	// Taken from dir while it still holds the old camera's direction. Update then rebuilds dir
	// from the angle alone, so the old heading is lost, but the focus stays where the old view met
	// the ground.
	angle = CameraMath::Pi - CCamera::GetRotFromDir(dir).x;
	Update();
}

void COverheadController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	sm["height"] = height;
	sm["angle"] = angle;
	sm["flipped"] = flipped ? 1.0f : -1.0f;
}

bool COverheadController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	// Values out of range are accepted here and limited by the next Update.
	SetStateFloat(sm, "height", height);
	SetStateFloat(sm, "angle", angle);
	SetStateBool(sm, "flipped", flipped);
	return true;
}
