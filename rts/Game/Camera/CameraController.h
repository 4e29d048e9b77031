// The base of the camera controllers: what a controller wants the player's
// view to be (position, direction or rotation, field of view), the default
// answers to input, and the state map through which controller state is saved,
// restored and exchanged with Lua. Controllers are created and owned by the
// camera handler and never write the camera themselves; the handler's
// transitions move it. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

class CCamera;

class CCameraController {
public:
	/// At most 32 (name, value) pairs, kept sorted by name.
	class StateMap {
	public:
		static constexpr std::size_t Capacity = 32;
		using Pair = std::pair<std::string, float>;

		/// The pair of that name, or end() when absent.
		const Pair* find(const std::string& name) const;
		/// The value of that name, inserted as 0 when new; a name beyond the
		/// capacity gets a scratch value whose writes are lost.
		float& operator[](const std::string& name);

		const Pair* begin() const { return pairs.data(); }
		const Pair* end() const { return pairs.data() + count; }
		std::size_t size() const { return count; }
		bool empty() const { return count == 0; }
		void clear();
		/// Same count and all 32 pairs equal (the unused ones included).
		bool operator==(const StateMap& o) const { return count == o.count && pairs == o.pairs; }

	private:
		std::array<Pair, Capacity> pairs = {};
		Pair scratch;
		std::size_t count = 0;
	};

	CCameraController();
	virtual ~CCameraController() = default;
	CCameraController(const CCameraController&) = delete;
	CCameraController& operator=(const CCameraController&) = delete;

	virtual std::string GetName() const = 0;

	/// (sideways, forward, speed multiplier), the first two scaled by the frame time.
	virtual void KeyMove(float3 move) = 0;
	/// (dx, dy in pixels, -1 when the mouse is inverted else 1).
	virtual void MouseMove(float3 move) = 0;
	virtual void ScreenEdgeMove(float3 move) = 0;
	virtual void MouseWheelMove(float move) = 0;
	virtual void MouseWheelMove(float move, const float3& newDir) = 0;

	virtual void Update() {}

	virtual float3 GetPos() const { return pos; }
	virtual float3 GetDir() const { return dir; }
	virtual float3 GetRot() const;

	virtual void SetPos(const float3& newPos) { pos = newPos; }
	virtual void SetRot(const float3& newRot);
	virtual void SetDir(const float3& newDir) { dir = newDir; }

	virtual bool DisableTrackingByKey() { return true; }

	virtual float3 SwitchFrom() const = 0;
	virtual void SwitchTo(const CCameraController* oldCam, bool showText = true) = 0;

	virtual void GetState(StateMap& sm) const;
	virtual bool SetState(const StateMap& sm);
	virtual void SetTrackingInfo(const float3& target, float radius);

	virtual bool GetUseDistToGroundForIcons();

	float GetFOV() const { return fov; }
	bool IsEnabled() const { return enabled; }

	static bool SetStateBool(const StateMap& sm, const std::string& name, bool& var);
	static bool SetStateFloat(const StateMap& sm, const std::string& name, float& var);
	/// Distance along dir to the terrain, else to the plane y = fallbackHeight:
	/// -1 when that plane is out of reach, the largest float for a level miss.
	static float DistanceToGround(float3 from, float3 dir, float fallbackHeight);

	/// The active camera; controllers read its frame, field of view and move states.
	static CCamera* Camera();

public:
	bool enabled = true;
	float fov = 45.0f;
	float3 pos;
	float3 dir = {0.0f, 0.0f, 1.0f};
	float scrollSpeed = 1.0f;
	float useDistToGroundForIcons = 0.95f;
	float pixelSize = 1.0f;
};

namespace CameraMath {
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float HalfPi = 1.5707964f;

/// Into (-pi, pi].
float WrapPi(float a);
float3 WrapPi(const float3& r);
/// Into [0, 2pi).
float WrapTwoPi(float a);
/// Rounded to the nearest integer, halves away from zero.
float RoundHalfAway(float x);
/// Normalised when longer than 1e-6, else unchanged.
float3 SafeNormalized(float3 v);
} // namespace CameraMath
