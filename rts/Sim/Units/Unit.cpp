#include "Sim/Units/Unit.h"

#include "Sim/Misc/TeamHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/streflop/streflop_math.h"

namespace {
constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 2.0f * Pi;
constexpr float HalfPi = 0.5f * Pi;

/// The fast arctangent of the direction (-x, -z) that wind generators turn by.
float WindAngle(float x, float z)
{
	if (z == 0.0f)
		return (x < 0.0f) ? HalfPi : -HalfPi;

	const float h = -x / (-z - (2.0f * z + 1.0f) * 0.000001f);
	float a = 0.0f;
	if (math::fabs(h) <= 1.0f)
		a = h / (1.0f + 0.28f * h * h);
	else
		a = ((h < 0.0f) ? -HalfPi : HalfPi) - h / (h * h + 0.28f);
	if (z > 0.0f)
		a += (x < 0.0f) ? Pi : -Pi;
	return a;
}
} // namespace

void CUnit::UpdateWind(float x, float z, float strength)
{
	float a = WindAngle(x, z) - static_cast<float>(heading) * (TwoPi / 65536.0f);
	a -= TwoPi * math::floor(a / TwoPi);
	if (a >= Pi)
		a -= TwoPi;

	scriptWindHeading = a;
	scriptWindSpeed = strength;
	++scriptWindCalls;
}

bool CUnit::ChangeTeam(int newTeam, ChangeType type)
{
	if (isDead)
		return false;

	const int oldTeam = team;
	const bool captured = (type == ChangeCaptured);
	teamHandler.Team(oldTeam)->RemoveUnit(this, captured ? CTeam::RemoveCaptured : CTeam::RemoveGiven);
	teamHandler.Team(newTeam)->AddUnit(this, captured ? CTeam::AddCaptured : CTeam::AddGiven);
	team = newTeam;
	allyteam = teamHandler.AllyTeamOf(newTeam);
	unitHandler->ChangeUnitTeam(this, oldTeam, newTeam);
	return true;
}
