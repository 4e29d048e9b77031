// The geometry half of Element: boxes and offsets in context space,
// scrolling, visibility, transforms and hit tests.
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/LayoutEngine.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/RenderManager.h"
#include "lib/uidoc/StyleValues.h"

#include <algorithm>

namespace Rml {
namespace {
// Percentages refer to the given base, so 50% of 200 is 100. Without a context a dp counts as one
// pixel, and the remaining units pass their number through.
float ResolveTransformLength(const NumericValue& v, float base, const Element& e)
{
	switch (v.unit) {
	case Unit::PERCENT: return v.number * 0.01f * base;
	case Unit::EM: return v.number * e.GetComputedValues().fontSize;
	case Unit::DP: return v.number * (e.GetContext() ? e.GetContext()->GetDensityIndependentPixelRatio() : 1.0f);
	default: return v.number;
	}
}

Matrix4f LocalTransform(const Element& e)
{
	const SharedPtr<const TransformList>& list = e.GetComputedValues().transform;
	if (!list || list->primitives.empty())
		return Matrix4f();
	const Vector2f size = e.GetBox().GetSize(BoxArea::Border);
	// Transforms turn about the centre of the border box: one at (100, 50) sized 40 x 20 pivots on
	// (120, 60).
	const Vector2f origin = e.GetAbsoluteOffset(BoxArea::Border) + size * 0.5f;
	Matrix4f m = Matrix4f::Translate(origin.x, origin.y);
	// Each primitive multiplies on the right, so a point is first moved by the closing
	// translation, then meets the last primitive, and the first primitive at the end.
	for (const TransformPrimitive& p : list->primitives) {
		const NumericValue* v = p.values;
		switch (p.type) {
		case TransformPrimitive::Type::Translate:
			m = m * Matrix4f::Translate(ResolveTransformLength(v[0], size.x, e), ResolveTransformLength(v[1], size.y, e));
			break;
		case TransformPrimitive::Type::Scale: m = m * Matrix4f::Scale(v[0].number, v[1].number); break;
		case TransformPrimitive::Type::Rotate: m = m * Matrix4f::RotateZ(v[0].number); break;
		case TransformPrimitive::Type::Matrix:
			m = m * Matrix4f::FromAffine(v[0].number, v[1].number, v[2].number, v[3].number, v[4].number, v[5].number);
			break;
		}
	}
	return m * Matrix4f::Translate(-origin.x, -origin.y);
}

// A bar that is missing or not displayed takes no room, so the client size can subtract the result
// unconditionally.
float ScrollbarWidth(const Element* bar)
{
	return bar && ElementAccess::IsDisplayed(*bar) ? bar->GetBox().GetSize(BoxArea::Border).x : 0.0f;
}

float ScrollbarHeight(const Element* bar)
{
	return bar && ElementAccess::IsDisplayed(*bar) ? bar->GetBox().GetSize(BoxArea::Border).y : 0.0f;
}
} // namespace

void ElementAccess::ChildrenInRenderOrder(const Element& e, std::vector<Element*>& out)
{
	out.clear();
	for (const ElementPtr& c : e.children)
		if (c->IsDisplayed())
			out.push_back(c.get());
	// Must be stable so that equal z-indices keep document order: A, B and C with 1, 0 and 1 come
	// out as B, A, C.
	std::stable_sort(out.begin(), out.end(), [](const Element* a, const Element* b) {
		return a->computed.zIndex < b->computed.zIndex;
	});
}

// Either data flag hides the element, whatever its computed display says.
bool Element::IsDisplayed() const
{
	return computed.display != Style::Display::None && !dataHidden && !dataTemplate;
}

RenderBox Element::GetRenderBox(BoxArea fill_area) const
{
	const float radius[4] = {computed.borderRadius[0], computed.borderRadius[1], computed.borderRadius[2],
							 computed.borderRadius[3]};
	float widths[4];
	for (int i = 0; i < 4; ++i)
		widths[i] = box.GetCumulativeEdge(fill_area, static_cast<BoxEdge>(i));
	// The margin area lies outside the border, so it is filled whole, with no edges around it.
	if (fill_area == BoxArea::Margin)
		for (float& w : widths)
			w = 0.0f;
	// Leads from the corner of the filled area back to the corner of the border area: a left edge
	// of 4 and a top edge of 2 give (-4, -2).
	const Vector2f borderOffset(-widths[3], -widths[0]);
	return RenderBox(box.GetSize(fill_area), borderOffset, widths, radius);
}

Vector2f Element::GetAbsoluteOffset(BoxArea area) const
{
	Vector2f border = offset;
	if (offsetParent) {
		// A scroll bar stays where it is while what it scrolls moves.
		const bool bar = this == offsetParent->scrollbarVertical || this == offsetParent->scrollbarHorizontal;
		// Offsets count from the padding corner of the offset parent, less its scroll: a corner at
		// (100, 100), an offset of (10, 50) and a vertical scroll of 30 give (110, 120).
		border = offsetParent->GetAbsoluteOffset(BoxArea::Padding) + offset - (bar ? Vector2f() : offsetParent->scroll);
	}
	return border + box.GetPosition(area);
}

float Element::GetClientWidth() const
{
	return Math::Max(0.0f, box.GetSize(BoxArea::Padding).x - ScrollbarWidth(scrollbarVertical));
}

float Element::GetClientHeight() const
{
	return Math::Max(0.0f, box.GetSize(BoxArea::Padding).y - ScrollbarHeight(scrollbarHorizontal));
}

float Element::GetScrollWidth() const
{
	return Math::Max(GetClientWidth(), scrollExtent.x);
}

float Element::GetScrollHeight() const
{
	return Math::Max(GetClientHeight(), scrollExtent.y);
}

// The range ends where the last content comes into view: 500 of content in a client height of 200
// allows 0 to 300.
void Element::ClampScroll()
{
	scroll.x = Math::Clamp(scroll.x, 0.0f, Math::Max(0.0f, GetScrollWidth() - GetClientWidth()));
	scroll.y = Math::Clamp(scroll.y, 0.0f, Math::Max(0.0f, GetScrollHeight() - GetClientHeight()));
}

void Element::SetScrollLeft(float scroll_left)
{
	const Vector2f before = scroll;
	scroll.x = Math::ClampLength(scroll_left);
	ClampScroll();
	// Compared after clamping, so asking for more at the end of the range sends no event. Both
	// axes are compared because ClampScroll may have corrected the other one too.
	if (scroll == before)
		return;
	LayoutEngine::UpdateScrollbarSliders(*this);
	DirtyRender();
	// Dispatched last, since a handler may scroll again or remove the element; nothing here
	// touches it afterwards.
	DispatchEvent(EventId::Scroll, Dictionary());
}

void Element::SetScrollTop(float scroll_top)
{
	const Vector2f before = scroll;
	scroll.y = Math::ClampLength(scroll_top);
	ClampScroll();
	if (scroll == before)
		return;
	LayoutEngine::UpdateScrollbarSliders(*this);
	DirtyRender();
	DispatchEvent(EventId::Scroll, Dictionary());
}

// Works from the nearest clipping ancestor outwards and reads the positions anew each time,
// because scrolling an inner ancestor moves this element within the outer ones.
void Element::ScrollIntoView(bool align_with_top)
{
	for (Element* a = parent; a; a = a->parent) {
		const ComputedValues& cv = a->computed;
		if (!cv.ClipsX() && !cv.ClipsY())
			continue;
		const Vector2f padding = a->GetAbsoluteOffset(BoxArea::Padding);
		const Vector2f mine = GetAbsoluteOffset(BoxArea::Border);
		const Vector2f size = box.GetSize(BoxArea::Border);
		// Adding the scroll back gives the position within the content: 350 on screen, padding at
		// 100 and a scroll of 40 make 290. Aligned to the bottom, a height of 20 in a client
		// height of 200 scrolls to 110.
		const float top = mine.y - padding.y + a->scroll.y;
		a->SetScrollTop(align_with_top ? top : top + size.y - a->GetClientHeight());
		const float left = mine.x - padding.x + a->scroll.x;
		// Vertically the element is aligned in any case, horizontally only when part of it sticks
		// out.
		if (left < a->scroll.x || left + size.x > a->scroll.x + a->GetClientWidth())
			a->SetScrollLeft(left);
	}
}

float Element::GetBaseline() const
{
	return baseline;
}

bool Element::IsVisible(bool include_ancestors) const
{
	for (const Element* e = this; e; e = include_ancestors ? e->parent : nullptr) {
		if (!e->IsDisplayed() || e->computed.visibility != Style::Visibility::Visible)
			return false;
		// A document that is not shown hides its content, even though its own style may say
		// visible.
		if (e->isDocument && !static_cast<const ElementDocument*>(e)->IsShown())
			return false;
	}
	return true;
}

// Ancestors come first in the product, so the element's own transform acts within the space they
// have already transformed.
Matrix4f Element::GetAccumulatedTransform() const
{
	Matrix4f m = parent ? parent->GetAccumulatedTransform() : Matrix4f();
	if (computed.transform && !computed.transform->primitives.empty())
		m = m * LocalTransform(*this);
	return m;
}

bool Element::IsPointWithinElement(Vector2f point) const
{
	const Matrix4f m = GetAccumulatedTransform();
	if (!m.IsIdentity()) {
		Matrix4f inverse;
		// A transform that cannot be undone, such as a scale of 0, leaves no area to hit.
		if (!m.Invert(inverse))
			return false;
		// The point is taken back into untransformed space, where the box is a plain rectangle
		// that can be tested directly.
		point = inverse.TransformPoint(point);
	}
	const Vector2f position = GetAbsoluteOffset(BoxArea::Border);
	return Rectanglef::FromPositionSize(position, box.GetSize(BoxArea::Border)).Contains(point);
}

RenderManager* Element::GetRenderManager() const
{
	return context ? &context->GetRenderManager() : nullptr;
}
} // namespace Rml
