#include "lib/uidoc/StyleSheet.h"

#include "lib/uidoc/Element.h"

#include <algorithm>

namespace Rml {
void StyleSheet::AddRule(SharedPtr<const StyleRule> rule)
{
	rules.push_back({std::move(rule), static_cast<int>(rules.size())});
	indexed = false;
}

void StyleSheet::MergeStyleSheet(const StyleSheet& other)
{
	for (const RuleEntry& e : other.rules)
		AddRule(e.rule);
}

void StyleSheet::BuildIndex() const
{
	byId.clear();
	byClass.clear();
	byTag.clear();
	universal.clear();
	for (size_t i = 0; i < rules.size(); ++i) {
		const CompoundSelector& key = rules[i].rule->selector.compounds.back();
		const int index = static_cast<int>(i);
		if (!key.id.empty())
			byId[key.id].push_back(index);
		else if (!key.classes.empty())
			byClass[key.classes.front()].push_back(index);
		else if (!key.tag.empty())
			byTag[key.tag].push_back(index);
		else
			universal.push_back(index);
	}
	indexed = true;
}

void StyleSheet::FindMatchingRules(const Element& element, std::vector<const RuleEntry*>& out) const
{
	out.clear();
	if (element.IsTextNode())
		return;
	if (!indexed)
		BuildIndex();
	const auto tryRules = [&](const std::vector<int>& candidates) {
		for (int i : candidates) {
			const RuleEntry& e = rules[static_cast<size_t>(i)];
			if (e.rule->selector.Matches(element))
				out.push_back(&e);
		}
	};
	const auto tryKey = [&](const std::unordered_map<String, std::vector<int>>& map, const String& key) {
		const auto it = map.find(key);
		if (it != map.end())
			tryRules(it->second);
	};
	if (!element.GetId().empty())
		tryKey(byId, element.GetId());
	for (const String& c : element.GetClassList())
		tryKey(byClass, c);
	tryKey(byTag, element.GetTagName());
	tryRules(universal);
	// An element that carries a class twice would see its rules twice.
	std::sort(out.begin(), out.end(), [](const RuleEntry* a, const RuleEntry* b) {
		const int sa = a->rule->selector.specificity, sb = b->rule->selector.specificity;
		return sa != sb ? sa < sb : a->order < b->order;
	});
	out.erase(std::unique(out.begin(), out.end()), out.end());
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
	for (size_t i = 0; i < blocks.size(); ++i)
		if (key[key.size() - blocks.size() + i] == '1')
			sheet->MergeStyleSheet(*blocks[i].sheet);
	compiled = std::move(sheet);
	compiledKey = std::move(key);
	return compiled.get();
}
} // namespace Rml
