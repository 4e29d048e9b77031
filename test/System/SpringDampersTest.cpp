// The critically damped spring functions: the exponential approximation, the
// exact step and its fixed points, and the timed vector step.
#include "System/SpringDampers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
TEST(SpringDampers, FastNegexpApproximatesTheDecayingExponential)
{
	struct Case {
		const char* why;
		float x;
		float expected;
		float tolerance;
	};
	// The row at one pins the approximation's own value, 0.36832, not e^-1 = 0.36788; its
	// tolerance of 1e-6 would reject the true exponential. Zero must give exactly 1.
	const Case cases[] = {
	    {"no decay at zero", 0.0f, 1.0f, 0.0f},
	    {"1/2.715 at one", 1.0f, 1.0f / 2.715f, 1e-6f},
	    {"close to e^-x for small x", 0.1f, std::exp(-0.1f), 2e-4f},
	    {"within a tenth of e^-x at two", 2.0f, std::exp(-2.0f), 0.1f * std::exp(-2.0f)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_NEAR(c.expected, fast_negexp(c.x), c.tolerance);
	}
	// The decay factor depends only on the product of damping and time: 1.5 * 2 = 3.
	EXPECT_EQ(fast_negexp(3.0f), spring_damper_eydt(1.5f, 2.0f));
}

TEST(SpringDampers, DampingFollowsTheHalfLife)
{
	// The default adds 1e-5 to the half-life, which keeps a half-life of zero from dividing by
	// zero. The second argument replaces that amount, so 1 + 1 gives the divisor 2 below.
	EXPECT_FLOAT_EQ(2.7725887f / (0.5f + 1e-5f), halflife_to_damping(0.5f));
	EXPECT_FLOAT_EQ(2.7725887f / 2.0f, halflife_to_damping(1.0f, 1.0f));
	EXPECT_FLOAT_EQ(halflife_to_damping(0.5f) * 0.5f, spring_damper_damping(0.5f));
}

TEST(SpringDampers, StepHasFixedPoints)
{
	struct Case {
		const char* why;
		float x, v, goal, y, eydt, dt;
	};
	const Case cases[] = {
	    {"zero time with no decay", 3.0f, -2.0f, 10.0f, 1.4f, 1.0f, 0.0f},
	    {"at rest on the goal", 5.0f, 0.0f, 5.0f, 1.4f, spring_damper_eydt(1.4f, 0.1f), 0.1f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The step updates x and v through references, so each row is copied first. Exact equality
		// is intended: a spring at rest must not drift.
		float x = c.x, v = c.v;
		simple_spring_damper_exact(x, v, c.goal, c.y, c.eydt, c.dt);
		EXPECT_EQ(c.x, x);
		EXPECT_EQ(c.v, v);
	}
}

TEST(SpringDampers, RepeatedStepsSettleOnTheGoalWithoutOvershoot)
{
	const float halflife = 0.2f;
	const float y = spring_damper_damping(halflife);
	const float dt = 1.0f / 30.0f;
	// The factor is computed once for all steps, which is valid only while y and dt stay the same.
	const float eydt = spring_damper_eydt(y, dt);
	float3 x(0, 0, 0), v(0, 0, 0);
	const float3 goal(10, -5, 1);
	float previous = x.distance(goal);
	// 90 steps of 1/30 s make 3 s, fifteen half-lives. An overshoot would show up as a distance
	// that grows again.
	for (int i = 0; i < 90; i++) {
		simple_spring_damper_exact_vector(x, v, goal, y, eydt, dt);
		const float distance = x.distance(goal);
		EXPECT_LE(distance, previous) << "step " << i;
		previous = distance;
	}
	EXPECT_TRUE(x.equals(goal, float3(1e-2f, 1e-2f, 1e-2f))) << x.str();

	// Components are independent steps of the scalar damper.
	float sx = 0.0f, sv = 0.0f;
	float3 vx(0, 0, 0), vv(0, 0, 0);
	simple_spring_damper_exact(sx, sv, 10.0f, y, eydt, dt);
	simple_spring_damper_exact_vector(vx, vv, goal, y, eydt, dt);
	EXPECT_EQ(sx, vx.x);
	EXPECT_EQ(sv, vv.x);
}

TEST(SpringDampers, TimedStepAimsAtTheFinalGoalWhenItIsDue)
{
	const float y = spring_damper_damping(0.3f);
	const float dt = 0.05f;
	const float eydt = spring_damper_eydt(y, dt);
	const float3 goal(4, 8, -2);

	// Due within this step: xi lands on the goal and the spring aims straight at it.
	float3 x(1, 1, 1), v(0, 0, 0), xi(1, 1, 1);
	// Only 0.01 is left, less than the step of 0.05.
	timed_spring_damper_exact_vector(x, v, xi, goal, 0.01f, 0.3f, y, eydt, dt, 2.0f);
	EXPECT_TRUE(xi.equals(goal, float3(1e-6f, 1e-6f, 1e-6f))) << xi.str();
	float3 directX(1, 1, 1), directV(0, 0, 0);
	simple_spring_damper_exact_vector(directX, directV, goal, y, eydt, dt);
	// Bitwise equality requires the due step to perform the same arithmetic as the plain spring.
	EXPECT_TRUE(x.binarySame(directX));

	// Due later: xi moves a dt-sized share of the way.
	float3 lx(0, 0, 0), lv(0, 0, 0), lxi(0, 0, 0);
	timed_spring_damper_exact_vector(lx, lv, lxi, goal, 1.0f, 0.1f, y, eydt, dt, 2.0f);
	// With 1.0 left and a step of 0.05, xi covers 0.05 / 1.0 of the way, to (0.2, 0.4, -0.1).
	EXPECT_TRUE(lxi.equals(goal * dt, float3(1e-6f, 1e-6f, 1e-6f))) << lxi.str();
}
} // namespace
