// Boxes, block flow, absolute and relative positioning, scroll extents and
// scroll bars. Inline lines are in LayoutInline.cpp, flex in LayoutFlex.cpp.
#include "lib/uidoc/LayoutEngine.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Math.h"

#include <algorithm>

namespace Rml {
namespace {
using Len = Style::Length;
// Shared limit for LayoutBox and MaxContentWidth, which both count in Pass::depth. Past it,
// LayoutBox returns with the element's box untouched and MaxContentWidth answers 0, so a very deep
// tree ends the recursion instead of exhausting the stack.
constexpr int MaxLayoutDepth = 256;

/// Min/max of a box dimension, as content sizes.
float ClampSize(float v, const Len& min, const Len& max, float base, float edges, bool borderBox)
{
	// With border-box sizing the limits include borders and paddings, so `edges` comes off before
	// comparing: a minimum of 100 with 20 of edges becomes a content minimum of 80.
	float lo = min.IsDefinite() ? min.Resolve(base) : 0.0f;
	if (borderBox && min.IsDefinite())
		lo -= edges;
	if (max.IsDefinite()) {
		float hi = max.Resolve(base);
		if (borderBox)
			hi -= edges;
		v = std::min(v, hi);
	}
	// The maximum was applied first, so the minimum wins when they conflict: v 50 with min 80 and
	// max 60 gives 80. The 0 also catches limits that went negative after the edges were taken
	// off.
	return Math::ClampLength(std::max({v, lo, 0.0f}));
}

bool IsScrollbar(const Element& parent, const Element* child)
{
	Element& p = const_cast<Element&>(parent);
	return child == ElementAccess::ScrollbarVertical(p) || child == ElementAccess::ScrollbarHorizontal(p);
}

/// The border-box top-left of `e` relative to the padding-box top-left of `ancestor`.
Vector2f PositionIn(Element& e, const Element* ancestor)
{
	// An offset is measured from the padding box of the element's offset parent, so each step up
	// adds that parent's own offset and the position of its padding box. The walk stops at
	// `ancestor` or at the end of the chain. The elements in between must already be placed, which
	// is why LayoutBox handles positioned elements after its flow.
	Vector2f p = ElementAccess::Offset(e);
	for (Element* a = ElementAccess::OffsetParent(e); a && a != ancestor; a = ElementAccess::OffsetParent(*a))
		p += ElementAccess::Offset(*a) + a->GetBox().GetPosition(BoxArea::Padding);
	return p;
}

void ApplyRelative(Element& e, float cbWidth, float cbHeight)
{
	const ComputedValues& cv = e.GetComputedValues();
	if (cv.position != Style::Position::Relative)
		return;
	// Shifts the offset that LayoutFlow has just written, so it must run after that assignment.
	// The box is unchanged, so later siblings stay where they were. Left wins over right and top
	// over bottom: left 10 with right 20 moves the element 10 to the right.
	Vector2f& offset = ElementAccess::Offset(e);
	if (!cv.left.IsAuto())
		offset.x += cv.left.Resolve(cbWidth);
	else if (!cv.right.IsAuto())
		offset.x -= cv.right.Resolve(cbWidth);
	if (!cv.top.IsAuto())
		offset.y += cv.top.Resolve(cbHeight);
	else if (!cv.bottom.IsAuto())
		offset.y -= cv.bottom.Resolve(cbHeight);
}

void LayoutPositioned(Element& cb, std::vector<LayoutEngine::Positioned>& list, LayoutEngine::Pass& pass)
{
	// Insets, sizes and percentages of these elements refer to the containing block's padding box,
	// so its final size must be known before this runs.
	const Vector2f padding = cb.GetBox().GetSize(BoxArea::Padding);
	// Laying out one may add more (positioned descendants of static elements inside it).
	for (size_t i = 0; i < list.size(); ++i) {
		// A copy, because LayoutBox below may append to this same list and reallocate it, which
		// would leave a reference dangling. When the list is the document's fixed one, a fixed
		// element nested in another is appended this way and picked up by the index loop.
		const LayoutEngine::Positioned item = list[i];
		Element& e = *item.element;
		const ComputedValues& cv = e.GetComputedValues();
		LayoutEngine::SizeRequest r;
		r.cbWidth = padding.x;
		r.cbHeight = padding.y;
		r.cbHeightDefinite = true;
		r.fill = false;
		const float mh = cv.margin[1].Resolve(padding.x) + cv.margin[3].Resolve(padding.x);
		// An auto width between two given insets is what they leave over: in a padding box 200
		// wide, left 10, right 20 and margins of 5 on both sides give a border box of 160. The
		// result is floored at 0.
		if (cv.width.IsAuto() && !cv.left.IsAuto() && !cv.right.IsAuto())
			r.borderWidth = std::max(0.0f, padding.x - cv.left.Resolve(padding.x) - cv.right.Resolve(padding.x) - mh);
		// Vertical margins resolve against the width too, the same base LayoutBox uses for all
		// four sides.
		const float mv = cv.margin[0].Resolve(padding.x) + cv.margin[2].Resolve(padding.x);
		if (cv.height.IsAuto() && !cv.top.IsAuto() && !cv.bottom.IsAuto())
			r.borderHeight = std::max(0.0f, padding.y - cv.top.Resolve(padding.y) - cv.bottom.Resolve(padding.y) - mv);
		LayoutEngine::LayoutBox(e, r, &list, pass);
		const Vector2f size = e.GetBox().GetSize(BoxArea::Border);
		// Used on an axis where both insets are auto. It was recorded relative to the parent's
		// content area, so it has to be converted into the padding-box coordinates of `cb`. A
		// parent that is `cb` itself needs just the step from padding box to content box.
		Vector2f staticPos = item.staticPosition;
		if (item.parent && item.parent != &cb)
			staticPos += PositionIn(*item.parent, &cb) + item.parent->GetBox().GetPosition(BoxArea::Content);
		else if (item.parent == &cb)
			staticPos += cb.GetBox().GetPosition(BoxArea::Content) - cb.GetBox().GetPosition(BoxArea::Padding);
		const float ml = cv.margin[3].Resolve(padding.x), mt = cv.margin[0].Resolve(padding.x);
		Vector2f pos;
		// Left wins over right, and with neither the static position is used. Counting from the
		// right edge needs the laid-out size: 200 wide, right 10, no margin and a 50 wide box give
		// x = 140.
		pos.x = !cv.left.IsAuto()	 ? cv.left.Resolve(padding.x) + ml
				: !cv.right.IsAuto() ? padding.x - cv.right.Resolve(padding.x) - cv.margin[1].Resolve(padding.x) - size.x
									 : staticPos.x + ml;
		pos.y = !cv.top.IsAuto()	  ? cv.top.Resolve(padding.y) + mt
				: !cv.bottom.IsAuto() ? padding.y - cv.bottom.Resolve(padding.y) - cv.margin[2].Resolve(padding.x) - size.y
									  : staticPos.y + mt;
		ElementAccess::Offset(e) = pos;
		ElementAccess::OffsetParent(e) = &cb;
	}
}

Element* EnsureScrollbar(Element& e, bool vertical)
{
	// A reference to the element's own slot, so the assignment below records the new bar. A later
	// call then returns the same bar instead of building a second one.
	Element*& slot = vertical ? ElementAccess::ScrollbarVertical(e) : ElementAccess::ScrollbarHorizontal(e);
	if (slot)
		return slot;
	ElementPtr bar = Factory::InstanceElement(&e, "*", vertical ? "scrollbarvertical" : "scrollbarhorizontal", {});
	bar->AppendChild(Factory::InstanceElement(bar.get(), "*", "sliderbar", {}));
	slot = e.AppendChild(std::move(bar), false);
	// BarThickness reads the computed width or height directly after creation, so the style has to
	// be brought up to date here.
	ElementAccess::UpdateStyle(*slot);
	return slot;
}

void RemoveScrollbar(Element& e, bool vertical)
{
	Element*& slot = vertical ? ElementAccess::ScrollbarVertical(e) : ElementAccess::ScrollbarHorizontal(e);
	if (!slot)
		return;
	Element* bar = slot;
	// Ownership of the bar comes back from the tree and moves on to the context through
	// ReleaseLater. Without a context it ends with `removed` when this function returns.
	ElementPtr removed = e.RemoveChild(bar);
	if (Context* c = e.GetContext())
		c->ReleaseLater(std::move(removed));
}

/// The scroll bar's thickness from its style (0 when unstyled).
float BarThickness(Element& e, bool vertical)
{
	// The thickness comes from the bar's own style, so asking for it creates the bar. LayoutBox
	// removes it again if it turns out not to be needed.
	Element* bar = EnsureScrollbar(e, vertical);
	const ComputedValues& cv = bar->GetComputedValues();
	const Len& l = vertical ? cv.width : cv.height;
	// A length that is not in pixels counts as 0, and LayoutBox then reserves no room beside the
	// content.
	return l.type == Len::Type::Px ? std::max(0.0f, l.value) : 0.0f;
}

Vector2f ContentExtent(Element& e)
{
	// Starts at zero, so content left of or above the padding box's origin does not enlarge the
	// extent. The element's direct children are measured, by their margin edges, and the scroll
	// bars are left out.
	Vector2f extent;
	for (int i = 0; i < e.GetNumChildren(true); ++i) {
		Element* c = e.GetChild(i);
		if (!ElementAccess::IsDisplayed(*c) || IsScrollbar(e, c))
			continue;
		const Vector2f far = ElementAccess::Offset(*c) + c->GetBox().GetSize(BoxArea::Border) +
							 Vector2f(c->GetBox().GetEdge(BoxArea::Margin, BoxEdge::Right),
									  c->GetBox().GetEdge(BoxArea::Margin, BoxEdge::Bottom));
		extent.x = std::max(extent.x, far.x);
		extent.y = std::max(extent.y, far.y);
	}
	// Offsets already include the left and top padding, so the far padding is what remains to be
	// added. A child at y 10, 50 high with a bottom margin of 5, in a box with 10 of padding,
	// gives 10 + 50 + 5 + 10 = 75.
	return extent + Vector2f(e.GetBox().GetEdge(BoxArea::Padding, BoxEdge::Right),
							 e.GetBox().GetEdge(BoxArea::Padding, BoxEdge::Bottom));
}

void PlaceScrollbar(Element& e, Element* bar, bool vertical, float other)
{
	const Vector2f padding = e.GetBox().GetSize(BoxArea::Padding);
	// The bar gets a pass of its own, so its measurements, depth count and fixed elements do not
	// mix with those of the running layout.
	LayoutEngine::Pass pass;
	LayoutEngine::SizeRequest r;
	r.cbWidth = padding.x;
	r.cbHeight = padding.y;
	r.cbHeightDefinite = true;
	r.fill = false;
	// The long side is forced to the padding box less `other`, while the thickness is left to the
	// bar's style. LayoutBox passes the vertical bar's width when placing the horizontal one,
	// which keeps the two from overlapping in the corner.
	if (vertical)
		r.borderHeight = std::max(0.0f, padding.y - other);
	else
		r.borderWidth = std::max(0.0f, padding.x - other);
	LayoutEngine::LayoutBox(*bar, r, nullptr, pass);
	const Vector2f size = bar->GetBox().GetSize(BoxArea::Border);
	ElementAccess::Offset(*bar) = vertical ? Vector2f(padding.x - size.x, 0.0f) : Vector2f(0.0f, padding.y - size.y);
	ElementAccess::OffsetParent(*bar) = &e;
	ElementAccess::LaidOut(*bar) = true;
}
} // namespace

bool LayoutEngine::IsBlockLevel(const Element& e)
{
	// Any other display value makes LayoutFlow collect the element into a run of inline items.
	const Style::Display d = e.GetComputedValues().display;
	return d == Style::Display::Block || d == Style::Display::Flex;
}

bool LayoutEngine::IsReplaced(Element& e, Vector2f& dimensions, float& ratio)
{
	// Both outputs are reset first, so callers read zeros when the element has no intrinsic size.
	dimensions = {};
	ratio = 0.0f;
	if (!e.GetIntrinsicDimensions(dimensions, ratio))
		return false;
	dimensions = {Math::ClampLength(std::max(0.0f, dimensions.x)), Math::ClampLength(std::max(0.0f, dimensions.y))};
	// The negated comparison also catches NaN. The ratio is width over height, so 200 by 100 gives
	// 2; a result of 0 means there is no usable ratio, and callers test for that before dividing.
	if (!(ratio > 0.0f) || !std::isfinite(ratio))
		ratio = dimensions.y > 0.0f ? dimensions.x / dimensions.y : 0.0f;
	return true;
}

float LayoutEngine::HorizontalEdges(const Element& e, float cb)
{
	const ComputedValues& cv = e.GetComputedValues();
	// Indices run top, right, bottom, left. Negative paddings count as 0, as in LayoutBox, while
	// negative margins are kept and reduce the sum.
	return cv.margin[1].Resolve(cb) + cv.margin[3].Resolve(cb) + cv.borderWidth[1] + cv.borderWidth[3] +
		   std::max(0.0f, cv.padding[1].Resolve(cb)) + std::max(0.0f, cv.padding[3].Resolve(cb));
}

float LayoutEngine::VerticalEdges(const Element& e, float cb)
{
	const ComputedValues& cv = e.GetComputedValues();
	// `cb` is the containing width here as well, for the vertical margins and paddings.
	return cv.margin[0].Resolve(cb) + cv.margin[2].Resolve(cb) + cv.borderWidth[0] + cv.borderWidth[2] +
		   std::max(0.0f, cv.padding[0].Resolve(cb)) + std::max(0.0f, cv.padding[2].Resolve(cb));
}

void LayoutEngine::LayoutDocument(ElementDocument& document)
{
	Context* context = document.GetContext();
	if (!context)
		return;
	const Vector2f size(float(context->GetDimensions().x), float(context->GetDimensions().y));
	std::vector<Positioned> fixed;
	Pass pass;
	// Points to a local vector, so the pass must not outlive this call. LayoutFlow sends fixed
	// elements here from any depth instead of to the nearest positioned ancestor.
	pass.fixed = &fixed;
	SizeRequest r;
	r.cbWidth = size.x;
	r.cbHeight = size.y;
	r.cbHeightDefinite = true;
	r.fill = true;
	// No outer list is needed, since a document starts its own list of positioned elements inside
	// LayoutBox.
	LayoutBox(document, r, nullptr, pass);
	const ComputedValues& cv = document.GetComputedValues();
	const Vector2f border = document.GetBox().GetSize(BoxArea::Border);
	// A left inset is added to the left margin, whereas a right inset replaces the whole position:
	// in a context 800 wide, right 10 with a 200 wide border box and no right margin gives x =
	// 590.
	Vector2f pos(cv.margin[3].Resolve(size.x), cv.margin[0].Resolve(size.x));
	if (!cv.left.IsAuto())
		pos.x += cv.left.Resolve(size.x);
	else if (!cv.right.IsAuto())
		pos.x = size.x - cv.right.Resolve(size.x) - border.x - cv.margin[1].Resolve(size.x);
	if (!cv.top.IsAuto())
		pos.y += cv.top.Resolve(size.y);
	else if (!cv.bottom.IsAuto())
		pos.y = size.y - cv.bottom.Resolve(size.y) - border.y - cv.margin[2].Resolve(size.x);
	ElementAccess::Offset(document) = pos;
	// The null parent ends the chain that PositionIn follows.
	ElementAccess::OffsetParent(document) = nullptr;
	// Fixed elements come last because they are sized and placed against the document's finished
	// padding box.
	LayoutPositioned(document, fixed, pass);
}

void LayoutEngine::LayoutBox(Element& e, const SizeRequest& r, std::vector<Positioned>* positioned, Pass& pass)
{
	// This exit comes before the increment. The code from there to the decrement near the end has
	// no other return, and one added later would have to restore the depth.
	if (pass.depth >= MaxLayoutDepth)
		return;
	++pass.depth;
	const ComputedValues& cv = e.GetComputedValues();
	Box& box = ElementAccess::GetBox(e);
	// Kept so that the resize callback fires just when the finished box differs from the previous
	// one.
	const Box before = box;
	box = Box();
	float p[4];
	for (int i = 0; i < 4; ++i) {
		const BoxEdge edge = static_cast<BoxEdge>(i);
		box.SetEdge(BoxArea::Margin, edge, cv.margin[i].Resolve(r.cbWidth));
		box.SetEdge(BoxArea::Border, edge, cv.borderWidth[i]);
		p[i] = std::max(0.0f, cv.padding[i].Resolve(r.cbWidth));
		box.SetEdge(BoxArea::Padding, edge, p[i]);
	}
	const float hEdges = cv.borderWidth[1] + cv.borderWidth[3] + p[1] + p[3];
	const float vEdges = cv.borderWidth[0] + cv.borderWidth[2] + p[0] + p[2];
	const float hMargins = box.GetEdge(BoxArea::Margin, BoxEdge::Left) + box.GetEdge(BoxArea::Margin, BoxEdge::Right);
	const bool borderBox = cv.boxSizing == Style::BoxSizing::BorderBox;
	Vector2f intrinsic;
	float ratio = 0.0f;
	const bool replaced = IsReplaced(e, intrinsic, ratio);

	// Stays empty for an auto height, and for a percentage when the containing height is not
	// definite, so that the content decides instead.
	std::optional<float> specifiedHeight;
	if (cv.height.type == Len::Type::Px || (cv.height.type == Len::Type::Percent && r.cbHeightDefinite))
		specifiedHeight = std::max(0.0f, cv.height.Resolve(r.cbHeight) - (borderBox ? vEdges : 0.0f));

	// The first case that applies wins: a border width imposed by the caller, the style's width,
	// the intrinsic size, filling the container, shrinking to fit. Shrinking takes the unwrapped
	// content width up to the room available: in 300 of room, content of 120 gives 120 and content
	// of 500 gives 300.
	float width;
	if (r.borderWidth)
		width = *r.borderWidth - hEdges;
	else if (cv.width.IsDefinite())
		width = cv.width.Resolve(r.cbWidth) - (borderBox ? hEdges : 0.0f);
	else if (replaced)
		width = specifiedHeight && ratio > 0.0f ? *specifiedHeight * ratio : intrinsic.x;
	else if (r.fill)
		width = r.cbWidth - hMargins - hEdges;
	else
		width = std::min(MaxContentWidth(e, pass), std::max(0.0f, r.cbWidth - hMargins - hEdges));
	width = ClampSize(width, cv.minWidth, cv.maxWidth, r.cbWidth, hEdges, borderBox);

	// Remains empty until the children are laid out if nothing fixes it beforehand. A replaced
	// element with a given width keeps its proportions: ratio 2 at width 50 gives height 25. The
	// width was clamped above, so its limits carry over into this height.
	std::optional<float> height;
	if (r.borderHeight)
		height = std::max(0.0f, *r.borderHeight - vEdges);
	else if (specifiedHeight)
		height = specifiedHeight;
	else if (replaced)
		height = (cv.width.IsDefinite() || r.borderWidth) && ratio > 0.0f ? width / ratio : intrinsic.y;
	if (height)
		height = ClampSize(*height, cv.minHeight, cv.maxHeight, r.cbHeight, vEdges, borderBox);

	std::vector<Positioned> own;
	// A positioned element or a document is the containing block for absolute descendants and
	// collects them itself. Any other element passes the caller's list down.
	std::vector<Positioned>* list = (cv.IsPositioned() || ElementAccess::IsDocument(e)) ? &own : positioned;
	const auto layoutChildren = [&](float contentWidth) {
		// The children's layout reads this box for its origin and content height, so it must be
		// filled in first. The height is 0 while still unknown.
		box.SetContent({contentWidth, height.value_or(0.0f)});
		// A replaced element's internal children (a field's text) fill it; its size is its own.
		const float used = cv.display == Style::Display::Flex ? LayoutFlex(e, contentWidth, height, list, pass)
															 : LayoutFlow(e, contentWidth, list, pass);
		return replaced ? 0.0f : used;
	};
	const auto scrolls = [](Style::Overflow o) { return o == Style::Overflow::Auto || o == Style::Overflow::Scroll; };
	float barWidth = 0.0f;
	// A permanent bar takes its room before the first layout. With `auto`, the children are first
	// laid out at full width to see whether they overflow.
	if (cv.overflowY == Style::Overflow::Scroll)
		barWidth = BarThickness(e, true);
	float contentHeight = layoutChildren(std::max(0.0f, width - barWidth));
	if (!height)
		height = ClampSize(contentHeight, cv.minHeight, cv.maxHeight, r.cbHeight, vEdges, borderBox);
	// layoutChildren stored the width reduced by the bar, so the full content width is put back
	// before overflow is measured and the bar is placed.
	box.SetContent({width, *height});
	// The half pixel of tolerance keeps rounding differences from producing a bar.
	if (cv.overflowY == Style::Overflow::Auto && barWidth == 0.0f &&
		ContentExtent(e).y > box.GetSize(BoxArea::Padding).y + 0.5f) {
		barWidth = BarThickness(e, true);
		if (barWidth > 0.0f) {
			// Lines may wrap differently beside the bar, so the children are laid out again: a
			// width of 200 with a bar of 12 leaves 188. The element's height stays as decided
			// above.
			layoutChildren(std::max(0.0f, width - barWidth));
			box.SetContent({width, *height});
		}
	}
	if (!scrolls(cv.overflowY) || (cv.overflowY == Style::Overflow::Auto && barWidth == 0.0f &&
								   ContentExtent(e).y <= box.GetSize(BoxArea::Padding).y + 0.5f))
		RemoveScrollbar(e, true);
	else if (Element* bar = EnsureScrollbar(e, true))
		PlaceScrollbar(e, bar, true, 0.0f);
	if (cv.overflowX == Style::Overflow::Scroll ||
		(cv.overflowX == Style::Overflow::Auto && ContentExtent(e).x > box.GetSize(BoxArea::Padding).x + 0.5f)) {
		if (Element* bar = EnsureScrollbar(e, false))
			PlaceScrollbar(e, bar, false, barWidth);
	} else {
		RemoveScrollbar(e, false);
	}
	// Runs once the padding box is final and the children in flow have their offsets, because both
	// feed into the positions computed there.
	if (list == &own)
		LayoutPositioned(e, own, pass);
	// Measured again after the positioned elements, so that those among the children count towards
	// scrolling. The order matters: the scroll position is clamped to this extent, and the sliders
	// are then drawn from the clamped position.
	ElementAccess::ScrollExtent(e) = ContentExtent(e);
	ElementAccess::ClampScroll(e);
	UpdateScrollbarSliders(e);
	ElementAccess::LaidOut(e) = true;
	// Atomic inlines sit on the baseline with their bottom margin edge.
	ElementAccess::Baseline(e) = box.GetSize(BoxArea::Border).y;
	--pass.depth;
	// Callbacks run when the box and content are complete and the depth is restored. The caller
	// sets the element's own offset after this returns, so it is not yet current here.
	if (!(before == box))
		ElementAccess::CallOnResize(e);
	ElementAccess::CallOnLayout(e);
}

float LayoutEngine::LayoutFlow(Element& e, float width, std::vector<Positioned>* positioned, Pass& pass)
{
	const Vector2f contentOrigin = e.GetBox().GetPosition(BoxArea::Content) - e.GetBox().GetPosition(BoxArea::Padding);
	const float cbHeight = e.GetBox().GetSize(BoxArea::Content).y;
	float y = 0.0f;
	std::vector<Element*> run;
	// Consecutive inline children are laid out together as one run. It must be flushed before each
	// block and once at the end, otherwise the text would land below the block that follows it or
	// be lost.
	const auto flush = [&] {
		if (!run.empty())
			y += LayoutInline(e, run, width, y, positioned, pass);
		run.clear();
	};
	for (int i = 0; i < e.GetNumChildren(true); ++i) {
		Element* c = e.GetChild(i);
		if (IsScrollbar(e, c))
			continue;
		if (!ElementAccess::IsDisplayed(*c)) {
			ElementAccess::LaidOut(*c) = false;
			continue;
		}
		const ComputedValues& cv = c->GetComputedValues();
		if (cv.IsOutOfFlow()) {
			// An element out of flow is recorded with the height reached so far and takes no
			// space. It does not flush the run, so text on either side of it stays together.
			std::vector<Positioned>* target = cv.position == Style::Position::Fixed && pass.fixed ? pass.fixed : positioned;
			if (target)
				target->push_back({c, &e, {0.0f, y}});
			continue;
		}
		if (!IsBlockLevel(*c)) {
			run.push_back(c);
			continue;
		}
		flush();
		SizeRequest r;
		r.cbWidth = width;
		r.cbHeight = cbHeight;
		r.cbHeightDefinite = !e.GetComputedValues().height.IsAuto();
		r.fill = true;
		LayoutBox(*c, r, positioned, pass);
		const Box& cb = c->GetBox();
		float ml = cb.GetEdge(BoxArea::Margin, BoxEdge::Left);
		// Auto side margins centre a block that has its own width.
		if (cv.margin[1].IsAuto() && cv.margin[3].IsAuto())
			ml = std::max(0.0f, (width - cb.GetSize(BoxArea::Border).x) * 0.5f);
		else if (cv.margin[3].IsAuto())
			ml = std::max(0.0f, width - cb.GetSize(BoxArea::Border).x - cb.GetEdge(BoxArea::Margin, BoxEdge::Right));
		// The child's LayoutBox has to come first, since both its margins and its size are read
		// here.
		ElementAccess::Offset(*c) = contentOrigin + Vector2f(ml, y + cb.GetEdge(BoxArea::Margin, BoxEdge::Top));
		ElementAccess::OffsetParent(*c) = &e;
		ApplyRelative(*c, width, cbHeight);
		// Advances by the whole margin box, so adjoining margins add up rather than collapse: a
		// bottom margin of 10 followed by a top margin of 10 leaves a gap of 20.
		y += cb.GetSize(BoxArea::Margin).y;
	}
	flush();
	return y;
}

float LayoutEngine::MaxContentWidth(Element& e, Pass& pass)
{
	// Cached for the pass, because nested shrink-to-fit boxes ask for the same subtrees again at
	// each level. The cut-off at the depth limit is not cached.
	const auto cached = pass.maxContent.find(&e);
	if (cached != pass.maxContent.end())
		return cached->second;
	if (pass.depth >= MaxLayoutDepth)
		return 0.0f;
	++pass.depth;
	const ComputedValues& cv = e.GetComputedValues();
	float result = 0.0f;
	Vector2f intrinsic;
	float ratio;
	if (auto* text = dynamic_cast<ElementText*>(&e)) {
		result = MeasureText(*text);
	} else if (cv.width.type == Len::Type::Px) {
		const float inner = cv.borderWidth[1] + cv.borderWidth[3] + std::max(0.0f, cv.padding[1].Resolve(0.0f)) +
							std::max(0.0f, cv.padding[3].Resolve(0.0f));
		result = std::max(0.0f, cv.width.value - (cv.boxSizing == Style::BoxSizing::BorderBox ? inner : 0.0f));
	} else if (IsReplaced(e, intrinsic, ratio)) {
		result = intrinsic.x;
	} else {
		const bool flexRow = cv.display == Style::Display::Flex && (cv.flexDirection == Style::FlexDirection::Row ||
																	 cv.flexDirection == Style::FlexDirection::RowReverse);
		float line = 0.0f;
		int count = 0;
		for (int i = 0; i < e.GetNumChildren(true); ++i) {
			Element* c = e.GetChild(i);
			if (IsScrollbar(e, c) || !ElementAccess::IsDisplayed(*c) || c->GetComputedValues().IsOutOfFlow())
				continue;
			// Percentage margins and paddings resolve against 0 here and add nothing, as the
			// containing width is not known yet. Text nodes have no edges of their own.
			const float w = MaxContentWidth(*c, pass) + (c->IsTextNode() ? 0.0f : HorizontalEdges(*c, 0.0f));
			const bool block = cv.display == Style::Display::Flex ? !flexRow : IsBlockLevel(*c);
			// A block or a `br` closes the current line, and the widest line wins: pieces of 40
			// and 60, a break, then 70 give max(100, 70) = 100. Items of a column flex container
			// each count as a block.
			if (c->GetTagName() == "br" || block) {
				result = std::max(result, line);
				line = 0.0f;
				if (block)
					result = std::max(result, w);
				continue;
			}
			line += w;
			++count;
		}
		// Gaps lie between items, so three items with a gap of 10 add 20.
		if (flexRow && count > 1)
			line += cv.columnGap.Resolve(0.0f) * float(count - 1);
		result = std::max(result, line);
	}
	result = ClampSize(result, cv.minWidth, cv.maxWidth, 0.0f, 0.0f, false);
	--pass.depth;
	pass.maxContent[&e] = result;
	return result;
}

void LayoutEngine::UpdateScrollbarSliders(Element& e)
{
	for (bool vertical : {true, false}) {
		Element* bar = vertical ? ElementAccess::ScrollbarVertical(e) : ElementAccess::ScrollbarHorizontal(e);
		// Nothing to move without a bar, or with a bar that has no children; the first child is
		// the slider EnsureScrollbar put there.
		if (!bar || bar->GetNumChildren(true) == 0)
			continue;
		Element* slider = bar->GetChild(0);
		const Vector2f track = bar->GetBox().GetSize(BoxArea::Content);
		const float client = vertical ? e.GetClientHeight() : e.GetClientWidth();
		const float total = vertical ? e.GetScrollHeight() : e.GetScrollWidth();
		const float position = vertical ? e.GetScrollTop() : e.GetScrollLeft();
		const float length = vertical ? track.y : track.x;
		// The slider covers the visible share of the track, but at least 8 or the whole track if
		// that is shorter. A track of 100 showing 200 of 800 gives a slider of 25. Scrolled to 300
		// of the 600 range, it starts at 75 * 300 / 600 = 37.5.
		const float sliderLength = total > 0.0f ? std::max(std::min(length, 8.0f), length * client / total) : length;
		const float range = std::max(0.0f, total - client);
		const float at = range > 0.0f ? (length - sliderLength) * position / range : 0.0f;
		Box& sb = ElementAccess::GetBox(*slider);
		sb = Box();
		sb.SetContent(vertical ? Vector2f(track.x, sliderLength) : Vector2f(sliderLength, track.y));
		ElementAccess::Offset(*slider) = bar->GetBox().GetPosition(BoxArea::Content) - bar->GetBox().GetPosition(BoxArea::Padding) +
										 (vertical ? Vector2f(0.0f, at) : Vector2f(at, 0.0f));
		ElementAccess::OffsetParent(*slider) = bar;
		ElementAccess::LaidOut(*slider) = true;
		// The slider's box and offset are written directly rather than through LayoutBox, so the
		// repaint is requested here.
		ElementAccess::DirtyPaint(*slider);
	}
}
} // namespace Rml
