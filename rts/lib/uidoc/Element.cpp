/*
 * Keeps an element's tree links, attributes and budget counts in step with each other. The three
 * ways to insert a child meet in AttachChild, which links the parent, then hands down the context,
 * marks style and layout stale and last calls the hooks; RemoveChild undoes this in an order of
 * its own. DOM children fill the first numDomChildren slots of the child list and internal ones
 * follow. Attribute writes are stored first and then reported through OnAttributeChange, where id,
 * classes, local style and event listeners are derived from them.
 */
#include "lib/uidoc/Element.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementPaint.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Plugin.h"
#include "lib/uidoc/PropertyDefinitions.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>

namespace Rml {
// An element goes back to the instancer recorded in it, which may have its own way of freeing it;
// plain delete is for elements with none.
void ElementReleaser::operator()(Element* element) const
{
	if (!element)
		return;
	if (ElementInstancer* instancer = ElementAccess::GetInstancer(*element))
		instancer->ReleaseElement(element);
	else
		delete element;
}

ElementInstancer::~ElementInstancer() = default;

void Detail::DeleteElement(Element* element)
{
	delete element;
}

bool ElementAccess::HasListener(const Element& e, EventId id, const EventListener* l, bool capture)
{
	return std::any_of(e.listeners.begin(), e.listeners.end(), [&](const Element::ListenerEntry& entry) {
		return entry.id == id && entry.listener == l && entry.capture == capture;
	});
}

// The hash is taken from the lowercased member, not the argument, which works because tag is
// declared before tagHash.
Element::Element(const String& element_tag)
	: tag(StringUtilities::ToLower(element_tag)), tagHash(StringUtilities::HashString(tag))
{
	if (tag == "#text")
		isTextNode = true;
}

Element::~Element()
{
	// Dispatch and data views hold observers: they must see this element gone before
	// listeners and children hear of it.
	ExpireObservers();
	DetachAllListeners();
	Detail::NotifyElementDestroy(this);
	// The parent links are cut before any child is destroyed, so a child's teardown cannot walk up
	// into this half-destroyed element.
	for (ElementPtr& child : children)
		child->parent = nullptr;
	children.clear();
}

void Element::DetachAllListeners()
{
	std::vector<ListenerEntry> old;
	// The list is moved out first: an OnDetach that adds or removes listeners here then cannot
	// disturb the loop.
	old.swap(listeners);
	attributeListeners.clear();
	for (const ListenerEntry& e : old)
		e.listener->OnDetach(this);
}

Element* Element::GetChild(int index) const
{
	if (index < 0 || index >= static_cast<int>(children.size()))
		return nullptr;
	return children[static_cast<size_t>(index)].get();
}

int Element::GetNumChildren(bool include_non_dom_elements) const
{
	return include_non_dom_elements ? static_cast<int>(children.size()) : numDomChildren;
}

Element* Element::GetFirstChild() const
{
	// Tests the DOM count, not the list, since with no DOM children the front may be a scroll bar.
	return numDomChildren > 0 ? children.front().get() : nullptr;
}

Element* Element::GetLastChild() const
{
	return numDomChildren > 0 ? children[static_cast<size_t>(numDomChildren - 1)].get() : nullptr;
}

Element* Element::GetNextSibling() const
{
	if (!parent)
		return nullptr;
	// A linear search over DOM children only. With three DOM children and a scroll bar, the third
	// has no next sibling, and neither has the scroll bar.
	for (int i = 0; i + 1 < parent->numDomChildren; ++i)
		if (parent->children[static_cast<size_t>(i)].get() == this)
			return parent->children[static_cast<size_t>(i + 1)].get();
	return nullptr;
}

Element* Element::GetPreviousSibling() const
{
	if (!parent)
		return nullptr;
	for (int i = 1; i < parent->numDomChildren; ++i)
		if (parent->children[static_cast<size_t>(i)].get() == this)
			return parent->children[static_cast<size_t>(i - 1)].get();
	return nullptr;
}

ElementDocument* Element::GetOwnerDocument() const
{
	// The search starts at the element itself, so a document is its own owner. The cast rests on
	// isDocument being set on ElementDocument objects only.
	for (const Element* e = this; e; e = e->parent)
		if (e->isDocument)
			return static_cast<ElementDocument*>(const_cast<Element*>(e));
	return nullptr;
}

Element* Element::AppendChild(ElementPtr element, bool dom_element)
{
	if (!element)
		return nullptr;
	Element* child = element.get();
	// With two DOM children and one scroll bar, a DOM child goes in at index 2 and the scroll bar
	// moves to 3. The count is still the old one here; AttachChild raises it.
	const auto at = dom_element ? children.begin() + numDomChildren : children.end();
	children.insert(at, std::move(element));
	AttachChild(child, dom_element);
	return child;
}

Element* Element::InsertBefore(ElementPtr element, Element* adjacent_element)
{
	if (!element)
		return nullptr;
	for (int i = 0; i < numDomChildren; ++i) {
		if (children[static_cast<size_t>(i)].get() == adjacent_element) {
			Element* child = element.get();
			children.insert(children.begin() + i, std::move(element));
			AttachChild(child, true);
			return child;
		}
	}
	return AppendChild(std::move(element), true);
}

ElementPtr Element::ReplaceChild(ElementPtr inserted_element, Element* replaced_element)
{
	if (!inserted_element)
		return nullptr;
	for (int i = 0; i < numDomChildren; ++i) {
		if (children[static_cast<size_t>(i)].get() == replaced_element) {
			Element* child = inserted_element.get();
			// The new child takes slot i and pushes the old one to i + 1, where RemoveChild finds
			// it by pointer. Both are in the tree while the add hooks run.
			children.insert(children.begin() + i, std::move(inserted_element));
			AttachChild(child, true);
			return RemoveChild(replaced_element);
		}
	}
	AppendChild(std::move(inserted_element), true);
	return nullptr;
}

// Expects the child to be in the list already. The parent is set before the context because
// CountInBudgets reaches the document through the parent links.
void Element::AttachChild(Element* child, bool dom)
{
	if (dom)
		++numDomChildren;
	child->parent = this;
	child->SetContextRecursive(context);
	child->DirtyStyle(true);
	// Structural pseudo-classes of the siblings may change with the new child.
	DirtyStyle(true);
	DirtyLayout();
	NotifyChildAdded(child);
}

void Element::NotifyChildAdded(Element* child)
{
	// Hooks are free to remove or destroy elements, so the subtree is gathered as observers before
	// the first call and those gone by their turn are skipped. Each element first hears of itself,
	// parents before children; then the ancestors and the context hear of the subtree's root
	// alone.
	std::vector<ObserverPtr<Element>> subtree;
	const std::function<void(Element*)> collect = [&](Element* e) {
		subtree.push_back(e->GetObserverPtr());
		for (ElementPtr& c : e->children)
			collect(c.get());
	};
	collect(child);
	for (auto& e : subtree)
		if (Element* alive = e.get())
			alive->OnChildAdd(alive);
	const ObserverPtr<Element> added = child->GetObserverPtr();
	for (Element* a = this; a && added; a = a->parent)
		a->OnChildAdd(child);
	if (context && added)
		context->OnElementAttached(child);
}

ElementPtr Element::RemoveChild(Element* element)
{
	const auto it = std::find_if(children.begin(), children.end(), [element](const ElementPtr& c) { return c.get() == element; });
	if (it == children.end())
		return nullptr;
	// Worked out before the erase, which invalidates the iterator and shifts the slots.
	const bool dom = (it - children.begin()) < numDomChildren;
	ElementPtr removed = std::move(*it);
	children.erase(it);
	if (dom)
		--numDomChildren;
	if (element == scrollbarVertical)
		scrollbarVertical = nullptr;
	if (element == scrollbarHorizontal)
		scrollbarHorizontal = nullptr;
	// The ancestors are told while the element still has its parent and context, though it has
	// left the child list.
	for (Element* a = this; a; a = a->parent)
		a->OnChildRemove(element);
	// Must come before the parent link is cleared: otherwise the context's count would drop but
	// the document, found through that link, would keep the element's share.
	element->DetachFromContext();
	element->parent = nullptr;
	DirtyStyle(true);
	DirtyLayout();
	return removed;
}

void Element::DetachFromContext()
{
	if (!context)
		return;
	// Told first, while the subtree still points to this context.
	context->OnElementDetached(this);
	// The render list may hold this subtree's handles; they are going.
	context->MarkRenderDirty();
	SetContextRecursive(nullptr);
}

void Element::SetContextRecursive(Context* new_context)
{
	// Stops for the whole subtree, relying on children sharing their parent's context.
	if (context == new_context)
		return;
	if (context)
		ReleaseRenderResourcesRecursive();
	// Takes out the stored countedBytes, not a fresh sum, so that exactly what was counted is
	// removed. An element counted at 300 bytes and now at 340 gives back 300, then enters the new
	// context at 340. Without a context, either call does nothing.
	CountInBudgets(-1);
	context = new_context;
	countedBytes = GetOwnBytes();
	CountInBudgets(1);
	styleState = StyleState::Subtree;
	for (ElementPtr& c : children)
		c->SetContextRecursive(new_context);
}

void Element::ReleaseRenderResourcesRecursive()
{
	paint.reset();
	for (ElementPtr& c : children)
		c->ReleaseRenderResourcesRecursive();
}

void Element::SetAttributeVariant(const String& name, const Variant& value)
{
	ElementAttributes changed;
	changed[name] = value;
	// Stored before the hook runs, so an override sees the new value. An equal value is not
	// filtered out and still makes the style stale.
	attributes[name] = value;
	OnAttributeChange(changed);
}

void Element::SetAttributes(const ElementAttributes& new_attributes)
{
	if (new_attributes.empty())
		return;
	for (const auto& [name, value] : new_attributes)
		attributes[name] = value;
	OnAttributeChange(new_attributes);
}

const Variant* Element::GetAttribute(const String& name) const
{
	const auto it = attributes.find(name);
	return it == attributes.end() ? nullptr : &it->second;
}

bool Element::HasAttribute(const String& name) const
{
	return attributes.count(name) != 0;
}

void Element::RemoveAttribute(const String& name)
{
	const auto it = attributes.find(name);
	if (it == attributes.end())
		return;
	attributes.erase(it);
	ElementAttributes changed;
	changed[name] = Variant();
	OnAttributeChange(changed);
}

// An override that leaves out this call loses the handling of id, class, style and event
// attributes.
void Element::OnAttributeChange(const ElementAttributes& changed)
{
	HandleCoreAttributes(changed);
}

void Element::HandleCoreAttributes(const ElementAttributes& changed)
{
	for (const auto& [name, value] : changed) {
		if (name == "id") {
			id = value.Get<String>();
			// Zero stands for having no id.
			idHash = id.empty() ? 0 : StringUtilities::HashString(id);
		} else if (name == "class") {
			// Set while SetClass writes the attribute: the list is already right then. Otherwise
			// it is rebuilt without repeats, so "a b a" gives a and b; a repeat would survive
			// SetClass, which erases one entry.
			if (!updatingClassAttribute) {
				StringList list;
				StringUtilities::ExpandString(list, value.Get<String>(), ' ', true);
				classes.clear();
				for (String& c : list)
					if (std::find(classes.begin(), classes.end(), c) == classes.end())
						classes.push_back(std::move(c));
				RehashClasses();
			}
		} else if (name == "style") {
			ApplyStyleAttribute(value.Get<String>());
		} else if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') {
			ApplyEventAttribute(name.substr(2), value.Get<String>());
		}
	}
	// Any attribute may be named by a selector.
	DirtyStyle(true);
}

