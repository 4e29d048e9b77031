/*
 * Turns a camera's position, rotation and field of view into direction vectors, matrices, a
 * viewport and six culling planes, and turns keys or the cursor into a movement vector. Update
 * drives the first part in a fixed order, each step reading what the earlier ones stored in
 * members, so setters such as SetPos or SetVFOV reach matrices and planes at the next Update. The
 * frustum's scales carry the near and far distance from the view range to both the projection and
 * the planes. Each frustum update also overwrites the culling slot, which therefore follows
 * whichever camera updated last. Movement input is kept apart: key holds are summed by clock time
 * until taken, while the speed and edge settings follow the configuration through an observer.
 */
#include "Game/Camera.h"

#include "Game/Camera/CameraEnvironment.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Projectiles/EffectResources.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Used as a fraction of the screen: 0.02 on a window 1000 pixels wide gives a band of 20 pixels.
CONFIG(float, EdgeMoveWidth)
    .contentWritable(true)
    .defaultValue(0.02f)
    .minimumValue(0.0f)
    .description("The width (in percent of screen size) of the EdgeMove scrolling area.");
CONFIG(bool, EdgeMoveDynamic)
    .contentWritable(true)
    .defaultValue(true)
    .description("If EdgeMove scrolling speed should fade with edge distance.");
CONFIG(float, CameraMoveFastMult)
    .contentWritable(true)
    .defaultValue(10.0f)
    .minimumValue(1.0f)
    .description("The multiplier applied to speed when camera is in movefast state.");
CONFIG(float, CameraMoveSlowMult)
    .contentWritable(true)
    .defaultValue(0.1f)
    .maximumValue(1.0f)
    .description("The multiplier applied to speed when camera is in moveslow state.");
CONFIG(int, CamFrameTimeCorrection)
    .contentWritable(true)
    .defaultValue(0)
    .minimumValue(0)
    .description(
        "Sets wether the camera interpolation factor should be the inverse of fps or last draw frame time (0 = "
        "lastdrawframetime, 1 = fpsinv)");

namespace {
constexpr float DegToRad = 0.017453292f;
constexpr float RadToDeg = 57.29578f;
constexpr float MinFov = 0.1f;
constexpr float MaxFov = 179.9f;

// Approximates 1 / sqrt(s) for s >= 0. For 0 the result is huge but finite, so ApproxNormalized
// turns a zero vector into a zero vector and not into NaN.
float ApproxRSqrt(float s)
{
	// Shifting the bits right halves the exponent, and the subtraction negates it, which gives a
	// rough first guess; the two Newton steps below refine it.
	float r = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(s) >> 1));
	r = r * (1.5f - 0.5f * s * r * r);
	r = r * (1.5f - 0.5f * s * r * r);
	return r;
}

float3 ApproxNormalized(const float3& v)
{
	return v * ApproxRSqrt(v.SqLength());
}

// The plane equation n.dot(x) + w is 0 on the plane and positive on the side the normal points to.
// Normal (0, 2, 0) through (0, 5, 0) gives about (0, 1, 0, -5), so a point at height 7 yields 2.
float4 PlaneThrough(const float3& normal, const float3& point)
{
	const float3 n = ApproxNormalized(normal);
	return float4(n, -n.dot(point));
}

// The defaults stand in while there is no globalRendering; sizes of 1 keep the divisions by them
// finite.
struct SViewGeometry {
	int viewPosX = 0, viewPosY = 0, viewSizeX = 1, viewSizeY = 1, winSizeX = 1;
	float pixelY = 1.0f, aspectRatio = 1.0f, minViewRange = 0.1f, maxViewRange = 65536.0f;
};

