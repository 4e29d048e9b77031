/*
 * Turns document text into a tree of nodes in a single forward pass. Parse cleans the UTF-8 first,
 * then Reader moves one cursor through the copy and appends each new node to the innermost open
 * element, the top of its stack. Every handler called from Run has to move the cursor forward, or
 * the loop would not end. Entities are decoded in ordinary text and attribute values, but not in
 * CDATA sections or raw script and style text.
 */
#include "lib/uidoc/MarkupParser.h"

#include "lib/uidoc/Log.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>

namespace Rml {
// Looks at direct children only and returns the first match. The pointer goes into the vector of
// children, so it is lost when that vector changes.
const MarkupNode* MarkupNode::FindChild(const String& child_tag) const
{
	for (const MarkupNode& c : children)
		if (!c.isText && c.tag == child_tag)
			return &c;
	return nullptr;
}

String MarkupNode::InnerText() const
{
	String out;
	for (const MarkupNode& c : children)
		if (c.isText)
			out += c.text;
	return out;
}

namespace MarkupParser {
namespace {
// These tags are never put on the stack, so what follows a "br" becomes its sibling, not its
// child.
bool IsVoidTag(const String& tag)
{
	static const char* voids[] = {"br", "input", "link", "meta", "img", "hr", "col"};
	return std::any_of(std::begin(voids), std::end(voids), [&](const char* v) { return tag == v; });
}

bool IsRawTextTag(const String& tag)
{
	return tag == "script" || tag == "style";
}

bool IsTagNameChar(char c)
{
	return !StringUtilities::IsWhitespace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'';
}

class Reader {
public:
	Reader(const String& text, MarkupNode& root, const String& source) : s(text), sourceName(source)
	{
		stack.push_back(&root);
	}

	void Run()
	{
		while (pos < s.size()) {
			if (s[pos] == '<')
				ReadMarkup();
			else
				ReadText();
		}
	}

private:
	const String& s;
	const String& sourceName;
	size_t pos = 0;
	int line = 1;
	size_t nodes = 0;
	bool warned = false;
	// The root is at the bottom and is never removed. The pointers lead into vectors of children,
	// and stay valid because only the top element's vector grows: no element on the stack lives in
	// that vector, so reallocation cannot move one.
	std::vector<MarkupNode*> stack;

	// Counts the newlines it passes, so the cursor may only move forward and should move only
	// through here, or line numbers drift.
	void Advance(size_t to)
	{
		to = std::min(to, s.size());
		line += static_cast<int>(std::count(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(to), '\n'));
		pos = to;
	}

	bool Room()
	{
		// The stack includes the root, so elements can nest MaxDepth levels deep and anything
		// below that is refused.
		if (nodes < MaxNodes && static_cast<int>(stack.size()) <= MaxDepth)
			return true;
		if (!warned) {
			warned = true;
			Log::ParseError(sourceName, line, "document nests deeper than %d or holds more than %zu nodes; the rest is dropped",
							MaxDepth, MaxNodes);
		}
		return false;
	}

	// Returns null when the node was dropped. Otherwise the pointer holds only until the same
	// parent gets another child.
	MarkupNode* Append(MarkupNode node)
	{
		if (!Room())
			return nullptr;
		++nodes;
		stack.back()->children.push_back(std::move(node));
		return &stack.back()->children.back();
	}

	void ReadText()
	{
		// A failed find gives npos, the largest size_t, so the minimum becomes the end of the
		// text.
		const size_t end = std::min(s.find('<', pos), s.size());
		MarkupNode node;
		node.isText = true;
		node.line = line;
		node.text = DecodeEntities(s.substr(pos, end - pos));
		Advance(end);
		Append(std::move(node));
	}

	void SkipPast(const char* terminator)
	{
		const size_t end = s.find(terminator, pos);
		Advance(end == String::npos ? s.size() : end + std::char_traits<char>::length(terminator));
	}

	void ReadMarkup()
	{
		// Comments and CDATA must be recognised before the general "<!" case, which would end them
		// at their first ">".
		if (s.compare(pos, 4, "<!--") == 0)
			return SkipPast("-->");
		if (s.compare(pos, 9, "<![CDATA[") == 0) {
			const size_t start = pos + 9;
			const size_t end = std::min(s.find("]]>", start), s.size());
			MarkupNode node;
			node.isText = true;
			node.line = line;
			node.text = s.substr(start, end - start);
			Advance(end == s.size() ? end : end + 3);
			Append(std::move(node));
			return;
		}
		if (s.compare(pos, 2, "<!") == 0 || s.compare(pos, 2, "<?") == 0)
			return SkipPast(">");
		if (s.compare(pos, 2, "</") == 0)
			return ReadClosingTag();
		ReadOpeningTag();
	}

	void ReadClosingTag()
	{
		size_t i = pos + 2;
		const size_t start = i;
		while (i < s.size() && IsTagNameChar(s[i]))
			++i;
		const String tag = StringUtilities::ToLower(s.substr(start, i - start));
		SkipPast(">");
		// Close up to the matching open tag; a stray closing tag closes nothing.
		for (size_t depth = stack.size(); depth-- > 1;) {
			if (stack[depth]->tag == tag) {
				stack.resize(depth);
				return;
			}
		}
	}

