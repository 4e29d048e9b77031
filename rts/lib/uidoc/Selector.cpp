/*
 * Turns selector text into compounds joined by combinators and tests them against elements.
 * ParseList splits at commas and hands each part to ParseComplex, whose small readers share one
 * cursor and move it past what they accept. Types, ids and classes are hashed while parsing, so
 * matching compares numbers before strings. Matching begins with the last compound, on the element
 * itself, and climbs through the parents. AncestorFilter keeps counts of the names pushed into it,
 * against which a selector's ancestorNames can be tested without a climb.
 */
#include "lib/uidoc/Selector.h"

#include "lib/uidoc/Element.h"
#include "lib/uidoc/StringUtilities.h"

namespace Rml {
namespace {
bool IsNameChar(char c)
{
	// Bytes from 0x80 up belong to names, so UTF-8 names pass undecoded. The cast is needed where
	// char is signed, since such bytes are negative there.
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
		   static_cast<unsigned char>(c) >= 0x80;
}

// Gives an empty string and leaves `i` alone when no name starts there; the caller decides whether
// that is an error.
String ReadName(const String& s, size_t& i)
{
	const size_t start = i;
	while (i < s.size() && IsNameChar(s[i]))
		++i;
	return s.substr(start, i - start);
}

// Expects `i` on the '[' and leaves it just past the ']' on success. After a failure the cursor
// may stand anywhere, which is harmless because the whole selector is then dropped.
bool ParseAttribute(const String& s, size_t& i, AttributeCondition& out)
{
	++i; // '['
	while (i < s.size() && s[i] == ' ')
		++i;
	out.name = ReadName(s, i);
	while (i < s.size() && s[i] == ' ')
		++i;
	if (out.name.empty() || i >= s.size())
		return false;
	if (s[i] == '=') {
		++i;
		while (i < s.size() && s[i] == ' ')
			++i;
		// Set apart from the value's text, so that [a=""] demands an empty value while [a] accepts
		// any.
		out.hasValue = true;
		if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
			const char q = s[i++];
			const size_t end = s.find(q, i);
			if (end == String::npos)
				return false;
			out.value = s.substr(i, end - i);
			i = end + 1;
		} else {
			// An unquoted value may hold name characters only: [a=1.5] stops at the dot and fails
			// the ']' test below, while [a="1.5"] parses.
			out.value = ReadName(s, i);
		}
		while (i < s.size() && s[i] == ' ')
			++i;
	}
	if (i >= s.size() || s[i] != ']')
		return false;
	++i;
	return true;
}

bool ParsePseudo(const String& s, size_t& i, CompoundSelector& out)
{
	++i; // ':'
	const String name = StringUtilities::ToLower(ReadName(s, i));
	if (name.empty())
		return false;
	// These two depend on the element's place among its siblings, so they become flags; other
	// names are kept unchecked and looked up on the element when matching.
	if (name == "first-child")
		out.firstChild = true;
	else if (name == "last-child")
		out.lastChild = true;
	else
		out.pseudoClasses.push_back(name);
	return true;
}

/// One compound at `i`; stops at whitespace, a combinator or the end.
bool ParseCompound(const String& s, size_t& i, CompoundSelector& out, int& specificity)
{
	// Stays false when nothing was read, which is how "a > > b" and a trailing "a >" are refused.
	bool any = false;
	if (i < s.size() && s[i] == '*') {
		++i;
		any = true;
	} else if (i < s.size() && IsNameChar(s[i])) {
		out.tag = StringUtilities::ToLower(ReadName(s, i));
		specificity += 1;
		any = true;
	}
	while (i < s.size()) {
		const char c = s[i];
		if (c == '#') {
			++i;
			out.id = ReadName(s, i);
			if (out.id.empty())
				return false;
			// With these weights "div#a.b" comes to 1 + 10000 + 100 = 10101; "*" adds nothing.
			specificity += 10000;
		} else if (c == '.') {
			++i;
			out.classes.push_back(ReadName(s, i));
			if (out.classes.back().empty())
				return false;
			specificity += 100;
		} else if (c == '[') {
			AttributeCondition a;
			if (!ParseAttribute(s, i, a))
				return false;
			out.attributes.push_back(std::move(a));
			specificity += 100;
		} else if (c == ':') {
			if (!ParsePseudo(s, i, out))
				return false;
			specificity += 100;
		} else {
			break;
		}
		any = true;
	}
	return any;
}

// Must run before the compound is matched: classHashes is indexed in step with classes, and a zero
// tag or id hash means no demand.
void HashCompound(CompoundSelector& c)
{
	c.tagHash = c.tag.empty() ? 0 : StringUtilities::HashString(c.tag);
	c.idHash = c.id.empty() ? 0 : StringUtilities::HashString(c.id);
	c.classHashes.clear();
	for (const String& cls : c.classes)
		c.classHashes.push_back(StringUtilities::HashString(cls));
}

void CollectAncestorNames(ComplexSelector& s)
{
	s.ancestorNames.clear();
	// The last compound is left out because it describes the element itself, not an ancestor. For
	// "ul.x > li" the names are those of ul and x.
	for (size_t i = 0; i + 1 < s.compounds.size(); ++i) {
		const CompoundSelector& c = s.compounds[i];
		if (c.tagHash)
			s.ancestorNames.push_back(StringUtilities::MixHash(c.tagHash, uint64_t(NameKind::Tag)));
		if (c.idHash)
			s.ancestorNames.push_back(StringUtilities::MixHash(c.idHash, uint64_t(NameKind::Id)));
		for (uint64_t h : c.classHashes)
			s.ancestorNames.push_back(StringUtilities::MixHash(h, uint64_t(NameKind::Class)));
	}
}

bool ParseComplex(const String& text, ComplexSelector& out)
{
	const String s = StringUtilities::StripWhitespace(text);
	if (s.empty() || s.size() > SelectorParser::MaxSelectorBytes)
		return false;
	size_t i = 0;
	while (true) {
		CompoundSelector compound;
		if (!ParseCompound(s, i, compound, out.specificity))
			return false;
		HashCompound(compound);
		out.compounds.push_back(std::move(compound));
		if (out.compounds.size() > SelectorParser::MaxCompounds)
			return false;
		// Whitespace alone means descendant, but before '>' it is mere padding, so the choice
		// waits until the run has been skipped. "a b" gives Descendant, "a > b" gives Child, and
		// "a*" has neither and fails.
		bool space = false;
		while (i < s.size() && StringUtilities::IsWhitespace(s[i])) {
			++i;
			space = true;
		}
		if (i >= s.size()) {
			CollectAncestorNames(out);
			return true;
		}
		if (s[i] == '>') {
			++i;
			while (i < s.size() && StringUtilities::IsWhitespace(s[i]))
				++i;
			out.combinators.push_back(Combinator::Child);
		} else if (space) {
			out.combinators.push_back(Combinator::Descendant);
		} else {
			return false;
		}
	}
}

bool IsStructuralSibling(const Element* e)
{
	return e && !e->IsTextNode();
}

bool IsFirstChild(const Element& e)
{
	const Element* parent = e.GetParentNode();
	if (!parent)
		return false;
	// Text nodes and null children are passed over, so an element after leading text still counts
	// as first. The first real element settles the answer by identity.
	for (int i = 0; i < parent->GetNumChildren(); ++i) {
		const Element* c = parent->GetChild(i);
		if (IsStructuralSibling(c))
			return c == &e;
	}
	return false;
}

bool IsLastChild(const Element& e)
{
	const Element* parent = e.GetParentNode();
	if (!parent)
		return false;
	for (int i = parent->GetNumChildren() - 1; i >= 0; --i) {
		const Element* c = parent->GetChild(i);
		if (IsStructuralSibling(c))
			return c == &e;
	}
	return false;
}
} // namespace

