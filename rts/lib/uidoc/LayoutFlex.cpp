// Flex layout: items sized from their basis, grown or shrunk by their factors
// within min and max, placed into lines along the main axis with the gaps and
// the justification, and aligned or stretched across each line.
#include "lib/uidoc/Element.h"
#include "lib/uidoc/LayoutEngine.h"
#include "lib/uidoc/Math.h"

#include <algorithm>
#include <cmath>

namespace Rml {
namespace {
using Len = Style::Length;

// Working record for one child in flow; the element is borrowed, not owned. Main sizes are
// content-box sizes, so `mainEdges` has to be added wherever outer space is counted.
struct FlexItem {
	Element* element;
	float base = 0.0f;		 ///< the flex base size (content box, main axis)
	float target = 0.0f;	 ///< the resolved main size (content box)
	// 1e30 stands for no maximum. It is finite, so clamping and comparing need no special case.
	float minMain = 0.0f, maxMain = 1e30f;
	float mainEdges = 0.0f;	 ///< margins, borders and paddings on the main axis
	float crossEdgesMargin = 0.0f;
	float cross = 0.0f;		 ///< margin-box cross size after layout
	bool frozen = false;
};

// A range of indices into the item vector, so items must not be reordered or removed once lines
// exist.
struct FlexLine {
	size_t first = 0, count = 0;
	float cross = 0.0f;
};

bool IsRow(Style::FlexDirection d)
{
	return d == Style::FlexDirection::Row || d == Style::FlexDirection::RowReverse;
}

float MainMargins(const Element& e, bool row, float cb)
{
	const ComputedValues& cv = e.GetComputedValues();
	// Called with the axis flag inverted, this yields the cross-axis margins as well.
	return row ? cv.margin[1].Resolve(cb) + cv.margin[3].Resolve(cb) : cv.margin[0].Resolve(cb) + cv.margin[2].Resolve(cb);
}

float InnerEdges(const Element& e, bool horizontal, float cb)
{
	const ComputedValues& cv = e.GetComputedValues();
	// Percentage paddings on both axes resolve against the containing width, which is what callers
	// pass as `cb`.
	return horizontal ? cv.borderWidth[1] + cv.borderWidth[3] + cv.padding[1].Resolve(cb) + cv.padding[3].Resolve(cb)
					  : cv.borderWidth[0] + cv.borderWidth[2] + cv.padding[0].Resolve(cb) + cv.padding[2].Resolve(cb);
}

/// Lays the item out with a border-box main size (and cross size when given).
void LayoutItem(Element& e, bool row, float mainBorder, std::optional<float> crossBorder, float cbWidth, float cbHeight,
				bool heightDefinite, LayoutEngine::Pass& pass)
{
	// Sizes passed here are border-box sizes, and LayoutBox takes the edges off again, so callers
	// add InnerEdges to the content size first. Without a cross size, the item's own style or
	// content decides that axis.
	LayoutEngine::SizeRequest r;
	r.cbWidth = cbWidth;
	r.cbHeight = cbHeight;
	r.cbHeightDefinite = heightDefinite;
	r.fill = false;
	if (row) {
		r.borderWidth = mainBorder;
		r.borderHeight = crossBorder;
	} else {
		r.borderHeight = mainBorder;
		r.borderWidth = crossBorder;
	}
	LayoutEngine::LayoutBox(e, r, nullptr, pass);
}

float BaseSize(Element& e, bool row, float mainSize, float crossSize, float cbWidth, float cbHeight, bool heightDefinite,
			   LayoutEngine::Pass& pass)
{
	const ComputedValues& cv = e.GetComputedValues();
	const bool borderBox = cv.boxSizing == Style::BoxSizing::BorderBox;
	const float inner = InnerEdges(e, row, cbWidth);
	const Len& basis = cv.flexBasis;
	const Len& mainProp = row ? cv.width : cv.height;
	// The basis comes first, then the width or height along the main axis, then the content. A
	// percentage is skipped while the main size is infinite, because it would resolve to no usable
	// length.
	if (basis.IsDefinite() && !(basis.type == Len::Type::Percent && !std::isfinite(mainSize)))
		return std::max(0.0f, basis.Resolve(mainSize) - (borderBox ? inner : 0.0f));
	if (mainProp.type == Len::Type::Px || (mainProp.type == Len::Type::Percent && std::isfinite(mainSize)))
		return std::max(0.0f, mainProp.Resolve(mainSize) - (borderBox ? inner : 0.0f));
	if (row)
		return LayoutEngine::MaxContentWidth(e, pass);
	// A column item's content height at the width it will have.
	LayoutEngine::SizeRequest r;
	r.cbWidth = cbWidth;
	r.cbHeight = cbHeight;
	r.cbHeightDefinite = heightDefinite;
	// A stretched item will get the container's width, so it is measured at that width; any other
	// shrinks to its content. The distinction matters because the height depends on where the text
	// wraps.
	r.fill = cv.alignSelf == Style::AlignSelf::Stretch ||
			 (cv.alignSelf == Style::AlignSelf::Auto && e.GetParentNode() &&
			  e.GetParentNode()->GetComputedValues().alignItems == Style::AlignItems::Stretch);
	if (!r.fill)
		r.cbWidth = crossSize;
	// This layout serves as a measurement. LayoutFlex lays the item out again at its resolved
	// size, which overwrites the box.
	LayoutEngine::LayoutBox(e, r, nullptr, pass);
	return e.GetBox().GetSize(BoxArea::Content).y;
}

/// Grows or shrinks the items of one line to fill `available`, freezing the ones that
/// reach their min or max, as often as needed.
void ResolveFlexibleLengths(std::vector<FlexItem>& items, const FlexLine& line, float available)
{
	// These clamped values stand if no item can flex, since the loop below then stops before
	// assigning any target.
	for (size_t i = line.first; i < line.first + line.count; ++i) {
		items[i].target = Math::Clamp(items[i].base, items[i].minMain, items[i].maxMain);
		items[i].frozen = false;
	}
	float used = 0.0f;
	for (size_t i = line.first; i < line.first + line.count; ++i)
		used += items[i].base + items[i].mainEdges;
	// Growing or shrinking is decided once from the unclamped bases and kept for all rounds, even
	// if freezing items changes the remaining space.
	const bool grow = available - used > 0.0f;
	// Each round shares the space anew among items not yet frozen. With 300 available, two bases
	// of 50, equal grow factors and a maximum of 80 on the first, both want 150. The first freezes
	// at 80, and the next round gives the second 50 + 170 = 220.
	for (int round = 0; round < 16; ++round) {
		float free = available, factors = 0.0f;
		for (size_t i = line.first; i < line.first + line.count; ++i) {
			const FlexItem& it = items[i];
			const ComputedValues& cv = it.element->GetComputedValues();
			free -= (it.frozen ? it.target : it.base) + it.mainEdges;
			// Shrinking is weighted by base size so that large items give up more: bases of 300
			// and 100 in 300 of space, with shrink factors of 1, lose 75 and 25.
			if (!it.frozen)
				factors += grow ? cv.flexGrow : cv.flexShrink * it.base;
		}
		// Reached when every item is frozen or none has a factor; it also prevents a division by
		// zero below.
		if (factors <= 0.0f)
			break;
		bool violated = false;
		for (size_t i = line.first; i < line.first + line.count; ++i) {
			FlexItem& it = items[i];
			if (it.frozen)
				continue;
			const ComputedValues& cv = it.element->GetComputedValues();
			const float share = (grow ? cv.flexGrow : cv.flexShrink * it.base) / factors;
			const float wanted = it.base + free * share;
			it.target = Math::Clamp(wanted, it.minMain, it.maxMain);
			if (it.target != wanted) {
				it.frozen = true;
				violated = true;
			}
		}
		if (!violated)
			break;
	}
	for (size_t i = line.first; i < line.first + line.count; ++i)
		items[i].target = std::max(0.0f, items[i].target);
}

Style::AlignItems AlignOf(const Element& item, const ComputedValues& container)
{
	const Style::AlignSelf self = item.GetComputedValues().alignSelf;
	// The cast relies on AlignSelf listing Auto first and then the AlignItems values in the same
	// order, so a change to either enum must keep that shift of one.
	return self == Style::AlignSelf::Auto ? container.alignItems : static_cast<Style::AlignItems>(static_cast<int>(self) - 1);
}
} // namespace

float LayoutEngine::LayoutFlex(Element& e, float width, std::optional<float> height,
							   std::vector<Positioned>* positioned, Pass& pass)
{
	const ComputedValues& cv = e.GetComputedValues();
	const bool row = IsRow(cv.flexDirection);
	const bool reverse = cv.flexDirection == Style::FlexDirection::RowReverse ||
						 cv.flexDirection == Style::FlexDirection::ColumnReverse;
	// Infinity marks an axis without a definite size. The isfinite tests below use it to turn off
	// wrapping, flexing and the container-sized line.
	const float mainSize = row ? width : height.value_or(INFINITY);
	const float crossSize = row ? height.value_or(INFINITY) : width;
	// Percentages need a finite base, so an unknown height counts as 0 here, while
	// `height.has_value()` tells LayoutBox whether it is definite.
	const float cbHeight = height.value_or(0.0f);
	const float mainGap = std::max(0.0f, (row ? cv.columnGap : cv.rowGap).Resolve(row ? width : cbHeight));
	const float crossGap = std::max(0.0f, (row ? cv.rowGap : cv.columnGap).Resolve(row ? cbHeight : width));
	const Vector2f origin = e.GetBox().GetPosition(BoxArea::Content) - e.GetBox().GetPosition(BoxArea::Padding);

	std::vector<FlexItem> items;
	for (int i = 0; i < e.GetNumChildren(true); ++i) {
		Element* c = e.GetChild(i);
		// Scroll bars are children too, but LayoutBox places them itself.
		if (c == ElementAccess::ScrollbarVertical(e) || c == ElementAccess::ScrollbarHorizontal(e))
			continue;
		if (!ElementAccess::IsDisplayed(*c)) {
			ElementAccess::LaidOut(*c) = false;
			continue;
		}
		const ComputedValues& ccv = c->GetComputedValues();
		if (ccv.IsOutOfFlow()) {
			// The static position is the corner of the content area, since an element out of flow
			// takes no place among the items.
			if (positioned)
				positioned->push_back({c, &e, {0.0f, 0.0f}});
			continue;
		}
		FlexItem it;
		it.element = c;
		const float inner = InnerEdges(*c, row, width);
		it.mainEdges = MainMargins(*c, row, width) + inner;
		it.crossEdgesMargin = MainMargins(*c, !row, width);
		const bool borderBox = ccv.boxSizing == Style::BoxSizing::BorderBox;
		const Len& minL = row ? ccv.minWidth : ccv.minHeight;
		const Len& maxL = row ? ccv.maxWidth : ccv.maxHeight;
		const float base = std::isfinite(mainSize) ? mainSize : 0.0f;
		it.minMain = minL.IsDefinite() ? std::max(0.0f, minL.Resolve(base) - (borderBox ? inner : 0.0f)) : 0.0f;
		// Raising the maximum to at least the minimum keeps the clamp range valid and lets the
		// minimum win: min 100 with max 60 gives a range of 100 to 100.
		it.maxMain = maxL.IsDefinite() ? std::max(it.minMain, maxL.Resolve(base) - (borderBox ? inner : 0.0f)) : 1e30f;
		it.base = BaseSize(*c, row, mainSize, crossSize, width, cbHeight, height.has_value(), pass);
		items.push_back(it);
	}

	// Lines.
	std::vector<FlexLine> lines;
	const bool wrap = cv.flexWrap != Style::FlexWrap::Nowrap && std::isfinite(mainSize);
	FlexLine current;
	float used = 0.0f;
	for (size_t i = 0; i < items.size(); ++i) {
		const float outer = Math::Clamp(items[i].base, items[i].minMain, items[i].maxMain) + items[i].mainEdges;
		// The count test lets an oversized item have a line to itself instead of leaving an empty
		// one before it. With a main size of 300, a gap of 10 and items of 140, two take 290 and
		// the third would need 440, so it starts a new line.
		if (wrap && current.count > 0 && used + mainGap + outer > mainSize) {
			lines.push_back(current);
			current = {i, 0, 0.0f};
			used = 0.0f;
		}
		used += (current.count ? mainGap : 0.0f) + outer;
		++current.count;
	}
	if (current.count > 0)
		lines.push_back(current);

	float totalMain = 0.0f;
	for (FlexLine& line : lines) {
		const float gaps = mainGap * float(line.count > 0 ? line.count - 1 : 0);
		if (std::isfinite(mainSize)) {
			ResolveFlexibleLengths(items, line, mainSize - gaps);
		} else {
			// Without a definite main size there is no space to share out, so items keep their
			// clamped base size.
			for (size_t i = line.first; i < line.first + line.count; ++i)
				items[i].target = Math::Clamp(items[i].base, items[i].minMain, items[i].maxMain);
		}
		float lineMain = gaps;
		for (size_t i = line.first; i < line.first + line.count; ++i) {
			FlexItem& it = items[i];
			const float innerMain = InnerEdges(*it.element, row, width);
			// The first layout at the final main size leaves the cross size open. It yields each
			// item's natural cross size, and the largest becomes that of the line.
			LayoutItem(*it.element, row, it.target + innerMain, std::nullopt, width, cbHeight, height.has_value(), pass);
			const Vector2f m = it.element->GetBox().GetSize(BoxArea::Margin);
			it.cross = row ? m.y : m.x;
			line.cross = std::max(line.cross, it.cross);
			lineMain += it.target + it.mainEdges;
		}
		totalMain = std::max(totalMain, lineMain);
	}
	// A single line takes the container's whole cross size, so that stretching and alignment work
	// against the container and not just the tallest or widest item.
	if (lines.size() == 1 && std::isfinite(crossSize))
		lines[0].cross = crossSize;

	// Placement.
	const float mainExtent = std::isfinite(mainSize) ? mainSize : totalMain;
	float crossPos = 0.0f;
	for (const FlexLine& line : lines) {
		float lineMain = mainGap * float(line.count > 0 ? line.count - 1 : 0);
		for (size_t i = line.first; i < line.first + line.count; ++i)
			lineMain += items[i].target + items[i].mainEdges;
		// Never negative, so items that overflow begin at the start edge whatever the
		// justification.
		const float free = std::max(0.0f, mainExtent - lineMain);
		float start = 0.0f, between = mainGap;
		const float n = float(line.count);
		// With 60 free and three items, space-between adds 30 between items; space-around starts
		// at 10 and adds 20; space-evenly starts at 15 and adds 15. These come on top of the gap.
		switch (cv.justifyContent) {
		case Style::JustifyContent::FlexEnd: start = free; break;
		case Style::JustifyContent::Center: start = free * 0.5f; break;
		case Style::JustifyContent::SpaceBetween: between += line.count > 1 ? free / (n - 1.0f) : 0.0f; break;
		case Style::JustifyContent::SpaceAround:
			start = free / (2.0f * n);
			between += free / n;
			break;
		case Style::JustifyContent::SpaceEvenly:
			start = free / (n + 1.0f);
			between += free / (n + 1.0f);
			break;
		default: break;
		}
		float mainPos = start;
		for (size_t k = 0; k < line.count; ++k) {
			FlexItem& it = items[line.first + k];
			Element& c = *it.element;
			const Style::AlignItems align = AlignOf(c, cv);
			const Len& crossProp = row ? c.GetComputedValues().height : c.GetComputedValues().width;
			// Stretching needs the line's cross size, which is known only after all its items were
			// laid out, hence this second layout. An item with its own cross size keeps it.
			if (align == Style::AlignItems::Stretch && crossProp.IsAuto()) {
				const float innerMain = InnerEdges(c, row, width);
				const float crossBorder = std::max(0.0f, line.cross - it.crossEdgesMargin);
				LayoutItem(c, row, it.target + innerMain, crossBorder, width, cbHeight, height.has_value(), pass);
				it.cross = line.cross;
			}
			float crossOffset = 0.0f;
			if (align == Style::AlignItems::FlexEnd)
				crossOffset = line.cross - it.cross;
			else if (align == Style::AlignItems::Center)
				crossOffset = (line.cross - it.cross) * 0.5f;
			const Box& b = c.GetBox();
			const float outerMain = it.target + it.mainEdges;
			// Reversed directions mirror the position within the extent: the first item, 100 long
			// in 300, goes to 300 - 0 - 100 = 200.
			const float m = reverse ? mainExtent - mainPos - outerMain : mainPos;
			const Vector2f marginStart(b.GetEdge(BoxArea::Margin, BoxEdge::Left), b.GetEdge(BoxArea::Margin, BoxEdge::Top));
			// Main and cross positions refer to the margin box, while an offset refers to the
			// border box, so the left and top margins are added.
			ElementAccess::Offset(c) = origin + marginStart + (row ? Vector2f(m, crossPos + crossOffset) : Vector2f(crossPos + crossOffset, m));
			ElementAccess::OffsetParent(c) = &e;
			mainPos += outerMain + between;
		}
		crossPos += line.cross + crossGap;
	}
	// The loop added a gap after the last line as well, which is taken off here. An empty
	// container has no gap to remove and gives 0.
	const float totalCross = lines.empty() ? 0.0f : crossPos - crossGap;
	// The result is a height: the sum of the lines for a row, the main extent for a column.
	// LayoutBox uses it when the height was not fixed beforehand.
	return row ? totalCross : mainExtent;
}
} // namespace Rml
