/*
 * Runs a surface of documents: loading and unloading them, the update and draw passes, and the
 * bookkeeping for focus, themes and data models. Documents are children of one root element, and
 * their order there, after z-index, is the drawing order. Update binds newly attached elements,
 * refreshes the models, then updates each document; Render rebuilds only when marked dirty. Events
 * and plugin calls may run code that changes the tree, so unloaded documents and removed models
 * are parked in lists that the next Update empties.
 */
#include "lib/uidoc/Context.h"

#include "lib/uidoc/ContextBusyScope.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/Debugger.h"
#include "lib/uidoc/DocumentBuilder.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/MarkupParser.h"
#include "lib/uidoc/Plugin.h"
#include "lib/uidoc/RenderBuilder.h"
#include "lib/uidoc/RenderManager.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>

namespace Rml {
Context::Context(const String& context_name, RenderInterface* render_interface)
	: name(context_name), renderManager(std::make_unique<RenderManager>(render_interface)),
	  renderBuilder(std::make_unique<RenderBuilder>())
{
	root = ElementPtr(new Element("#root"));
	ElementAccess::SetContextRecursive(*root, this);
}

Context::~Context()
{
	ExpireObservers();
	dying = false;
	UnloadAllDocuments();
	// Unloading only parks documents in this list, so it has to be emptied after the call above.
	released.clear();
	// Models let go of their views while the elements still exist; the elements then go before the
	// models themselves.
	for (auto& [modelName, model] : dataModels)
		model->Detach();
	root.reset();
	dataModels.clear();
	removedModels.clear();
	renderBuilder.reset();
	if (FontEngineInterface* fonts = GetFontEngineInterface())
		fonts->ReleaseFontResources();
	renderManager.reset();
}

void Context::SetDimensions(Vector2i new_dimensions)
{
	if (new_dimensions == dimensions)
		return;
	dimensions = new_dimensions;
	// The list is a copy, and a document unloaded by a resize handler stays in released, so its
	// pointer holds until something calls Update.
	for (ElementDocument* doc : GetDocumentsInOrder()) {
		doc->MarkLayoutDirty();
		doc->DispatchEvent(EventId::Resize, Dictionary());
	}
	MarkRenderDirty();
}

void Context::SetDensityIndependentPixelRatio(float dp_ratio)
{
	// Written so that NaN is refused along with zero and negative ratios.
	if (!(dp_ratio > 0.0f) || dp_ratio == dpRatio)
		return;
	dpRatio = std::min(dp_ratio, 100.0f);
	// Computed styles hold dp lengths already turned into pixels, so each element has to be
	// restyled, non-DOM children included.
	const std::function<void(Element&)> visit = [&](Element& e) {
		ElementAccess::DirtyStyle(e, true);
		ElementAccess::DirtyPaint(e);
		ElementAccess::CallOnDpRatioChange(e);
		for (int i = 0; i < e.GetNumChildren(true); ++i)
			visit(*e.GetChild(i));
	};
	visit(*root);
	for (ElementDocument* doc : GetDocumentsInOrder())
		doc->MarkLayoutDirty();
}

bool Context::Update()
{
	BusyScope busy(*this);
	// What was unloaded or removed since the last update goes now, when no dispatch
	// or view update can be holding it.
	released.clear();
	removedModels.clear();
	BindPending();
	for (auto& [modelName, model] : dataModels)
		model->Update();
	// The count is read anew on each step and the child tested, because a callback may add or
	// remove children.
	const std::function<void(Element&)> update = [&](Element& e) {
		ElementAccess::CallOnUpdate(e);
		for (int i = 0; i < e.GetNumChildren(true); ++i)
			if (Element* c = e.GetChild(i))
				update(*c);
	};
	bool relaid = false;
	for (ElementDocument* doc : GetDocumentsInOrder()) {
		update(*doc);
		// Read before UpdateDocument, which may lay the document out and clear the mark.
		relaid = relaid || doc->IsLayoutDirty();
		doc->UpdateDocument();
	}
	// Boxes may have moved under a mouse that stands still, so the hover is worked out again.
	if (relaid && mouseInside)
		UpdateHover(false);
	Debugger::OnContextUpdate(this);
	return true;
}

bool Context::Render()
{
	BusyScope busy(*this);
	renderManager->ResetState();
	if (renderDirty) {
		// Cleared before the build, so that a mark set while building survives until the next
		// Render.
		renderDirty = false;
		renderBuilder->Build(*this);
	}
	renderBuilder->Execute(*this);
	renderManager->ResetState();
	return true;
}

ElementDocument* Context::CreateDocument(const String& instancer_name)
{
	ElementPtr element = Factory::InstanceElement(nullptr, instancer_name, "body", XMLAttributes());
	if (!dynamic_cast<ElementDocument*>(element.get())) {
		Log::Message(Log::LT_ERROR, "Cannot create a document with instancer '%s': it makes no document",
					 instancer_name.c_str());
		return nullptr;
	}
	return static_cast<ElementDocument*>(root->AppendChild(std::move(element)));
}

ElementDocument* Context::LoadDocument(const String& document_path)
{
	BusyScope busy(*this);
	Detail::NotifyDocumentOpen(this, document_path);
	FileInterface* files = GetFileInterface();
	String text;
	if (!files || !files->LoadFile(document_path, text)) {
		Log::Message(Log::LT_ERROR, "Failed to load document '%s'", document_path.c_str());
		return nullptr;
	}
	return BuildDocument(text, document_path);
}

ElementDocument* Context::LoadDocumentFromMemory(const String& document_rml, const String& source_url)
{
	BusyScope busy(*this);
	Detail::NotifyDocumentOpen(this, source_url);
	return BuildDocument(document_rml, source_url);
}

ElementDocument* Context::BuildDocument(const String& rml, const String& source_url)
{
	if (rml.size() > WorkBudget::MaxMarkupBytes) {
		Log::Message(Log::LT_ERROR, "Document '%s': %zu bytes of markup are past the budget of 16 MiB",
		             source_url.c_str(), rml.size());
		return nullptr;
	}
	MarkupNode parsed;
	MarkupParser::Parse(rml, parsed, source_url);
	// The wrapper is optional: without an rml or html element, head and body are looked for at the
	// top level.
	const MarkupNode* top = &parsed;
	if (const MarkupNode* r = parsed.FindChild("rml"))
		top = r;
	else if (const MarkupNode* h = parsed.FindChild("html"))
		top = h;
	const MarkupNode* head = top->FindChild("head");
	const MarkupNode* body = top->FindChild("body");
	if (!body) {
		Log::Message(Log::LT_ERROR, "Document '%s' has no body", source_url.c_str());
		return nullptr;
	}
	ElementPtr element = Factory::InstanceElement(nullptr, "body", "body", body->attributes);
	auto* doc = dynamic_cast<ElementDocument*>(element.get());
	if (!doc) {
		Log::Message(Log::LT_ERROR, "Document '%s': the body instancer made no document", source_url.c_str());
		return nullptr;
	}
	doc->SetSourceURL(source_url);
	root->AppendChild(std::move(element));
	// The steps below can run handlers and plugins that destroy the document. The observer then
	// reads null, and the raw pointer must not be used again.
	const ObserverPtr<Element> alive = doc->GetObserverPtr();
	doc->SetAttributes(body->attributes);
	doc->ProcessHeader(head);
	if (!alive)
		return nullptr;
	DocumentBuilder::BuildChildren(doc, *body);
	if (!alive)
		return nullptr;
	doc->DispatchEvent(EventId::Load, Dictionary());
	if (!alive)
		return nullptr;
	Detail::NotifyDocumentLoad(doc);
	return alive ? doc : nullptr;
}

void Context::UnloadDocument(ElementDocument* document)
{
	if (!document || document->GetContext() != this || document->GetParentNode() != root.get())
		return;
	BusyScope busy(*this);
	const ObserverPtr<Element> alive = document->GetObserverPtr();
	document->DispatchEvent(EventId::Unload, Dictionary());
	// The unload handler may have unloaded the document itself, so its parent is looked at again
	// to avoid removing it twice. The plugin call gets the same test.
	if (!alive || document->GetParentNode() != root.get())
		return;
	Detail::NotifyDocumentUnload(document);
	if (!alive || document->GetParentNode() != root.get())
		return;
	document->shown = false;
	ReleaseLater(root->RemoveChild(document));
	MarkRenderDirty();
}

void Context::UnloadAllDocuments()
{
	while (root && root->GetNumChildren() > 0) {
		const int before = root->GetNumChildren();
		UnloadDocument(static_cast<ElementDocument*>(root->GetChild(before - 1)));
		// Stops when the count has not gone down, for instance because an unload handler opened
		// another document; otherwise the loop could run forever.
		if (root->GetNumChildren() == before)
			break;
	}
}

ElementDocument* Context::GetDocument(const String& id)
{
	// Back to front, so of two documents with the same id the rearmost is returned.
	for (ElementDocument* d : GetDocumentsInOrder())
		if (d->GetId() == id)
			return d;
	return nullptr;
}

ElementDocument* Context::GetDocument(int index)
{
	Element* e = root->GetChild(index);
	// The index counts in child order, which pulling and pushing change, not by z-index. The test
	// leaves out children past the DOM ones.
	return index < root->GetNumChildren() ? dynamic_cast<ElementDocument*>(e) : nullptr;
}

int Context::GetNumDocuments() const
{
	return root->GetNumChildren();
}

std::vector<ElementDocument*> Context::GetDocumentsInOrder() const
{
	std::vector<ElementDocument*> docs;
	for (int i = 0; i < root->GetNumChildren(); ++i)
		if (auto* d = dynamic_cast<ElementDocument*>(root->GetChild(i)))
			docs.push_back(d);
	// Stable, so documents of equal z-index keep their child order: A at 0, B at 5 and C at 0 come
	// out as A, C, B, with B in front.
	std::stable_sort(docs.begin(), docs.end(),
					 [](const ElementDocument* a, const ElementDocument* b) { return a->GetZIndex() < b->GetZIndex(); });
	return docs;
}

void Context::PullDocumentToFront(ElementDocument* document)
{
	auto& children = root->children;
	const auto it = std::find_if(children.begin(), children.begin() + root->numDomChildren,
								 [document](const ElementPtr& e) { return e.get() == document; });
	if (it == children.begin() + root->numDomChildren)
		return;
	// Moves the document to the end of the DOM children: A, B, C becomes B, C, A when A is pulled.
	// Non-DOM children behind them stay put, and z-index still outranks this order.
	std::rotate(it, it + 1, children.begin() + root->numDomChildren);
	MarkRenderDirty();
}

void Context::PushDocumentToBack(ElementDocument* document)
{
	auto& children = root->children;
	const auto end = children.begin() + root->numDomChildren;
	const auto it = std::find_if(children.begin(), end, [document](const ElementPtr& e) { return e.get() == document; });
	if (it == end)
		return;
	std::rotate(children.begin(), it, it + 1);
	MarkRenderDirty();
}

void Context::UnfocusDocument(ElementDocument* document)
{
	Element* f = focus.get();
	if (f && document && f->GetOwnerDocument() == document)
		SetFocus(nullptr, false);
}

Element* Context::GetHoverElement() const
{
	Element* h = hover.get();
	return h ? h : root.get();
}

Element* Context::GetFocusElement() const
{
	return focus.get();
}

void Context::AddEventListener(const String& event, EventListener* listener, bool in_capture_phase)
{
	root->AddEventListener(event, listener, in_capture_phase);
}

void Context::RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase)
{
	root->RemoveEventListener(event, listener, in_capture_phase);
}

