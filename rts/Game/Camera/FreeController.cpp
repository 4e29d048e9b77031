/*
 * Input handlers add impulses to frameVel and frameAvel, and Update integrates them into pos and
 * rot. It blends them with vel and avel from the last step, moves or orbits the eye, lets
 * UpdateGround correct the height, then stores the result as the new vel and avel and clears the
 * impulses. Modifier keys choose the axis an event acts on, so mouse and wheel events fake those
 * keys and reuse KeyMove. Update also clears tracking, so SetTrackingInfo has to be called again
 * before every step that should orbit.
 */
#include "Game/Camera/FreeController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Records/Keys/KeyInput.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CONFIG(bool, CamFreeEnabled)
    .contentWritable(true)
    .defaultValue(false)
    .description("Whether the free camera can be chosen by cycling through the camera modes.");
CONFIG(bool, CamFreeInvertAlt)
    .contentWritable(true)
    .defaultValue(false)
    .description("Exchanges turning and strafing of the free camera's sideways keys with respect to Alt.");
CONFIG(bool, CamFreeGoForward)
    .contentWritable(true)
    .defaultValue(false)
    .description("Forward movement of the free camera follows the full view direction instead of the horizontal one.");
CONFIG(float, CamFreeFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the free camera, in degrees.");
CONFIG(float, CamFreeScrollSpeed)
    .contentWritable(true)
    .defaultValue(500.0f)
    .description("Speed impulse of one input event of the free camera, in world units per second.");
CONFIG(float, CamFreeGravity)
    .contentWritable(true)
    .defaultValue(-500.0f)
    .description("When free camera is locked, Gravity will be used if you jump off of a ground ramp.");
CONFIG(float, CamFreeSlide)
    .contentWritable(true)
    .defaultValue(0.5f)
    .description("How much the free camera slides down slopes while locked to the ground.");
CONFIG(float, CamFreeGroundOffset)
    .contentWritable(true)
    .defaultValue(16.0f)
    .description(
        "Determines ground handling for the free camera.\n0 - the camera can move anywhere,\n< 0 - the camera is "
        "always offset from the ground height by -CamFreeGroundOffset\n> 0 - the camera can be \"locked\" to "
        "the ground by using SHIFT UP_ARROW. (and will use CamFreeGroundOffset as the offset). To release the "
        "lock, simply press SHIFT DOWN_ARROW.");
CONFIG(float, CamFreeTiltSpeed)
    .contentWritable(true)
    .defaultValue(150.0f)
    .description("Turning impulse of one input event of the free camera, in degrees per second.");
CONFIG(float, CamFreeAutoTilt)
    .contentWritable(true)
    .defaultValue(150.0f)
    .description("When free camera is locked, AutoTilt will point the camera in the direction of the ground's slope");
CONFIG(float, CamFreeVelTime)
    .contentWritable(true)
    .defaultValue(1.5f)
    .description("Smoothing time of the free camera's velocity, in seconds.");
CONFIG(float, CamFreeAngVelTime)
    .contentWritable(true)
    .defaultValue(1.0f)
    .description("Smoothing time of the free camera's turning, in seconds.");

namespace {
constexpr int FreeShift = 0x0003;
constexpr int FreeCtrl = 0x00C0;
constexpr int FreeAlt = 0x0300;
constexpr int FreeMeta = 0x0C00;
constexpr float FreeDegToRad = 0.017453292f;

// Drops the size of an event, so a fast and a slow mouse move give the same impulse. Zero and NaN
// give 0.
float SignOf(float v)
{
	return (v > 0.0f) ? 1.0f : ((v < 0.0f) ? -1.0f : 0.0f);
}

bool Held(int mask)
{
	return KeyInput::GetKeyModState(mask);
}

/// Fakes modifier keys for the length of one call, then puts the real state back.
class CScopedModState {
public:
	CScopedModState()
	{
		for (int i = 0; i < 4; ++i)
			saved[i] = KeyInput::GetKeyModState(Masks[i]);
	}
	~CScopedModState()
	{
		for (int i = 0; i < 4; ++i)
			KeyInput::SetKeyModState(Masks[i], saved[i]);
	}
	// A copy would write the saved keys back a second time when it is destroyed.
	CScopedModState(const CScopedModState&) = delete;
	CScopedModState& operator=(const CScopedModState&) = delete;

	void Set(int mask, bool on) { KeyInput::SetKeyModState(mask, on); }

private:
	static constexpr int Masks[4] = {FreeShift, FreeCtrl, FreeAlt, FreeMeta};
	bool saved[4] = {};
};

bool WindowActive()
{
	return globalRendering == nullptr || globalRendering->active;
}
} // namespace

CFreeController::CFreeController()
{
	// The eye starts 1000 units back along the view: dir is about (0, -0.894, -0.447), so it rises
	// by 894 and shifts by 447 towards positive z.
	dir = float3(0.0f, -2.0f, -1.0f).SafeNormalize();
	pos -= dir * 1000.0f;
	if (CCamera* cam = Camera(); cam != nullptr) {
		cam->SetDir(dir);
		rot = cam->rot;
	} else {
		rot = CCamera::GetRotFromDir(dir);
	}
	enabled = configHandler->Get<bool>("CamFreeEnabled");
	invertAlt = configHandler->Get<bool>("CamFreeInvertAlt");
	goForward = configHandler->Get<bool>("CamFreeGoForward");
	fov = configHandler->Get<float>("CamFreeFOV");
	scrollSpeed = configHandler->Get<float>("CamFreeScrollSpeed");
	gravity = configHandler->Get<float>("CamFreeGravity");
	slide = configHandler->Get<float>("CamFreeSlide");
	gndOffset = configHandler->Get<float>("CamFreeGroundOffset");
	// Both angular settings are in radians from here on, and GetState and SetState pass them on
	// unconverted. The default of 150 becomes about 2.618.
	tiltSpeed = configHandler->Get<float>("CamFreeTiltSpeed") * FreeDegToRad;
	autoTilt = configHandler->Get<float>("CamFreeAutoTilt") * FreeDegToRad;
	velTime = std::max(configHandler->Get<float>("CamFreeVelTime"), 0.1f);
	avelTime = std::max(configHandler->Get<float>("CamFreeAngVelTime"), 0.1f);
}

float3 CFreeController::GetDir() const
{
	const CCamera* cam = Camera();
	return (cam != nullptr) ? cam->GetForward() : dir;
}

// Impulses are in the camera's own axes: x forward, y up, z to the right. Update converts them to
// world axes unless it is orbiting. Several events in one frame add up.
void CFreeController::KeyMove(float3 move)
{
	const float sy = SignOf(move.y);
	const float sx = SignOf(move.x);
	const float speed = Held(FreeMeta) ? 4.0f * scrollSpeed : scrollSpeed;
	const float turn = Held(FreeMeta) ? 2.0f * tiltSpeed : tiltSpeed;

	// Ctrl wins over Shift. A positive move.y goes forward with neither key and down with Shift;
	// with Ctrl it raises rot.x, because Update subtracts frameAvel.
	if (Held(FreeCtrl))
		frameAvel.x -= sy * turn;
	else if (Held(FreeShift))
		frameVel.y -= sy * speed;
	else
		frameVel.x += sy * speed;

	if (tracking)
		frameAvel.y += sx * turn;
	else if (invertAlt == Held(FreeAlt))
		frameAvel.y -= sx * turn;
	else
		frameVel.z += sx * speed;
}

void CFreeController::MouseMove(float3 move)
{
	// The real keys are read before any is faked. Ctrl is reversed, so a plain mouse move pitches
	// the view. Faking Alt as alt != invertAlt cancels the setting in KeyMove: the mouse turns
	// without Alt and strafes with it, whatever invertAlt says.
	CScopedModState mods;
	const bool ctrl = Held(FreeCtrl);
	const bool alt = Held(FreeAlt);
	mods.Set(FreeCtrl, !ctrl);
	mods.Set(FreeAlt, alt != invertAlt);
	KeyMove(move);
}

void CFreeController::ScreenEdgeMove(float3 move)
{
	CScopedModState mods;
	mods.Set(FreeAlt, Held(FreeAlt) != invertAlt);
	KeyMove(move);
}

void CFreeController::MouseWheelMove(float move)
{
	// Shift without Ctrl selects vertical movement, so a positive wheel move lowers the eye. Meta
	// is left alone and still speeds it up.
	CScopedModState mods;
	mods.Set(FreeCtrl, false);
	mods.Set(FreeShift, true);
	KeyMove(float3(0.0f, move, 0.0f));
}

void CFreeController::Update()
{
	CCamera* cam = Camera();
	const float ft = CameraEnv::Clock().LastFrameTimeMs() * 0.001f;
	if (!WindowActive() || cam == nullptr) {
		// The stored velocities go too, or the camera would drift on once the window is active
		// again.
		frameVel = frameAvel = vel = avel = float3();
		return;
	}
	// A frame of no length (or a clock running backwards) has nothing to integrate,
	// and the ground lock would divide by it; the impulses wait for the next frame.
	if (!(ft > 0.0f))
		return;

	const ICameraGround& ground = CameraEnv::Ground();
	// GetForward and GetRight below must reflect this controller's rot, so the camera is brought
	// in line first.
	cam->rot = rot;
	cam->UpdateDirsFromRot(rot);

	// Repeated from the constructor because SetState can store smaller values, and both are
	// divisors below.
	velTime = std::max(velTime, 0.1f);
	avelTime = std::max(avelTime, 0.1f);
	// These are the shares of new input in the blend. With ft = 0.03 and velTime = 1.5, a is 0.02,
	// so one impulse of 500 adds 10 units per second; repeated every frame, it approaches 500.
	const float a = ft / velTime;
	const float b = ft / avelTime;
	// Taken before smoothing and gravity change frameVel.y: UpdateGround needs the raw vertical
	// input to tell a key press from a fall.
	const float vyIn = frameVel.y;
	const float y0 = pos.y;

	float tilt = 0.0f;
	if (gndLock && autoTilt > 0.0f && pos.y < ground.HeightReal(pos.x, pos.z) + gndOffset + 1.0f) {
		const float3 n = ground.SmoothNormal(pos.x, pos.z);
		// Rounding could push the dot product just past 1, where acos returns NaN that would then
		// spread into rot.x.
		const float c = std::clamp(n.x * math::sin(rot.y) + n.z * math::cos(rot.y), -1.0f, 1.0f);
		tilt = (math::acos(c) - CameraMath::HalfPi - rot.x) * autoTilt;
	}

	if (!tracking) {
		const float3& f = cam->GetForward();
		// Flattening and renormalizing keeps forward speed independent of how steeply the camera
		// looks down.
		const float3 h = goForward ? f : CameraMath::SafeNormalized(float3(f.x, 0.0f, f.z));
		frameVel = h * frameVel.x + float3(0.0f, frameVel.y, 0.0f) + cam->GetRight() * frameVel.z;
	}

	frameVel = frameVel * a + vel * (1.0f - a);
	frameAvel = frameAvel * b + avel * (1.0f - b);

	if (gndLock) {
		// Added after the blend, so it builds up through vel while the blend damps it. A free fall
		// levels off at gravity * velTime, by default -500 * 1.5 = -750 units per second.
		frameVel.y += ft * gravity;
		if (slide > 0.0f && pos.y < ground.HeightReal(pos.x, pos.z) + gndOffset + 1.0f) {
			const float3 n = ground.SmoothNormal(pos.x, pos.z);
			// The horizontal part of the normal points downhill, and flat ground adds nothing.
			// With n = (0.6, 0.8, 0), slide 0.5, gravity -500 and ft 0.02, k is 4 and x gains 2.4.
			const float k = n.y * slide * (-ft * gravity);
			frameVel.x += k * n.x;
			frameVel.z += k * n.z;
		}
	}

	if (!tracking) {
		pos += frameVel * ft;
		rot -= frameAvel * ft;
		rot.x -= ft * tilt;
		cam->rot = rot;
		cam->UpdateDirsFromRot(rot);
	} else {
		const float3 d = pos - trackPos;
		float dist = goForward ? d.Length() : math::sqrt(d.x * d.x + d.z * d.z);
		// Keeps the division for s defined when the eye sits on the target.
		dist = std::max(dist, 0.1f);
		// Approach speed grows with distance. At 2048 units the rate is 4, so frameVel.x = 100
		// over 0.02 seconds closes 8 units. The max below stops at trackRadius and also pushes out
		// an eye that is already nearer.
		const float zoomRate = std::clamp(dist / 512.0f, 0.25f, 16.0f);
		const float newDist = std::max(dist - zoomRate * ft * frameVel.x, trackRadius);
		const float s = newDist / dist;
		if (goForward) {
			pos = trackPos + d * s;
		} else {
			pos.x = trackPos.x + d.x * s;
			pos.z = trackPos.z + d.z * s;
		}
		pos.y += ft * frameVel.y;
		const float ox = pos.x - trackPos.x;
		const float oz = pos.z - trackPos.z;
		// Rotates the horizontal offset about the target's vertical axis, keeping distance and
		// height. A quarter turn takes the offset (0, 10) to (10, 0).
		const float phi = ft * frameAvel.y;
		pos.x = trackPos.x + ox * math::cos(phi) + oz * math::sin(phi);
		pos.z = trackPos.z + oz * math::cos(phi) - ox * math::sin(phi);
	}

	// Has to follow the move and precede the saving of vel, since it corrects both pos.y and
	// frameVel.y.
	UpdateGround(ft, vyIn, y0);

	if (rot.x >= CameraMath::Pi || rot.x <= 0.0f) {
		// Stops the pitch speed as well, or the saved avel would keep pressing against the limit.
		frameAvel.x = 0.0f;
		rot.x = std::min(std::max(rot.x, 0.001f), CameraMath::Pi - 0.001f);
		cam->rot.x = rot.x;
		cam->UpdateDirsFromRot(cam->rot);
	}

	vel = frameVel;
	avel = frameAvel;
	frameVel = frameAvel = float3();
	tracking = false;
}

// The sign of gndOffset picks the mode: negative pins the eye at that distance above ground (-20
// gives 20 above), zero sets no floor, positive makes h a floor that can be locked to. ft must be
// above 0, which Update ensures.
void CFreeController::UpdateGround(float ft, float vyIn, float y0)
{
	const float g = CameraEnv::Ground().HeightReal(pos.x, pos.z);
	const float h = g + gndOffset;
	// This is the real key, as faked modifiers are restored by now; a wheel event without Shift
	// held neither locks nor releases.
	const bool shift = Held(FreeShift);

	if (shift && vyIn > 0.0f)
		gndLock = false;
	if (gndOffset < 0.0f) {
		pos.y = g - gndOffset;
		frameVel.y = 0.0f;
		return;
	}
	// Locking takes a downward push with Shift that has already carried the eye below the floor.
	if (gndOffset > 0.0f && shift && vyIn < 0.0f && pos.y < h)
		gndLock = true;
	if (gndLock) {
		if (gravity >= 0.0f) {
			pos.y = h;
			frameVel.y = 0.0f;
		} else if (gndOffset > 0.0f && pos.y < h) {
			pos.y = h;
			// Keeps the climbing speed, so the eye can fly off the top of a ramp. Rising from 100
			// to 104 in 0.02 seconds gives 200 units per second, capped at the scroll speed.
			frameVel.y = std::min(std::fabs(scrollSpeed), (h - y0) / ft);
		}
	} else if (gndOffset > 0.0f && pos.y < h) {
		pos.y = h;
		frameVel.y = 0.0f;
	}
}

void CFreeController::SetPos(const float3& p)
{
	const float g = CameraEnv::Ground().HeightReal(p.x, p.z);
	const float e = pos.y - g;
	// When dir points from the current height towards the ground at p, the eye keeps its height
	// and backs off along dir. At height 500 over ground at 100 with dir.y = -0.8 it backs off 500
	// units. The product test also rules out dividing by a zero dir.y. p.y is ignored.
	if (dir.y * e < 0.0f)
		pos = float3(p.x, g, p.z) - dir * std::fabs(e / dir.y);
	else
		pos = float3(p.x, g, p.z);
	vel = avel = float3();
}

void CFreeController::SetRot(const float3& newRot)
{
	// This is a full step, so pending impulses and the frame time are applied along with the new
	// rotation.
	rot = newRot;
	Update();
}

void CFreeController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Free style camera");
	vel = avel = float3();
	// Called once, because leaving the overview this way also restores the minimap. The overview
	// returns a ground point, so its x and z are used while height and rotation stay.
	const float3 from = oldCam->SwitchFrom();
	if (oldCam->GetName() == "ov") {
		pos.x = from.x;
		pos.z = from.z;
		Update();
		return;
	}
	rot = oldCam->GetRot();
	pos = from;
}

