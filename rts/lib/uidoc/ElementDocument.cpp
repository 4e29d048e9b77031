/*
 * Turns a parsed header into the document's style sheets, title and script calls, shows and hides
 * the document through its context, and brings its style and layout up to date. Header processing
 * and reloading both end in SetStyleSheetContainer, which dirties style and layout for the next
 * UpdateDocument to work off. The compiled sheet in force layers the document's own container over
 * a base sheet shared by all documents. Steps that need a context are skipped while the document
 * has none. New elements and text nodes must pass AdmitsWork before the factory is asked for them.
 */
#include "lib/uidoc/ElementDocument.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/LayoutEngine.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/MarkupParser.h"
#include "lib/uidoc/StyleSheet.h"
#include "lib/uidoc/SystemInterface.h"

namespace Rml {
namespace {
// What every document starts from: which tags are blocks, and the library's own
// internal elements. Documents override any of it.
constexpr const char* BaseSheetText = R"(
body, div, p, h1, h2, h3, h4, h5, h6, form, ul, ol, li, tabset, tabs, panels, panel, selectbox, table, tr { display: block; }
input, select, textarea, progress, button, tab { display: inline-block; }
head, title, script, style, link, option { display: none; }
selectbox option { display: block; }
h1 { font-size: 2em; } h2 { font-size: 1.5em; } h3 { font-size: 1.17em; }
scrollbarvertical, scrollbarhorizontal { display: block; position: absolute; }
sliderbar, progress fill { display: block; }
select { position: relative; }
selectbox { position: absolute; left: 0px; top: 100%; }
textarea { white-space: pre-wrap; overflow: hidden; }
input { overflow: hidden; white-space: pre; }
)";

const StyleSheet* BaseStyleSheet()
{
	// Parsed on the first call and kept until the program ends, so the base rules are read once
	// however many documents there are.
	static const SharedPtr<StyleSheetContainer> container = [] {
		auto c = std::make_shared<StyleSheetContainer>();
		c->LoadStyleSheetText(BaseSheetText, "[base]");
		return c;
	}();
	static const std::set<String> noThemes;
	// Compiled without themes and without a sheet beneath it, because this is the bottom layer
	// that GetStyleSheet passes along for each document's own container.
	return container->GetCompiledStyleSheet(noThemes, nullptr);
}

String JoinToDocument(const String& document_url, const String& path)
{
	String joined;
	GetSystemInterface()->JoinPath(joined, document_url, path);
	return joined;
}

// A link counts when its type contains rcss or css, as in text/rcss, or when its rel is exactly
// stylesheet. The match is case sensitive, and a missing attribute reads as an empty string, which
// matches none of these.
bool IsStyleLink(const MarkupNode& link)
{
	const auto attr = [&](const char* key) {
		const auto it = link.attributes.find(key);
		return it == link.attributes.end() ? String() : it->second.Get<String>();
	};
	return attr("type").find("rcss") != String::npos || attr("type").find("css") != String::npos ||
		   attr("rel") == "stylesheet";
}
} // namespace

ElementDocument::ElementDocument(const String& element_tag) : Element(element_tag)
{
	ElementAccess::MarkDocument(*this);
}

ElementDocument::~ElementDocument() = default;

void ElementDocument::SetTitle(const String& new_title)
{
	title = new_title;
}

// Until a container has been set the base sheet alone applies. A document outside any context is
// compiled as if no theme were active.
const StyleSheet* ElementDocument::GetStyleSheet() const
{
	if (!styleSheetContainer)
		return BaseStyleSheet();
	static const std::set<String> noThemes;
	const Context* c = GetContext();
	return styleSheetContainer->GetCompiledStyleSheet(c ? c->GetActiveThemes() : noThemes, BaseStyleSheet());
}

void ElementDocument::SetStyleSheetContainer(SharedPtr<StyleSheetContainer> container)
{
	styleSheetContainer = std::move(container);
	// New rules can change the computed values of any element, and with them its size, so layout
	// is dirtied along with style.
	ElementAccess::DirtyStyle(*this, true);
	MarkLayoutDirty();
}

