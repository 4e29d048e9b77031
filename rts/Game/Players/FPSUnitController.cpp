#include "Game/Players/FPSUnitController.h"

#include "Game/Camera.h"
#include "Game/Players/Player.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/Ground.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/TraceRay.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
/// Aim points higher than this above the ground are in the air: no ground attack.
constexpr float MaxGroundAimHeight = 8.0f;

/// The script piece the first weapon aims from; -1 for none (the null script answers so).
int AimFromPiece(const CUnit& unit)
{
	return unit.script != nullptr ? unit.script->AimFromWeapon(0) : -1;
}

/// Everything but units is looked through: features, the ground, cloaked units.
constexpr int ViewRayAvoidFlags = ~int(TraceRay::noUnits);

/// The distance to the first unit the view ray hits within `length` (`length` when none),
/// and the unit hit, if any.
float TraceView(const float3& start, const float3& dir, float length, const CUnit* owner, CUnit*& hitUnit)
{
	hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	const float dist = TraceRay::TraceRay(start, dir, length, ViewRayAvoidFlags, owner, hitUnit, hitFeature);
	// a direction or start that is not finite hits nothing
	return dist < 0.0f ? length : dist;
}

int16_t ReadInt16(const unsigned char* bytes)
{
	return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}
} // namespace

uint8_t FPSUnitController::StateByte(bool forward, bool back, bool left, bool right, bool primary, bool secondary)
{
	return static_cast<uint8_t>((forward ? 1 : 0) | (back ? 2 : 0) | (left ? 4 : 0) | (right ? 8 : 0) |
	                            (primary ? 16 : 0) | (secondary ? 32 : 0));
}

bool FPSUnitController::ViewAngles(const float3& forward, int16_t& heading, int16_t& pitch)
{
	if (!std::isfinite(forward.x) || !std::isfinite(forward.y) || !std::isfinite(forward.z))
		return false;
	heading = GetHeadingFromVector(forward.x, forward.z);
	// A vector a hair longer than 1 must not leave asin's domain.
	const float y = std::clamp(forward.y, -1.0f, 1.0f);
	pitch = static_cast<int16_t>(static_cast<int>(math::asin(y) * 10430.378f) % 32768);
	return true;
}

void FPSUnitController::Update()
{
	CUnit* unit = controlledUnit;
	if (unit == nullptr)
		return;

	float3 relPos;
	const int piece = AimFromPiece(*unit);
	if (unit->script != nullptr && unit->script->PieceExists(piece)) {
		const float3 t = unit->script->pieces[piece]->GetModelSpaceTransform().t;
		relPos = float3(-t.x, t.y, t.z);
	}
	viewOrigin = unit->pos + unit->frontdir * relPos.z + unit->rightdir * relPos.x + unit->updir * relPos.y +
	             float3(0.0f, 7.0f, 0.0f);

	CUnit* hitUnit = nullptr;
	const float dist = TraceView(viewOrigin, viewDirection, unit->maxRange, unit, hitUnit);

	if (hitUnit != nullptr && (hitUnit->losStatus[unit->allyteam] & 1) != 0) {
		aimTargetUnit = hitUnit;
		aimTargetDistance = dist;
		aimTargetPos = hitUnit->pos;
		if (!secondaryButton)
			unit->AttackUnit(hitUnit, true, true, true);
		return;
	}

	aimTargetUnit = nullptr;
	aimTargetDistance = std::min(0.95f * unit->maxRange, dist);
	aimTargetPos = viewOrigin + viewDirection * aimTargetDistance;
	if (secondaryButton)
		return;
	if (aimTargetPos.y - CGround::GetHeightReal(aimTargetPos.x, aimTargetPos.z, true) > MaxGroundAimHeight)
		return;
	unit->AttackGround(aimTargetPos, true, true, true);
}

bool FPSUnitController::RecvStateUpdate(const unsigned char* message, size_t size)
{
	if (message == nullptr || size < StateUpdateSize)
		return false;

	const uint8_t state = message[2];
	moveForward = (state & 1) != 0;
	moveBack = (state & 2) != 0;
	moveLeft = (state & 4) != 0;
	moveRight = (state & 8) != 0;
	primaryButton = (state & 16) != 0;

	// Pressing the right button releases the target; while it is held none is taken.
	const bool secondary = (state & 32) != 0;
	if (secondary && !secondaryButton && controlledUnit != nullptr)
		controlledUnit->AttackUnit(nullptr, false, false, false);
	secondaryButton = secondary;

	viewDirection = GetVectorFromHAndPExact(ReadInt16(message + 3), ReadInt16(message + 5));
	return true;
}

bool FPSUnitController::SendStateUpdate()
{
	if (!gu->fpsMode)
		return false;
	// Without a camera (headless) there are no keys or view to send.
	const CCamera* camera = CCamera::GetActive();
	if (camera == nullptr)
		return false;

	const bool left = (mouse != nullptr) && mouse->ButtonPressed(CMouseHandler::LeftButton);
	const bool right = (mouse != nullptr) && mouse->ButtonPressed(CMouseHandler::RightButton);
	const uint8_t state =
	    StateByte(camera->GetMovState(CCamera::MoveForward), camera->GetMovState(CCamera::MoveBack),
	              camera->GetMovState(CCamera::MoveLeft), camera->GetMovState(CCamera::MoveRight), left, right);
	return SendStateUpdate(state, camera->GetForward());
}

bool FPSUnitController::SendStateUpdate(uint8_t state, const float3& forward)
{
	int16_t heading = 0;
	int16_t pitch = 0;
	if (!ViewAngles(forward, heading, pitch))
		return false;
	if (heading == lastSentHeading && pitch == lastSentPitch && state == lastSentState)
		return false;

	lastSentHeading = heading;
	lastSentPitch = pitch;
	lastSentState = state;
	if (clientNet != nullptr)
		clientNet->Send(CBaseNetProtocol::Get().SendDirectControlUpdate(static_cast<uint8_t>(gu->myPlayerNum), state,
		                                                                heading, pitch));
	return true;
}
