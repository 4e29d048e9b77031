// Selectors of style rules and queries: type, class, id, "*", [a], [a=v], the
// pseudo-classes, and descendant and child combinators; their parsing,
// specificity and matching against elements. Immutable once parsed; main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
struct AttributeCondition {
	String name;
	bool hasValue = false;
	String value;
};

struct CompoundSelector {
	/// Empty for "*" or no type.
	String tag;
	String id;
	std::vector<String> classes;
	std::vector<AttributeCondition> attributes;
	/// Pseudo-classes the element carries (hover, focus, checked, ... or any other name).
	std::vector<String> pseudoClasses;
	bool firstChild = false;
	bool lastChild = false;
};

enum class Combinator : uint8_t { Descendant, Child };

class ComplexSelector {
public:
	/// Left to right; combinators[i] joins compounds[i] and compounds[i + 1].
	std::vector<CompoundSelector> compounds;
	std::vector<Combinator> combinators;
	/// Ids count 10000, classes, attributes and pseudo-classes 100, types 1.
	int specificity = 0;

	bool Matches(const Element& element) const;

private:
	bool MatchFrom(size_t index, const Element& element, int& budget) const;
};

namespace SelectorParser {
/// Bounds on outside input: longer selectors or more compounds do not parse.
inline constexpr size_t MaxSelectorBytes = 1024;
inline constexpr size_t MaxCompounds = 32;
/// Parses a comma-separated list; false when any of them is malformed.
bool ParseList(const String& text, std::vector<ComplexSelector>& out);
bool MatchesCompound(const CompoundSelector& compound, const Element& element);
} // namespace SelectorParser
} // namespace Rml
