/*
 * Holds a view as position, direction and field of view, converts it to and from angles, and
 * exchanges it with named float states. Those states live in a small sorted array of fixed
 * capacity, which GetState fills and SetState reads back under the same names. Helpers for ground
 * distance and angle wrapping complete it.
 */
#include "Game/Camera/CameraController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Map/Ground.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CONFIG(float, UseDistToGroundForIcons)
    .contentWritable(true)
    .defaultValue(0.95f)
    .description("Looking down more steeply than this (the view direction's downward share), unit icons are chosen by "
                 "the camera's height above the terrain instead of by distance.");

// The binary search relies on the first count pairs being sorted by name, which operator[]
// maintains. A missing name yields the position after the last used pair.
const CCameraController::StateMap::Pair* CCameraController::StateMap::find(const std::string& name) const
{
	const Pair* first = pairs.data();
	const Pair* last = first + count;
	const Pair* it =
	    std::lower_bound(first, last, name, [](const Pair& p, const std::string& n) { return p.first < n; });
	return (it != last && it->first == name) ? it : last;
}

// Inserts a missing name with 0 and moves it down to its sorted place. That shifts other pairs, so
// a returned reference should be used before the next insertion.
float& CCameraController::StateMap::operator[](const std::string& name)
{
	if (const Pair* it = find(name); it != end())
		return pairs[static_cast<std::size_t>(it - pairs.data())].second;
	if (count == Capacity) {
		// When full, a new name gets a throwaway slot: the write succeeds but find will not see
		// it.
		scratch = Pair(name, 0.0f);
		return scratch.second;
	}
	std::size_t i = count++;
	pairs[i] = Pair(name, 0.0f);
	while (i > 0 && pairs[i - 1].first > pairs[i].first) {
		std::swap(pairs[i - 1], pairs[i]);
		--i;
	}
	return pairs[i].second;
}

void CCameraController::StateMap::clear()
{
	pairs.fill(Pair());
	count = 0;
}

CCameraController::CCameraController()
{
	const ICameraGround& ground = CameraEnv::Ground();
	pos = float3(ground.MapX() * 4.0f, 1000.0f, ground.MapY() * 4.0f);
	if (configHandler != nullptr)
		useDistToGroundForIcons = configHandler->Get<float>("UseDistToGroundForIcons");
}

CCamera* CCameraController::Camera()
{
	return CCamera::GetActive();
}

float3 CCameraController::GetRot() const
{
	return CCamera::GetRotFromDir(GetDir());
}

// The roll is lost, as a direction cannot hold it; GetRot returns 0 for it.
void CCameraController::SetRot(const float3& newRot)
{
	dir = CCamera::GetFwdFromRot(newRot);
}

void CCameraController::GetState(StateMap& sm) const
{
	sm["fov"] = fov;
	sm["px"] = pos.x;
	sm["py"] = pos.y;
	sm["pz"] = pos.z;
	sm["dx"] = dir.x;
	sm["dy"] = dir.y;
	sm["dz"] = dir.z;
}

// Names that are absent leave their members unchanged, and the result is true even then.
bool CCameraController::SetState(const StateMap& sm)
{
	SetStateFloat(sm, "fov", fov);
	SetStateFloat(sm, "px", pos.x);
	SetStateFloat(sm, "py", pos.y);
	SetStateFloat(sm, "pz", pos.z);
	SetStateFloat(sm, "dx", dir.x);
	SetStateFloat(sm, "dy", dir.y);
	SetStateFloat(sm, "dz", dir.z);
	return true;
}

void CCameraController::SetTrackingInfo(const float3& target, float /*radius*/)
{
	SetPos(target);
}

// Steepness counts upward as well as downward. A threshold above 1 turns this off, because the
// share is clamped to 1.
bool CCameraController::GetUseDistToGroundForIcons()
{
	return useDistToGroundForIcons <= std::clamp(std::fabs(GetDir().y), 0.0f, 1.0f);
}

bool CCameraController::SetStateBool(const StateMap& sm, const std::string& name, bool& var)
{
	const auto* it = sm.find(name);
	if (it == sm.end())
		return false;
	var = (it->second > 0.0f);
	return true;
}

bool CCameraController::SetStateFloat(const StateMap& sm, const std::string& name, float& var)
{
	// States come from Lua and saved views: a NaN or infinity would spread through
	// every matrix of the camera, so such a value counts as absent.
	const auto* it = sm.find(name);
	if (it == sm.end() || !std::isfinite(it->second))
		return false;
	var = it->second;
	return true;
}

// The ray is 150000 long for a dir of unit length. If it meets no terrain, the level plane at
// fallbackHeight is used instead.
float CCameraController::DistanceToGround(float3 from, float3 dir, float fallbackHeight)
{
	const float d = CameraEnv::Ground().LineGroundCol(from, from + dir * 150000.0f);
	if (d > 0.0f)
		return d;
	return CGround::LinePlaneCol(from, dir, 150000.0f, fallbackHeight);
}

namespace CameraMath {
// Results lie in (-Pi, Pi]: 1.5 Pi becomes -0.5 Pi, and -Pi becomes Pi.
float WrapPi(float a)
{
	float r = a - TwoPi * math::floor(a / TwoPi);
	if (r > Pi)
		r -= TwoPi;
	return r;
}

float3 WrapPi(const float3& r)
{
	return float3(WrapPi(r.x), WrapPi(r.y), WrapPi(r.z));
}

float WrapTwoPi(float a)
{
	// Floor rounds towards minus infinity, so negative angles wrap too: -0.5 Pi becomes 1.5 Pi.
	return a - TwoPi * math::floor(a / TwoPi);
}

float RoundHalfAway(float x)
{
	// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
	return std::round(x);
}

float3 SafeNormalized(float3 v)
{
	return v.SafeNormalize();
}
} // namespace CameraMath