namespace SelectorParser {
bool ParseList(const String& text, std::vector<ComplexSelector>& out)
{
	StringList parts;
	StringUtilities::ExpandString(parts, text, ',');
	if (parts.empty())
		return false;
	// Collected aside so that one bad part leaves `out` untouched; on success the new selectors
	// are appended to what it held. Empty parts survive the split and fail in ParseComplex, so
	// "a,,b" is refused as a whole.
	std::vector<ComplexSelector> parsed;
	for (const String& part : parts) {
		ComplexSelector selector;
		if (!ParseComplex(part, selector))
			return false;
		parsed.push_back(std::move(selector));
	}
	for (ComplexSelector& s : parsed)
		out.push_back(std::move(s));
	return true;
}

bool HasClass(const Element& e, uint64_t hash, const String& name)
{
	const std::vector<uint64_t>& hashes = e.GetClassHashes();
	// Relies on the element's hashes and class list having the same order. The text comparison
	// guards against two names sharing a hash.
	for (size_t i = 0; i < hashes.size(); ++i)
		if (hashes[i] == hash && e.GetClassList()[i] == name)
			return true;
	return false;
}

bool MatchesCompound(const CompoundSelector& c, const Element& e)
{
	if (e.IsTextNode())
		return false;
	// Hashes first: most compounds fail on a name, and a hash differs at once.
	if (c.tagHash && (c.tagHash != e.GetTagHash() || c.tag != e.GetTagName()))
		return false;
	if (c.idHash && (c.idHash != e.GetIdHash() || c.id != e.GetId()))
		return false;
	for (size_t i = 0; i < c.classes.size(); ++i)
		if (!HasClass(e, c.classHashes[i], c.classes[i]))
			return false;
	for (const AttributeCondition& a : c.attributes) {
		const Variant* v = e.GetAttribute(a.name);
		if (!v)
			return false;
		// Values of other types are converted to text first; the comparison is exact, including
		// case.
		if (a.hasValue && (v->GetType() == Variant::STRING ? v->GetString() : v->Get<String>()) != a.value)
			return false;
	}
	for (const String& p : c.pseudoClasses)
		if (!e.IsPseudoClassSet(p))
			return false;
	if (c.firstChild && !IsFirstChild(e))
		return false;
	if (c.lastChild && !IsLastChild(e))
		return false;
	return true;
}
} // namespace SelectorParser

