/*
 * Places the children of a row or a column inside the element's rectangle and strokes the optional
 * outline. A geometry pass first adds up the extents of the fixed children, then divides what the
 * borders and gaps leave among the others, and last walks along the axis giving each child its
 * position and size. Across the axis each child, fixed or not, gets the full inner extent.
 */
#include "Interface/Menu/agui/Layout.h"

#include "Rendering/GL/myGL.h"
#include "System/Color.h"

#include <algorithm>

namespace agui {

void Layout::DrawBorder(const GuiElement& self) const
{
	if (borderWidth <= 0.0f)
		return;
	glLineWidth(borderWidth);
	self.DrawBox(GL_LINE_LOOP, MakeColor(255, 255, 255, AlphaByte(self.Opacity())));
}

void HorizontalLayout::GeometryChangeSelf()
{
	if (children.empty())
		return;

	unsigned fixedCount = 0;
	unsigned totalWeight = 0;
	float fixedWidth = 0.0f;
	for (const GuiElement* child : children) {
		totalWeight += child->weight;
		if (child->IsFixedSize()) {
			++fixedCount;
			fixedWidth += child->GetSize()[0];
		}
	}
	// When all children are fixed at weight 1 the difference is 0; the floor of 1 keeps the
	// division below valid.
	const float shares = float(std::max(totalWeight - fixedCount, 1u));
	// Two loose children of weight 1 in a width of 1.0 with the default spacings get (1.0 - 0.005
	// - 0.01) / 2 = 0.4925 each.
	const float unit = (size[0] - float(totalWeight - 1) * itemSpacing - 2.0f * borderSpacing - fixedWidth) / shares;

	const float height = size[1] - 2.0f * borderSpacing;
	float x = pos[0] + borderSpacing;
	for (GuiElement* child : children) {
		child->SetPos(x, pos[1] + borderSpacing);
		if (child->IsFixedSize()) {
			const float width = child->GetSize()[0];
			// The flag is passed again because SetSize takes a size as not fixed by default.
			child->SetSize(width, height, true);
			x += width + itemSpacing;
		} else {
			const float width = float(child->weight) * unit;
			child->SetSize(width, height, false);
			x += width + itemSpacing;
		}
	}
}

void VerticalLayout::GeometryChangeSelf()
{
	if (children.empty())
		return;

	const auto n = children.size();
	std::size_t fixedCount = 0;
	float fixedHeight = 0.0f;
	for (const GuiElement* child : children) {
		if (child->IsFixedSize()) {
			++fixedCount;
			fixedHeight += child->GetSize()[1];
		}
	}
	// With every child fixed the quotient is never used.
	const float unit = fixedCount == n ? 0.0f
	                                   : (size[1] - float(n - 1) * itemSpacing - 2.0f * borderSpacing - fixedHeight) /
	                                         float(n - fixedCount);

	const float width = size[0] - 2.0f * borderSpacing;
	float y = pos[1] + borderSpacing;
	// From the last child up, so the first ends at the top.
	for (auto it = children.rbegin(); it != children.rend(); ++it) {
		GuiElement* child = *it;
		child->SetPos(pos[0] + borderSpacing, y);
		if (child->IsFixedSize()) {
			const float height = child->GetSize()[1];
			child->SetSize(width, height, true);
			y += height + itemSpacing;
		} else {
			child->SetSize(width, unit, false);
			y += unit + itemSpacing;
		}
	}
}

} // namespace agui