SViewGeometry ViewGeometry()
{
	SViewGeometry g;
	if (globalRendering == nullptr)
		return g;
	g.viewPosX = globalRendering->viewPosX;
	g.viewPosY = globalRendering->viewPosY;
	g.viewSizeX = globalRendering->viewSizeX;
	g.viewSizeY = globalRendering->viewSizeY;
	g.winSizeX = globalRendering->winSizeX;
	g.pixelY = globalRendering->pixelY;
	g.aspectRatio = globalRendering->aspectRatio;
	g.minViewRange = globalRendering->minViewRange;
	g.maxViewRange = globalRendering->maxViewRange;
	return g;
}

// The sign bit decides, so that -0 (the cursor on the left or top edge) still moves.
float WithSignOf(float magnitude, float sign)
{
	return std::signbit(sign) ? -magnitude : magnitude;
}
} // namespace

CCamera::CCamera(uint32_t camType, uint32_t projType)
    : tanHalfFov(math::tan(halfFov)), camType(camType), projType(projType), planeMask(camType == 2 ? 15 : 63)
{
	CalcFrustum();
}

CCamera::~CCamera() = default;

// Bit i of the mask enables plane i in the frustum tests. 63 tests all six; 15 leaves out near and
// far, so a shadow camera keeps objects in front of or behind its depth range. On the marker slot
// the type is an index: changing it selects another active camera.
void CCamera::SetCamType(uint32_t type)
{
	camType = type;
	planeMask = (type == CameraSlot::Shadow) ? 15 : 63;
}

void CCamera::Update()
{
	Update(UpdateParams{});
}

void CCamera::Update(const UpdateParams& params)
{
	const SViewGeometry g = ViewGeometry();
	lengthPerPixel = 2.0f * tanHalfFov * g.pixelY;
	aspectRatio = g.aspectRatio;

	// The range comes first because the matrices and the frustum both read the near and far
	// distances it writes; the directions must likewise be ready before those two.
	if (params.updateViewRange)
		UpdateViewRange();
	if (params.updateDirs)
		UpdateDirsFromRot(rot);
	if (params.updateMatrices)
		UpdateMatrices(static_cast<uint32_t>(std::max(g.viewSizeX, 0)), static_cast<uint32_t>(std::max(g.viewSizeY, 0)),
		               aspectRatio);
	if (params.updateViewPort)
		UpdateViewPort(g.viewPosX, g.viewPosY, g.viewSizeX, g.viewSizeY);
	if (params.updateFrustum)
		UpdateFrustum();

	// Runs whatever the flags say, so an update without matrices loads the stored ones again.
	LoadMatrices();

	// Effects orient their quads by the camera that draws them, and measure their
	// detail from the player's own view even while another pass draws.
	if (this == GetActive())
		effectResources.camera = EffectCamera{pos, forward, right, up, static_cast<int>(camType)};
	if (slots != nullptr && this == &slots[CameraSlot::Player])
		effectResources.playerCamera = EffectCamera{pos, forward, right, up, static_cast<int>(camType)};
}

void CCamera::UpdateDirsFromRot(const float3& r)
{
	forward = GetFwdFromRot(r);
	right = GetRgtFromRot(r);
	// With roll and a pitch off the horizon, right and forward are not at right angles and their
	// cross product is shorter than 1, hence the normalisation.
	up = right.cross(forward).SafeNormalize();
}

// The directions are rebuilt from the angles instead of copying dir, so that rot and the vectors
// agree.
void CCamera::SetDir(const float3& dir)
{
	const float3 r = GetRotFromDir(dir);
	rot = float3(r.x, r.y, rot.z);
	UpdateDirsFromRot(rot);
}

void CCamera::SetVFOV(float degrees)
{
	// A field of view of 0 or 180 degrees makes the frustum planes non-finite,
	// and NaN would spread through every matrix.
	fov = std::isnan(degrees) ? 45.0f : std::clamp(degrees, MinFov, MaxFov);
	halfFov = fov * 0.5f * DegToRad;
	tanHalfFov = math::tan(halfFov);
}

// Widens the half angle by its tangent, not by the angle itself: 90 degrees vertical at aspect 2
// gives 2 * atan(2), about 126.9 degrees and not 180.
float CCamera::GetHFOV() const
{
	return 2.0f * math::atan(tanHalfFov * aspectRatio) * RadToDeg;
}

