// The markup half of Element: inner markup out and in, deep copies, the
// address, and selector queries over the DOM descendants.
#include "lib/uidoc/Context.h"
#include "lib/uidoc/DocumentBuilder.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Selector.h"
#include "lib/uidoc/StringUtilities.h"

namespace Rml {
namespace {
// Text is written at whatever depth it is reached, because its test comes before the depth limit.
// An element deeper than 200 is left out with its whole subtree, which also bounds the recursion.
void WriteRml(const Element& e, String& out, int depth)
{
	if (const auto* text = dynamic_cast<const ElementText*>(&e)) {
		out += StringUtilities::EncodeRml(text->GetText());
		return;
	}
	// Deeper trees than markup can build are not written out either.
	if (depth > 200)
		return;
	out += '<';
	out += e.GetTagName();
	for (const auto& [name, value] : e.GetAttributes()) {
		out += ' ';
		out += name;
		out += "=\"";
		out += StringUtilities::EncodeRml(value.Get<String>(), true);
		out += '"';
	}
	out += '>';
	for (int i = 0; i < e.GetNumChildren(); ++i)
		WriteRml(*e.GetChild(i), out, depth + 1);
	out += "</";
	out += e.GetTagName();
	out += '>';
}

// Builds the copy from the top down and returns null past depth 200 or when the factory makes
// nothing. The caller then skips that child, so a copy can have fewer children than its source.
// The finished copy has no parent; the caller owns it.
ElementPtr CloneElement(const Element& e, int depth)
{
	if (depth > 200)
		return nullptr;
	ElementPtr copy = Factory::InstanceElement(nullptr, e.GetTagName(), e.GetTagName(), e.GetAttributes());
	if (!copy)
		return nullptr;
	if (const auto* text = dynamic_cast<const ElementText*>(&e))
		if (auto* textCopy = dynamic_cast<ElementText*>(copy.get()))
			textCopy->SetText(text->GetText());
	copy->SetAttributes(e.GetAttributes());
	// Only local properties are carried over. Those from a style sheet are left to the cascade,
	// which resolves them again for wherever the copy is placed.
	for (PropertiesIteratorView it = e.IterateLocalProperties(); !it.AtEnd(); ++it)
		copy->SetProperty(it.GetId(), it.GetProperty());
	for (int i = 0; i < e.GetNumChildren(); ++i)
		if (ElementPtr child = CloneElement(*e.GetChild(i), depth + 1))
			copy->AppendChild(std::move(child));
	return copy;
}

bool ParseSelectors(const String& text, std::vector<ComplexSelector>& out)
{
	return SelectorParser::ParseList(text, out);
}

bool MatchesAny(const std::vector<ComplexSelector>& selectors, const Element& e)
{
	for (const ComplexSelector& s : selectors)
		if (s.Matches(e))
			return true;
	return false;
}
} // namespace

// The DOM children are the first numDomChildren entries of children; internal ones such as scroll
// bars come after them and are not written.
String Element::GetInnerRML() const
{
	String out;
	for (int i = 0; i < numDomChildren; ++i)
		WriteRml(*children[static_cast<size_t>(i)], out, 0);
	return out;
}

// Takes children off the front until no DOM child is left, so internal children stay. Without a
// context, a removed child is destroyed at the end of its pass through the loop. Empty markup just
// empties the element.
void Element::SetInnerRML(const String& rml)
{
	// Removed children may be in the middle of a dispatch: their context keeps them
	// until its next update.
	while (numDomChildren > 0) {
		ElementPtr removed = RemoveChild(children.front().get());
		if (context)
			context->ReleaseLater(std::move(removed));
	}
	if (!rml.empty())
		DocumentBuilder::BuildFragment(this, rml);
}

ElementPtr Element::Clone() const
{
	return CloneElement(*this, 0);
}

// Builds the address from the element outwards, for example "p#intro.big:hover < div.page < body".
// Without include_parents only the first part is returned.
String Element::GetAddress(bool include_pseudo_classes, bool include_parents) const
{
	String address = tag;
	if (!id.empty())
		address.append("#").append(id);
	for (const String& c : classes)
		address.append(".").append(c);
	if (include_pseudo_classes)
		for (const String& p : pseudoClasses)
			address.append(":").append(p);
	// The context's own root element is not part of any document's address.
	if (include_parents && parent && parent->tag != "#root")
		address.append(" < ").append(parent->GetAddress(include_pseudo_classes, true));
	return address;
}

// Tests each child before that child's own descendants, so results follow tree order and
// first_only yields the earliest match. With first_only the list must come in empty: a leftover
// entry would end the search after the first child's subtree. The element itself is not tested.
void Element::CollectElements(ElementList& out, const std::function<bool(Element&)>& predicate, bool first_only)
{
	// Internal children hold content too (a tab set's panels, a select box's options);
	// only scroll bars are left out.
	for (size_t i = 0; i < children.size(); ++i) {
		Element* c = children[i].get();
		if (c == scrollbarVertical || c == scrollbarHorizontal)
			continue;
		if (predicate(*c)) {
			out.push_back(c);
			if (first_only)
				return;
		}
		c->CollectElements(out, predicate, first_only);
		if (first_only && !out.empty())
			return;
	}
}

Element* Element::GetElementById(const String& element_id)
{
	// An element without an id holds an empty string, so an empty argument would match the first
	// such element.
	if (element_id.empty())
		return nullptr;
	ElementList found;
	CollectElements(found, [&](Element& e) { return e.id == element_id; }, true);
	return found.empty() ? nullptr : found.front();
}

void Element::GetElementsByTagName(ElementList& elements, const String& tag_name)
{
	elements.clear();
	// Only the argument is lowered, so the comparison relies on tags being stored in lower case.
	const String lower = StringUtilities::ToLower(tag_name);
	CollectElements(elements, [&](Element& e) { return e.tag == lower; }, false);
}

void Element::GetElementsByClassName(ElementList& elements, const String& class_name)
{
	elements.clear();
	CollectElements(elements, [&](Element& e) { return e.IsClassSet(class_name); }, false);
}

Element* Element::QuerySelector(const String& selectors)
{
	std::vector<ComplexSelector> parsed;
	if (!ParseSelectors(selectors, parsed))
		return nullptr;
	ElementList found;
	CollectElements(found, [&](Element& e) { return MatchesAny(parsed, e); }, true);
	return found.empty() ? nullptr : found.front();
}

void Element::QuerySelectorAll(ElementList& elements, const String& selectors)
{
	// Cleared before parsing, so selectors that fail to parse leave an empty list and not the
	// caller's old entries.
	elements.clear();
	std::vector<ComplexSelector> parsed;
	if (!ParseSelectors(selectors, parsed))
		return;
	CollectElements(elements, [&](Element& e) { return MatchesAny(parsed, e); }, false);
}

bool Element::Matches(const String& selectors)
{
	std::vector<ComplexSelector> parsed;
	return ParseSelectors(selectors, parsed) && MatchesAny(parsed, *this);
}

// Tests this element first and then each parent up to the top of the tree. Null means that nothing
// matched or the selectors did not parse.
Element* Element::Closest(const String& selectors)
{
	std::vector<ComplexSelector> parsed;
	if (!ParseSelectors(selectors, parsed))
		return nullptr;
	for (Element* e = this; e; e = e->parent)
		if (MatchesAny(parsed, *e))
			return e;
	return nullptr;
}
} // namespace Rml
