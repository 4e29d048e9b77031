// Critically damped springs integrated exactly, parametrised by a half-life:
// the camera controllers move values and vectors towards their goals with
// these. Free functions without state; any thread. Float arithmetic in a fixed
// grouping, so results are reproducible, but no synced code uses them.
#pragma once

#include "System/float3.h"

/// 4 ln 2 / (halflife + eps).
float halflife_to_damping(float halflife, float eps = 1e-5f);
/// A rational approximation of e^-x for x >= 0, cheaper than exp.
float fast_negexp(float x);
/// The damping term y: half of the damping coefficient for this half-life.
float spring_damper_damping(float halflife);
/// The decay factor over one step of length dt.
float spring_damper_eydt(float y, float dt);

/// One exact step of the critically damped oscillator towards goal; x and v
/// are updated in place. dt = 0 with eydt = 1 leaves both unchanged.
void simple_spring_damper_exact(float& x, float& v, float goal, float y, float eydt, float dt);
/// The same step, in the form used per vector component.
void simple_spring_damper_exact_vector_part(float& x, float& v, float goal, float y, float eydt, float dt);
/// The scalar step for the x, then y, then z components.
void simple_spring_damper_exact_vector(float3& x, float3& v, const float3& goal, float y, float eydt, float dt);
/// A step that aims to reach goal at time tGoal: the intermediate goal xi moves
/// linearly towards goal, and the spring follows a point `apprehension`
/// half-lives ahead of it.
void timed_spring_damper_exact_vector(float3& x, float3& v, float3& xi, const float3& goal, float tGoal, float halflife,
                                      float y, float eydt, float dt, float apprehension);