// Takes only the link and style elements from the source; the title stays as it is and no script
// runs again.
void ElementDocument::ReloadStyleSheet()
{
	FileInterface* files = GetFileInterface();
	String text;
	// An empty URL, a host without a file interface and a failed read all leave here, before the
	// sheets in force are touched.
	if (sourceUrl.empty() || !files || !files->LoadFile(sourceUrl, text)) {
		Log::Message(Log::LT_WARNING, "Cannot reload the style sheets of '%s'", sourceUrl.c_str());
		return;
	}
	MarkupNode root;
	MarkupParser::Parse(text, root, sourceUrl);
	// The head may sit under an rml root, under an html root or directly at the top of the text;
	// rml wins when both roots exist.
	const MarkupNode* html = root.FindChild("rml") ? root.FindChild("rml") : root.FindChild("html");
	const MarkupNode* head = (html ? *html : root).FindChild("head");
	auto container = std::make_shared<StyleSheetContainer>();
	if (head) {
		for (const MarkupNode& n : head->children) {
			if (n.tag == "link" && IsStyleLink(n)) {
				const String path = JoinToDocument(sourceUrl, n.attributes.count("href") ? n.attributes.at("href").Get<String>() : "");
				// A sheet that cannot be made is skipped, and the ones after it are still merged
				// in the order of the head.
				if (SharedPtr<StyleSheetContainer> sheet = Factory::InstanceStyleSheetFile(path))
					container->MergeStyleSheetContainer(*sheet);
			} else if (n.tag == "style") {
				container->LoadStyleSheetText(n.InnerText(), sourceUrl);
			}
		}
	}
	// Set even when no head or sheet was found: the empty container then replaces the old one, so
	// rules deleted from the source disappear.
	SetStyleSheetContainer(container);
}

// Works in two passes, sheets and title first and scripts second, so that a script finds the final
// sheets and title even if it stands before them in the head. Without a head no container is set,
// and the base sheet stays in force.
void ElementDocument::ProcessHeader(const MarkupNode* head)
{
	if (!head)
		return;
	auto container = std::make_shared<StyleSheetContainer>();
	for (const MarkupNode& n : head->children) {
		if (n.tag == "link" && IsStyleLink(n)) {
			const auto href = n.attributes.find("href");
			const String path = JoinToDocument(sourceUrl, href == n.attributes.end() ? String() : href->second.Get<String>());
			if (SharedPtr<StyleSheetContainer> sheet = Factory::InstanceStyleSheetFile(path))
				container->MergeStyleSheetContainer(*sheet);
		} else if (n.tag == "style") {
			container->LoadStyleSheetText(n.InnerText(), sourceUrl);
		} else if (n.tag == "title") {
			String translated;
			GetSystemInterface()->TranslateString(translated, n.InnerText());
			SetTitle(translated);
		}
	}
	SetStyleSheetContainer(container);
	for (const MarkupNode& n : head->children) {
		if (n.tag != "script")
			continue;
		const auto src = n.attributes.find("src");
		if (src != n.attributes.end()) {
			LoadExternalScript(JoinToDocument(sourceUrl, src->second.Get<String>()));
		} else {
			// Script text may begin below its tag, so the line of the first child is passed on; an
			// empty script falls back to the line of the tag.
			const int line = n.children.empty() ? n.line : n.children.front().line;
			LoadInlineScript(n.InnerText(), sourceUrl, line);
		}
	}
}

void ElementDocument::PullToFront()
{
	if (Context* c = GetContext())
		c->PullDocumentToFront(this);
}

void ElementDocument::PushToBack()
{
	if (Context* c = GetContext())
		c->PushDocumentToBack(this);
}

// Raising and focusing happen on every call, but the Show event is sent only on the change from
// hidden to shown, and last, when handlers can see the finished state.
void ElementDocument::Show(ModalFlag modal_flag, FocusFlag focus_flag)
{
	const bool wasShown = shown;
	shown = true;
	// Hide clears the modal flag, so Keep on a document that was just hidden shows it non-modal.
	if (modal_flag != ModalFlag::Keep)
		modal = modal_flag == ModalFlag::Modal;
	MarkLayoutDirty();
	ElementAccess::DirtyRender(*this);
	PullToFront();
	Context* c = GetContext();
	if (c && focus_flag != FocusFlag::None) {
		Element* target = this;
		if (focus_flag == FocusFlag::Keep || focus_flag == FocusFlag::Auto) {
			// The remembered element may have been destroyed or moved to another document since;
			// then the document itself takes the focus.
			if (Element* last = lastFocus.get(); last && last->GetOwnerDocument() == this)
				target = last;
		}
		// Auto lets an autofocus element win over the remembered one: with A remembered and B
		// marked autofocus, Auto focuses B and Keep focuses A.
		if (focus_flag == FocusFlag::Auto) {
			ElementList autofocus;
			QuerySelectorAll(autofocus, "[autofocus]");
			if (!autofocus.empty())
				target = autofocus.front();
		}
		c->SetFocus(target, false);
	}
	if (!wasShown)
		DispatchEvent(EventId::Show, Dictionary());
}

