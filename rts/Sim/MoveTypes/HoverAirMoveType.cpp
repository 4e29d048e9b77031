#include "Sim/MoveTypes/HoverAirMoveType.h"

CR_BIND_DERIVED(CHoverAirMoveType, AAirMoveType)
CR_REG_METADATA(CHoverAirMoveType, (CR_CONTAINER(owner)))

void CHoverAirMoveType::StartMoving(float3 moveGoalPos, float moveGoalRadius)
{
	(void)moveGoalRadius;
	SetGoal(moveGoalPos);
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
	progressState = Done;
}