void Element::ApplyStyleAttribute(const String& text)
{
	PropertyDictionary parsed;
	const ElementDocument* doc = GetOwnerDocument();
	StyleProperties::ParseDeclarationBlock(parsed, text, 1 << 30, doc ? doc->GetSourceURL() : String());
	for (const auto& [pid, property] : parsed.Entries())
		localProperties.Set(pid, property);
	DirtyStyle(false);
}

void Element::ApplyEventAttribute(const String& event, const String& code)
{
	const auto it = std::find_if(attributeListeners.begin(), attributeListeners.end(),
								 [&](const auto& p) { return p.first == event; });
	if (it != attributeListeners.end()) {
		// Copied out because the erase ends the entry's life. Each event name has at most one
		// attribute listener, so new code replaces the old and empty code just removes it.
		EventListener* old = it->second;
		attributeListeners.erase(it);
		RemoveEventListener(event, old);
	}
	// A listener is kept only where it is attached: one for an event the table cannot
	// name would be owned by nobody.
	if (code.empty() || EventSpecificationInterface::GetOrInsert(event).id == EventId::Invalid)
		return;
	if (EventListener* listener = Factory::InstanceEventListener(code, this)) {
		attributeListeners.emplace_back(event, listener);
		AddEventListener(event, listener);
	}
}

