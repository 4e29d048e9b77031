// The box of a laid-out element (content size and margin, border and padding
// edges) and the render box that drawing code fills (an area's size with the
// borders and corner radii around it). Plain values; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
class Box {
public:
	Vector2f GetSize(BoxArea area = BoxArea::Content) const;
	/// The width of one edge of an area (margin, border or padding).
	float GetEdge(BoxArea area, BoxEdge edge) const;
	/// The top-left of an area relative to the top-left of the border area.
	Vector2f GetPosition(BoxArea area) const;
	/// The sum of the edges from the border area's outside in to `area`, on one side.
	float GetCumulativeEdge(BoxArea area, BoxEdge edge) const;
	void SetContent(Vector2f size) { content = size; }
	void SetEdge(BoxArea area, BoxEdge edge, float size);
	bool operator==(const Box& o) const;

private:
	Vector2f content;
	/// Margin, border and padding; top, right, bottom, left.
	float edges[3][4] = {};
};

class RenderBox {
public:
	RenderBox() = default;
	RenderBox(Vector2f fill_size, Vector2f border_offset, const float border_widths[4], const float border_radius[4]);
	Vector2f GetFillSize() const { return fillSize; }
	/// The top-left of the border area relative to the top-left of the fill area.
	Vector2f GetBorderOffset() const { return borderOffset; }
	/// Top, right, bottom, left: the widths between the fill area and the border area's outside.
	const float* GetBorderWidths() const { return borderWidths; }
	/// Top-left, top-right, bottom-right, bottom-left radii of the border area's outside.
	const float* GetBorderRadius() const { return borderRadius; }

private:
	Vector2f fillSize;
	Vector2f borderOffset;
	float borderWidths[4] = {};
	float borderRadius[4] = {};
};
} // namespace Rml