	// A quoted value without its closing quote runs to the end of the text. An unquoted one ends
	// at white space or ">", so a slash belongs to it.
	String ReadAttributeValue(size_t& i)
	{
		if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
			const char q = s[i++];
			const size_t end = std::min(s.find(q, i), s.size());
			String v = s.substr(i, end - i);
			i = end == s.size() ? end : end + 1;
			return DecodeEntities(v);
		}
		const size_t start = i;
		while (i < s.size() && !StringUtilities::IsWhitespace(s[i]) && s[i] != '>')
			++i;
		return DecodeEntities(s.substr(start, i - start));
	}

	/// Attributes up to the tag's end; returns whether the tag closed itself ("/>").
	bool ReadAttributes(size_t& i, XMLAttributes& attributes)
	{
		while (i < s.size()) {
			while (i < s.size() && StringUtilities::IsWhitespace(s[i]))
				++i;
			if (i >= s.size())
				return false;
			if (s[i] == '>') {
				++i;
				return false;
			}
			if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>') {
				i += 2;
				return true;
			}
			const size_t start = i;
			while (i < s.size() && IsTagNameChar(s[i]))
				++i;
			if (i == start) {
				++i; // a stray character
				continue;
			}
			const String name = s.substr(start, i - start);
			String value;
			if (i < s.size() && s[i] == '=') {
				++i;
				value = ReadAttributeValue(i);
			}
			// Attributes past the limit are still read, so that the cursor reaches the tag's end,
			// but not stored. The value is cleaned again because entities were decoded after Parse
			// cleaned the text.
			if (attributes.size() < MaxAttributes)
				attributes[name] = Variant(StringUtilities::SanitizeUtf8(value));
		}
		return false;
	}

	void ReadOpeningTag()
	{
		size_t i = pos + 1;
		const size_t start = i;
		while (i < s.size() && IsTagNameChar(s[i]))
			++i;
		if (i == start) {
			// A lone "<" is text.
			MarkupNode node;
			node.isText = true;
			node.line = line;
			node.text = "<";
			Advance(pos + 1);
			Append(std::move(node));
			return;
		}
		MarkupNode node;
		node.tag = StringUtilities::ToLower(s.substr(start, i - start));
		node.line = line;
		const bool selfClosing = ReadAttributes(i, node.attributes);
		Advance(i);
		// Copied because the node is moved away on the next line.
		const String tag = node.tag;
		MarkupNode* added = Append(std::move(node));
		if (!added || selfClosing || IsVoidTag(tag))
			return;
		if (IsRawTextTag(tag)) {
			ReadRawText(*added);
			return;
		}
		stack.push_back(added);
	}

	void ReadRawText(MarkupNode& node)
	{
		// Only the tag's own closing form ends raw text, in either case, so "</b>" inside a script
		// stays part of it.
		const String close = String("</").append(node.tag);
		size_t end = pos;
		while (true) {
			end = s.find("</", end);
			if (end == String::npos || StringUtilities::ToLower(s.substr(end, close.size())) == close)
				break;
			end += 2;
		}
		if (end == String::npos)
			end = s.size();
		MarkupNode text;
		text.isText = true;
		text.line = line;
		text.text = s.substr(pos, end - pos);
		Advance(end);
		// The parent is not on the stack, so Append cannot be used and the node count is kept
		// here.
		if (nodes < MaxNodes) {
			++nodes;
			node.children.push_back(std::move(text));
		}
		if (pos < s.size())
			SkipPast(">");
	}
};

void AppendEntity(String& out, const String& name)
{
	if (name == "lt")
		out += '<';
	else if (name == "gt")
		out += '>';
	else if (name == "amp")
		out += '&';
	else if (name == "quot")
		out += '"';
	else if (name == "apos")
		out += '\'';
	else if (name == "nbsp")
		StringUtilities::AppendUtf8(out, 0xA0);
	else if (name.size() > 1 && name[0] == '#') {
		const bool hex = name[1] == 'x' || name[1] == 'X';
		const String digits = name.substr(hex ? 2 : 1);
		char* end = nullptr;
		const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
		// Both "#65" and "#x41" give "A". Leftover characters, zero and values above 0x10FFFF give
		// the replacement character.
		const bool valid = !digits.empty() && end && *end == '\0' && v > 0 && v <= 0x10FFFF;
		StringUtilities::AppendUtf8(out, valid ? static_cast<Character>(v) : StringUtilities::ReplacementCharacter);
	} else {
		out += '&';
		out += name;
		out += ';';
	}
}
} // namespace

void Parse(const String& text, MarkupNode& root, const String& source_name)
{
	const String clean = StringUtilities::SanitizeUtf8(text);
	Reader reader(clean, root, source_name);
	reader.Run();
}

String DecodeEntities(const String& text)
{
	if (text.find('&') == String::npos)
		return text;
	String out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); ++i) {
		if (text[i] != '&') {
			out += text[i];
			continue;
		}
		// Entity names are short; an ampersand without a close by is plain text.
		const size_t semi = text.find(';', i + 1);
		// Allows at most 11 characters between the ampersand and the semicolon.
		if (semi == String::npos || semi - i > 12) {
			out += '&';
			continue;
		}
		AppendEntity(out, text.substr(i + 1, semi - i - 1));
		// Skips the whole entity so the result is not decoded again: "&amp;lt;" becomes "&lt;".
		i = semi;
	}
	return out;
}
} // namespace MarkupParser
} // namespace Rml