// Pitch is measured from straight up: 0 looks up, a quarter turn at the horizon, half a turn down.
// Yaw 0 looks along -z. The clamp keeps a rounding excess over 1 from making acos return NaN.
float3 CCamera::GetRotFromDir(float3 dir)
{
	dir.SafeNormalize();
	return float3(math::acos(std::clamp(dir.y, -1.0f, 1.0f)), math::atan2(dir.x, -dir.z), 0.0f);
}

float3 CCamera::GetFwdFromRot(const float3& r)
{
	return float3(math::sin(r.y) * math::sin(r.x), math::cos(r.x), -math::cos(r.y) * math::sin(r.x));
}

// The right vector is the forward vector of a view turned a quarter further in yaw. Without roll
// its pitch is a quarter turn, so it lies level; a small positive roll lifts it. The pitch of r
// has no influence.
float3 CCamera::GetRgtFromRot(const float3& r)
{
	return GetFwdFromRot(float3(math::HALFPI - r.z, r.y + math::HALFPI, 0.0f));
}

// The plane mask also stays, so the receiving camera tests the copied planes with its own mask.
// Its matrices keep describing the old view until it is updated itself.
void CCamera::CopyState(const CCamera* src)
{
	pos = src->pos;
	rot = src->rot;
	forward = src->forward;
	right = src->right;
	up = src->up;
	fov = src->fov;
	halfFov = src->halfFov;
	tanHalfFov = src->tanHalfFov;
	lengthPerPixel = src->lengthPerPixel;
	aspectRatio = src->aspectRatio;
	frustum = src->frustum;
}

// Negating the height of both position and direction mirrors the view: from height 100 at pitch
// 2.0 it goes to height -100 at pitch pi - 2.0, about 1.14. A mirrored view also rolls the other
// way.
void CCamera::CopyStateReflect(const CCamera* src)
{
	const float3 r = GetRotFromDir(float3(src->forward.x, -src->forward.y, src->forward.z));
	rot = float3(r.x, r.y, rot.z);
	UpdateDirsFromRot(rot);

	pos = float3(src->pos.x, -src->pos.y, src->pos.z);
	rot.z = -src->rot.z;
	UpdateDirsFromRot(rot);

	// Has to precede Update, which derives the matrices and planes from the new tangent.
	SetVFOV(src->fov);
	// Directions are skipped as they are already set, and the viewport stays this camera's own;
	// range, matrices and frustum are rebuilt for the mirrored eye.
	Update({false, true, true, false, true});
}

void CCamera::UpdateMatrices(uint32_t width, uint32_t height, float aspect)
{
	const float zn = frustum.scales.z;
	const float zf = frustum.scales.w;
	if (projType == ProjectionType::Perspective) {
		// Half the height of the near plane: near 1 and 90 degrees give t = 1, and aspect 2 then
		// spans -2 to 2 sideways.
		const float t = zn * tanHalfFov;
		projectionMatrix = clipControlMatrix * CMatrix44f::PerspProj(-aspect * t, aspect * t, -t, t, zn, zf);
	} else if (projType == ProjectionType::Orthographic) {
		const float w = static_cast<float>(width);
		const float h = static_cast<float>(height);
		projectionMatrix = clipControlMatrix * CMatrix44f::OrthoProj(-w, w, -h, h, zn, zf);
	}

	// A zero tilt leaves plain forward. The tilt and the eye offset below affect the matrices
	// alone; CalcFrustum works from pos and forward without them.
	float3 d = right * tiltOffset.x + up * tiltOffset.y + forward * (1.0f + tiltOffset.z);
	d.SafeNormalize();
	const float3 eye = pos + posOffset;
	viewMatrix = CMatrix44f::LookAtView(eye, eye + d, up);
	viewProjectionMatrix = projectionMatrix * viewMatrix;

	// The view matrix is affine, so the cheaper inverse suffices; the other two need the general
	// one.
	viewMatrixInverse = viewMatrix.InvertAffine();
	projectionMatrixInverse = projectionMatrix.Invert();
	viewProjectionMatrixInverse = viewProjectionMatrix.Invert();

	// Without its translation the view matrix is a pure rotation, whose transpose is its inverse.
	// Quads multiplied by it therefore face the camera.
	billboardMatrix = viewMatrix;
	billboardMatrix.m[12] = billboardMatrix.m[13] = billboardMatrix.m[14] = 0.0f;
	billboardMatrix.Transpose();
}

