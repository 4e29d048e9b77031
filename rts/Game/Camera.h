// One view of the world: eye, orientation, projection, the matrices built from
// them, the viewport and the frustum that drawers cull against, plus the key
// and screen-edge movement input of the player's view. Six fixed slots live in
// the camera handler's static storage (CameraSlot); slot 5 only names the
// active one. Before the camera handler's InitStatic (and always in the
// headless program) there is no active camera. Main thread only. Unsynced.
#pragma once

#include "System/Matrix44f.h"
#include "System/TarnelMath.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <string>

namespace CameraSlot {
constexpr uint32_t Player = 0;
constexpr uint32_t Reflection = 1;
constexpr uint32_t Shadow = 2;
constexpr uint32_t EnvironmentMap = 3;
constexpr uint32_t Culling = 4;
constexpr uint32_t ActiveMarker = 5;
constexpr uint32_t Count = 6;
} // namespace CameraSlot

namespace ProjectionType {
constexpr uint32_t Perspective = 0;
constexpr uint32_t Orthographic = 1;
} // namespace ProjectionType

class CCamera {
public:
	enum MoveState {
		MoveForward = 0,
		MoveBack = 1,
		MoveLeft = 2,
		MoveRight = 3,
		MoveUp = 4,
		MoveDown = 5,
		MoveFast = 6,
		MoveSlow = 7,
		MoveTilt = 8,
		MoveReset = 9,
		MoveRotate = 10,
		MoveStateCount = 11,
	};

	struct UpdateParams {
		bool updateDirs = true;
		bool updateMatrices = true;
		bool updateFrustum = true;
		bool updateViewPort = true;
		bool updateViewRange = true;
	};

	struct Frustum {
		/// Near bottom-left, bottom-right, top-right, top-left, then the far four.
		float3 verts[8];
		/// Left, right, bottom, top, near, far: inward normal and distance.
		float4 planes[6];
		float3 edges[6];
		/// Orthographic half width and height, near and far distance.
		float4 scales = {0.0f, 0.0f, 0.5f, 65536.0f};

		// Both run for every object every frame. Every plane is evaluated and the
		// answers combined without branches: on a scene where about half of the objects
		// are culled an early exit mispredicts too often to pay, and the plain loop
		// vectorises. The answer is that of testing the planes in order.
		bool IntersectSphere(const float3& p, float radius, uint8_t mask) const
		{
			bool inside = true;
			for (int i = 0; i < 6; ++i) {
				const float4& pl = planes[i];
				const bool tested = ((mask >> i) & 1) != 0;
				inside &= !tested | !(pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w < -radius);
			}
			return inside;
		}
		/// Each tested plane must have the box's positive vertex (the corner furthest
		/// along its normal, 0 counting as positive) on its inner side.
		bool IntersectAABB(const AABB& box, uint8_t mask) const
		{
			bool inside = true;
			for (int i = 0; i < 6; ++i) {
				const float4& pl = planes[i];
				const bool tested = ((mask >> i) & 1) != 0;
				const float vx = (pl.x >= 0.0f) ? box.maxs.x : box.mins.x;
				const float vy = (pl.y >= 0.0f) ? box.maxs.y : box.mins.y;
				const float vz = (pl.z >= 0.0f) ? box.maxs.z : box.mins.z;
				inside &= !tested | !(pl.x * vx + pl.y * vy + pl.z * vz + pl.w < 0.0f);
			}
			return inside;
		}
	};

	/// One side plane cut by a horizontal plane: x = base + dir * z in scaled map units.
	struct FrustumLine {
		/// Which side is inside; in record 4 of a group, the group's line count.
		int32_t sign = 0;
		float base = 0.0f;
		float dir = 0.0f;
		float minZ = 0.0f;
		float maxZ = 0.0f;
	};

	CCamera(uint32_t camType = CameraSlot::Player, uint32_t projType = ProjectionType::Perspective);
	~CCamera();
	CCamera(const CCamera&) = delete;
	CCamera& operator=(const CCamera&) = delete;

	/// The camera of the slot slot 5 names; null before the handler's InitStatic.
	static CCamera* GetActive() { return slots == nullptr ? nullptr : &slots[slots[CameraSlot::ActiveMarker].camType]; }
	/// The six slots, set by the camera handler while they are initialised.
	static inline CCamera* slots = nullptr;

	const float3& GetPos() const { return pos; }
	const float3& GetForward() const { return forward; }
	const float3& GetRight() const { return right; }
	const float3& GetUp() const { return up; }
	const float3& GetRot() const { return rot; }
	uint32_t GetCamType() const { return camType; }
	uint32_t GetProjType() const { return projType; }
	bool GetMovState(MoveState state) const { return moveState[state]; }
	/// The six direction keys' holds are timed on the camera clock, from the press to the release.
	void SetMovState(MoveState state, bool held);

	void SetCamType(uint32_t type);
	void SetProjType(uint32_t type) { projType = type; }
	void SetPos(const float3& p) { pos = p; }
	void SetRot(const float3& r) { rot = r; }