void Element::SetId(const String& new_id)
{
	SetAttribute("id", new_id);
}

void Element::SetClass(const String& class_name, bool activate)
{
	const auto it = std::find(classes.begin(), classes.end(), class_name);
	// Nothing to do when the class is already in the wanted state. Past this test, deactivating
	// means it was found, so the erase below has a valid iterator.
	if (activate == (it != classes.end()) || class_name.empty())
		return;
	if (activate)
		classes.push_back(class_name);
	else
		classes.erase(it);
	// Done here because the guarded attribute write below skips the rehash; that write still makes
	// the style stale.
	RehashClasses();
	// Keep the attribute in step without parsing it back.
	updatingClassAttribute = true;
	SetAttribute("class", StringUtilities::JoinString(classes, ' '));
	updatingClassAttribute = false;
}

// classHashes runs parallel to classes, so each change to the list must be followed by this.
void Element::RehashClasses()
{
	classHashes.clear();
	for (const String& c : classes)
		classHashes.push_back(StringUtilities::HashString(c));
}

bool Element::IsClassSet(const String& class_name) const
{
	return std::find(classes.begin(), classes.end(), class_name) != classes.end();
}

void Element::SetClassNames(const String& class_names)
{
	SetAttribute("class", class_names);
}

String Element::GetClassNames() const
{
	return StringUtilities::JoinString(classes, ' ');
}