void CCamera::CalcFrustum()
{
	const float zn = frustum.scales.z;
	const float zf = frustum.scales.w;
	float wN, hN, wF, hF;
	if (projType == ProjectionType::Perspective) {
		// Through degrees as the horizontal field of view is reported elsewhere, so the
		// planes match what GetHFOV tells the drawers.
		const float k = math::tan(0.5f * DegToRad * GetHFOV());
		wN = zn * k;
		hN = zn * tanHalfFov;
		wF = zf * k;
		hF = zf * tanHalfFov;
	} else {
		// The orthographic half sizes are read from the scales, not from the width and height that
		// UpdateMatrices receives, so a change to one does not reach the other.
		wN = wF = frustum.scales.x;
		hN = hF = frustum.scales.y;
	}

	const float3 n = pos + forward * zn;
	const float3 f = pos + forward * zf;
	float3* c = frustum.verts;
	c[0] = n - right * wN - up * hN;
	c[1] = n + right * wN - up * hN;
	c[2] = n + right * wN + up * hN;
	c[3] = n - right * wN + up * hN;
	c[4] = f - right * wF - up * hF;
	c[5] = f + right * wF - up * hF;
	c[6] = f + right * wF + up * hF;
	c[7] = f - right * wF + up * hF;

	// The order of the factors in each cross product makes the normal point inward; swapping two
	// would make the tests reject what is inside. The plane order must match the bits of
	// planeMask.
	frustum.planes[0] = PlaneThrough((c[4] - c[0]).cross(c[3] - c[0]), c[0]);
	frustum.planes[1] = PlaneThrough((c[5] - c[2]).cross(c[1] - c[2]), c[2]);
	frustum.planes[2] = PlaneThrough((c[5] - c[1]).cross(c[0] - c[1]), c[1]);
	frustum.planes[3] = PlaneThrough((c[7] - c[3]).cross(c[2] - c[3]), c[3]);
	frustum.planes[4] = PlaneThrough((c[1] - c[2]).cross(c[3] - c[2]), c[2]);
	frustum.planes[5] = PlaneThrough((c[4] - c[7]).cross(c[6] - c[7]), c[7]);

	frustum.edges[0] = ApproxNormalized(c[2] - c[3]);
	frustum.edges[1] = ApproxNormalized(c[3] - c[0]);
	frustum.edges[2] = ApproxNormalized(c[7] - c[3]);
	frustum.edges[3] = ApproxNormalized(c[6] - c[2]);
	frustum.edges[4] = ApproxNormalized(c[5] - c[1]);
	frustum.edges[5] = ApproxNormalized(c[4] - c[0]);
}

// Planes and near and far distances reach the culling slot from here. The type check keeps the
// culling camera from copying onto itself.
void CCamera::UpdateFrustum()
{
	CalcFrustum();
	if (camType != CameraSlot::Culling && slots != nullptr)
		slots[CameraSlot::Culling].CopyState(this);
}

