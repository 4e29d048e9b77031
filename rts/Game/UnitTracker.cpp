/*
 * Picks the units to follow from the selection and moves the camera after them. Track fills the
 * group and starts, advances or stops the tracking; SetCam then runs per frame, first dropping
 * units that can no longer be selected. With most controllers it only hands over a target point,
 * but in first person it computes a smoothed chase itself from the time since the last update.
 * Units are kept as ids and looked up at each use, so a unit that has gone yields null instead of
 * a dangling pointer.
 */
#include "Game/UnitTracker.h"

#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Players/Player.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Rendering/Common/ObjectDrawPositions.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
/// The approximate reciprocal square root with two Newton steps; at or below 1e-12 the
/// vector is used as it is.
float3 FastNormalized(const float3& v)
{
	const float s = v.x * v.x + v.y * v.y + v.z * v.z;
	// Negated so that NaN also returns here, before the bit arithmetic.
	if (!(s > 1e-12f))
		return v;
	uint32_t bits = 0;
	std::memcpy(&bits, &s, sizeof(bits));
	// Shifting the float's bits halves its exponent and the subtraction negates it, which gives a
	// first guess of 1/sqrt(s) for the Newton steps to refine.
	bits = 0x5f375a86u - (bits >> 1);
	float y = 0.0f;
	std::memcpy(&y, &bits, sizeof(y));
	y = y * (1.5f - 0.5f * s * y * y);
	y = y * (1.5f - 0.5f * s * y * y);
	return float3(v.x * y, v.y * y, v.z * y);
}

bool CanISelectTeam(const CPlayer* player, int team)
{
	if (team == gu->myTeam)
		return true;
	if (player != nullptr && player->CanControlTeam(team))
		return true;
	return gu->spectatingFullSelect;
}

CUnit* UnitOf(int id)
{
	// The range test comes first because ids may come from callers unchecked.
	if (unitHandler == nullptr || id < 0 || id >= unitHandler->MaxUnits())
		return nullptr;
	return unitHandler->GetUnit(id);
}
} // namespace

bool IsInvalidUnitForSelection(int unitID)
{
	const CUnit* unit = UnitOf(unitID);
	if (unit == nullptr)
		return true;
	const bool globalSight = losHandler != nullptr && losHandler->HasGlobalLOS(unit->allyteam);
	const bool fullView = gu->spectating && gu->spectatingFullView;
	// The range test keeps the index inside losStatus; either of the two bits is enough.
	const bool seen = gu->myAllyTeam >= 0 && gu->myAllyTeam < MAX_TEAMS && (unit->losStatus[gu->myAllyTeam] & 9) != 0;
	if (!globalSight && !fullView && !seen)
		return true;
	// Seeing a unit is not enough: its team must be selectable as well.
	return !CanISelectTeam(gu->GetMyPlayer(), unit->team);
}

float CUnitTracker::Now()
{
	const float offset = (globalRendering != nullptr) ? globalRendering->timeOffset : 0.0f;
	// Frame 300 with an offset of 0.5 gives 300.5, so time also advances between simulation
	// frames.
	return static_cast<float>(gs->frameNum) + offset;
}

void CUnitTracker::Start()
{
	// A chase measures its time from its start, never from a chase long ago or from a
	// later game's clock.
	if (!enabled)
		lastUpdateTime = Now();
	enabled = true;
}

