#include "Sim/MoveTypes/StrafeAirMoveType.h"

CR_BIND_DERIVED(CStrafeAirMoveType, AAirMoveType)
CR_REG_METADATA(CStrafeAirMoveType, (CR_CONTAINER(owner)))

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
