#include "Game/Camera/DollyController.h"

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Game/CameraHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Nurbs.h"

#include <algorithm>
#include <cmath>

CONFIG(float, CamDollyFOV)
    .contentWritable(true)
    .defaultValue(45.0f)
    .description("Vertical field of view of the scripted camera, in degrees.");

namespace {
// The parameter range is read only of curves the evaluation accepts: an empty or
// short knot list would be read past its end.
float3 SolveCurve(int degree, const std::vector<float4>& points, const std::vector<float>& knotList, float t)
{
	if (!NURBS::isValidNURBS(degree, points, knotList, 0.0f))
		return float3();
	const float lo = NURBS::minU(degree, points, knotList);
	const float hi = NURBS::maxU(degree, points, knotList);
	// The checks cover the knots only; a point or weight that is not a finite number
	// would place the camera nowhere.
	const float3 p = NURBS::SolveNURBS(degree, points, knotList, lo + (hi - lo) * t);
	return (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) ? p : float3();
}

double DollyNow()
{
	return CameraEnv::Clock().NowMs();
}
} // namespace

CDollyController::CDollyController()
{
	configHandler->AddObserver([this](const std::string& k, const std::string& v) { ConfigNotify(k, v); }, this,
	                           {"CamDollyFOV"});
	ConfigUpdate();
}

CDollyController::~CDollyController()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void CDollyController::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	ConfigUpdate();
}

void CDollyController::ConfigUpdate()
{
	fov = configHandler->Get<float>("CamDollyFOV");
}

void CDollyController::Run(float milliseconds)
{
	const double now = DollyNow();
	pauseTime = 0.0;
	startTime = now;
	endTime = now + milliseconds;
}

void CDollyController::Pause(float fraction)
{
	if (fraction >= 0.0f && fraction <= 1.0f)
		pauseTime = startTime + (endTime - startTime) * fraction;
	else
		pauseTime = DollyNow();
}

void CDollyController::Resume()
{
	// Without a pause there is no interval to shift by; the old arithmetic moved the
	// whole run by the time since start-up.
	if (pauseTime <= 0.0)
		return;
	const double length = endTime - startTime;
	startTime = DollyNow() - pauseTime + startTime;
	endTime = startTime + length;
	pauseTime = 0.0;
}

void CDollyController::SetNURBS(int newDegree, const std::vector<float4>& points, const std::vector<float>& knotList)
{
	degree = newDegree;
	controlPoints = points;
	knots = knotList;
}

void CDollyController::SetLookCurve(int newDegree, const std::vector<float4>& points,
                                    const std::vector<float>& knotList)
{
	lookDegree = newDegree;
	lookControlPoints = points;
	lookKnots = knotList;
}

float CDollyController::GetRunFraction() const
{
	const double current = (pauseTime > 0.0) ? pauseTime : DollyNow();
	if (endTime == startTime)
		return 0.0f;
	const double t = 1.0 - (endTime - current) / (endTime - startTime);
	return static_cast<float>(std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0));
}

bool CDollyController::GetLookTarget(float t, float3& outTarget) const
{
	switch (lookMode) {
	case DOLLY_LOOKMODE_POSITION:
		outTarget = lookPosition;
		return true;
	case DOLLY_LOOKMODE_CURVE:
		outTarget = SolveCurve(lookDegree, lookControlPoints, lookKnots, t);
		return true;
	case DOLLY_LOOKMODE_UNIT: {
		// Units the local ally team cannot see stay hidden from the camera too.
		const CUnit* unit = (unitHandler == nullptr) ? nullptr : unitHandler->GetUnit(lookUnit);
		if (unit == nullptr || gu == nullptr || gu->myAllyTeam < 0 ||
		    static_cast<std::size_t>(gu->myAllyTeam) >= unit->losStatus.size())
			return false;
		if ((unit->losStatus[static_cast<std::size_t>(gu->myAllyTeam)] & CUnit::LOS_INLOS) == 0)
			return false;
		outTarget = unit->pos;
		return true;
	}
	default:
		return false;
	}
}

void CDollyController::Update()
{
	const float t = GetRunFraction();
	if (mode == DOLLY_MODE_CURVE)
		pos = SolveCurve(degree, controlPoints, knots, t);
	else if (mode == DOLLY_MODE_POSITION)
		pos = position;

	const float r = static_cast<float>(relativeMode - 1);
	if (float3 target; GetLookTarget(t, target)) {
		pos += target * r;
		dir = CameraMath::SafeNormalized(target - pos);
	}

	// Keep the yaw running on across +-pi, so that the transition does not swing the
	// long way round.
	const float3 n = CCamera::GetRotFromDir(dir);
	const float k = std::trunc(rot.y / CameraMath::TwoPi);
	float c = k * CameraMath::TwoPi + n.y;
	if (std::fabs(rot.y - c) > CameraMath::Pi)
		c += (rot.y - c > 0.0f) ? CameraMath::TwoPi : -CameraMath::TwoPi;
	rot = float3(n.x, std::isfinite(c) ? c : n.y, n.z);

	// Only while it is the current camera: the handler updates every controller once
	// when it creates them, and that must not start a transition for another.
	if (camHandler != nullptr && &camHandler->GetCurrentController() == this)
		camHandler->CameraTransition(0.0f);
}

void CDollyController::SwitchTo(const CCameraController* oldCam, bool showText)
{
	if (showText)
		LOG_L(L_NOTICE, "Switching to Dolly style camera");
	startTime = endTime = 0.0;
	rot = oldCam->GetRot();
}

void CDollyController::GetState(StateMap& sm) const
{
	CCameraController::GetState(sm);
	sm["rx"] = rot.x;
	sm["ry"] = rot.y;
	sm["rz"] = rot.z;
}

bool CDollyController::SetState(const StateMap& sm)
{
	CCameraController::SetState(sm);
	SetStateFloat(sm, "rx", rot.x);
	SetStateFloat(sm, "ry", rot.y);
	SetStateFloat(sm, "rz", rot.z);
	return true;
}