void ElementDocument::Hide()
{
	if (!shown)
		return;
	// Both flags change before the context is called, so that it and the Hide handlers already
	// find the document hidden.
	shown = false;
	modal = false;
	if (Context* c = GetContext()) {
		c->UnfocusDocument(this);
		c->MarkRenderDirty();
	}
	DispatchEvent(EventId::Hide, Dictionary());
}

void ElementDocument::Close()
{
	if (Context* c = GetContext())
		c->UnloadDocument(this);
}

ElementPtr ElementDocument::CreateElement(const String& name)
{
	// AdmitsWork only tests and counts nothing itself. A refusal gives null, which callers must
	// expect.
	if (!AdmitsWork(1, sizeof(Element) + name.size()))
		return nullptr;
	return Factory::InstanceElement(nullptr, name, name, XMLAttributes());
}

ElementPtr ElementDocument::CreateTextNode(const String& text)
{
	if (!AdmitsWork(1, sizeof(Element) + text.size()))
		return nullptr;
	ElementPtr element = Factory::InstanceElement(nullptr, "#text", "#text", XMLAttributes());
	// If the factory gives null or an element of another class, the cast yields null and the
	// element is returned without the text.
	if (auto* t = dynamic_cast<ElementText*>(element.get()))
		t->SetText(text);
	return element;
}

void ElementDocument::LoadInlineScript(const String&, const String&, int) {}

void ElementDocument::LoadExternalScript(const String&) {}

void ElementDocument::UpdateStyleOnly()
{
	ElementAccess::UpdateStyle(*this);
}

// Style comes first because layout reads computed values. Without a context the dirty flag stays
// set, and the layout is done once there is one.
void ElementDocument::UpdateDocument()
{
	UpdateStyleOnly();
	if (layoutDirty && GetContext()) {
		// Cleared before the layout, not after it, so that a change marked during the layout or
		// the style pass that follows is not lost.
		layoutDirty = false;
		LayoutEngine::LayoutDocument(*this);
		// Layout may have made internal elements (scroll bars) that need their style.
		UpdateStyleOnly();
		// One repeat at most: a flag set again during the second layout waits for the next call,
		// so two states that keep undoing each other cannot loop here.
		if (layoutDirty) {
			layoutDirty = false;
			LayoutEngine::LayoutDocument(*this);
		}
	}
}
// The texts in AdmitsWork spell out the limits, with 4 x 100000 = 400000 elements and 4 x 64 = 256
// MiB for a context, so changing a constant stops the build until they are adapted.
static_assert(WorkBudget::MaxDocumentElements == 100000 && WorkBudget::MaxDocumentBytes == (size_t(64) << 20) &&
                  WorkBudget::ContextFactor == 4,
              "the refusal names the budgets");

bool ElementDocument::AdmitsWork(int elements, size_t bytes)
{
	using namespace WorkBudget;
	const char* budget = nullptr;
	Context* context = GetContext();
	// A total equal to the limit still fits: 99999 elements plus 1 pass, 100000 plus 1 are
	// refused. The first limit passed is the one named in the message.
	if (workUse.elements + elements > MaxDocumentElements)
		budget = "elements of one document (100000)";
	else if (workUse.bytes + bytes > MaxDocumentBytes)
		budget = "bytes of one document (64 MiB)";
	else if (context && context->GetWorkUse().elements + elements > MaxDocumentElements * ContextFactor)
		budget = "elements of all documents of a context (400000)";
	else if (context && context->GetWorkUse().bytes + bytes > MaxDocumentBytes * ContextFactor)
		budget = "bytes of all documents of a context (256 MiB)";
	if (!budget)
		return true;
	if (!refusalLogged) {
		refusalLogged = true;
		Log::Message(Log::LT_ERROR, "Document '%s': %d more elements (%zu bytes) would pass the budget of %s; what does "
		             "not fit is left out", sourceUrl.c_str(), elements, bytes, budget);
	}
	return false;
}
} // namespace Rml
