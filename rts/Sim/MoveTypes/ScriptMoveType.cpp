/*
 * Moves a unit as a simple physics body on Lua's behalf. Update turns it, applies the velocities,
 * lifts it to the ground, checks the box and aligns it to the slope, then blocks its new place.
 * Contacts wait in scriptNotify until CheckNotify reports them. The answer can destroy this
 * object, so callers must not touch any member once CheckNotify or CheckLimits returns true.
 */
#include "Sim/MoveTypes/ScriptMoveType.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

CR_BIND_DERIVED(CScriptMoveType, AMoveType)
CR_REG_METADATA(CScriptMoveType,
                (CR_MEMBER(velVec), CR_MEMBER(relVel), CR_MEMBER(rot), CR_MEMBER(rotVel), CR_MEMBER(mins),
                 CR_MEMBER(maxs), CR_MEMBER(tag), CR_MEMBER(drag), CR_MEMBER(groundOffset), CR_MEMBER(gravityFactor),
                 CR_MEMBER(windFactor), CR_MEMBER(extrapolate), CR_MEMBER(useRelVel), CR_MEMBER(useRotVel),
                 CR_MEMBER(trackSlope), CR_MEMBER(trackGround), CR_MEMBER(trackLimits), CR_MEMBER(noBlocking),
                 CR_MEMBER(groundStop), CR_MEMBER(limitsStop), CR_MEMBER(scriptNotify), CR_CONTAINER(owner)))

namespace {
const float3 ScriptEps(1e-4f, 1e-4f, 1e-4f);
}

CScriptMoveType::CScriptMoveType(CUnit* owner) : AMoveType(owner)
{
	useHeading = false;
	if (owner != nullptr)
		Connect();
}

CScriptMoveType::~CScriptMoveType()
{
	if (owner == nullptr)
		return;
	// Happens whatever noBlocking says; the destructor does not block the unit again.
	owner->UnBlock();
	Disconnect();
}

bool CScriptMoveType::Update()
{
	CUnit* unit = owner;

	if (useRotVel) {
		rot += rotVel;
		unit->SetDirVectorsEuler(rot);
	}

	// When off, only the setters move the unit horizontally, apart from the box clamp; the ground
	// and limit checks still run.
	if (extrapolate) {
		const float gravity = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
		const float3 gravityVec(0.0f, gravity * gravityFactor, 0.0f);
		const float3 windVec = envResHandler.GetCurrentWindVec() * windFactor;
		float3 relVec;
		if (useRelVel) {
			// The summation order is fixed: clients must agree on every bit.
			relVec = (float3(unit->updir) * relVel.y + float3(unit->frontdir) * relVel.z) +
			         float3(unit->rightdir) * (-relVel.x);
		}
		unit->Move(velVec + gravityVec, true);
		unit->Move(windVec, true);
		unit->Move(relVec, true);

		// Drag acts after the move: a vertical velocity of 2 with gravity -0.1 and drag 0.1 moves
		// the unit by 1.9 and leaves 1.71. Wind and relative velocity shift the position but never
		// enter velVec, so they do not build up.
		velVec = (velVec + gravityVec) * (1.0f - drag);
		unit->SetVelocityAndSpeed(velVec);
	}

	if (trackGround) {
		const float groundLevel = CGround::GetHeightReal(unit->pos.x, unit->pos.z) + groundOffset;
		// Only lifts, never pulls down: at ground 100 with offset 5, a unit at 103 rises by 2 and
		// one at 110 is left alone.
		if (unit->pos.y <= groundLevel) {
			unit->Move(float3(0.0f, groundLevel - unit->pos.y, 0.0f), true);
			unit->SetVerticalSpeed(0.0f);
			if (groundStop) {
				velVec = float3();
				relVel = float3();
				rotVel = float3();
				scriptNotify = NotifyHitGround;
			}
		}
	}

	// A notification may end script control and destroy this object.
	if (CheckLimits())
		return false;

	if (trackSlope) {
		const bool onGround = (unit->physicalState & CSolidObject::PHYS_ON_GROUND) != 0;
		const bool inAir = (unit->physicalState & CSolidObject::PHYS_IN_AIR) != 0;
		unit->UpdateDirVectors(onGround, inAir, unit->unitDef->upDirSmoothing);
		unit->UpdateMidAndAimPos();
	}

	// Compared with the last position accepted, so tiny steps add up until they count. A pending
	// notification still goes out for a unit that stands still.
	if (unit->pos.equals(oldPos, ScriptEps)) {
		CheckNotify();
		return false;
	}

	oldPos = unit->pos;
	if (!noBlocking)
		unit->Block();
	// Comes after blocking because it may destroy this object; only a constant is returned
	// afterwards.
	CheckNotify();
	return true;
}

