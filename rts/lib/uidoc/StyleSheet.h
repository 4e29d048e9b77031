// Style sheets: rules (a selector and its declarations) in source order, an
// index of them by the id, class or type their selector ends with, and the
// containers that hold a document's sheets per media block (`@media (theme: x)`).
// Sheets are shared between documents and never change once compiled; main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/Property.h"
#include "lib/uidoc/Selector.h"

#include <array>
#include <set>
#include <unordered_map>

namespace Rml {
struct StyleRule {
	ComplexSelector selector;
	PropertyDictionary properties;
};

class StyleSheet {
public:
	struct RuleEntry {
		SharedPtr<const StyleRule> rule;
		/// Position among the sheet's rules: later wins at equal specificity.
		int order;
	};

	void AddRule(SharedPtr<const StyleRule> rule);
	/// Appends the other sheet's rules after this one's, so they win ties.
	void MergeStyleSheet(const StyleSheet& other);
	const std::vector<RuleEntry>& GetRules() const { return rules; }

	/// The rules whose selector matches, weakest first (specificity, then order). Only
	/// rules indexed under the element's id, classes, attributes, type or "*" are tried,
	/// and with a filter of the element's ancestors, only those whose ancestors may be there.
	void FindMatchingRules(const Element& element, std::vector<const RuleEntry*>& out,
						   const AncestorFilter* ancestors = nullptr) const;
	/// The winning declaration of each property among the matching rules (null where none).
	void ResolveProperties(const Element& element, const AncestorFilter* ancestors,
						   std::array<const Property*, NumPropertyIds>& winners) const;

private:
	using Bucket = std::unordered_map<uint64_t, std::vector<int>>;
	std::vector<RuleEntry> rules;
	mutable bool indexed = false;
	mutable Bucket byId, byClass, byAttribute, byTag;
	mutable std::vector<int> universal;
	void BuildIndex() const;
};

class Context;

class StyleSheetContainer {
public:
	struct MediaBlock {
		/// Every named theme must be active for the block to apply; empty: always.
		StringList themes;
		SharedPtr<StyleSheet> sheet;
	};

	/// Parses sheet text; rules outside @media go into an unconditional block.
	/// `source_path` resolves relative image paths. Malformed rules are skipped.
	void LoadStyleSheetText(const String& text, const String& source_path);
	/// A new container holding this one's blocks and then the other's.
	SharedPtr<StyleSheetContainer> CombineStyleSheetContainer(const StyleSheetContainer& other) const;
	/// Appends the other's blocks after this one's.
	void MergeStyleSheetContainer(const StyleSheetContainer& other);
	const std::vector<MediaBlock>& GetMediaBlocks() const { return blocks; }

	/// One sheet of `base`'s rules followed by the blocks that apply under `themes`;
	/// cached until the set of applying blocks changes.
	const StyleSheet* GetCompiledStyleSheet(const std::set<String>& themes, const StyleSheet* base) const;

private:
	std::vector<MediaBlock> blocks;
	mutable String compiledKey;
	mutable SharedPtr<StyleSheet> compiled;
};

namespace StyleSheetParser {
/// Bounds on outside input.
inline constexpr size_t MaxRules = 20000;
inline constexpr size_t MaxSheetBytes = 4u << 20;
/// Parses sheet text into media blocks appended to `out`.
void Parse(const String& text, const String& source_path, std::vector<StyleSheetContainer::MediaBlock>& out);
} // namespace StyleSheetParser
} // namespace Rml
