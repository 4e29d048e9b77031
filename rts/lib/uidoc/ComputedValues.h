// Computed style values: the typed result of an element's cascade, with
// inheritance applied and dp and em lengths in pixels (percentages stay for
// layout to resolve). Owned by the element; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Property.h"

namespace Rml {
struct DecoratorList;
struct FilterList;
struct BoxShadowList;
struct TransformList;

namespace Style {
enum class Display : uint8_t { None, Block, Inline, InlineBlock, Flex };
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class BoxSizing : uint8_t { ContentBox, BorderBox };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class Visibility : uint8_t { Visible, Hidden };
enum class TextAlign : uint8_t { Left, Right, Center, Justify };
enum class WhiteSpace : uint8_t { Normal, Pre, Nowrap, Prewrap, Preline };
enum class FlexDirection : uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : uint8_t { Nowrap, Wrap, WrapReverse };
enum class JustifyContent : uint8_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint8_t { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignSelf : uint8_t { Auto, FlexStart, FlexEnd, Center, Baseline, Stretch };

/// A length in pixels, a percentage of something layout knows, "auto" or "none".
struct Length {
	enum class Type : uint8_t { Px, Percent, Auto, None };
	Type type = Type::Px;
	float value = 0.0f;
	bool IsAuto() const { return type == Type::Auto; }
	bool IsNone() const { return type == Type::None; }
	bool IsDefinite() const { return type == Type::Px || type == Type::Percent; }
	/// Pixels against `base` (for percentages); `fallback` for auto and none.
	float Resolve(float base, float fallback = 0.0f) const
	{
		return type == Type::Px ? value : type == Type::Percent ? value * base * 0.01f : fallback;
	}
	bool operator==(const Length& o) const = default;
};
} // namespace Style

struct ComputedValues {
	Style::Display display = Style::Display::Inline;
	Style::Position position = Style::Position::Static;
	Style::Length top{Style::Length::Type::Auto}, right{Style::Length::Type::Auto}, bottom{Style::Length::Type::Auto},
		left{Style::Length::Type::Auto};
	Style::Length width{Style::Length::Type::Auto}, height{Style::Length::Type::Auto};
	Style::Length minWidth, minHeight;
	Style::Length maxWidth{Style::Length::Type::None}, maxHeight{Style::Length::Type::None};
	/// Top, right, bottom, left.
	Style::Length margin[4], padding[4];
	float borderWidth[4] = {0, 0, 0, 0};
	Colourb borderColour[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
	/// Top-left, top-right, bottom-right, bottom-left.
	float borderRadius[4] = {0, 0, 0, 0};
	Style::BoxSizing boxSizing = Style::BoxSizing::ContentBox;
	Style::Overflow overflowX = Style::Overflow::Visible, overflowY = Style::Overflow::Visible;
	bool zIndexAuto = true;
	float zIndex = 0.0f;
	Style::Visibility visibility = Style::Visibility::Visible;
	float opacity = 1.0f;
	Colourb color{0, 0, 0};
	Colourb backgroundColor{0, 0, 0, 0};
	Colourb imageColor{255, 255, 255};
	String fontFamily;
	float fontSize = 12.0f;
	Style::FontWeight fontWeight = Style::FontWeight::Normal;
	Style::FontStyle fontStyle = Style::FontStyle::Normal;
	/// Either a factor of the font size (inherited as a factor) or pixels.
	bool lineHeightIsFactor = true;
	float lineHeightValue = 1.2f;
	Style::TextAlign textAlign = Style::TextAlign::Left;
	Style::WhiteSpace whiteSpace = Style::WhiteSpace::Normal;
	Style::FlexDirection flexDirection = Style::FlexDirection::Row;
	Style::FlexWrap flexWrap = Style::FlexWrap::Nowrap;
	Style::JustifyContent justifyContent = Style::JustifyContent::FlexStart;
	Style::AlignItems alignItems = Style::AlignItems::Stretch;
	Style::AlignSelf alignSelf = Style::AlignSelf::Auto;
	float flexGrow = 0.0f, flexShrink = 1.0f;
	Style::Length flexBasis{Style::Length::Type::Auto};
	Style::Length rowGap, columnGap;
	SharedPtr<const DecoratorList> decorator, maskImage;
	SharedPtr<const FilterList> filter, backdropFilter;
	SharedPtr<const BoxShadowList> boxShadow;
	SharedPtr<const TransformList> transform;
	String cursor;

	/// The line height in pixels.
	float LineHeight() const { return lineHeightIsFactor ? lineHeightValue * fontSize : lineHeightValue; }
	bool IsPositioned() const { return position != Style::Position::Static; }
	bool IsOutOfFlow() const { return position == Style::Position::Absolute || position == Style::Position::Fixed; }
	bool ClipsX() const { return overflowX != Style::Overflow::Visible; }
	bool ClipsY() const { return overflowY != Style::Overflow::Visible; }
	bool HasRadius() const { return borderRadius[0] > 0 || borderRadius[1] > 0 || borderRadius[2] > 0 || borderRadius[3] > 0; }
};

/// Fills `out` from the defined properties of an element: defaults, then what the
/// parent passes on, then the element's own values. `dp_ratio` converts dp units.
void ComputeValues(ComputedValues& out, const PropertyDictionary& defined, const ComputedValues* parent,
				   float dp_ratio);
} // namespace Rml
