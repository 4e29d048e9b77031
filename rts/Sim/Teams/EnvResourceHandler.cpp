/*
 * Moves the wind along a smooth curve from oldWindVec to newWindVec and hands the result to the
 * registered generators. Update drives it all: when windDirTimer is 0 it picks a new target, then
 * it blends, reports and advances the timer. Newly added generators wait in their own list until
 * the next update has told them the wind, then join the full list.
 */
#include "Sim/Teams/EnvResourceHandler.h"

#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <algorithm>

CR_BIND(EnvResourceHandler)
CR_REG_METADATA(EnvResourceHandler, (CR_MEMBER(curTidalStrength), CR_MEMBER(curWindStrength),
                                     CR_MEMBER(minWindStrength), CR_MEMBER(maxWindStrength), CR_MEMBER(curWindVec),
                                     CR_MEMBER(curWindDir), CR_MEMBER(newWindVec), CR_MEMBER(oldWindVec),
                                     CR_MEMBER(windDirTimer), CR_MEMBER(allGeneratorIDs), CR_MEMBER(newGeneratorIDs)))

EnvResourceHandler envResHandler;

namespace {
/// Removes the first occurrence by moving the last entry into its place.
bool EraseFirstSwap(std::vector<int>& ids, int id)
{
	const auto it = std::find(ids.begin(), ids.end(), id);
	if (it == ids.end())
		return false;
	*it = ids.back();
	// The order of the remaining ids changes, so the list must not be relied on for registration
	// order.
	ids.pop_back();
	return true;
}
} // namespace

void EnvResourceHandler::ResetState()
{
	curTidalStrength = 0.0f;
	curWindStrength = 0.0f;
	minWindStrength = 0.0f;
	maxWindStrength = 100.0f;
	curWindDir = float3(1.0f, 0.0f, 0.0f);
	curWindVec = float3();
	newWindVec = float3();
	oldWindVec = float3();
	windDirTimer = 0;
	allGeneratorIDs.clear();
	newGeneratorIDs.clear();
	allGeneratorIDs.reserve(256);
	newGeneratorIDs.reserve(256);
}

void EnvResourceHandler::LoadWind(float a, float b)
{
	minWindStrength = std::min(a, b);
	maxWindStrength = std::max(a, b);

	// x is drawn before z; a zero vector has no direction and is drawn again.
	for (;;) {
		curWindDir.x = gsRNG.NextFloat();
		curWindDir.y = 0.0f;
		curWindDir.z = gsRNG.NextFloat();
		const float length = curWindDir.Length();
		if (length > 1e-12f) {
			curWindDir /= length;
			break;
		}
		// Only a length of exactly zero is drawn again.
		if (length != 0.0f)
			break;
	}

	// Limits of 5 and 25 give a starting strength of 15.
	curWindVec = curWindDir * (minWindStrength + maxWindStrength) * 0.5f;
	oldWindVec = curWindVec;
}

void EnvResourceHandler::PickNewTarget()
{
	oldWindVec = curWindVec;
	newWindVec = curWindVec;
	do {
		// The target drifts from the present wind instead of being drawn afresh: with a maximum of
		// 20, a draw of 0.75 takes 5 off the component and a draw of 0.5 leaves it.
		newWindVec.x -= (gsRNG.NextFloat() - 0.5f) * maxWindStrength;
		newWindVec.z -= (gsRNG.NextFloat() - 0.5f) * maxWindStrength;
	} while (newWindVec.Length() == 0.0f);

	// The length is kept before scaling to a unit vector, because the clamp needs it: with limits
	// 5 and 20, a vector of length 26 keeps its direction and comes out at 20.
	const float length = newWindVec.Length();
	newWindVec *= (1.0f / length);
	newWindVec *= std::clamp(length, minWindStrength, maxWindStrength);
}

void EnvResourceHandler::UpdateWindVector()
{
	// The fraction is 0 at timer 0, one half at 225 and 1 at 450, so the wind is at its target
	// when the next one is picked.
	const float t = smoothstep(0.0f, 1.0f, static_cast<float>(windDirTimer) / WindDirectionUpdateRate);
	curWindVec = oldWindVec + (newWindVec - oldWindVec) * t;

	// Blending two winds of allowed strength can pass below the minimum, even through zero between
	// opposite winds, hence the guarded division and the clamp.
	const float strength = curWindVec.Length();
	if (strength > 1e-12f)
		curWindVec /= strength;
	curWindDir = curWindVec;
	curWindStrength = std::min(std::max(minWindStrength, strength), maxWindStrength);
	curWindVec = curWindDir * curWindStrength;
}

void EnvResourceHandler::TellGenerators(const std::vector<int>& ids) const
{
	for (const int id : ids) {
		CUnit* unit = unitHandler->GetUnit(id);
		if (unit != nullptr)
			unit->UpdateWind(curWindDir.x, curWindDir.z, curWindStrength);
	}
}

void EnvResourceHandler::Update()
{
	// Without wind the timer stands still and new generators stay queued.
	if (maxWindStrength <= 0.0f)
		return;

	if (windDirTimer == 0)
		PickNewTarget();
	UpdateWindVector();

	// A period of 0 or less turns the regular report off and never reaches the modulo.
	const int period = modInfo.windChangeReportPeriod;
	if (period > 0 && (gs->frameNum % period) == 0)
		TellGenerators(allGeneratorIDs);

	// Newcomers are told after the regular report and merged only then, so one registration is not
	// told twice in a frame.
	TellGenerators(newGeneratorIDs);
	allGeneratorIDs.insert(allGeneratorIDs.end(), newGeneratorIDs.begin(), newGeneratorIDs.end());
	newGeneratorIDs.clear();

	windDirTimer = (windDirTimer + 1) % (WindDirectionUpdateRate + 1);
}

bool EnvResourceHandler::AddGenerator(CUnit* unit)
{
	newGeneratorIDs.push_back(unit->id);
	return true;
}

bool EnvResourceHandler::DelGenerator(CUnit* unit)
{
	// Removes a single entry, looking among the newcomers first; a unit added twice needs two
	// calls.
	return EraseFirstSwap(newGeneratorIDs, unit->id) || EraseFirstSwap(allGeneratorIDs, unit->id);
}
