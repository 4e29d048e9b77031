/*
 * Builds an element's typed style from its defined properties. ComputeValues resets the result,
 * copies the inherited fields from the parent, settles the font size, and then sends the other
 * properties one by one through Apply, which handles some itself and passes the rest to the box,
 * flex or text helper by id. The font size has to come first because em lengths and percentage
 * line heights are worked out from it. The grouping relies on the order of the PropertyId
 * enumerators.
 */
#include "lib/uidoc/ComputedValues.h"

#include "lib/uidoc/Math.h"
#include "lib/uidoc/StyleValues.h"

namespace Rml {
namespace {
using Id = PropertyId;

// What relative units resolve against; fontSize is the element's own computed size, not its
// parent's.
struct ComputeContext {
	float dpRatio;
	float fontSize;
};

// With a font size of 20, 1.5em gives 30. Units without a case here are taken as pixels.
float ToPixels(const Property& p, const ComputeContext& c)
{
	const float v = p.value.Get<float>();
	switch (p.unit) {
	case Unit::DP: return Math::ClampLength(v * c.dpRatio);
	case Unit::EM: return Math::ClampLength(v * c.fontSize);
	default: return Math::ClampLength(v);
	}
}

Style::Length ToLength(const Property& p, const ComputeContext& c)
{
	if (p.unit == Unit::KEYWORD) {
		// Length keywords are stored as strings, unlike those read by Keyword, which are ints.
		// Whatever is not none becomes auto.
		const String k = p.value.Get<String>();
		return {k == "none" ? Style::Length::Type::None : Style::Length::Type::Auto, 0.0f};
	}
	if (p.unit == Unit::PERCENT)
		return {Style::Length::Type::Percent, Math::ClampLength(p.value.Get<float>())};
	return {Style::Length::Type::Px, ToPixels(p, c)};
}

// The stored int is cast without a range check, so the code that stores it must number keywords in
// the order of the enum.
template <typename E> E Keyword(const Property& p)
{
	return static_cast<E>(p.value.Get<int>());
}

void ApplyBox(ComputedValues& out, Id id, const Property& p, const ComputeContext& c)
{
	const int i = static_cast<int>(id);
	// Each group's ids must be consecutive and in the order of its array: an id two past MarginTop
	// fills margin[2], the bottom. Only border widths and radii are floored at zero here.
	if (id >= Id::MarginTop && id <= Id::MarginLeft)
		out.margin[i - int(Id::MarginTop)] = ToLength(p, c);
	else if (id >= Id::PaddingTop && id <= Id::PaddingLeft)
		out.padding[i - int(Id::PaddingTop)] = ToLength(p, c);
	else if (id >= Id::BorderTopWidth && id <= Id::BorderLeftWidth)
		out.borderWidth[i - int(Id::BorderTopWidth)] = Math::Max(0.0f, ToPixels(p, c));
	else if (id >= Id::BorderTopColor && id <= Id::BorderLeftColor)
		out.borderColour[i - int(Id::BorderTopColor)] = p.value.Get<Colourb>();
	else if (id >= Id::BorderTopLeftRadius && id <= Id::BorderBottomLeftRadius)
		out.borderRadius[i - int(Id::BorderTopLeftRadius)] = Math::Max(0.0f, ToPixels(p, c));
}

void ApplyText(ComputedValues& out, Id id, const Property& p, const ComputeContext& c)
{
	switch (id) {
	case Id::FontFamily: out.fontFamily = p.value.Get<String>(); break;
	case Id::FontWeight: out.fontWeight = static_cast<Style::FontWeight>(p.value.Get<int>()); break;
	case Id::FontStyle: out.fontStyle = Keyword<Style::FontStyle>(p); break;
	case Id::LineHeight:
		// A plain number stays a factor, which a child applies to its own font size; other units
		// become pixels and are inherited as such. With a parent at 20 and a child at 10, 1.5
		// gives lines of 30 and 15, but 150% gives 30 for both.
		out.lineHeightIsFactor = p.unit == Unit::NUMBER;
		out.lineHeightValue = p.unit == Unit::NUMBER	? Math::Clamp(p.value.Get<float>(), 0.0f, 100.0f)
							  : p.unit == Unit::PERCENT ? p.value.Get<float>() * 0.01f * c.fontSize
														: ToPixels(p, c);
		break;
	case Id::TextAlign: out.textAlign = Keyword<Style::TextAlign>(p); break;
	case Id::WhiteSpace: out.whiteSpace = Keyword<Style::WhiteSpace>(p); break;
	case Id::Color: out.color = p.value.Get<Colourb>(); break;
	case Id::Cursor: out.cursor = p.value.Get<String>(); break;
	case Id::Visibility: out.visibility = Keyword<Style::Visibility>(p); break;
	default: break;
	}
}

void ApplyFlex(ComputedValues& out, Id id, const Property& p, const ComputeContext& c)
{
	switch (id) {
	case Id::FlexDirection: out.flexDirection = Keyword<Style::FlexDirection>(p); break;
	case Id::FlexWrap: out.flexWrap = Keyword<Style::FlexWrap>(p); break;
	case Id::JustifyContent: out.justifyContent = Keyword<Style::JustifyContent>(p); break;
	case Id::AlignItems: out.alignItems = Keyword<Style::AlignItems>(p); break;
	case Id::AlignSelf: out.alignSelf = Keyword<Style::AlignSelf>(p); break;
	case Id::FlexGrow: out.flexGrow = Math::Clamp(p.value.Get<float>(), 0.0f, 1.0e6f); break;
	case Id::FlexShrink: out.flexShrink = Math::Clamp(p.value.Get<float>(), 0.0f, 1.0e6f); break;
	case Id::FlexBasis: out.flexBasis = ToLength(p, c); break;
	case Id::RowGap: out.rowGap = ToLength(p, c); break;
	case Id::ColumnGap: out.columnGap = ToLength(p, c); break;
	default: break;
	}
}

// Shares ownership of the parsed object; the result is null when the property holds none or one of
// another type.
template <typename T> SharedPtr<const T> Object(const Property& p)
{
	return std::dynamic_pointer_cast<const T>(p.object);
}

void Apply(ComputedValues& out, Id id, const Property& p, const ComputeContext& c)
{
	switch (id) {
	case Id::Display: out.display = Keyword<Style::Display>(p); break;
	case Id::Position: out.position = Keyword<Style::Position>(p); break;
	case Id::Top: out.top = ToLength(p, c); break;
	case Id::Right: out.right = ToLength(p, c); break;
	case Id::Bottom: out.bottom = ToLength(p, c); break;
	case Id::Left: out.left = ToLength(p, c); break;
	case Id::Width: out.width = ToLength(p, c); break;
	case Id::Height: out.height = ToLength(p, c); break;
	case Id::MinWidth: out.minWidth = ToLength(p, c); break;
	case Id::MinHeight: out.minHeight = ToLength(p, c); break;
	case Id::MaxWidth: out.maxWidth = ToLength(p, c); break;
	case Id::MaxHeight: out.maxHeight = ToLength(p, c); break;
	case Id::BoxSizing: out.boxSizing = Keyword<Style::BoxSizing>(p); break;
	case Id::OverflowX: out.overflowX = Keyword<Style::Overflow>(p); break;
	case Id::OverflowY: out.overflowY = Keyword<Style::Overflow>(p); break;
	case Id::ZIndex:
		// Any keyword counts as auto; its value is not read and the number becomes 0.
		out.zIndexAuto = p.unit == Unit::KEYWORD;
		out.zIndex = out.zIndexAuto ? 0.0f : Math::Clamp(p.value.Get<float>(), -1.0e6f, 1.0e6f);
		break;
	case Id::Opacity: out.opacity = Math::Clamp(p.value.Get<float>(), 0.0f, 1.0f); break;
	case Id::BackgroundColor: out.backgroundColor = p.value.Get<Colourb>(); break;
	case Id::ImageColor: out.imageColor = p.value.Get<Colourb>(); break;
	case Id::Decorator: out.decorator = Object<DecoratorList>(p); break;
	case Id::MaskImage: out.maskImage = Object<DecoratorList>(p); break;
	case Id::Filter: out.filter = Object<FilterList>(p); break;
	case Id::BackdropFilter: out.backdropFilter = Object<FilterList>(p); break;
	case Id::BoxShadow: out.boxShadow = Object<BoxShadowList>(p); break;
	case Id::Transform: out.transform = Object<TransformList>(p); break;
	default:
		// These ranges hold only while PropertyId keeps the box ids together and the flex ids
		// together. An id in neither range reaches ApplyText, which ignores those it does not
		// know.
		if (id >= Id::MarginTop && id <= Id::BorderBottomLeftRadius)
			ApplyBox(out, id, p, c);
		else if (id >= Id::FlexDirection && id <= Id::ColumnGap)
			ApplyFlex(out, id, p, c);
		else
			ApplyText(out, id, p, c);
	}
}

void Inherit(ComputedValues& out, const ComputedValues& parent)
{
	// Fields not copied here keep their defaults, so a new inherited property needs a line here as
	// well as a case in Apply or its helpers.
	out.color = parent.color;
	out.fontFamily = parent.fontFamily;
	out.fontSize = parent.fontSize;
	out.fontWeight = parent.fontWeight;
	out.fontStyle = parent.fontStyle;
	out.lineHeightIsFactor = parent.lineHeightIsFactor;
	out.lineHeightValue = parent.lineHeightValue;
	out.textAlign = parent.textAlign;
	out.whiteSpace = parent.whiteSpace;
	out.visibility = parent.visibility;
	out.cursor = parent.cursor;
}

// Em and percent refer to the parent's size, as the element's own is still being computed: 150% of
// 20 gives 30, while 40em would give 800 and is cut to 512.
float ComputeFontSize(const Property& p, float parentSize, float dpRatio)
{
	const float v = p.value.Get<float>();
	float size;
	switch (p.unit) {
	case Unit::EM: size = v * parentSize; break;
	case Unit::PERCENT: size = v * 0.01f * parentSize; break;
	case Unit::DP: size = v * dpRatio; break;
	default: size = v;
	}
	// Faces are rasterised at this size: keep it to what a glyph atlas can hold.
	return Math::Clamp(size, 0.0f, 512.0f);
}
} // namespace

void ComputeValues(ComputedValues& out, const PropertyDictionary& defined, const ComputedValues* parent, float dp_ratio)
{
	// Clears what an earlier cascade left, so out and parent must be different objects.
	out = ComputedValues();
	if (parent)
		Inherit(out, *parent);
	if (const Property* fs = defined.Get(Id::FontSize))
		out.fontSize = ComputeFontSize(*fs, parent ? parent->fontSize : 12.0f, dp_ratio);
	const ComputeContext c{dp_ratio, out.fontSize};
	for (const auto& [id, property] : defined.Entries())
		if (id != Id::FontSize)
			Apply(out, id, property, c);
}
} // namespace Rml
