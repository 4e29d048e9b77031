/*
 * Advances critically damped springs by one time step. Callers turn a half-life into the damping
 * term y, and y with dt into the decay factor eydt, then pass both to a step. The vector forms run
 * the scalar step once per component.
 */
#include "System/SpringDampers.h"

namespace {
constexpr float FourLn2 = 2.7725887f;
} // namespace

float halflife_to_damping(float halflife, float eps)
{
	return FourLn2 / (halflife + eps);
}

float fast_negexp(float x)
{
	return 1.0f / ((0.48f * x * x + (x + 1.0f)) + 0.235f * x * x * x);
}

float spring_damper_damping(float halflife)
{
	return (FourLn2 / (halflife + 1e-5f)) * 0.5f;
}

float spring_damper_eydt(float y, float dt)
{
	return fast_negexp(y * dt);
}

void simple_spring_damper_exact(float& x, float& v, float goal, float y, float eydt, float dt)
{
	const float j0 = x - goal;
	// Both terms come from the old x and v, so they must be taken before x is overwritten.
	const float j1 = j0 * y + v;
	x = (j0 + j1 * dt) * eydt + goal;
	v = (v - (y * j1) * dt) * eydt;
}

void simple_spring_damper_exact_vector_part(float& x, float& v, float goal, float y, float eydt, float dt)
{
	simple_spring_damper_exact(x, v, goal, y, eydt, dt);
}

void simple_spring_damper_exact_vector(float3& x, float3& v, const float3& goal, float y, float eydt, float dt)
{
	for (int c = 0; c < 3; c++)
		simple_spring_damper_exact_vector_part(x[c], v[c], goal[c], y, eydt, dt);
}

void timed_spring_damper_exact_vector(float3& x, float3& v, float3& xi, const float3& goal, float tGoal, float halflife,
                                      float y, float eydt, float dt, float apprehension)
{
	const float tFuture = apprehension * halflife + dt;
	// The clamp to dt makes xi land on the goal rather than pass it: with 0.1 left and dt 0.5 it
	// moves exactly the remaining distance.
	const float tMin = (tGoal < dt) ? dt : tGoal;
	for (int c = 0; c < 3; c++) {
		const float vGoal = (goal[c] - xi[c]) / tMin;
		const float target = (tFuture < tGoal) ? xi[c] + vGoal * tFuture : goal[c];
		simple_spring_damper_exact_vector_part(x[c], v[c], target, y, eydt, dt);
		xi[c] = xi[c] + vGoal * dt;
	}
}
