#include "lib/uidoc/DocumentBuilder.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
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
	return std::all_of(text.begin(), text.end(), StringUtilities::IsWhitespace) && text.find('\n') != String::npos;
}

bool IsHeaderTag(const String& tag)
{
	return tag == "script" || tag == "style" || tag == "link" || tag == "head" || tag == "title";
}

void BuildText(Element* parent, const MarkupNode& node)
{
	if (node.text.empty() || IsFormattingWhitespace(node.text))
		return;
	String translated;
	GetSystemInterface()->TranslateString(translated, node.text);
	ElementPtr element = Factory::InstanceElement(parent, "#text", "#text", {});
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
		ElementPtr element = Factory::InstanceElement(parent, child.tag, child.tag, child.attributes);
		if (!element)
			continue;
		Element* added = parent->AppendChild(std::move(element));
		added->SetAttributes(child.attributes);
		BuildChildren(added, child);
	}
}

void BuildFragment(Element* parent, const String& rml)
{
	MarkupNode root;
	MarkupParser::Parse(rml, root, parent->GetOwnerDocument() ? parent->GetOwnerDocument()->GetSourceURL() : String());
	BuildChildren(parent, root);
}
} // namespace DocumentBuilder
} // namespace Rml
