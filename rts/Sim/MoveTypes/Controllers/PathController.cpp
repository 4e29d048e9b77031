/*
 * Limits how much a unit's speed and heading change in one frame, and gives no change while its
 * owner is airborne. The results are returned for the caller to apply; the accelerating turn also
 * reads and writes the caller's turn speed, so that value must persist between frames.
 */
#include "Sim/MoveTypes/Controllers/PathController.h"

#include "Sim/Units/Unit.h"

#include <algorithm>
#include <cmath>

bool GMTDefaultPathController::OwnerInAir() const
{
	return owner != nullptr && (owner->physicalState & CSolidObject::PHYS_IN_AIR) != 0;
}

float GMTDefaultPathController::GetDeltaSpeed(unsigned int, float targetSpeed, float currentSpeed, float maxAccRate,
                                              float maxDecRate, bool wantReverse, bool isReversing) const
{
	// Both speeds are compared in the direction of travel, so braking a reversing
	// unit is a deceleration like braking a forward one.
	const float target = wantReverse ? -targetSpeed : targetSpeed;
	// Reversing at 2 towards a reverse target of 3 with maxAccRate 0.5: current is -2, target -3,
	// diff 1, delta 0.5, and the last flip returns -0.5.
	const float current = isReversing ? -currentSpeed : currentSpeed;
	const float diff = isReversing ? (current - target) : (target - current);
	const float mag = std::fabs(diff);
	float delta = (diff >= 0.0f) ? std::min(maxAccRate, mag) : -std::min(maxDecRate, mag);
	if (isReversing)
		delta = -delta;
	return OwnerInAir() ? 0.0f : delta;
}

short GMTDefaultPathController::GetDeltaHeading(unsigned int, short newHeading, short oldHeading,
                                                float maxTurnRate) const
{
	// The narrowing to short wraps, so the turn goes the short way round: from 32000 to -32000 the
	// difference is 1536, not -64000.
	const short diff = static_cast<short>(newHeading - oldHeading);
	const short rate = static_cast<short>(maxTurnRate);
	const short delta = (diff > 0) ? std::min(diff, rate) : std::max(diff, static_cast<short>(-rate));
	return OwnerInAir() ? 0 : delta;
}

short GMTDefaultPathController::GetDeltaHeading(unsigned int, short newHeading, short oldHeading, float maxTurnSpeed,
                                                float maxTurnAccel, float turnBrakeDist, float* turnSpeed) const
{
	const float speed = *turnSpeed;
	const bool turning = std::fabs(speed) >= maxTurnAccel;
	// Where the heading would come to rest if the turn were braked now.
	const float brake = turning ? ((speed > 0.0f) ? turnBrakeDist : -turnBrakeDist) : 0.0f;
	const short restHeading = static_cast<short>(static_cast<int>(oldHeading + brake));
	const short diff = static_cast<short>(newHeading - restHeading);
	const float step = std::min(maxTurnAccel, std::fabs(static_cast<float>(diff))) * ((diff > 0) ? 1.0f : -1.0f);

	float next = turning ? (speed + step) : step;
	if (OwnerInAir())
		next = 0.0f;
	next = std::clamp(next, -maxTurnSpeed, maxTurnSpeed);
	*turnSpeed = next;
	// The fraction stays in turnSpeed: 2.7 turns the heading by 2 and is kept as 2.7.
	return static_cast<short>(next);
}

bool GMTDefaultPathController::IgnoreTerrain(const MoveDef&, const float3&) const
{
	return OwnerInAir();
}
