/*
 * Collects style rules in source order, finds those that match an element and folds their
 * declarations into one winner per property. Lookups go through hash buckets built on the first
 * query after a rule is added, so adding a rule only marks the index stale. A container keeps the
 * parsed media blocks and flattens those whose themes are active, after an optional base sheet,
 * into a single sheet that it caches. Merging copies pointers to shared rule objects and gives
 * each a new order.
 */
#include "lib/uidoc/StyleSheet.h"

#include "lib/uidoc/Element.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>

namespace Rml {
void StyleSheet::AddRule(SharedPtr<const StyleRule> rule)
{
	// The order equals the entry's index, so merged rules are renumbered: rule 0 of a sheet
	// appended to one with 3 rules gets order 3.
	rules.push_back({std::move(rule), static_cast<int>(rules.size())});
	indexed = false;
}

void StyleSheet::MergeStyleSheet(const StyleSheet& other)
{
	for (const RuleEntry& e : other.rules)
		AddRule(e.rule);
}

namespace {
// `[type]` and `[type=text]` get different keys, so a lookup has to probe both forms of an
// attribute, as FindMatchingRules does.
uint64_t AttributeKey(const AttributeCondition& a)
{
	const uint64_t name = StringUtilities::HashString(a.name);
	return a.hasValue ? StringUtilities::MixHash(name ^ (StringUtilities::HashString(a.value) * 31u), uint64_t(NameKind::AttributeValue))
					  : StringUtilities::MixHash(name, uint64_t(NameKind::Attribute));
}
} // namespace

void StyleSheet::BuildIndex() const
{
	byId.clear();
	byClass.clear();
	byAttribute.clear();
	byTag.clear();
	universal.clear();
	// Each rule goes under the most selective name its last compound requires.
	for (size_t i = 0; i < rules.size(); ++i) {
		const CompoundSelector& key = rules[i].rule->selector.compounds.back();
		const int index = static_cast<int>(i);
		// A rule lands in one bucket only, under a name the element must carry; whatever else the
		// selector asks for is left to Matches.
		if (key.idHash)
			byId[key.idHash].push_back(index);
		else if (!key.classHashes.empty())
			byClass[key.classHashes.front()].push_back(index);
		else if (!key.attributes.empty())
			byAttribute[AttributeKey(key.attributes.front())].push_back(index);
		else if (key.tagHash)
			byTag[key.tagHash].push_back(index);
		else
			universal.push_back(index);
	}
	indexed = true;
}

void StyleSheet::FindMatchingRules(const Element& element, std::vector<const RuleEntry*>& out,
								   const AncestorFilter* ancestors) const
{
	out.clear();
	if (element.IsTextNode())
		return;
	if (!indexed)
		BuildIndex();
	const auto tryRules = [&](const std::vector<int>& candidates) {
		for (int i : candidates) {
			const RuleEntry& e = rules[static_cast<size_t>(i)];
			const ComplexSelector& selector = e.rule->selector;
			if (ancestors && !ancestors->MayContainAll(selector.ancestorNames))
				continue;
			if (selector.Matches(element))
				out.push_back(&e);
		}
	};
	const auto tryKey = [&](const Bucket& map, uint64_t key) {
		const auto it = map.find(key);
		if (it != map.end())
			tryRules(it->second);
	};
	if (element.GetIdHash() && !byId.empty())
		tryKey(byId, element.GetIdHash());
	if (!byClass.empty())
		for (uint64_t c : element.GetClassHashes())
			tryKey(byClass, c);
	if (!byAttribute.empty()) {
		for (const auto& [name, value] : element.GetAttributes()) {
			AttributeCondition probe{name, false, String()};
			tryKey(byAttribute, AttributeKey(probe));
			probe.hasValue = true;
			probe.value = value.GetType() == Variant::STRING ? value.GetString() : value.Get<String>();
			tryKey(byAttribute, AttributeKey(probe));
		}
	}
	tryKey(byTag, element.GetTagHash());
	tryRules(universal);
	// Candidates arrive bucket by bucket, so the cascade order is made here. No two entries share
	// an order, which puts repeats of one entry side by side for the unique below.
	std::sort(out.begin(), out.end(), [](const RuleEntry* a, const RuleEntry* b) {
		const int sa = a->rule->selector.specificity, sb = b->rule->selector.specificity;
		return sa != sb ? sa < sb : a->order < b->order;
	});
	// An element that carries a class twice would see its rules twice.
	out.erase(std::unique(out.begin(), out.end()), out.end());
}

void StyleSheet::ResolveProperties(const Element& element, const AncestorFilter* ancestors,
								   std::array<const Property*, NumPropertyIds>& winners) const
{
	thread_local std::vector<const RuleEntry*> matched;
	FindMatchingRules(element, matched, ancestors);
	// Weaker rules come first, so a plain overwrite leaves the strongest declaration. Slots that
	// no rule sets are not touched, so the caller has to pass the array null-filled.
	for (const RuleEntry* entry : matched)
		for (const auto& [pid, property] : entry->rule->properties.Entries())
			winners[static_cast<size_t>(pid)] = &property;
}

void StyleSheetContainer::LoadStyleSheetText(const String& text, const String& source_path)
{
	StyleSheetParser::Parse(text, source_path, blocks);
	compiled.reset();
}

SharedPtr<StyleSheetContainer> StyleSheetContainer::CombineStyleSheetContainer(const StyleSheetContainer& other) const
{
	auto combined = std::make_shared<StyleSheetContainer>();
	combined->blocks = blocks;
	combined->MergeStyleSheetContainer(other);
	return combined;
}

void StyleSheetContainer::MergeStyleSheetContainer(const StyleSheetContainer& other)
{
	blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
	compiled.reset();
}

const StyleSheet* StyleSheetContainer::GetCompiledStyleSheet(const std::set<String>& themes, const StyleSheet* base) const
{
	String key = std::to_string(reinterpret_cast<uintptr_t>(base)) + ":";
	for (const MediaBlock& b : blocks) {
		const bool applies = std::all_of(b.themes.begin(), b.themes.end(),
										 [&](const String& t) { return themes.count(t) != 0; });
		key += applies ? '1' : '0';
	}
	if (compiled && key == compiledKey)
		return compiled.get();
	auto sheet = std::make_shared<StyleSheet>();
	if (base)
		sheet->MergeStyleSheet(*base);
	// The flags are the key's last characters, one per block: a key ending in `:101` over three
	// blocks merges the first and the third.
	for (size_t i = 0; i < blocks.size(); ++i)
		if (key[key.size() - blocks.size() + i] == '1')
			sheet->MergeStyleSheet(*blocks[i].sheet);
	compiled = std::move(sheet);
	compiledKey = std::move(key);
	// The container owns this sheet; a later load, merge or compile under another key can destroy
	// it.
	return compiled.get();
}
} // namespace Rml
