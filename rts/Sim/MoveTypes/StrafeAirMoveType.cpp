#include "Sim/MoveTypes/StrafeAirMoveType.h"

#include <algorithm>

CR_BIND_DERIVED(CStrafeAirMoveType, AAirMoveType)
CR_REG_METADATA(CStrafeAirMoveType, (CR_CONTAINER(owner), CR_MEMBER(turnRadius), CR_MEMBER(maxBank), CR_MEMBER(maxPitch),
                                     CR_MEMBER(maxAileron), CR_MEMBER(maxElevator), CR_MEMBER(maxRudder),
                                     CR_MEMBER(attackSafetyDistance), CR_MEMBER(maneuverBlockTime), CR_MEMBER(loopbackAttack)))

namespace {
struct SStrafeNumberMember {
	const char* name;
	float CStrafeAirMoveType::*member;
};
// "maxAcc" and "maxDec" are older names of the rates.
const SStrafeNumberMember strafeNumbers[] = {
    {"turnRadius", &CStrafeAirMoveType::turnRadius},
    {"maxBank", &CStrafeAirMoveType::maxBank},
    {"maxPitch", &CStrafeAirMoveType::maxPitch},
    {"maxAileron", &CStrafeAirMoveType::maxAileron},
    {"maxElevator", &CStrafeAirMoveType::maxElevator},
    {"maxRudder", &CStrafeAirMoveType::maxRudder},
    {"attackSafetyDistance", &CStrafeAirMoveType::attackSafetyDistance},
    {"myGravity", &CStrafeAirMoveType::myGravity},
    {"maxAcc", &CStrafeAirMoveType::accRate},
    {"maxDec", &CStrafeAirMoveType::decRate},
};
} // namespace

bool CStrafeAirMoveType::SetMemberValue(unsigned int key, void* value)
{
	if (AMoveType::SetMemberValue(key, value) || SetAirMemberValue(key, value))
		return true;
	if (key == MemberKey("loopbackAttack")) {
		loopbackAttack = *static_cast<const bool*>(value);
		return true;
	}
	if (key == MemberKey("maneuverBlockTime")) {
		const float frames = *static_cast<const float*>(value);
		maneuverBlockTime = static_cast<int>(std::clamp(frames, -2147483648.0f, 2147483520.0f));
		return true;
	}
	for (const SStrafeNumberMember& m : strafeNumbers) {
		if (key == MemberKey(m.name)) {
			this->*m.member = *static_cast<const float*>(value);
			return true;
		}
	}
	return false;
}

AMoveType::MemberKind CStrafeAirMoveType::GetMemberKind(uint32_t key) const
{
	if (const MemberKind kind = AMoveType::GetMemberKind(key); kind != MemberKind::None)
		return kind;
	if (const MemberKind kind = GetAirMemberKind(key); kind != MemberKind::None)
		return kind;
	if (key == MemberKey("loopbackAttack"))
		return MemberKind::Flag;
	if (key == MemberKey("maneuverBlockTime"))
		return MemberKind::Number;
	for (const SStrafeNumberMember& m : strafeNumbers) {
		if (key == MemberKey(m.name))
			return MemberKind::Number;
	}
	return MemberKind::None;
}

void CStrafeAirMoveType::StartMoving(float3 moveGoalPos, float moveGoalRadius)
{
	(void)moveGoalRadius;
	SetGoal(moveGoalPos);
	progressState = Active;
}

void CStrafeAirMoveType::StartMoving(float3 moveGoalPos, float moveGoalRadius, float speed)
{
	(void)speed;
	StartMoving(moveGoalPos, moveGoalRadius);
}

void CStrafeAirMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRawMove)
{
	(void)callScript, (void)hardStop, (void)cancelRawMove;
	progressState = Done;
}
