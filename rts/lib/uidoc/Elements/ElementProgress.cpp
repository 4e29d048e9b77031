/*
 * Stores value and maximum as attributes and sizes an internal fill element from them. Changing
 * either attribute, or "direction", only requests a layout; OnLayout then computes the fill's box
 * and offset.
 */
#include "lib/uidoc/Elements/ElementProgress.h"

#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Math.h"

namespace Rml {
ElementProgress::ElementProgress(const String& element_tag) : Element(element_tag)
{
	fill = AppendChild(Factory::InstanceElement(this, "*", "fill", {}), false);
}

ElementProgress::~ElementProgress() = default;

float ElementProgress::GetValue() const
{
	return GetAttribute<float>("value", 0.0f);
}

void ElementProgress::SetValue(float value)
{
	SetAttribute("value", value);
}

float ElementProgress::GetMax() const
{
	return GetAttribute<float>("max", 1.0f);
}

void ElementProgress::SetMax(float max_value)
{
	SetAttribute("max", max_value);
}

void ElementProgress::OnAttributeChange(const ElementAttributes& changed)
{
	Element::OnAttributeChange(changed);
	if (changed.count("value") || changed.count("max") || changed.count("direction"))
		DirtyLayout();
}

void ElementProgress::OnLayout()
{
	if (!fill)
		return;
	const float max = GetMax();
	// A maximum of zero or less gives an empty bar and avoids the division. Values outside the
	// range are clamped, so the fill stays within the content box.
	const float fraction = max > 0.0f ? Math::Clamp(GetValue() / max, 0.0f, 1.0f) : 0.0f;
	const Box& box = GetBox();
	const Vector2f content = box.GetSize(BoxArea::Content);
	// The offset is taken from the padding box's corner, so the fill starts inside the bar's
	// padding.
	const Vector2f origin = box.GetPosition(BoxArea::Content) - box.GetPosition(BoxArea::Padding);
	const String direction = GetAttribute<String>("direction", "right");
	Vector2f size = content, at = origin;
	// The direction is the way the fill grows. With value 3, max 4 and a content width of 200, the
	// fill is 150 wide; "left" shifts it by 50 so that it stays against the right edge, and "top"
	// likewise keeps it at the bottom.
	if (direction == "top" || direction == "bottom") {
		size.y = content.y * fraction;
		if (direction == "top")
			at.y += content.y - size.y;
	} else {
		size.x = content.x * fraction;
		if (direction == "left")
			at.x += content.x - size.x;
	}
	Box fillBox;
	fillBox.SetContent(size);
	ElementAccess::GetBox(*fill) = fillBox;
	ElementAccess::Offset(*fill) = at;
	ElementAccess::OffsetParent(*fill) = this;
	ElementAccess::DirtyPaint(*fill);
}
} // namespace Rml