void Context::EnableMouseCursor(bool enable)
{
	mouseCursorEnabled = enable;
	lastCursor.clear();
	UpdateCursor();
}

void Context::ActivateTheme(const String& theme_name, bool activate)
{
	const bool changed = activate ? themes.insert(theme_name).second : themes.erase(theme_name) > 0;
	if (!changed)
		return;
	for (ElementDocument* doc : GetDocumentsInOrder()) {
		ElementAccess::DirtyStyle(*doc, true);
		doc->MarkLayoutDirty();
	}
}

bool Context::IsThemeActive(const String& theme_name) const
{
	return themes.count(theme_name) != 0;
}

DataModelConstructor Context::CreateDataModel(const String& model_name, DataTypeRegister*)
{
	if (model_name.empty() || dataModels.count(model_name))
		return DataModelConstructor();
	auto model = std::make_unique<DataModel>(model_name, this);
	DataModel* raw = model.get();
	dataModels[model_name] = std::move(model);
	return DataModelConstructor(raw);
}

DataModelConstructor Context::GetDataModel(const String& model_name)
{
	DataModel* model = FindDataModel(model_name);
	return model ? DataModelConstructor(model) : DataModelConstructor();
}

DataModel* Context::FindDataModel(const String& model_name) const
{
	const auto it = dataModels.find(model_name);
	return it == dataModels.end() ? nullptr : it->second.get();
}

