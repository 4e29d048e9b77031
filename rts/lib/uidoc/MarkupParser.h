// The markup reader: document text into a tree of tags and text, with
// entities decoded, comments dropped, the text of script and style tags kept
// raw, and bounds on depth and size so that outside input cannot run away.
// The tree is a plain value; unsynced.
#pragma once

#include "lib/uidoc/Variant.h"

namespace Rml {
struct MarkupNode {
	bool isText = false;
	/// Lower-case tag; empty for text and for the root.
	String tag;
	XMLAttributes attributes;
	String text;
	/// The line of the tag, or of the first character of the text.
	int line = 1;
	std::vector<MarkupNode> children;

	const MarkupNode* FindChild(const String& child_tag) const;
	/// The concatenated text of the node's text children.
	String InnerText() const;
};

namespace MarkupParser {
inline constexpr int MaxDepth = 100;
inline constexpr size_t MaxNodes = 100000;
inline constexpr size_t MaxAttributes = 128;
/// Parses `text` into `root`'s children; never fails (unclosed tags close at the end,
/// stray closing tags are ignored, nodes past the bounds are dropped with a warning).
void Parse(const String& text, MarkupNode& root, const String& source_name);
/// Decodes &lt; &gt; &amp; &quot; &apos; &nbsp; and numeric entities; others stay as written.
String DecodeEntities(const String& text);
} // namespace MarkupParser
} // namespace Rml