	/// With every update flag set.
	void Update();
	void Update(const UpdateParams& params);
	/// Forward, right and up from a rotation; does not store it.
	void UpdateDirsFromRot(const float3& r);
	/// Pitch and yaw from a direction; the roll stays.
	void SetDir(const float3& dir);
	/// Field of view in degrees, kept within [0.1, 179.9].
	void SetVFOV(float degrees);
	float GetVFOV() const { return fov; }
	float GetHalfFov() const { return halfFov; }
	float GetTanHalfFov() const { return tanHalfFov; }
	float GetHFOV() const;
	float GetAspectRatio() const { return aspectRatio; }
	float GetLengthPerPixel() const { return lengthPerPixel; }

	static float3 GetRotFromDir(float3 dir);
	static float3 GetFwdFromRot(const float3& r);
	static float3 GetRgtFromRot(const float3& r);

	/// Position, rotation, frame, field of view and frustum; not matrices, viewport or type.
	void CopyState(const CCamera* src);
	/// This camera becomes src mirrored at y = 0.
	void CopyStateReflect(const CCamera* src);

	void UpdateMatrices(uint32_t width, uint32_t height, float aspect);
	void UpdateFrustum();
	void UpdateViewRange();
	void UpdateViewPort(int x, int y, int w, int h);
	void UpdateLoadViewport(int x, int y, int w, int h);
	void LoadViewport() const;
	void LoadMatrices() const;

	/// Ray direction through a pixel; y counts down from the top of the view.
	float3 CalcPixelDir(int x, int y) const;
	/// Pixel x, y relative to the viewport origin and the window depth in [0, 1].
	float3 CalcViewPortCoordinates(const float3& p) const;

	void CalcFrustumLines(float minY, float maxY, float scale, bool neg = false);
	void CalcFrustumLine(const float4& plane, const float3& params, uint32_t side);
	void ClipFrustumLines(float zMin, float zMax, bool neg);
	const FrustumLine* GetFrustumLines(bool neg) const { return frustumLines[neg ? 1 : 0].data(); }

	bool InView(const float3& p, float radius = 0.0f) const { return frustum.IntersectSphere(p, radius, planeMask); }
	/// The box test alone: a box whose bounding sphere is outside a plane has its
	/// positive vertex outside it too, so a sphere test first would only add a root.
	bool InView(const AABB& box) const { return frustum.IntersectAABB(box, planeMask); }

	/// Key (fromKeys) or screen-edge movement: (sideways, forward, speed multiplier),
	/// the first two scaled by the frame time in seconds.
	float3 GetMoveVectorFromState(bool fromKeys) const;

	/// The direction keys (forward to down), whose holds are timed.
	static constexpr int TimedMoveStates = MoveDown + 1;
	/// Seconds each direction key was held since the last take, a hold that ended
	/// meanwhile included; the count starts again from now.
	std::array<float, TimedMoveStates> TakeKeyHolds();
	/// The speed multiplier of the fast and slow keys held now.
	float GetMoveSpeed() const;

	void InitConfigNotify();
	void ConfigNotify(const std::string& key, const std::string& value);
	void ConfigUpdate();
	void RemoveConfigNotify();

private:
	/// The frustum without the copy into the culling slot, which the constructors of
	/// the static slots must not touch before it exists.
	void CalcFrustum();

public:
	float3 pos;
	float3 rot;
	float3 forward = {0.0f, 0.0f, 1.0f};
	float3 right = {1.0f, 0.0f, 0.0f};
	float3 up = {0.0f, 1.0f, 0.0f};
	float3 posOffset;
	float3 tiltOffset;

	float fov = 45.0f;
	float halfFov = 0.3926991f;
	float tanHalfFov;
	float lengthPerPixel = 0.0f;
	float aspectRatio = 1.0f;

	int viewport[4] = {0, 0, 0, 0};

	float moveFastMult = 10.0f;
	float moveSlowMult = 0.1f;
	float edgeMoveWidth = 0.02f;
	int frameTimeCorrection = 0;
	bool edgeMoveDynamic = true;

	CMatrix44f projectionMatrix;
	CMatrix44f projectionMatrixInverse;
	CMatrix44f viewMatrix;
	CMatrix44f viewMatrixInverse;
	CMatrix44f viewProjectionMatrix;
	CMatrix44f viewProjectionMatrixInverse;
	CMatrix44f billboardMatrix;
	CMatrix44f clipControlMatrix;

	Frustum frustum;
	std::array<std::array<FrustumLine, 5>, 2> frustumLines = {};

	uint32_t camType;
	uint32_t projType;
	uint8_t planeMask;
	bool moveState[MoveStateCount] = {};

private:
	/// Per direction key: where the untaken part of its current hold starts, and the
	/// milliseconds of holds that ended before the camera took them.
	std::array<double, TimedMoveStates> holdFromMs = {};
	std::array<double, TimedMoveStates> endedHoldMs = {};
};