void AncestorFilter::Add(uint64_t name, int delta)
{
	// Each name touches two counters, picked by bits 0-11 and 24-35 of its hash. If both picks
	// coincide, the counter moves by two on Push and by two back on Pop, so it still balances.
	for (uint64_t bits : {name & 4095u, (name >> 24) & 4095u}) {
		uint16_t& c = counts[bits];
		// A saturated count stays: the filter may only ever answer "maybe" wrongly.
		if (c != 0xFFFF)
			c = static_cast<uint16_t>(c + delta);
	}
}

bool AncestorFilter::MayContain(uint64_t name) const
{
	// One zero counter proves absence, since a pushed name raises both. Two nonzero ones may come
	// from other names, so true is no proof of presence.
	return counts[name & 4095u] != 0 && counts[(name >> 24) & 4095u] != 0;
}

void AncestorFilter::Push(const Element& e)
{
	std::vector<uint64_t> names;
	names.push_back(StringUtilities::MixHash(e.GetTagHash(), uint64_t(NameKind::Tag)));
	if (e.GetIdHash())
		names.push_back(StringUtilities::MixHash(e.GetIdHash(), uint64_t(NameKind::Id)));
	for (uint64_t h : e.GetClassHashes())
		names.push_back(StringUtilities::MixHash(h, uint64_t(NameKind::Class)));
	for (uint64_t n : names)
		Add(n, 1);
	// The names are stored rather than the element, so Pop subtracts exactly these hashes.
	pushed.push_back(std::move(names));
}

void AncestorFilter::Pop()
{
	if (pushed.empty())
		return;
	for (uint64_t n : pushed.back())
		Add(n, -1);
	pushed.pop_back();
}

bool AncestorFilter::MayContainAll(const std::vector<uint64_t>& names) const
{
	for (uint64_t n : names)
		if (!MayContain(n))
			return false;
	return true;
}

bool ComplexSelector::Matches(const Element& element) const
{
	if (compounds.empty())
		return false;
	// Backtracking over ancestors can grow fast on deep trees with many descendant
	// combinators; a bounded number of steps keeps outside input from stalling us.
	int budget = 4096;
	return MatchFrom(compounds.size() - 1, element, budget);
}

bool ComplexSelector::MatchFrom(size_t index, const Element& element, int& budget) const
{
	// The budget is shared by reference across the whole recursion. Once spent, every further call
	// fails at once and the search unwinds as no match.
	if (--budget < 0)
		return false;
	if (!SelectorParser::MatchesCompound(compounds[index], element))
		return false;
	if (index == 0)
		return true;
	const Combinator combinator = combinators[index - 1];
	const Element* ancestor = element.GetParentNode();
	if (combinator == Combinator::Child)
		return ancestor && MatchFrom(index - 1, *ancestor, budget);
	// Stopping at the nearest fitting ancestor would be wrong: for "a > b c", the closest b may
	// not sit under an a while a higher b does, so the climb goes on until the rest matches too.
	for (; ancestor; ancestor = ancestor->GetParentNode())
		if (MatchFrom(index - 1, *ancestor, budget))
			return true;
	return false;
}
} // namespace Rml