void Element::SetPseudoClass(const String& pseudo_class, bool activate)
{
	const auto it = std::find(pseudoClasses.begin(), pseudoClasses.end(), pseudo_class);
	if (activate == (it != pseudoClasses.end()))
		return;
	if (activate)
		pseudoClasses.push_back(pseudo_class);
	else
		pseudoClasses.erase(it);
	// The subtree is included because a selector can style descendants by an ancestor's
	// pseudo-class.
	DirtyStyle(true);
}

bool Element::IsPseudoClassSet(const String& pseudo_class) const
{
	return std::find(pseudoClasses.begin(), pseudoClasses.end(), pseudo_class) != pseudoClasses.end();
}

// An empty list counts as matched.
bool Element::ArePseudoClassesSet(const StringList& list) const
{
	return std::all_of(list.begin(), list.end(), [this](const String& p) { return IsPseudoClassSet(p); });
}

void Element::OnUpdate() {}
void Element::OnRender() {}
void Element::OnResize() {}
void Element::OnLayout() {}
void Element::OnDpRatioChange() {}
void Element::OnPropertyChange(const PropertyIdSet&) {}
void Element::OnChildAdd(Element*) {}
void Element::OnChildRemove(Element*) {}

// False means no intrinsic size, and both outputs are left untouched.
bool Element::GetIntrinsicDimensions(Vector2f&, float&)
{
	return false;
}
} // namespace Rml

namespace Rml {
void Element::CountInBudgets(int sign)
{
	if (!context)
		return;
	context->GetWorkUse().Add(sign, countedBytes);
	if (ElementDocument* document = GetOwnerDocument())
		document->GetWorkUse().Add(sign, countedBytes);
}

// An id weighs in twice, as the member and as its attribute: id="menu" adds 4 and then 2 + 4
// bytes. Non-string values count at the fixed size of a Variant.
size_t Element::GetOwnBytes() const
{
	size_t bytes = sizeof(Element) + tag.size() + id.size();
	for (const auto& [name, value] : attributes)
		bytes += name.size() + ((value.GetType() == Variant::STRING) ? value.Get<String>().size() : sizeof(Variant));
	if (const auto* text = dynamic_cast<const ElementText*>(this))
		bytes += text->GetText().size();
	return bytes;
}

std::pair<int, size_t> Element::GetSubtreeWork() const
{
	// Starts with the element itself and takes in internal children too: one with two childless
	// children reports 3. The bytes are measured afresh, so this also works outside a context.
	std::pair<int, size_t> work{1, GetOwnBytes()};
	for (const ElementPtr& child : children) {
		const std::pair<int, size_t> below = child->GetSubtreeWork();
		work.first += below.first;
		work.second += below.second;
	}
	return work;
}
} // namespace Rml
