/*
 * Keeps a focus point, a rotation and a distance, and derives the eye as pos - dir * dist. Input
 * handlers change these values and end in Update, which clamps them, drops the focus onto the
 * terrain and refreshes dir and pixelSize. Zooming at the cursor works the other way round: it
 * moves the eye along the cursor ray and then finds a new focus and distance from there. GetPos
 * and the zoom code read dir as the last Update or SwitchTo left it.
 */
#include "Game/Camera/TarnelController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Game/CameraHandler.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CONFIG(bool, CamTarnelEnabled)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Whether the orbiting camera can be chosen by cycling through the camera modes.");
CONFIG(int, CamTarnelScrollSpeed)
    .contentWritable(true)
    .defaultValue(10)
    .description("Panning speed of the orbiting camera, in tenths.");
CONFIG(float, CamTarnelFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the orbiting camera, in degrees.");
CONFIG(float, CamTarnelMinZoomDistance)
    .contentWritable(true)
    .defaultValue(20.0f)
    .description("Minimum camera zoom distance, note this is the distance from frustrum location to the ground in the "
                 "direction of view");
CONFIG(bool, CamTarnelLockCardinalDirections)
    .contentWritable(true)
    .defaultValue(true)
    .description("Whether cardinal directions should be `locked` for a short time when rotating.");
CONFIG(bool, CamTarnelZoomInToMousePos)
    .contentWritable(true)
    .defaultValue(true)
    .description("Zoom in towards the point under the cursor.");
CONFIG(bool, CamTarnelZoomOutFromMousePos)
    .contentWritable(true)
    .defaultValue(false)
    .description("Zoom out away from the point under the cursor.");
CONFIG(bool, CamTarnelEdgeRotate)
    .contentWritable(true)
    .defaultValue(false)
    .description("Rotate camera when cursor touches screen borders.");
CONFIG(float, CamTarnelFastScaleMouseMove)
    .contentWritable(true)
    .defaultValue(3.0f / 10.0f)
    .description("Scaling for CameraMoveFastMult in tarnel camera mode while moving mouse.");
CONFIG(float, CamTarnelFastScaleMousewheelMove)
    .contentWritable(true)
    .defaultValue(2.0f / 10.0f)
    .description("Scaling for CameraMoveFastMult in tarnel camera mode while scrolling with mouse.");
CONFIG(int, CamTarnelTrackMapHeightMode)
    .contentWritable(true)
    .defaultValue(1)
    .description("Camera height is influenced by terrain height. 0=Static 1=Terrain 2=Smoothmesh");

namespace {
// The lower limit keeps the view off the horizontal, where it would not meet the ground. The upper
// one keeps it off the vertical, where dir has no ground direction left for KeyMove to pan along.
constexpr float OrbitMinPitch = 0.51f * CameraMath::Pi;
constexpr float OrbitMaxPitch = 0.99f * CameraMath::Pi;

// At least 1, because Update divides by it.
float ViewSizeY()
{
	return (globalRendering == nullptr) ? 1.0f : static_cast<float>(std::max(globalRendering->viewSizeY, 1));
}
} // namespace

CTarnelController::CTarnelController()
{
	const ICameraGround& ground = CameraEnv::Ground();
	const float mx = static_cast<float>(ground.MapX());
	const float mz = static_cast<float>(ground.MapY());
	// The header gives dist and maxDist no initial value, so both must be set here. On a map of
	// 1024 by 1024 squares dist starts near 9134 and maxDist is about 10920.
	dist = 1.5f * 8.0f * math::sqrt((0.5f * mx) * (0.5f * mx) + (0.55f * mz) * (0.55f * mz));
	maxDist = std::max(mx, mz) * 8.0f * 1.333f;
	// Not among the observed keys below, so a change takes effect only in a newly made controller.
	enabled = configHandler->Get<bool>("CamTarnelEnabled");
	// The callback captures this, so the object must stay at its address until the destructor
	// removes the observer under the same pointer.
	configHandler->AddObserver(
	    [this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	    {"CamTarnelScrollSpeed", "CamTarnelFOV", "CamTarnelMinZoomDistance", "CamTarnelZoomInToMousePos",
	     "CamTarnelZoomOutFromMousePos", "CamTarnelFastScaleMousewheelMove", "CamTarnelFastScaleMouseMove",
	     "CamTarnelEdgeRotate", "CamTarnelLockCardinalDirections", "CamTarnelTrackMapHeightMode"});
	ConfigUpdate();
}

CTarnelController::~CTarnelController()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void CTarnelController::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void CTarnelController::ConfigUpdate()
{
	scrollSpeed = configHandler->Get<float>("CamTarnelScrollSpeed") * 0.1f;
	fov = configHandler->Get<float>("CamTarnelFOV");
	// The floor of 0.1 keeps dist above zero; MouseWheelMove divides by it.
	minDist = std::max(configHandler->Get<float>("CamTarnelMinZoomDistance"), 0.1f);
	zoomInToMouse = configHandler->Get<bool>("CamTarnelZoomInToMousePos");
	zoomOutFromMouse = configHandler->Get<bool>("CamTarnelZoomOutFromMousePos");
	fastScaleMouseMove = configHandler->Get<float>("CamTarnelFastScaleMouseMove");
	fastScaleMousewheelMove = configHandler->Get<float>("CamTarnelFastScaleMousewheelMove");
	edgeRotate = configHandler->Get<bool>("CamTarnelEdgeRotate");
	lockCardinalDirections = configHandler->Get<bool>("CamTarnelLockCardinalDirections");
	// Text that is no number gives 0, the static mode.
	trackMapHeightMode = std::atoi(configHandler->GetString("CamTarnelTrackMapHeightMode").c_str());
	// SmoothCamHeight reads the smooth mesh in mode 2, so without a mesh the mode falls back to
	// following the terrain.
	if (trackMapHeightMode == 2 && !CameraEnv::Ground().HasSmoothMesh()) {
		LOG_L(L_ERROR, "Smooth mesh disabled");
		trackMapHeightMode = 1;
	}
}

// Holds the view on a cardinal direction while the raw rot.y moves on. In quarter turns, raw
// values from 1.1 to 1.3 give 1.0; beyond that the result catches up at 1.25 times the speed, so
// 1.7 gives 1.5 and 2.1 gives 2.0. Around zero the hold reaches from -0.3 to 0.3, since a negative
// remainder also yields 0.
float CTarnelController::GetAzimuth() const
{
	if (!lockCardinalDirections)
		return rot.y;
	const float q = rot.y / CameraMath::HalfPi;
	const float a = std::fabs(q) - 0.1f;
	const float i = std::trunc(a);
	const float f = a - i;
	const float fl = (f > 0.2f) ? (f - 0.2f) / 0.8f : 0.0f;
	return std::copysign(i + fl, q) * CameraMath::HalfPi;
}

float3 CTarnelController::GetRot() const
{
	return float3(rot.x, GetAzimuth(), 0.0f);
}

float3 CTarnelController::GetPos() const
{
	// The floor moves only y, so over high ground the eye can leave the line through the focus
	// along dir.
	float3 p = pos - dir * dist;
	p.y = std::max(p.y, CameraEnv::Ground().HeightAboveWater(p.x, p.z) + 5.0f);
	return p;
}

void CTarnelController::SetPos(const float3& newPos)
{
	pos = newPos;
	Update();
}

void CTarnelController::SetRot(const float3& newRot)
{
	rot = newRot;
	Update();
}

bool CTarnelController::InMap(const float3& p) const
{
	const ICameraGround& ground = CameraEnv::Ground();
	return p.x >= 0.0f && p.z >= 0.0f && p.x <= ground.MaxXPos() && p.z <= ground.MaxZPos();
}

// The order matters: x and z are clamped before the height is sampled there, the pitch before dir
// is built from it, and dist before pixelSize. The y given by a caller is replaced by the terrain
// height.
void CTarnelController::Update()
{
	const ICameraGround& ground = CameraEnv::Ground();
	pos.x = std::min(std::max(pos.x, 0.01f), ground.MapX() * 8.0f - 0.01f);
	pos.z = std::min(std::max(pos.z, 0.01f), ground.MapY() * 8.0f - 0.01f);
	pos.y = ground.HeightReal(pos.x, pos.z);
	rot.x = std::min(std::max(rot.x, OrbitMinPitch), OrbitMaxPitch);
	dir = CCamera::GetFwdFromRot(GetRot());
	dist = std::min(std::max(dist, minDist), maxDist);
	const CCamera* cam = Camera();
	// Without a camera this is the tangent of 22.5 degrees, half of the default field of view.
	const float tanHalf = (cam != nullptr) ? cam->GetTanHalfFov() : 0.41421357f;
	// Grows with dist, so panning covers more ground when zoomed out: at distance 1000, 1080 lines
	// and a 45 degree view it is about 1.53.
	pixelSize = 2.0f * tanHalf / ViewSizeY() * dist * 2.0f;
}

// A positive delta lowers rot.y. The return value is the azimuth in effect, which under the lock
// can stay the same although rot.y has changed.
float CTarnelController::MoveAzimuth(float delta)
{
	const float a0 = GetAzimuth();
	rot.y -= delta;
	if (lockCardinalDirections)
		return GetAzimuth();
	const CCamera* cam = Camera();
	// While tilting without the lock, the azimuth is confined to the quarter turn it started in:
	// from 1.0 it can reach 0.02 to about 1.55.
	if (cam != nullptr && cam->GetMovState(CCamera::MoveTilt)) {
		const float q = CameraMath::HalfPi;
		rot.y = std::max(rot.y, math::floor(a0 / q) * q + 0.02f);
		rot.y = std::min(rot.y, math::ceil(a0 / q) * q - 0.02f);
	}
	return rot.y;
}

void CTarnelController::KeyMove(float3 move)
{
	const CCamera* cam = Camera();
	const float s = math::sqrt(std::max(move.z, 0.0f));
	// With the rotate state held, the same input turns the camera and the focus stays put.
	if (cam->GetMovState(CCamera::MoveRotate)) {
		rot.x = std::min(std::max(rot.x + move.y * s, OrbitMinPitch), OrbitMaxPitch);
		MoveAzimuth(move.x * s);
		Update();
		return;
	}

	const float3 prevFocus = pos;
	const float x = 200.0f * move.x * s;
	const float y = 200.0f * move.y * s;
	const float3 flat = CameraMath::SafeNormalized(float3(dir.x, 0.0f, dir.z));
	pos += (cam->GetRight() * x + flat * y) * pixelSize * 2.0f * scrollSpeed;
	// Must run before Update: pos.y still holds the old focus height, so GetPos gives an eye that
	// moved level. In mode 1 this is skipped; Update then moves the focus to the new terrain
	// height and the eye rises and falls with it.
	if ((trackMapHeightMode == 0 || trackMapHeightMode == 2) && InMap(pos))
		SmoothCamHeight(prevFocus);
	Update();
}

void CTarnelController::MouseMove(float3 move)
{
	const CCamera* cam = Camera();
	const float fast = cam->GetMovState(CCamera::MoveFast) ? 1.0f : 0.0f;
	const float scale = 1.0f + fast * cam->moveFastMult * fastScaleMouseMove;
	// A z of 1 makes the root in KeyMove 1, so the pan is linear in the mouse motion. Ten pixels
	// with move.z 1 and no fast state become 0.05.
	KeyMove(float3(move.x * move.z * 0.005f * scale, -move.y * move.z * 0.005f * scale, 1.0f));
}

void CTarnelController::ScreenEdgeMove(float3 move)
{
	const int viewY = (globalRendering == nullptr) ? 1 : globalRendering->viewSizeY;
	const int my = (mouse == nullptr) ? 0 : mouse->lastY;
	// Rotates only in a band of the screen: with 1080 lines, for lastY from 109 to 359. Without a
	// mouse or rendering state the test fails and the edge pans.
	if (edgeRotate && my < viewY / 3 && my > viewY / 10) {
		const CCamera* cam = Camera();
		const float fast = cam->GetMovState(CCamera::MoveFast) ? 1.0f : 0.0f;
		const float scale = 1.0f + fast * cam->moveFastMult * fastScaleMouseMove;
		MoveAzimuth(0.75f * scale * move.x);
		// The sideways part has already gone into the azimuth, so only y is passed on.
		KeyMove(float3(0.0f, move.y * scale, move.z * scale));
		return;
	}
	KeyMove(move);
}

void CTarnelController::MouseWheelMove(float move)
{
	MouseWheelMove(move, (mouse == nullptr) ? dir : mouse->cursorDir);
}

// Negative moves zoom in: -10 gives a scale of 0.93, and 10 gives 1.07. The plain result in dist
// stands unless the cursor or whole-map variants below replace it.
void CTarnelController::MouseWheelMove(float move, const float3& newDir)
{
	const CCamera* cam = Camera();
	const float v = cam->GetMovState(CCamera::MoveFast) ? move * cam->moveFastMult * fastScaleMousewheelMove : move;
	const float scale = 1.0f + 0.007f * v;
	const float distBefore = dist;

	if (cam->GetMovState(CCamera::MoveTilt)) {
		rot.x -= 0.005f * v;
		Update();
		return;
	}

	// Taken before dist changes, since GetPos depends on it.
	const float3 camPos = GetPos();
	dist = std::min(std::max(scale * dist, minDist), maxDist);

	float transition;
	if (move < 0.0f) {
		transition = 0.25f;
		// Undoes the whole-map view that ZoomOut set up, going back to the distance saved there.
		if (cam->GetMovState(CCamera::MoveReset) && wholeMapView) {
			dist = savedDist;
			wholeMapView = false;
			transition = 0.5f;
		} else if (zoomInToMouse) {
			const float h = DistanceToGround(camPos, newDir, pos.y);
			if (h > 0.0f) {
				// The share of the cursor ray to travel. A scale of 0.93 asks for 0.07, so a ray
				// of 1000 moves the eye by 70. The second term limits this near the ground and is
				// 0 when dist is already minDist, so the eye then stays where it is.
				const float f = std::min(1.0f - scale, (distBefore - minDist) / distBefore);
				const float3 c = camPos + newDir * h * f;
				const float n = DistanceToGround(c, dir, pos.y);
				// Focus and distance are set together, so that pos - dir * dist is again the eye
				// at c.
				dist = n;
				pos = c + dir * n;
			}
		}
	} else {
		transition = ZoomOut(camPos, newDir, distBefore, scale);
	}

	if (camHandler != nullptr)
		camHandler->CameraTransition(transition);
	Update();
}

float CTarnelController::ZoomOut(const float3& camPos, const float3& newDir, float distBefore, float scale)
{
	const CCamera* cam = Camera();
	if (cam->GetMovState(CCamera::MoveReset)) {
		// Saved only on entry; further wheel steps would otherwise overwrite it with the whole-map
		// distance.
		if (!wholeMapView) {
			wholeMapView = true;
			savedDist = distBefore;
		}
		const ICameraGround& ground = CameraEnv::Ground();
		rot.x = 2.677f;
		rot.z = 0.0f;
		pos.x = ground.MapX() * 8.0f * 0.5f;
		pos.z = ground.MapY() * 8.0f * 0.55f;
		// The same formula as in the constructor, here from pos already in world units. Update
		// still limits it to maxDist.
		dist = 1.5f * math::sqrt(pos.x * pos.x + pos.z * pos.z);
		return 1.0f;
	}

	// An ordinary zoom out ends the whole-map state, so a later reset zoom does not jump to an
	// outdated savedDist.
	wholeMapView = false;
	if (!zoomOutFromMouse)
		return 0.25f;
	const float h = DistanceToGround(camPos, newDir, pos.y);
	if (h <= 0.0f)
		return 0.25f;
	// 1 - scale is negative here, so the eye backs away from the cursor point: by 70 for a scale
	// of 1.07 and a ray of 1000.
	float3 c = camPos + newDir * h * (1.0f - scale);
	float n = DistanceToGround(c, dir, pos.y);
	// A step that would pass maxDist is tried again at half length. If that is still too far, the
	// old distance returns and the focus has not moved.
	if (n > maxDist) {
		c = camPos + newDir * h * (1.0f - scale) * 0.5f;
		n = DistanceToGround(c, dir, pos.y);
		if (n > maxDist) {
			dist = distBefore;
			return 0.25f;
		}
	}
	if (n > 0.0f) {
		dist = n;
		pos = c + dir * n;
	}
	return 0.25f;
}

// Finds the focus again from the eye after a pan. If the view ray meets no ground, or meets it
// outside the map, pos and dist stay as they were and Update settles the focus.
void CTarnelController::SmoothCamHeight(const float3& prevFocus)
{
	const ICameraGround& ground = CameraEnv::Ground();
	float3 c = GetPos();
	c.y = std::max(ground.HeightReal(c.x, c.z) + 5.0f, c.y);
	const float h = ground.LineGroundCol(c, c + dir * 150000.0f);
	const float3 p = c + dir * h;
	if (h <= 0.0f || !InMap(p))
		return;
	if (trackMapHeightMode == 2) {
		// Measured before pos is replaced: if the smooth mesh rises from 100 to 130 between the
		// two focus points, the eye backs off by 30 more.
		const float diff = ground.SmoothHeight(pos.x, pos.z) - ground.SmoothHeight(prevFocus.x, prevFocus.z);
		pos = p;
		dist = h + diff;
		return;
	}
	// The eye stays at c, so its height does not follow the terrain.
	pos = p;
	dist = h;
}

void CTarnelController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Tarnel style camera");

	if (oldCam->GetName() == "ov") {
		pos = oldCam->SwitchFrom();
		// From the overview this camera keeps its own angles and distance and only takes the
		// place.
		rot = CameraMath::WrapPi(rot);
		Update();
		return;
	}

	rot = oldCam->GetRot();
	// A view level or upward would not reach the ground ahead, so a downward pitch replaces it.
	if (rot.x <= CameraMath::HalfPi)
		rot.x = 0.75f * CameraMath::Pi;
	dir = CCamera::GetFwdFromRot(rot);
	const float3 o = oldCam->SwitchFrom();
	// Needs the new dir. Putting the focus dist along it from the old eye leaves the eye where it
	// was.
	dist = DistanceToGround(o, dir, 0.0f);
	pos = o + dir * dist;
}

void CTarnelController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	sm["dist"] = dist;
	sm["rx"] = rot.x;
	// The raw azimuth, not the locked one: a stored 1.5 quarter turns would go through the lock
	// again and come back as 1.25.
	sm["ry"] = rot.y;
	sm["rz"] = rot.z;
}

bool CTarnelController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	SetStateFloat(sm, "dist", dist);
	SetStateFloat(sm, "rx", rot.x);
	SetStateFloat(sm, "ry", rot.y);
	SetStateFloat(sm, "rz", rot.z);
	return true;
}
