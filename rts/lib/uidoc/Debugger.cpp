/*
 * Shows a text dump of one context's element trees in a panel document living in a host context.
 * Initialise builds the panel, SetContext chooses what to inspect, and OnContextUpdate rewrites
 * the text while the panel is visible. All of them share one static state that holds contexts and
 * elements by observer, so any of these may be destroyed first.
 */
#include "lib/uidoc/Debugger.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/StyleSheet.h"

namespace Rml {
namespace Debugger {
namespace {
// Shared by all documents of one dump, not granted to each.
constexpr int MaxLines = 400;

struct DebuggerState {
	ObserverPtr<Context> host;
	ObserverPtr<Context> inspected;
	ObserverPtr<Element> document;
	ObserverPtr<Element> text;
	bool visible = false;
	bool running = false;
	String shown;
};

DebuggerState& State()
{
	static DebuggerState state;
	return state;
}

// Writes parents before children, indented two spaces a level, so depth 3 starts with 6 spaces.
// The depth limit also bounds the recursion; text is cut to 40 characters.
void Dump(const Element& e, int depth, String& out, int& lines)
{
	if (lines >= MaxLines || depth > 64)
		return;
	++lines;
	out.append(static_cast<size_t>(depth) * 2, ' ');
	if (const auto* text = dynamic_cast<const ElementText*>(&e)) {
		out += '"';
		out.append(text->GetText(), 0, 40);
		out += "\"\n";
		return;
	}
	out += e.GetAddress(true, false) + "\n";
	for (int i = 0; i < e.GetNumChildren(); ++i)
		Dump(*e.GetChild(i), depth + 1, out, lines);
}
} // namespace

bool Initialise(Context* host_context)
{
	DebuggerState& s = State();
	// A second start is refused until Shutdown has run.
	if (s.running || !host_context)
		return false;
	ElementDocument* doc = host_context->CreateDocument();
	if (!doc)
		return false;
	doc->SetId("uidoc-debugger");
	doc->SetStyleSheetContainer(Factory::InstanceStyleSheetString(
		"body { position: absolute; right: 0px; top: 0px; width: 360px; height: 100%; overflow-y: auto; "
		"background-color: #202020e0; color: #e0e0e0; font-size: 12px; z-index: 1000000; } "
		"#tree { white-space: pre; }"));
	ElementPtr tree = doc->CreateElement("div");
	tree->SetId("tree");
	Element* treeElement = doc->AppendChild(std::move(tree));
	Element* text = treeElement->AppendChild(doc->CreateTextNode(String()));
	// Reset only once the panel is complete, so a failed start changes nothing. Visibility set
	// earlier is lost here; SetVisible belongs after Initialise.
	s = DebuggerState();
	s.host = host_context->GetObserverPtr();
	s.document = doc->GetObserverPtr();
	s.text = text->GetObserverPtr();
	s.running = true;
	return true;
}

void Shutdown()
{
	DebuggerState& s = State();
	Context* host = s.host.get();
	// The panel is unloaded only if it and its host both still exist; the state is reset either
	// way.
	if (auto* doc = static_cast<ElementDocument*>(s.document.get()); host && doc)
		host->UnloadDocument(doc);
	s = DebuggerState();
}

bool SetContext(Context* context)
{
	DebuggerState& s = State();
	if (!s.running)
		return false;
	s.inspected = context ? context->GetObserverPtr() : ObserverPtr<Context>();
	s.shown.clear();
	return true;
}

void SetVisible(bool visibility)
{
	DebuggerState& s = State();
	s.visible = visibility;
	if (auto* doc = static_cast<ElementDocument*>(s.document.get())) {
		if (visibility)
			doc->Show(ModalFlag::None, FocusFlag::None);
		else
			doc->Hide();
	}
}

bool IsVisible()
{
	// The flag stays set when the panel is destroyed from elsewhere, so the document is tested
	// too.
	return State().visible && State().document;
}

void OnContextUpdate(Context* context)
{
	DebuggerState& s = State();
	// Updates of contexts other than the host are ignored, the inspected one included.
	if (!s.running || !s.visible || context != s.host.get())
		return;
	auto* text = static_cast<ElementText*>(s.text.get());
	Context* inspected = s.inspected.get();
	if (!text)
		return;
	String out;
	int lines = 0;
	if (inspected) {
		out = "context ";
		out += inspected->GetName();
		out += '\n';
		// The panel leaves itself out; when host and inspected context are the same, it would
		// otherwise dump its own output.
		for (ElementDocument* doc : inspected->GetDocumentsInOrder())
			if (doc != s.document.get())
				Dump(*doc, 0, out, lines);
	}
	// An unchanged dump leaves the text element untouched, so an idle tree costs no new text
	// layout.
	if (out != s.shown) {
		s.shown = out;
		text->SetText(out);
	}
}
} // namespace Debugger
} // namespace Rml