// The range reaches the farthest map corner and grows up to twofold when looking down. On a map of
// 8192 by 8192, from the centre at height 1000 with forward.y -0.5, it is 5793 * 1.5 = 8689, above
// the height-based minimum of 2000 if the lowest ground is at or below 0.
void CCamera::UpdateViewRange()
{
	const ICameraGround& ground = CameraEnv::Ground();
	const float maxX = ground.MaxXPos();
	const float maxZ = ground.MaxZPos();
	const float dx = std::max(pos.x, maxX - pos.x);
	const float dz = std::max(pos.z, maxZ - pos.z);
	float r = math::sqrt(dx * dx + dz * dz) * (1.0f - std::min(forward.y, 0.0f));
	const float h = std::max(2.0f * (pos.y - std::max(ground.MinHeight(), 0.0f)), 0.0f);
	r = std::max(r, h);

	const SViewGeometry g = ViewGeometry();
	// Near is a thousandth of the range, here about 8.7 for 8689, which bounds the far to near
	// ratio and so preserves depth precision.
	frustum.scales.z = std::max(r * 0.001f, g.minViewRange);
	frustum.scales.w = std::min(r, g.maxViewRange);
}

void CCamera::UpdateViewPort(int x, int y, int w, int h)
{
	viewport[0] = x;
	viewport[1] = y;
	viewport[2] = w;
	viewport[3] = h;
}

void CCamera::UpdateLoadViewport(int x, int y, int w, int h)
{
	UpdateViewPort(x, y, w, h);
	LoadViewport();
}

