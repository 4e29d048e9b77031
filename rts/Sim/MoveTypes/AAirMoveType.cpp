#include "Sim/MoveTypes/AAirMoveType.h"

#include "Sim/Units/Unit.h"

CR_BIND_DERIVED_ABSTRACT(AAirMoveType, AMoveType)
CR_REG_METADATA(AAirMoveType, (CR_MEMBER(aircraftState), CR_MEMBER(landPos), CR_MEMBER(landRadiusSq), CR_MEMBER(wantedHeight),
                               CR_MEMBER(orgWantedHeight), CR_MEMBER(accRate), CR_MEMBER(decRate), CR_MEMBER(myGravity),
                               CR_MEMBER(collide), CR_MEMBER(useSmoothMesh), CR_MEMBER(autoLand)))

AAirMoveType::AAirMoveType(CUnit* owner) : AMoveType(owner)
{
	if (owner != nullptr)
		Connect();
}

void AAirMoveType::ChangeState(AircraftState state)
{
	aircraftState = state;
	if (owner == nullptr)
		return;
	uint32_t& bits = owner->physicalState;
	if (state == AircraftState::Landed)
		bits &= ~(CSolidObject::PHYS_MOVING | CSolidObject::PHYS_FLYING);
	else
		bits |= CSolidObject::PHYS_MOVING;
	if (state == AircraftState::Takeoff)
		bits |= CSolidObject::PHYS_FLYING;
	if (state == AircraftState::Crashing)
		bits |= CSolidObject::PHYS_CRASHING;
	else
		bits &= ~CSolidObject::PHYS_CRASHING;
}

bool AAirMoveType::SetAirMemberValue(uint32_t key, void* value)
{
	const auto number = [value] { return *static_cast<const float*>(value); };
	const auto flag = [value] { return *static_cast<const bool*>(value); };
	if (key == MemberKey("collide")) {
		collide = flag();
	} else if (key == MemberKey("useSmoothMesh")) {
		useSmoothMesh = flag();
	} else if (key == MemberKey("wantedHeight")) {
		wantedHeight = number();
		orgWantedHeight = wantedHeight;
	} else if (key == MemberKey("accRate")) {
		accRate = number();
	} else if (key == MemberKey("decRate")) {
		decRate = number();
	} else {
		return false;
	}
	return true;
}

AMoveType::MemberKind AAirMoveType::GetAirMemberKind(uint32_t key) const
{
	if (key == MemberKey("collide") || key == MemberKey("useSmoothMesh"))
		return MemberKind::Flag;
	if (key == MemberKey("wantedHeight") || key == MemberKey("accRate") || key == MemberKey("decRate"))
		return MemberKind::Number;
	return MemberKind::None;
}
