/*
 * Turns parsed markup into elements, depth first. A fragment is checked for size and parsed into a
 * node tree whose root serves only as the holder of its children. Each node is weighed against the
 * document's budget before an element is made for it, and the element joins its parent before its
 * own children are built, so they already have a path up to the document.
 */
#include "lib/uidoc/DocumentBuilder.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/MarkupParser.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>

namespace Rml {
namespace DocumentBuilder {
namespace {
/// Whitespace that spans lines only formats the markup; a space on one line between
/// two inline tags is text.
bool IsFormattingWhitespace(const String& text)
{
	// An empty string passes the first test but fails the second. "\n\t" is dropped, a single
	// blank is kept.
	return std::all_of(text.begin(), text.end(), StringUtilities::IsWhitespace) && text.find('\n') != String::npos;
}

bool IsHeaderTag(const String& tag)
{
	return tag == "script" || tag == "style" || tag == "link" || tag == "head" || tag == "title";
}

/// Whether the node's element fits its document's budgets (no document: nothing counts yet).
bool Admits(Element* parent, const MarkupNode& node)
{
	ElementDocument* document = parent->GetOwnerDocument();
	if (!document)
		return true;
	// An estimate made before the element exists, close to the sum in Element::GetOwnBytes; a
	// change to one belongs in the other.
	size_t bytes = sizeof(Element) + node.tag.size() + node.text.size();
	for (const auto& [name, value] : node.attributes)
		bytes += name.size() + ((value.GetType() == Variant::STRING) ? value.Get<String>().size() : sizeof(Variant));
	return document->AdmitsWork(1, bytes);
}

void BuildText(Element* parent, const MarkupNode& node)
{
	if (node.text.empty() || IsFormattingWhitespace(node.text) || !Admits(parent, node))
		return;
	String translated;
	GetSystemInterface()->TranslateString(translated, node.text);
	ElementPtr element = Factory::InstanceElement(parent, "#text", "#text", {});
	// The text is set before the append because attaching takes GetOwnBytes for the budgets.
	if (auto* text = dynamic_cast<ElementText*>(element.get())) {
		text->SetText(translated);
		parent->AppendChild(std::move(element));
	}
}
} // namespace

void BuildChildren(Element* parent, const MarkupNode& node)
{
	for (const MarkupNode& child : node.children) {
		if (child.isText) {
			BuildText(parent, child);
			continue;
		}
		if (IsHeaderTag(child.tag))
			continue;
		// Past the budget the rest of the markup is left out, its first refusal logged.
		if (!Admits(parent, child))
			return;
		ElementPtr element = Factory::InstanceElement(parent, child.tag, child.tag, child.attributes);
		if (!element)
			continue;
		Element* added = parent->AppendChild(std::move(element));
		// Needs the parent link: a style attribute finds the document's URL through it.
		added->SetAttributes(child.attributes);
		BuildChildren(added, child);
	}
}

void BuildFragment(Element* parent, const String& rml)
{
	// Tested before parsing, so an oversized fragment adds nothing; one of exactly the limit
	// passes.
	if (rml.size() > WorkBudget::MaxMarkupBytes) {
		const ElementDocument* document = parent->GetOwnerDocument();
		Log::Message(Log::LT_ERROR, "Document '%s': a fragment of %zu bytes of markup is past the budget of 16 MiB",
		             document ? document->GetSourceURL().c_str() : "", rml.size());
		return;
	}
	MarkupNode root;
	MarkupParser::Parse(rml, root, parent->GetOwnerDocument() ? parent->GetOwnerDocument()->GetSourceURL() : String());
	BuildChildren(parent, root);
}
} // namespace DocumentBuilder
} // namespace Rml