bool CScriptMoveType::CheckLimits()
{
	CUnit* unit = owner;
	// Works on copies, so the comparison below can tell whether an axis was out of the box. With a
	// maximum of 100, a unit at 104 gets 100 and no speed on that axis; the other axes keep
	// theirs.
	float3 pos = unit->pos;
	float3 vel = float3(unit->speed);

	for (int axis = 0; axis < 3; ++axis) {
		if (pos[axis] < mins[axis]) {
			pos[axis] = mins[axis];
			vel[axis] = 0.0f;
		}
		if (maxs[axis] < pos[axis]) {
			pos[axis] = maxs[axis];
			vel[axis] = 0.0f;
		}
	}
	if (pos.equals(unit->pos, ScriptEps))
		return false;

	if (limitsStop) {
		unit->Move(pos, false);
		unit->SetVelocityAndSpeed(vel);
	}
	if (!trackLimits)
		return false;

	// One notification is held at a time, so this replaces a ground hit from the same Update.
	scriptNotify = NotifyHitLimit;
	return CheckNotify();
}

bool CScriptMoveType::CheckNotify()
{
	if (scriptNotify == NotifyNone)
		return false;

	// Copied because owner is a member and is gone once script control ends.
	CUnit* unit = owner;
	if (eventHandler.MoveCtrlNotify(unit, scriptNotify)) {
		// Destroys this object: nothing of it may be touched afterwards.
		unit->DisableScriptMoveType();
		return true;
	}
	scriptNotify = NotifyNone;
	return false;
}

void CScriptMoveType::SetPhysics(const float3& pos, const float3& vel, const float3& rotation)
{
	// False makes this an absolute position; Update passes true to move by an offset.
	owner->Move(pos, false);
	velVec = vel;
	owner->SetVelocityAndSpeed(velVec);
	rot = rotation;
	owner->SetDirVectorsEuler(rot);
}

void CScriptMoveType::SetPosition(const float3& pos)
{
	owner->Move(pos, false);
}

void CScriptMoveType::SetVelocity(const float3& vel)
{
	velVec = vel;
	owner->SetVelocityAndSpeed(velVec);
}

void CScriptMoveType::SetRelativeVelocity(const float3& vel)
{
	relVel = vel;
	// A velocity of practically zero switches the term off, so Update skips its work.
	useRelVel = !relVel.equals(float3(), ScriptEps);
}

void CScriptMoveType::SetRotationVelocity(const float3& vel)
{
	rotVel = vel;
	useRotVel = !rotVel.equals(float3(), ScriptEps);
}

void CScriptMoveType::SetRotation(const float3& rotation)
{
	rot = rotation;
	owner->SetDirVectorsEuler(rot);
}

void CScriptMoveType::SetHeading(short heading)
{
	owner->SetHeading(heading);
	// The unit tilts with the ground only if slope tracking is on. The angles in rot are not
	// changed, so a running rotation velocity sets the direction from rot again on the next
	// Update.
	owner->UpdateDirVectors(trackSlope, false, 0.0f);
	owner->UpdateMidAndAimPos();
}

void CScriptMoveType::SetNoBlocking(bool state)
{
	// Remembered because Update blocks the unit after each change of position unless this is set.
	noBlocking = state;
	if (noBlocking)
		owner->UnBlock();
	else
		owner->Block();
}
