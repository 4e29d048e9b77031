#include "Rendering/Units/UnitBuildStages.h"

#include <cstdlib>

float BuildStagePulse(int frameNum)
{
	// the remainder of a negative frame (before the game starts) counts as its positive twin
	const int phase = ((frameNum % 64) + 64) % 64;
	return static_cast<float>(std::abs(128 - 4 * phase)) / 255.0f + 0.5f;
}

SBuildStages CalcBuildStages(float progress, float height, int frameNum, const float3& nanoColor)
{
	const double p = progress;
	const double h = height;
	const float g = BuildStagePulse(frameNum);
	SBuildStages s;
	s.wire = {{0.0, -1.0, 0.0, 3.0 * p * h}, {0.0, 1.0, 0.0, -(10.0 * p - 9.0) * h}};
	s.flat = {{0.0, -1.0, 0.0, (3.0 * p - 1.0) * h}, {0.0, 1.0, 0.0, -(3.0 * p - 2.0) * h}};
	s.fill = {{0.0, -1.0, 0.0, (3.0 * p - 2.0) * h}, {0.0, 1.0, 0.0, 0.0}};
	// the thresholds are the single-precision thirds, compared strictly
	s.drawFlat = progress > (1.0f / 3.0f);
	s.drawFill = progress > (2.0f / 3.0f);
	s.wireColor = float4(nanoColor.x * g, nanoColor.y * g, nanoColor.z * g, 1.0f);
	const float f = 1.5f - g;
	s.flatColor = float4(nanoColor.x * f, nanoColor.y * f, nanoColor.z * f, 1.0f);
	return s;
}
