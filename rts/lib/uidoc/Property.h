// Style properties: the ids of the supported properties, one parsed value
// (Property), sets of ids and the dictionaries that style rules and elements
// keep. Values are owned by their dictionary; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Variant.h"

#include <bitset>

namespace Rml {
enum class PropertyId : uint8_t {
	Invalid = 0,
	Display,
	Position,
	Top,
	Right,
	Bottom,
	Left,
	Width,
	Height,
	MinWidth,
	MinHeight,
	MaxWidth,
	MaxHeight,
	MarginTop,
	MarginRight,
	MarginBottom,
	MarginLeft,
	PaddingTop,
	PaddingRight,
	PaddingBottom,
	PaddingLeft,
	BorderTopWidth,
	BorderRightWidth,
	BorderBottomWidth,
	BorderLeftWidth,
	BorderTopColor,
	BorderRightColor,
	BorderBottomColor,
	BorderLeftColor,
	BorderTopLeftRadius,
	BorderTopRightRadius,
	BorderBottomRightRadius,
	BorderBottomLeftRadius,
	BoxSizing,
	OverflowX,
	OverflowY,
	ZIndex,
	Visibility,
	Opacity,
	Color,
	BackgroundColor,
	ImageColor,
	FontFamily,
	FontSize,
	FontWeight,
	FontStyle,
	LineHeight,
	TextAlign,
	WhiteSpace,
	FlexDirection,
	FlexWrap,
	JustifyContent,
	AlignItems,
	AlignSelf,
	FlexGrow,
	FlexShrink,
	FlexBasis,
	RowGap,
	ColumnGap,
	Decorator,
	Filter,
	BackdropFilter,
	MaskImage,
	BoxShadow,
	Transform,
	Cursor,
	NumDefinedIds
};
inline constexpr size_t NumPropertyIds = static_cast<size_t>(PropertyId::NumDefinedIds);

class PropertyIdSet {
public:
	void Insert(PropertyId id) { bits.set(static_cast<size_t>(id)); }
	void Erase(PropertyId id) { bits.reset(static_cast<size_t>(id)); }
	bool Contains(PropertyId id) const { return bits.test(static_cast<size_t>(id)); }
	bool Empty() const { return bits.none(); }
	size_t Size() const { return bits.count(); }
	PropertyIdSet& operator|=(const PropertyIdSet& o)
	{
		bits |= o.bits;
		return *this;
	}
	PropertyIdSet operator&(const PropertyIdSet& o) const
	{
		PropertyIdSet r;
		r.bits = bits & o.bits;
		return r;
	}
	bool operator==(const PropertyIdSet& o) const = default;
	template <typename Fn> void ForEach(Fn&& fn) const
	{
		for (size_t i = 1; i < NumPropertyIds; ++i)
			if (bits.test(i))
				fn(static_cast<PropertyId>(i));
	}

private:
	std::bitset<NumPropertyIds> bits;
};

/// A parsed object value (decorators, filters, shadows, transforms) that keeps the
/// text it was parsed from.
struct PropertyObject {
	virtual ~PropertyObject();
	String source;
};

struct PropertyDefinition;

/// One parsed property value.
class Property {
public:
	Variant value;
	Unit unit = Unit::UNKNOWN;
	/// Of the rule that set it; the style attribute and local properties rank above all.
	int specificity = -1;
	const PropertyDefinition* definition = nullptr;
	SharedPtr<const PropertyObject> object;

	/// The value as style text ("100px", "block", "#ff0000ff", the source of an object).
	String ToString() const;
	bool operator==(const Property& o) const;
	template <typename T> T Get() const { return value.Get<T>(); }
};

/// Properties by id; small and ordered by id.
class PropertyDictionary {
public:
	void Set(PropertyId id, Property property);
	void Remove(PropertyId id);
	const Property* Get(PropertyId id) const;
	bool Empty() const { return entries.empty(); }
	size_t Size() const { return entries.size(); }
	/// Takes each of `other`'s properties over this one's of the same id when its
	/// specificity is at least as high.
	void Merge(const PropertyDictionary& other, int specificity_offset = 0);
	const std::vector<std::pair<PropertyId, Property>>& Entries() const { return entries; }
	bool operator==(const PropertyDictionary& o) const { return entries == o.entries; }

private:
	std::vector<std::pair<PropertyId, Property>> entries;
};

/// Iterates an element's local properties: name and value of each.
class PropertiesIteratorView {
public:
	explicit PropertiesIteratorView(std::vector<std::pair<PropertyId, Property>> properties);
	bool AtEnd() const { return index >= items.size(); }
	PropertiesIteratorView& operator++()
	{
		++index;
		return *this;
	}
	PropertyId GetId() const { return items[index].first; }
	const String& GetName() const;
	const Property& GetProperty() const { return items[index].second; }

private:
	std::vector<std::pair<PropertyId, Property>> items;
	size_t index = 0;
};
} // namespace Rml