void CFreeController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	sm["gndOffset"] = gndOffset;
	sm["gravity"] = gravity;
	sm["slide"] = slide;
	sm["scrollSpeed"] = scrollSpeed;
	sm["tiltSpeed"] = tiltSpeed;
	sm["velTime"] = velTime;
	sm["avelTime"] = avelTime;
	sm["autoTilt"] = autoTilt;
	sm["goForward"] = goForward ? 1.0f : -1.0f;
	sm["invertAlt"] = invertAlt ? 1.0f : -1.0f;
	sm["gndLock"] = gndLock ? 1.0f : -1.0f;
	// Angles are stored relative to a level view: rot.x = HalfPi gives 0. SetState applies the
	// same subtraction to get them back.
	sm["rx"] = CameraMath::HalfPi - rot.x;
	sm["ry"] = CameraMath::Pi - rot.y;
	sm["rz"] = rot.z;
	sm["vx"] = vel.x;
	sm["vy"] = vel.y;
	sm["vz"] = vel.z;
	sm["avx"] = avel.x;
	sm["avy"] = avel.y;
	sm["avz"] = avel.z;
}

bool CFreeController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	SetStateFloat(sm, "fov", fov);
	SetStateFloat(sm, "gndOffset", gndOffset);
	SetStateFloat(sm, "gravity", gravity);
	SetStateFloat(sm, "slide", slide);
	SetStateFloat(sm, "scrollSpeed", scrollSpeed);
	SetStateFloat(sm, "tiltSpeed", tiltSpeed);
	SetStateFloat(sm, "velTime", velTime);
	SetStateFloat(sm, "avelTime", avelTime);
	SetStateFloat(sm, "autoTilt", autoTilt);
	SetStateBool(sm, "goForward", goForward);
	SetStateBool(sm, "invertAlt", invertAlt);
	SetStateBool(sm, "gndLock", gndLock);
	// v has no initial value and is used only if SetStateFloat reports success; otherwise rot.x
	// stays as it was.
	if (float v; SetStateFloat(sm, "rx", v))
		rot.x = CameraMath::HalfPi - v;
	if (float v; SetStateFloat(sm, "ry", v))
		rot.y = CameraMath::Pi - v;
	SetStateFloat(sm, "rz", rot.z);
	SetStateFloat(sm, "vx", vel.x);
	SetStateFloat(sm, "vy", vel.y);
	SetStateFloat(sm, "vz", vel.z);
	SetStateFloat(sm, "avx", avel.x);
	SetStateFloat(sm, "avy", avel.y);
	SetStateFloat(sm, "avz", avel.z);
	return true;
}

void CFreeController::SetTrackingInfo(const float3& target, float radius)
{
	// KeyMove reads this flag too, so sideways input orbits only if it arrives after this call and
	// before the next Update.
	tracking = true;
	trackPos = target;
	trackRadius = radius;
	if (CCamera* cam = Camera(); cam != nullptr)
		cam->SetDir(CameraMath::SafeNormalized(target - pos));
}
