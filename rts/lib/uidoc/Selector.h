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

/// What an ancestor must carry: hashes of types, ids and classes, each of its kind.
enum class NameKind : uint64_t { Tag = 1, Id = 2, Class = 3, Attribute = 4, AttributeValue = 5 };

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
	uint64_t tagHash = 0;
	uint64_t idHash = 0;
	std::vector<uint64_t> classHashes;
};

enum class Combinator : uint8_t { Descendant, Child };

class ComplexSelector {
public:
	/// Left to right; combinators[i] joins compounds[i] and compounds[i + 1].
	std::vector<CompoundSelector> compounds;
	std::vector<Combinator> combinators;
	/// Ids count 10000, classes, attributes and pseudo-classes 100, types 1.
	int specificity = 0;
	/// Names some ancestor must carry for the selector to match (types, ids and classes
	/// of the compounds before the last), mixed by kind.
	std::vector<uint64_t> ancestorNames;

	bool Matches(const Element& element) const;

private:
	bool MatchFrom(size_t index, const Element& element, int& budget) const;
};

/// The names carried by an element's ancestors, as a counting Bloom filter: a
/// selector needing an ancestor name the filter lacks cannot match. Pushed and popped
/// as a walk goes down and up the tree.
class AncestorFilter {
public:
	void Push(const Element& element);
	/// Takes back what the last Push added (even if the element changed since).
	void Pop();
	/// False only when some name is surely absent.
	bool MayContainAll(const std::vector<uint64_t>& names) const;

private:
	std::vector<uint16_t> counts = std::vector<uint16_t>(4096, 0);
	std::vector<std::vector<uint64_t>> pushed;
	void Add(uint64_t name, int delta);
	bool MayContain(uint64_t name) const;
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