bool Context::RemoveDataModel(const String& model_name)
{
	const auto it = dataModels.find(model_name);
	if (it == dataModels.end())
		return false;
	it->second->Detach();
	// A view update may still be running in the model, so it is parked until the next Update; its
	// name is free again at once.
	removedModels.push_back(std::move(it->second));
	dataModels.erase(it);
	return true;
}

void Context::OnElementAttached(Element* element)
{
	// Nothing is queued while the context has no model, so one must exist before the elements that
	// use it are attached.
	if (!dataModels.empty())
		pendingBindings.push_back(element->GetObserverPtr());
}

void Context::BindPending()
{
	std::vector<ObserverPtr<Element>> pending;
	// Elements attached while views are created go into the emptied list and wait for the next
	// Update, so the loop does not walk a growing vector.
	pending.swap(pendingBindings);
	for (const ObserverPtr<Element>& p : pending) {
		Element* element = p.get();
		if (!element || element->GetContext() != this)
			continue;
		// The model of the nearest data-model attribute at or above; the subtree may open others.
		for (Element* e = element; e; e = e->GetParentNode()) {
			if (const Variant* attr = e->GetAttribute("data-model")) {
				if (DataModel* model = FindDataModel(attr->Get<String>()))
					model->CreateViews(element, DataAliases());
				// The nearest attribute decides even if no model has that name; an outer one is
				// not tried.
				break;
			}
		}
	}
}

void Context::OnElementDetached(Element* element)
{
	// An element counts as inside itself. The walk goes by parent links, so those within the
	// subtree must still be intact.
	const auto inside = [element](const ObserverPtr<Element>& p) {
		for (Element* e = p.get(); e; e = e->GetParentNode())
			if (e == element)
				return true;
		return false;
	};
	if (inside(focus))
		focus.reset();
	if (inside(hover))
		hover.reset();
	std::erase_if(hoverChain, inside);
	std::erase_if(activeChain, inside);
	if (inside(clickCandidate))
		clickCandidate.reset();
}

void Context::ReleaseLater(ElementPtr element)
{
	if (element)
		released.push_back(std::move(element));
}

ElementDocument* Context::GetModalDocument() const
{
	const std::vector<ElementDocument*> docs = GetDocumentsInOrder();
	// From front to back, so the top modal document wins.
	for (auto it = docs.rbegin(); it != docs.rend(); ++it)
		if ((*it)->IsModal())
			return *it;
	return nullptr;
}
} // namespace Rml