void CCamera::LoadViewport() const
{
	if (GL::fn.Viewport != nullptr)
		glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void CCamera::LoadMatrices() const
{
	// Without a context (the headless view, tests of the arithmetic) there is no
	// matrix stack to load.
	if (GL::fn.MatrixMode == nullptr || GL::fn.LoadMatrixf == nullptr)
		return;
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(projectionMatrix.m);
	// Modelview is loaded last and stays the current matrix mode for whatever is drawn next.
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(viewMatrix.m);
}

float3 CCamera::CalcPixelDir(int x, int y) const
{
	const SViewGeometry g = ViewGeometry();
	const int w = std::max(g.viewSizeX, 1);
	const int h = std::max(g.viewSizeY, 1);
	const float fh = static_cast<float>(h);
	// Both axes divide by the height, because tanHalfFov is the vertical one and pixels count as
	// square. At 90 degrees and height 1000, y = 0 gives dy = -1, a ray 45 degrees above the
	// centre.
	const float dx = static_cast<float>(x - g.viewPosX - w / 2) / fh * 2.0f * tanHalfFov;
	const float dy = static_cast<float>(y - h / 2) / fh * 2.0f * tanHalfFov;
	return (forward - up * dy + right * dx).SafeNormalize();
}

// y counts up from the bottom here, unlike in CalcPixelDir. With a perspective projection the
// point must lie in front of the eye: w is 0 in the eye's plane and negative behind it, which
// mirrors the result.
float3 CCamera::CalcViewPortCoordinates(const float3& p) const
{
	const float4 c = viewProjectionMatrix * float4(p, 1.0f);
	return float3((c.x / c.w + 1.0f) * viewport[2] * 0.5f, (c.y / c.w + 1.0f) * viewport[3] * 0.5f,
	              (c.z / c.w + 1.0f) * 0.5f);
}

// Resets both groups and refills them from the four side planes; scale must not be 0. With neg
// set, every line goes to group 1. ClipFrustumLines then works on these records.
void CCamera::CalcFrustumLines(float minY, float maxY, float scale, bool neg)
{
	frustumLines[0][4].sign = 0;
	frustumLines[1][4].sign = 0;
	const float3 params(minY, maxY, 1.0f / scale);
	for (int i = 0; i < 4; ++i)
		CalcFrustumLine(frustum.planes[i], params, neg ? 1 : 0);
}

void CCamera::CalcFrustumLine(const float4& plane, const float3& params, uint32_t side)
{
	// Picks the height at which the plane leaves the most ground inside: the top for a normal
	// pointing up, the bottom otherwise. The outline thus covers terrain at any height between the
	// two.
	const float h = (plane.y > 0.0f) ? params.y : params.x;
	std::pair<float3, float3> line;
	if (!IntersectPlanes(float4(0.0f, 1.0f, 0.0f, -h), plane, line))
		return;
	const float3& d = line.first;
	const float3& p = line.second;

	// The slope divides by dz, so a line almost parallel to the x axis gets a steep but finite
	// one, up to 10000 for a unit direction.
	float dz = d.z;
	if (std::fabs(dz) <= 1e-4f)
		dz = std::signbit(dz) ? -1e-4f : 1e-4f;

	const uint32_t group = (dz <= 0.0f || side == 1) ? 1 : 0;
	auto& lines = frustumLines[group];
	int32_t& count = lines[4].sign;
	if (count >= 4)
		return;

	const float mapy = static_cast<float>(CameraEnv::Ground().MapY());
	FrustumLine& l = lines[count++];
	l.sign = (dz <= 0.0f) ? 1 : -1;
	l.dir = d.x / dz;
	// The base is scaled but the slope, a ratio, is not. Point (800, 400) with direction (1, 2) at
	// scale 8 gives dir 0.5 and base 75; at z = 400 / 8 = 50, x is 100 = 800 / 8.
	l.base = (p.x - l.dir * p.z) * params.z;
	l.minZ = -mapy;
	l.maxZ = 9.0f * mapy;
}

void CCamera::ClipFrustumLines(float zMin, float zMax, bool neg)
{
	auto& lines = frustumLines[neg ? 1 : 0];
	const int count = std::clamp(lines[4].sign, 0, 4);
	for (int j = 0; j < count; ++j) {
		for (int k = 0; k < count; ++k) {
			if (j == k)
				continue;
			const float dd = lines[j].dir - lines[k].dir;
			if (dd == 0.0f)
				continue;
			// The z where both lines have the same x: 10 + z and 50 - z have dd = 2 and meet at z
			// = 20. Parallel lines were skipped above, as they would divide by 0.
			const float z = -(lines[j].base - lines[k].base) / dd;
			if (lines[k].sign * dd > 0.0f && lines[j].minZ < z && z < zMax)
				lines[j].minZ = z;
			else if (zMin < z && z < lines[j].maxZ)
				lines[j].maxZ = z;
		}
	}
}

void CCamera::SetMovState(MoveState state, bool held)
{
	// Reacts to changes alone, so a repeated press does not restart a running hold. A press at
	// 1000 ms and a release at 1250 ms add 250 ms.
	if (state < TimedMoveStates && held != moveState[state]) {
		const double now = CameraEnv::Clock().NowMs();
		if (held)
			holdFromMs[state] = now;
		else
			endedHoldMs[state] += std::max(now - holdFromMs[state], 0.0);
	}
	moveState[state] = held;
}

std::array<float, CCamera::TimedMoveStates> CCamera::TakeKeyHolds()
{
	// A key counts the time it was held, not the frames it was seen held in: the
	// frame before the press is no part of the hold, the one the release ends is,
	// and a press and release between two frames still move by their time.
	const double now = CameraEnv::Clock().NowMs();
	std::array<float, TimedMoveStates> seconds = {};
	for (int s = 0; s < TimedMoveStates; ++s) {
		const double heldMs = endedHoldMs[s] + (moveState[s] ? std::max(now - holdFromMs[s], 0.0) : 0.0);
		seconds[s] = static_cast<float>(0.001 * heldMs);
		endedHoldMs[s] = 0.0;
		// Moves the start of a running hold to now, so the time just returned is not counted again
		// by the next take.
		holdFromMs[s] = now;
	}
	return seconds;
}

// With both keys held the factors multiply: the defaults 10 and 0.1 cancel to 1.
float CCamera::GetMoveSpeed() const
{
	return (moveState[MoveSlow] ? moveSlowMult : 1.0f) * (moveState[MoveFast] ? moveFastMult : 1.0f);
}

float3 CCamera::GetMoveVectorFromState(bool fromKeys) const
{
	const ICameraClock& clock = CameraEnv::Clock();
	// A correction above 0 uses the frame rate instead; its floor of 1 limits the step to one
	// second.
	const float frameMs = (frameTimeCorrection <= 0) ? clock.LastFrameTimeMs() : 1000.0f / std::max(clock.FPS(), 1.0f);
	const float dt = 0.001f * frameMs;
	const float speed = GetMoveSpeed();

	if (fromKeys) {
		const auto held = [this](MoveState s) { return moveState[s] ? 1.0f : 0.0f; };
		return float3((held(MoveRight) - held(MoveLeft)) * dt, (held(MoveForward) - held(MoveBack)) * dt, speed);
	}

	// Without a mouse handler there is no cursor near any edge.
	if (mouse == nullptr)
		return float3(0.0f, 0.0f, speed);

	const SViewGeometry g = ViewGeometry();
	int mx = mouse->lastX;
	int my = mouse->lastY;
	const int W = g.winSizeX;
	int H = g.viewSizeY;
	// With the cursor over the second view, its height and vertical offset apply instead of the
	// main view's.
	if (globalRendering != nullptr && globalRendering->dualScreenMode && globalRendering->dualViewPosX <= mx &&
	    mx <= globalRendering->dualViewPosX + globalRendering->dualViewSizeX) {
		H = globalRendering->dualViewSizeY;
		my += globalRendering->viewWindowOffsetY - globalRendering->dualWindowOffsetY;
	}

	// At least one pixel, which avoids a division by 0 below and keeps the outermost pixel active
	// even at a configured width of 0.
	const int ex = std::max(static_cast<int>(W * edgeMoveWidth), 1);
	const int ey = std::max(static_cast<int>(H * edgeMoveWidth), 1);

	const int x = std::clamp(mx, 0, std::max(W, 0));
	const int y = std::clamp(my, 0, std::max(H, 0));
	// The size is the distance to the nearer edge, the sign the direction: left and bottom
	// negative, right and top positive. For W = 1000 and x = 990 it is 9, and a band of 20 gives a
	// strength of (20 - 9) / 20 = 0.55.
	const float sx = (x > W - 1 - x) ? static_cast<float>(W - 1 - x) : -static_cast<float>(x);
	const float sy = (y > H - 1 - y) ? -static_cast<float>(H - 1 - y) : static_cast<float>(y);

	float fx, fy;
	if (edgeMoveDynamic) {
		fx = std::clamp((ex - std::fabs(sx)) / ex, 0.0f, 1.0f);
		fy = std::clamp((ey - std::fabs(sy)) / ey, 0.0f, 1.0f);
	} else {
		fx = (ex > std::fabs(sx)) ? 1.0f : 0.0f;
		fy = (ey > std::fabs(sy)) ? 1.0f : 0.0f;
	}
	return float3(WithSignOf(fx, sx) * dt, WithSignOf(fy, sy) * dt, speed);
}

// The callback holds this camera's address and the destructor does not unregister it, so
// RemoveConfigNotify has to run before the camera goes away. The direct ConfigUpdate fetches the
// current values without waiting for a notification.
void CCamera::InitConfigNotify()
{
	configHandler->AddObserver(
	    [this](const std::string& key, const std::string& value) { ConfigNotify(key, value); }, this,
	    {"EdgeMoveWidth", "EdgeMoveDynamic", "CameraMoveFastMult", "CameraMoveSlowMult", "CamFrameTimeCorrection"});
	ConfigUpdate();
}

void CCamera::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void CCamera::ConfigUpdate()
{
	moveFastMult = configHandler->Get<float>("CameraMoveFastMult");
	moveSlowMult = configHandler->Get<float>("CameraMoveSlowMult");
	edgeMoveWidth = configHandler->Get<float>("EdgeMoveWidth");
	frameTimeCorrection = configHandler->Get<int>("CamFrameTimeCorrection");
	edgeMoveDynamic = configHandler->Get<bool>("EdgeMoveDynamic");
}

void CCamera::RemoveConfigNotify()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}
