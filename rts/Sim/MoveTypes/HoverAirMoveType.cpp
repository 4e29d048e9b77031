#include "Sim/MoveTypes/HoverAirMoveType.h"

CR_BIND_DERIVED(CHoverAirMoveType, AAirMoveType)
CR_REG_METADATA(CHoverAirMoveType, (CR_CONTAINER(owner), CR_MEMBER(flyState), CR_MEMBER(goalDistance), CR_MEMBER(currentBank),
                                    CR_MEMBER(currentPitch), CR_MEMBER(turnRate), CR_MEMBER(altitudeRate), CR_MEMBER(maxDrift),
                                    CR_MEMBER(bankingAllowed), CR_MEMBER(airStrafe), CR_MEMBER(dontLand),
                                    CR_MEMBER(wantToStop), CR_MEMBER(forceHeading), CR_MEMBER(forcedHeading)))

namespace {
struct SHoverNumberMember {
	const char* name;
	float CHoverAirMoveType::*member;
};
struct SHoverFlagMember {
	const char* name;
	bool CHoverAirMoveType::*member;
};
const SHoverNumberMember hoverNumbers[] = {
    {"turnRate", &CHoverAirMoveType::turnRate},
    {"altitudeRate", &CHoverAirMoveType::altitudeRate},
    {"currentBank", &CHoverAirMoveType::currentBank},
    {"currentPitch", &CHoverAirMoveType::currentPitch},
    {"maxDrift", &CHoverAirMoveType::maxDrift},
};
const SHoverFlagMember hoverFlags[] = {
    {"airStrafe", &CHoverAirMoveType::airStrafe},
    {"bankingAllowed", &CHoverAirMoveType::bankingAllowed},
};
} // namespace

bool CHoverAirMoveType::SetMemberValue(unsigned int key, void* value)
{
	if (AMoveType::SetMemberValue(key, value) || SetAirMemberValue(key, value))
		return true;
	if (key == MemberKey("dontLand")) {
		SetAllowLanding(!*static_cast<const bool*>(value));
		return true;
	}
	for (const SHoverFlagMember& m : hoverFlags) {
		if (key == MemberKey(m.name)) {
			this->*m.member = *static_cast<const bool*>(value);
			return true;
		}
	}
	for (const SHoverNumberMember& m : hoverNumbers) {
		if (key == MemberKey(m.name)) {
			this->*m.member = *static_cast<const float*>(value);
			return true;
		}
	}
	return false;
}

AMoveType::MemberKind CHoverAirMoveType::GetMemberKind(uint32_t key) const
{
	if (const MemberKind kind = AMoveType::GetMemberKind(key); kind != MemberKind::None)
		return kind;
	if (const MemberKind kind = GetAirMemberKind(key); kind != MemberKind::None)
		return kind;
	if (key == MemberKey("dontLand"))
		return MemberKind::Flag;
	for (const SHoverFlagMember& m : hoverFlags) {
		if (key == MemberKey(m.name))
			return MemberKind::Flag;
	}
	for (const SHoverNumberMember& m : hoverNumbers) {
		if (key == MemberKey(m.name))
			return MemberKind::Number;
	}
	return MemberKind::None;
}

void CHoverAirMoveType::StartMoving(float3 moveGoalPos, float moveGoalRadius)
{
	(void)moveGoalRadius;
	SetGoal(moveGoalPos);
	wantToStop = false;
	forceHeading = false;
	wantedHeight = orgWantedHeight;
	progressState = Active;
}

void CHoverAirMoveType::StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed)
{
	(void)speed;
	StartMoving(moveGoalPos, moveGoalRadius);
}

void CHoverAirMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRawMove)
{
	(void)callScript, (void)hardStop, (void)cancelRawMove;
	if (aircraftState != AircraftState::Landed)
		forceHeading = false;
	wantToStop = true;
	wantedHeight = orgWantedHeight;
	if (progressState != Failed)
		progressState = Done;
}

void CHoverAirMoveType::SetAllowLanding(bool allowLanding)
{
	dontLand = !allowLanding;
	if (allowLanding && autoLand)
		return;
	if (aircraftState != AircraftState::Landed && aircraftState != AircraftState::Landing)
		return;
	if (!forceHeading)
		SetState(AircraftState::Hovering);
}

void CHoverAirMoveType::Takeoff()
{
	if (aircraftState == AircraftState::Landed || aircraftState == AircraftState::Landing)
		SetState(AircraftState::Takeoff);
}

void CHoverAirMoveType::Land()
{
	if (aircraftState != AircraftState::Landed)
		SetState(AircraftState::Landing);
}

void CHoverAirMoveType::UpdateLanded()
{
	if (progressState != Failed)
		progressState = Done;
}
