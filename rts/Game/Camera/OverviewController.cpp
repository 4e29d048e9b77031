#include "Game/Camera/OverviewController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

CONFIG(bool, CamOverviewDynamicRotation)
    .contentWritable(true)
    .defaultValue(false)
    .description("Transition from different camera preserves rotation");

namespace {
bool DualScreen()
{
	return globalRendering != nullptr && globalRendering->dualScreenMode;
}

bool IsQuarterTurnOdd(float yaw)
{
	const float k = CameraMath::RoundHalfAway(yaw / CameraMath::HalfPi);
	return std::isfinite(k) && std::fmod(std::fabs(k), 2.0f) == 1.0f;
}
} // namespace

float GetCamHeightToFitMapInView(float x, float z, float halfFovDeg, bool flipped)
{
	const float c = 1.037f / math::tan(halfFovDeg * 0.017453292f);
	const float a =
	    (globalRendering == nullptr || globalRendering->aspectRatio <= 0.0f) ? 1.0f : globalRendering->aspectRatio;
	const float e = flipped ? std::max(z / a, x) : std::max(x / a, z);
	const float h = e * c + CameraEnv::Ground().HeightAboveWater(x, z);
	return std::min(h, 25000.0f);
}

COverviewController::COverviewController()
{
	azimuth = CCameraController::GetRot().y;
	enabled = false;
	dir = float3(0.0f, -1.0f, -0.001f).SafeNormalize();
	pos.y = GetCamHeightToFitMapInView(pos.x, pos.z, fov * 0.5f, IsQuarterTurnOdd(GetRot().y));
	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"CamOverviewDynamicRotation"});
	ConfigUpdate();
}

COverviewController::~COverviewController()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void COverviewController::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void COverviewController::ConfigUpdate()
{
	dynamicRotation = configHandler->Get<bool>("CamOverviewDynamicRotation");
}

float3 COverviewController::GetRot() const
{
	float3 r = CCameraController::GetRot();
	if (dynamicRotation)
		r.y = CameraMath::RoundHalfAway(azimuth / CameraMath::HalfPi) * CameraMath::HalfPi;
	return r;
}

void COverviewController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Overview style camera");
	if (!DualScreen() && minimap != nullptr) {
		minimapWasMinimized = minimap->GetMinimized();
		minimap->SetMinimized(true);
	}
	const float yaw = oldCam->GetRot().y;
	azimuth = yaw;
	pos.y = GetCamHeightToFitMapInView(pos.x, pos.z, fov * 0.5f, IsQuarterTurnOdd(yaw));
}

float3 COverviewController::SwitchFrom() const
{
	const float3 d = (mouse == nullptr) ? dir : mouse->cursorDir;
	// The cursor's ray leaves the eye as drawn, which the transition into this view may
	// still be carrying here: cast from this controller's eye it finds a point nobody
	// pointed at, far off when the view is left before the transition is over.
	const CCamera* cam = CCamera::GetActive();
	const float3 eye = (mouse != nullptr && cam != nullptr) ? cam->GetPos() : pos;
	const float t = CameraEnv::Ground().LineGroundCol(eye, eye + d * 50000.0f);
	if (!DualScreen() && minimap != nullptr)
		minimap->SetMinimized(minimapWasMinimized);

	// A cursor ray that misses the terrain would hand the next controller a point
	// one unit behind the eye: meet the water plane instead, or fall back to the
	// map centre when the ray never comes down.
	if (t >= 0.0f)
		return eye + d * t;
	if (d.y < 0.0f)
		return eye + d * (-eye.y / d.y);
	return float3(pos.x, 0.0f, pos.z);
}

bool COverviewController::SetState(const StateMap& sm)
{
	SetStateFloat(sm, "fov", fov);
	return true;
}
