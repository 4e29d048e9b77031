/*
 * Turns sheet text into media blocks. Parse checks the size, sanitizes the text and strips
 * comments; ParseRules then walks it one brace pair at a time, sending plain rules to AddRules and
 * calling itself for the body of a theme block. One rule counter serves the whole walk, so the
 * limit holds for the sheet and not per block. Bad selectors and unclosed blocks are logged with a
 * line number, which is why newlines are kept and counted along the way.
 */
#include "lib/uidoc/Log.h"
#include "lib/uidoc/PropertyDefinitions.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/StyleSheet.h"
#include "lib/uidoc/StyleValues.h"

#include <algorithm>

namespace Rml {
namespace {
String StripComments(const String& text)
{
	String out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); ++i) {
		if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
			const size_t end = text.find("*/", i + 2);
			// An unclosed comment swallows the rest of the text.
			if (end == String::npos)
				break;
			// Keep the line count for messages.
			for (size_t k = i; k < end; ++k)
				if (text[k] == '\n')
					out += '\n';
			i = end + 1;
			continue;
		}
		out += text[i];
	}
	return out;
}

/// The index just after the brace that closes the one at `open`, or npos.
size_t MatchBrace(const String& s, size_t open)
{
	// `s[open]` must be the opening brace, which takes the depth to 1. Braces inside quotes don't
	// count.
	int depth = 0;
	char quote = 0;
	for (size_t i = open; i < s.size(); ++i) {
		const char c = s[i];
		if (quote) {
			if (c == quote)
				quote = 0;
		} else if (c == '"' || c == '\'') {
			quote = c;
		} else if (c == '{') {
			++depth;
		} else if (c == '}' && --depth == 0) {
			return i + 1;
		}
	}
	return String::npos;
}

/// "(theme: a) and (theme: b)" into its theme names; false for other media queries,
/// whose blocks then never apply.
bool ParseMediaQuery(const String& query, StringList& themes)
{
	// Parentheses shield the space in `(theme: a)`, so it stays one token. On failure `themes` may
	// hold names already read; the caller drops them.
	for (const String& part : StyleValues::SplitTopLevel(query, ' ')) {
		if (part == "and")
			continue;
		if (part.size() < 2 || part.front() != '(' || part.back() != ')')
			return false;
		const String inner = part.substr(1, part.size() - 2);
		const size_t colon = inner.find(':');
		if (colon == String::npos || StringUtilities::StripWhitespace(inner.substr(0, colon)) != "theme")
			return false;
		const String name = StringUtilities::StripWhitespace(inner.substr(colon + 1));
		if (name.empty())
			return false;
		themes.push_back(name);
	}
	return !themes.empty();
}

// Holds references to Parse's arguments and locals, so it must not outlive that call. The counter
// is a reference so that const methods can advance it.
struct SheetParser {
	const String& source;
	size_t& ruleCount;

	void AddRules(StyleSheet& sheet, const String& selectors, const String& body, int line) const
	{
		std::vector<ComplexSelector> parsed;
		if (!SelectorParser::ParseList(StringUtilities::StripWhitespace(selectors), parsed)) {
			Log::ParseError(source, line, "invalid selector '%.80s'", StringUtilities::StripWhitespace(selectors).c_str());
			return;
		}
		for (ComplexSelector& selector : parsed) {
			// Each selector of a list counts as a rule: `a, b {}` uses two. The count is left
			// above the limit, which is how Parse knows to warn.
			if (++ruleCount > StyleSheetParser::MaxRules)
				return;
			auto rule = std::make_shared<StyleRule>();
			// Reads the specificity, so it has to come before the selector is moved from.
			StyleProperties::ParseDeclarationBlock(rule->properties, body, selector.specificity, source);
			rule->selector = std::move(selector);
			sheet.AddRule(std::move(rule));
		}
	}

	/// Parses rules of `text`. At the top level (`blocks` given) each run of plain rules
	/// and each @media block become blocks of their own, in source order, so that order
	/// decides ties between them; nested @media blocks are skipped.
	void ParseRules(const String& text, SharedPtr<StyleSheet> sheet,
					std::vector<StyleSheetContainer::MediaBlock>* blocks, int firstLine) const
	{
		size_t i = 0;
		int line = firstLine;
		// Handing the sheet over and starting a fresh one keeps later plain rules out of the block
		// already pushed: `a{} @media (theme: x){b{}} c{}` gives three blocks. Nested calls have
		// no `blocks`, so their rules stay in the caller's sheet.
		const auto flushPlain = [&] {
			if (blocks && !sheet->GetRules().empty()) {
				blocks->push_back({{}, sheet});
				sheet = std::make_shared<StyleSheet>();
			}
		};
		while (i < text.size()) {
			const size_t open = text.find('{', i);
			if (open == String::npos)
				break;
			const String prelude = text.substr(i, open - i);
			const size_t close = MatchBrace(text, open);
			if (close == String::npos) {
				Log::ParseError(source, line, "unclosed block");
				break;
			}
			// `close` is one past the brace: for `{ab}` open is 0, close is 4 and the body is 2
			// long.
			const String body = text.substr(open + 1, close - open - 2);
			const String head = StringUtilities::StripWhitespace(prelude);
			const int ruleLine = line + static_cast<int>(std::count(prelude.begin(), prelude.end(), '\n'));
			if (StringUtilities::StartsWith(head, "@media")) {
				StringList themes;
				if (blocks && ParseMediaQuery(head.substr(6), themes)) {
					flushPlain();
					auto blockSheet = std::make_shared<StyleSheet>();
					ParseRules(body, blockSheet, nullptr, ruleLine);
					blocks->push_back({std::move(themes), std::move(blockSheet)});
				}
			} else if (!head.empty() && head[0] != '@') {
				AddRules(*sheet, head, body, ruleLine);
			}
			line = ruleLine + static_cast<int>(std::count(text.begin() + static_cast<long>(open),
														   text.begin() + static_cast<long>(close), '\n'));
			i = close;
		}
		// Also reached after an unclosed block, so the rules before it are kept.
		flushPlain();
	}
};
} // namespace

namespace StyleSheetParser {
void Parse(const String& text, const String& source_path, std::vector<StyleSheetContainer::MediaBlock>& out)
{
	if (text.size() > MaxSheetBytes) {
		Log::Message(Log::LT_WARNING, "style sheet '%s' is %zu bytes, limit is %zu", source_path.c_str(), text.size(),
					 MaxSheetBytes);
		return;
	}
	const String clean = StripComments(StringUtilities::SanitizeUtf8(text));
	size_t ruleCount = 0;
	const SheetParser parser{source_path, ruleCount};
	parser.ParseRules(clean, std::make_shared<StyleSheet>(), &out, 1);
	if (ruleCount > MaxRules)
		Log::Message(Log::LT_WARNING, "style sheet '%s' has more than %zu rules; the rest are dropped",
					 source_path.c_str(), MaxRules);
}
} // namespace StyleSheetParser
} // namespace Rml
