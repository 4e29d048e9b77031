// Bytes as a style sheet (and as one element's style attribute) on a fixed
// document: cascaded, laid out, drawn and hovered.
#include "UidocFuzzHost.h"

#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/StyleSheet.h"

#include <cstdint>

namespace {
// Form controls, nested blocks and a 40px scroller around 100px of content give arbitrary rules
// varied elements and layouts to act on.
constexpr const char* FixedDocument = R"(<rml><body id="b">
<div id="a" class="panel x"><p class="x">Some <span>text</span> here</p>
<div class="row"><div class="cell">1</div><div class="cell">2</div></div>
<input type="text" value="v"/><input type="checkbox"/><select><option>o</option></select>
<textarea>t</textarea><progress value="0.5"/></div>
<div id="s" style="overflow: auto; height: 40px"><div style="height: 100px">x</div></div>
</body></rml>)";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	uidocfuzz::Host& host = uidocfuzz::GetHost();
	Rml::Context& c = *host.context;
	const std::string sheet(reinterpret_cast<const char*>(data), size);
	Rml::ElementDocument* doc = c.LoadDocumentFromMemory(FixedDocument, "fuzz/fixed.rml");
	if (!doc)
		return 0;
	doc->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(sheet));
	// The same bytes serve as inline style, cut to the first 512; a shorter input is used whole.
	if (Rml::Element* a = doc->GetElementById("a"))
		a->SetAttribute("style", sheet.substr(0, 512));
	doc->Show();
	// An even length turns the theme on and an odd one turns it off. Setting it both ways matters
	// because the context outlives each input and would otherwise keep the previous choice.
	c.ActivateTheme("dark", size % 2 == 0);
	uidocfuzz::Exercise(c);
	c.UnloadAllDocuments();
	c.Update();
	return 0;
}
