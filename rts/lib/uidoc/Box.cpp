/*
 * Derives sizes, edge widths and positions of the nested areas of a box from its content size and
 * three rows of edges. The rows run from the outside in, so sizes grow by walking them backwards
 * from padding. Positions are measured from the border area's top-left corner, which puts the
 * margin at negative coordinates.
 */
#include "lib/uidoc/Box.h"

namespace Rml {
namespace {
// Every area but margin and border yields 2, so callers must deal with Content and Auto first.
int AreaIndex(BoxArea area)
{
	return area == BoxArea::Margin ? 0 : area == BoxArea::Border ? 1 : 2;
}
} // namespace

Vector2f Box::GetSize(BoxArea area) const
{
	Vector2f size = content;
	if (area == BoxArea::Content || area == BoxArea::Auto)
		return size;
	// Content 100 wide with padding 5 and border 1 per side gives 110 for Padding and 112 for
	// Border.
	for (int a = 2; a >= AreaIndex(area); --a) {
		size.x += edges[a][1] + edges[a][3];
		size.y += edges[a][0] + edges[a][2];
	}
	return size;
}

float Box::GetEdge(BoxArea area, BoxEdge edge) const
{
	if (area == BoxArea::Content || area == BoxArea::Auto)
		return 0.0f;
	return edges[AreaIndex(area)][static_cast<int>(edge)];
}

Vector2f Box::GetPosition(BoxArea area) const
{
	switch (area) {
	case BoxArea::Margin: return {-edges[0][3], -edges[0][0]};
	case BoxArea::Border: return {0.0f, 0.0f};
	case BoxArea::Padding: return {edges[1][3], edges[1][0]};
	default: return {edges[1][3] + edges[2][3], edges[1][0] + edges[2][0]};
	}
}

float Box::GetCumulativeEdge(BoxArea area, BoxEdge edge) const
{
	const int e = static_cast<int>(edge);
	switch (area) {
	case BoxArea::Margin: return -edges[0][e];
	case BoxArea::Border: return 0.0f;
	case BoxArea::Padding: return edges[1][e];
	default: return edges[1][e] + edges[2][e];
	}
}

void Box::SetEdge(BoxArea area, BoxEdge edge, float size)
{
	if (area == BoxArea::Content || area == BoxArea::Auto)
		return;
	edges[AreaIndex(area)][static_cast<int>(edge)] = size;
}

bool Box::operator==(const Box& o) const
{
	if (!(content == o.content))
		return false;
	// Exact comparison without tolerance; a NaN edge makes a box unequal even to itself.
	for (int a = 0; a < 3; ++a)
		for (int e = 0; e < 4; ++e)
			if (edges[a][e] != o.edges[a][e])
				return false;
	return true;
}

RenderBox::RenderBox(Vector2f fill_size, Vector2f border_offset, const float border_widths[4],
					 const float border_radius[4])
	: fillSize(fill_size), borderOffset(border_offset)
{
	for (int i = 0; i < 4; ++i) {
		borderWidths[i] = border_widths[i];
		borderRadius[i] = border_radius[i];
	}
}
} // namespace Rml
