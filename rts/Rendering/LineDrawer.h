// The command lines of the frame as line strips of coloured points: a strip
// begins at the current point in the current colour (Restart) and each
// DrawLine extends it. The drawing of the strips takes them and empties the
// list. One instance, `lineDrawer`. Unsynced; main thread only.
#pragma once

#include "System/float3.h"

#include <array>
#include <vector>

class CLineDrawer {
public:
	using Color = std::array<float, 4>;
	struct Point {
		float3 pos;
		Color color;
	};

	void SetCurrentPoint(const float3& pos) { currentPoint = pos; }
	void SetCurrentColor(const Color& color) { currentColor = color; }
	/// A new strip at the current point with the current colour.
	void Restart() { strips.push_back({{currentPoint, currentColor}}); }
	/// Extends the strip to pos in that colour; pos becomes the current point.
	void DrawLine(const float3& pos, const Color& color)
	{
		if (strips.empty())
			Restart();
		strips.back().push_back({pos, color});
		currentPoint = pos;
	}
	void Clear() { strips.clear(); }

	float3 currentPoint;
	Color currentColor = {1.0f, 1.0f, 1.0f, 1.0f};
	std::vector<std::vector<Point>> strips;
};

inline CLineDrawer lineDrawer;