// Repeated calls walk through the group: the first starts at one unit, later ones step on, and the
// call after the last unit switches tracking off. For a single unit the second call already does.
void CUnitTracker::Track(std::vector<int> unitIDs)
{
	if (!unitIDs.empty()) {
		// Filtered before the selection is cleared, so that a list without a valid id leaves the
		// selection as it was.
		unitIDs.erase(std::remove_if(unitIDs.begin(), unitIDs.end(), IsInvalidUnitForSelection), unitIDs.end());
		if (!unitIDs.empty()) {
			selectedUnitsHandler.ClearSelected();
			for (const int id : unitIDs)
				selectedUnitsHandler.AddUnit(UnitOf(id));
		}
	}

	CleanTrackGroup();
	const bool anySelected = !selectedUnitsHandler.selectedUnits.empty();
	if (trackGroup.empty()) {
		if (!anySelected) {
			Disable();
			return;
		}
		MakeTrackGroup();
		if (trackGroup.empty()) {
			Disable();
			return;
		}
		trackUnit = *trackGroup.begin();
		Start();
		return;
	}

	// Takes over a changed selection; with nothing selected the old group stays.
	if (anySelected)
		MakeTrackGroup();
	if (trackGroup.empty()) {
		Disable();
		return;
	}
	if (trackGroup.count(trackUnit) != 0) {
		if (enabled) {
			// Stepping from unit to unit shows only in single mode, since the other modes aim at
			// the whole group.
			if (trackMode != TrackSingle) {
				trackMode = TrackSingle;
				LOG_L(L_NOTICE, "TrackMode: %s", modeNames[TrackSingle]);
			}
			NextUnit();
		} else {
			// Tracking was off but its unit is still in the group, so it resumes there without
			// stepping.
			Start();
		}
	} else {
		trackUnit = *trackGroup.begin();
		Start();
	}
}

void CUnitTracker::MakeTrackGroup()
{
	smoothedRight = float3(1.0f, 0.0f, 0.0f);
	trackGroup.clear();
	for (const int id : selectedUnitsHandler.selectedUnits)
		trackGroup.insert(id);
}

void CUnitTracker::CleanTrackGroup()
{
	// Collected first, because erasing inside the loop would disturb the iteration over the set.
	std::vector<int> gone;
	for (const int id : trackGroup) {
		if (IsInvalidUnitForSelection(id))
			gone.push_back(id);
	}
	for (const int id : gone)
		trackGroup.erase(id);
	if (trackGroup.empty()) {
		Disable();
		return;
	}
	// From here on trackUnit is a member of the group, which GetTrackUnit and SetCam rely on.
	if (trackGroup.count(trackUnit) == 0)
		trackUnit = *trackGroup.begin();
}

void CUnitTracker::NextUnit()
{
	if (trackGroup.empty())
		return;
	auto it = trackGroup.find(trackUnit);
	if (it == trackGroup.end()) {
		trackUnit = *trackGroup.begin();
		return;
	}
	++it;
	if (it == trackGroup.end()) {
		// Past the last unit: back to the first for the next start, and off.
		trackUnit = *trackGroup.begin();
		Disable();
		return;
	}
	trackUnit = *it;
}

CUnit* CUnitTracker::GetTrackUnit()
{
	CleanTrackGroup();
	if (trackGroup.empty()) {
		Disable();
		return nullptr;
	}
	return UnitOf(trackUnit);
}

void CUnitTracker::IncMode()
{
	trackMode = (trackMode + 1) % 3;
	LOG_L(L_NOTICE, "TrackMode: %s", modeNames[trackMode]);
}

void CUnitTracker::SetMode(int mode)
{
	// Keeps the index into modeNames valid: 7 becomes 2.
	trackMode = std::clamp(mode, 0, 2);
	LOG_L(L_NOTICE, "TrackMode: %s", modeNames[trackMode]);
}

float3 CUnitTracker::DrawPos(const CUnit* unit) const
{
	// Units without a draw position fall back to their simulation position.
	if (drawPositions != nullptr) {
		if (const SDrawPosition* at = drawPositions->Find(unit); at != nullptr)
			return at->pos;
	}
	return unit->pos;
}

float3 CUnitTracker::DrawMidPos(const CUnit* unit) const
{
	if (drawPositions != nullptr) {
		if (const SDrawPosition* at = drawPositions->Find(unit); at != nullptr)
			return at->midPos;
	}
	return unit->midPos;
}

float3 CUnitTracker::CalcAveragePos() const
{
	float3 sum;
	size_t n = 0;
	for (const int id : trackGroup) {
		if (const CUnit* unit = UnitOf(id); unit != nullptr) {
			sum += DrawPos(unit);
			++n;
		}
	}
	if (n == 0)
		return float3();
	return sum * (1.0f / static_cast<float>(n));
}

