// Bytes as a document: loaded, laid out, drawn, clicked and typed into, then
// unloaded. Any crash, leak or sanitizer report is a finding.
#include "UidocFuzzHost.h"

#include "lib/uidoc/ElementDocument.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	uidocfuzz::Host& host = uidocfuzz::GetHost();
	Rml::Context& c = *host.context;
	const std::string rml(reinterpret_cast<const char*>(data), size);
	if (Rml::ElementDocument* doc = c.LoadDocumentFromMemory(rml, "fuzz/doc.rml")) {
		doc->Show();
		uidocfuzz::Exercise(c);
		if (Rml::Element* first = doc->GetFirstChild()) {
			first->SetInnerRML(first->GetInnerRML());
			first->Click();
		}
		c.Update();
		c.Render();
	}
	c.UnloadAllDocuments();
	c.Update();
	return 0;
}
