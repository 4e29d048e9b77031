// The build stages of a unit under construction: the horizontal bands of its
// model drawn as a nano-coloured wire frame, a flat nano band and the finished
// part, rising with the build progress, and their colours pulsing with the
// simulation frame. Plain arithmetic, recomputed for every drawn unit; any
// thread. Unsynced.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <array>

/// A clip plane (a, b, c, d) keeping the points with a·x + b·y + c·z + d >= 0.
using BuildClipPlane = std::array<double, 4>;

struct SBuildStagePlanes {
	BuildClipPlane upper;
	BuildClipPlane lower;
};

struct SBuildStages {
	SBuildStagePlanes wire;
	SBuildStagePlanes flat;
	/// Only the upper plane applies to the finished part.
	SBuildStagePlanes fill;
	bool drawFlat = false;
	bool drawFill = false;
	float4 wireColor;
	float4 flatColor;
};

/// The nano colour of the finished part and of everything drawn after the stages.
inline constexpr float4 BuildStageDoneColor = {1.0f, 1.0f, 1.0f, 0.0f};

/// The colour pulse of simulation frame f: from about 1.002 down to 0.5 and back over 64 frames.
float BuildStagePulse(int frameNum);
/// The stages of a unit at build progress p (0..1) whose model is `height` tall, with the nano
/// base colour `nanoColor`, at simulation frame `frameNum`.
SBuildStages CalcBuildStages(float progress, float height, int frameNum, const float3& nanoColor);