// Unlike the mean, the box centre ignores where units crowd: for x of 0, 0 and 90 it gives 45, the
// mean 30.
float3 CUnitTracker::CalcExtentsPos() const
{
	// Inverted bounds, so that the first unit sets both.
	float3 mins(1e9f, 1e9f, 1e9f);
	float3 maxs(-1e9f, -1e9f, -1e9f);
	size_t n = 0;
	for (const int id : trackGroup) {
		const CUnit* unit = UnitOf(id);
		if (unit == nullptr)
			continue;
		const float3 p = DrawPos(unit);
		mins = float3(std::min(mins.x, p.x), std::min(mins.y, p.y), std::min(mins.z, p.z));
		maxs = float3(std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z));
		++n;
	}
	if (n == 0)
		return float3();
	return (mins + maxs) * 0.5f;
}

void CUnitTracker::SetCam()
{
	CleanTrackGroup();
	const CUnit* u = trackGroup.empty() ? nullptr : UnitOf(trackUnit);
	if (u == nullptr) {
		Disable();
		return;
	}
	if (camHandler == nullptr)
		return;
	CCameraController& controller = camHandler->GetCurrentController();

	if (camHandler->GetCurrentControllerNum() != CCameraHandler::CAMERA_MODE_FIRSTPERSON) {
		float3 target;
		switch (trackMode) {
		case TrackAverage:
			target = CalcAveragePos();
			break;
		case TrackExtents:
			target = CalcExtentsPos();
			break;
		default:
			target = DrawMidPos(u);
			break;
		}
		// The radius is the tracked unit's, in the group modes too.
		controller.SetTrackingInfo(target, u->radius * 2.7182817f);
		camHandler->UpdateTransition();
		return;
	}

	CCamera* camera = CCamera::GetActive();
	if (camera == nullptr)
		return;
	const float now = Now();
	float dt = now - lastUpdateTime;
	lastUpdateTime = now;
	// A clock that went back (a new game, a reload) or is not a number does not push the
	// camera away: no time passed.
	if (!(dt >= 0.0f))
		dt = 0.0f;

	const float3 rightdir = u->rightdir;
	const float3 frontdir = u->frontdir;
	const float3 midPos = DrawMidPos(u);
	// Only a quarter of the unit's own right axis remains, the rest being the world's x axis,
	// which damps the roll: (0, 0, 1) becomes (0.75, 0, 0.25).
	const float3 wantedRight = rightdir + (float3(1.0f, 0.0f, 0.0f) - rightdir) * 0.75f;
	float3 wantedPos(midPos.x - u->radius * frontdir.x * 3.0f, midPos.y - u->radius * frontdir.y * 3.0f,
	                 midPos.z - u->radius * frontdir.z * 3.0f);
	const float ground = ViewGround::GetHeightReal(wantedPos.x, wantedPos.z);
	// At least two radii above the ground: radius 20 over ground at 100 gives a height of 140 or
	// more.
	if (u->radius * 2.0f + ground > wantedPos.y)
		wantedPos.y = u->radius * 2.0f + ground;

	// The power makes the smoothing independent of the frame rate: one frame of time closes 5% of
	// the gap, whether in one step or in two halves.
	trackPos += (wantedPos - trackPos) * (1.0f - math::pow(0.95f, dt));
	trackDir += (frontdir - trackDir) * (1.0f - math::pow(0.9f, dt));
	// Capped at 1, reached after 20 frames, so that a long gap cannot overshoot.
	smoothedRight += (wantedRight - smoothedRight) * std::min(dt * 0.05f, 1.0f);
	smoothedRight = FastNormalized(smoothedRight);

	// Measured from where the camera stood before this update, as SetPos comes later.
	const float3 toUnit = FastNormalized(midPos - camera->GetPos());
	trackDir = FastNormalized(trackDir);
	const float3 viewDir = FastNormalized(trackDir + toUnit);

	camera->SetPos(trackPos);
	camera->SetDir(viewDir);
	controller.SetDir(camera->GetForward());
	controller.SetPos(camera->GetPos());

	float3 rot = camera->GetRot();
	// The roll is the smoothed axis's angle above the horizontal: (0.8, 0.6, 0) gives about 0.64
	// radians. The other two angles stay as SetDir left them.
	rot.z =
	    math::atan2(smoothedRight.y, math::sqrt(smoothedRight.x * smoothedRight.x + smoothedRight.z * smoothedRight.z));
	camera->SetRot(rot);
	camera->UpdateDirsFromRot(rot);
}
