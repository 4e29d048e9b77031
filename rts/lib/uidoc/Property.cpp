/*
 * Turns parsed property values back into style text, compares them, and stores them in
 * dictionaries sorted by id. Set, Remove and Get share one binary search, which relies on that
 * order and on each id occurring once. Merge builds on Get and Set to settle conflicts by
 * specificity.
 */
#include "lib/uidoc/Property.h"

#include "lib/uidoc/ColourParser.h"
#include "lib/uidoc/PropertyDefinitions.h"

#include <algorithm>
#include <charconv>

namespace Rml {
PropertyObject::~PropertyObject() = default;

namespace {
String FormatNumber(float v)
{
	char buffer[32];
	// Style text never uses exponents.
	const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed);
	// The characters written have no terminating zero, so the string is built from the end
	// pointer.
	return String(buffer, r.ptr);
}

const char* UnitSuffix(Unit unit)
{
	switch (unit) {
	case Unit::PX: return "px";
	case Unit::DP: return "dp";
	case Unit::PERCENT: return "%";
	case Unit::EM: return "em";
	case Unit::RAD: return "rad";
	default: return "";
	}
}
} // namespace

String Property::ToString() const
{
	switch (unit) {
	case Unit::KEYWORD: {
		// Keywords from a definition's list are stored as an index, while "auto" or "none" on a
		// length is stored as text. The -1 fallback and the range check send the latter to the
		// text return.
		const int index = value.Get<int>(-1);
		if (definition && index >= 0 && index < static_cast<int>(definition->keywords.size()))
			return definition->keywords[static_cast<size_t>(index)];
		return value.Get<String>();
	}
	case Unit::COLOUR: return ColourToString(value.Get<Colourb>());
	case Unit::STRING: return value.Get<String>();
	case Unit::OBJECT: return object ? object->source : String("none");
	case Unit::NUMBER: return FormatNumber(value.Get<float>());
	case Unit::PX:
	case Unit::DP:
	case Unit::PERCENT:
	case Unit::EM:
	case Unit::RAD: return FormatNumber(value.Get<float>()) + UnitSuffix(unit);
	default: return value.Get<String>();
	}
}

bool Property::operator==(const Property& o) const
{
	// Specificity and definition do not take part. Objects parsed separately are equal when their
	// source text is.
	if (unit != o.unit || !(value == o.value))
		return false;
	if (object == o.object)
		return true;
	return object && o.object && object->source == o.object->source;
}

void PropertyDictionary::Set(PropertyId id, Property property)
{
	// Inserting at the lower bound keeps the order. Both insertion and removal can invalidate
	// pointers handed out by Get.
	const auto it = std::lower_bound(entries.begin(), entries.end(), id,
									 [](const auto& e, PropertyId key) { return e.first < key; });
	if (it != entries.end() && it->first == id)
		it->second = std::move(property);
	else
		entries.insert(it, {id, std::move(property)});
}

void PropertyDictionary::Remove(PropertyId id)
{
	const auto it = std::lower_bound(entries.begin(), entries.end(), id,
									 [](const auto& e, PropertyId key) { return e.first < key; });
	if (it != entries.end() && it->first == id)
		entries.erase(it);
}

const Property* PropertyDictionary::Get(PropertyId id) const
{
	const auto it = std::lower_bound(entries.begin(), entries.end(), id,
									 [](const auto& e, PropertyId key) { return e.first < key; });
	return it != entries.end() && it->first == id ? &it->second : nullptr;
}

void PropertyDictionary::Merge(const PropertyDictionary& other, int specificity_offset)
{
	for (const auto& [id, property] : other.entries) {
		const Property* mine = Get(id);
		// A tie goes to the other dictionary: 3 with offset 2 replaces an existing 5, but not a 6.
		if (mine && mine->specificity > property.specificity + specificity_offset)
			continue;
		Property p = property;
		p.specificity += specificity_offset;
		Set(id, std::move(p));
	}
}

PropertiesIteratorView::PropertiesIteratorView(std::vector<std::pair<PropertyId, Property>> properties)
	: items(std::move(properties))
{
}

const String& PropertiesIteratorView::GetName() const
{
	// The index is not checked here, so AtEnd must be false.
	return StyleProperties::GetName(items[index].first);
}
} // namespace Rml
