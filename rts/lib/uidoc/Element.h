// Element: one node of a document tree. It owns its children (DOM children
// first, then internal ones such as scroll bars), holds its attributes,
// classes, pseudo-classes and local style, its computed style and laid-out
// box, and its event listeners (not owned). Custom elements derive from it
// and override the hooks at the bottom. Elements live in a context's tree or
// in an ElementPtr; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Box.h"
#include "lib/uidoc/ComputedValues.h"
#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/Event.h"
#include "lib/uidoc/Matrix4.h"
#include "lib/uidoc/ObserverPtr.h"
#include "lib/uidoc/Property.h"

#include <functional>
#include <utility>

namespace Rml {
class Context;
class ElementDocument;
class RenderManager;
class StyleSheet;
class AncestorFilter;
struct ElementPaint;

class Element : public EnableObserverPtr<Element> {
public:
	explicit Element(const String& tag);
	virtual ~Element();
	Element(const Element&) = delete;
	Element& operator=(const Element&) = delete;

	// Tree. Children given to the tree are owned by it; removed ones come back owned.
	/// Appends a child; `dom_element` false makes it an internal child (after all DOM ones).
	Element* AppendChild(ElementPtr element, bool dom_element = true);
	/// Inserts before `adjacent_element` (a DOM child), or appends when it is not one.
	Element* InsertBefore(ElementPtr element, Element* adjacent_element);
	/// Puts `inserted_element` where `replaced_element` was; returns the replaced one.
	ElementPtr ReplaceChild(ElementPtr inserted_element, Element* replaced_element);
	/// Takes a child (DOM or internal) out of the tree; null when it is not a child.
	ElementPtr RemoveChild(Element* element);
	bool HasChildNodes() const { return numDomChildren > 0; }
	/// A child by index: DOM children first, then internal ones; null past the end.
	Element* GetChild(int index) const;
	int GetNumChildren(bool include_non_dom_elements = false) const;
	Element* GetParentNode() const { return parent; }
	Element* GetFirstChild() const;
	Element* GetLastChild() const;
	Element* GetNextSibling() const;
	Element* GetPreviousSibling() const;
	ElementDocument* GetOwnerDocument() const;
	Context* GetContext() const { return context; }
	bool IsTextNode() const { return isTextNode; }

	// Attributes.
	template <typename T> void SetAttribute(const String& name, const T& value) { SetAttributeVariant(name, Variant(value)); }
	void SetAttributeVariant(const String& name, const Variant& value);
	void SetAttributes(const ElementAttributes& attributes);
	const Variant* GetAttribute(const String& name) const;
	template <typename T> T GetAttribute(const String& name, const T& default_value) const
	{
		const Variant* v = GetAttribute(name);
		return v ? v->Get<T>(default_value) : default_value;
	}
	bool HasAttribute(const String& name) const;
	void RemoveAttribute(const String& name);
	const ElementAttributes& GetAttributes() const { return attributes; }

	// Identity, classes and pseudo-classes.
	const String& GetTagName() const { return tag; }
	const String& GetId() const { return id; }
	void SetId(const String& new_id);
	void SetClass(const String& class_name, bool activate);
	bool IsClassSet(const String& class_name) const;
	void SetClassNames(const String& class_names);
	String GetClassNames() const;
	const StringList& GetClassList() const { return classes; }
	/// Hashes of the tag, id and classes (StringUtilities::HashString), for selector matching.
	uint64_t GetTagHash() const { return tagHash; }
	uint64_t GetIdHash() const { return idHash; }
	const std::vector<uint64_t>& GetClassHashes() const { return classHashes; }
	void SetPseudoClass(const String& pseudo_class, bool activate);
	bool IsPseudoClassSet(const String& pseudo_class) const;
	bool ArePseudoClassesSet(const StringList& pseudo_classes) const;
	StringList GetActivePseudoClasses() const { return pseudoClasses; }

	// Style.
	/// Sets a local property from style text; false when it does not parse.
	bool SetProperty(const String& name, const String& value);
	bool SetProperty(PropertyId id, const Property& property);
	void RemoveProperty(const String& name);
	void RemoveProperty(PropertyId id);
	/// The property in force: local, from the sheets, inherited, or the default.
	const Property* GetProperty(const String& name) const;
	const Property* GetProperty(PropertyId id) const;
	const Property* GetLocalProperty(PropertyId id) const { return localProperties.Get(id); }
	PropertiesIteratorView IterateLocalProperties() const;
	const ComputedValues& GetComputedValues() const { return computed; }

	// Box and position (pixels, context coordinates unless said otherwise).
	const Box& GetBox() const { return box; }
	RenderBox GetRenderBox(BoxArea fill_area = BoxArea::Padding) const;
	Vector2f GetAbsoluteOffset(BoxArea area = BoxArea::Content) const;
	float GetAbsoluteLeft() const { return GetAbsoluteOffset(BoxArea::Border).x; }
	float GetAbsoluteTop() const { return GetAbsoluteOffset(BoxArea::Border).y; }
	/// Relative to the offset parent's padding area.
	float GetOffsetLeft() const { return offset.x; }
	float GetOffsetTop() const { return offset.y; }
	float GetOffsetWidth() const { return box.GetSize(BoxArea::Border).x; }
	float GetOffsetHeight() const { return box.GetSize(BoxArea::Border).y; }
	Element* GetOffsetParent() const { return offsetParent; }
	float GetClientLeft() const { return box.GetEdge(BoxArea::Border, BoxEdge::Left); }
	float GetClientTop() const { return box.GetEdge(BoxArea::Border, BoxEdge::Top); }
	/// The padding area without the scroll bars.
	float GetClientWidth() const;
	float GetClientHeight() const;
	float GetScrollLeft() const { return scroll.x; }
	float GetScrollTop() const { return scroll.y; }
	void SetScrollLeft(float scroll_left);
	void SetScrollTop(float scroll_top);
	float GetScrollWidth() const;
	float GetScrollHeight() const;
	/// Scrolls every scrolling ancestor so that the element shows at its top (or bottom).
	void ScrollIntoView(bool align_with_top = true);
	virtual float GetBaseline() const;
	float GetLineHeight() const { return computed.LineHeight(); }
	float GetZIndex() const { return computed.zIndex; }
	/// Whether it is shown: laid out, not hidden; with ancestors, all of them too.
	bool IsVisible(bool include_ancestors = false) const;
	bool IsPointWithinElement(Vector2f point) const;
	/// The transform from the element's space to context space (identity when none).
	Matrix4f GetAccumulatedTransform() const;
	RenderManager* GetRenderManager() const;
	/// The layout of the element's document must be redone before it is drawn.
	void DirtyLayout();

	// Events. Listeners are not owned; they hear OnAttach and OnDetach.
	void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
	void AddEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
	void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
	void RemoveEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
	/// Dispatches an event at this element; false when a listener stopped it.
	bool DispatchEvent(const String& type, const Dictionary& parameters);
	bool DispatchEvent(EventId id, const Dictionary& parameters);
	bool DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible, bool bubbles = true);
	/// Dispatches a click at the element, with its default actions.
	void Click();
	/// Takes the keyboard focus; false when the element may not have it (a modal
	/// document elsewhere, not in a context, not visible).
	bool Focus(bool focus_visible = false);
	void Blur();
	virtual void ProcessDefaultAction(Event& event);

	// Markup.
	String GetInnerRML() const;
	/// Replaces the DOM children with parsed markup.
	virtual void SetInnerRML(const String& rml);
	/// The bytes of the element's own tag, attributes and text (not its children's).
	size_t GetOwnBytes() const;
	/// The elements and bytes of the element with everything below it.
	std::pair<int, size_t> GetSubtreeWork() const;
	/// A deep copy of the element and its DOM children, not in any tree.
	ElementPtr Clone() const;
	/// "div#id.class < body" style path, with pseudo-classes or ancestors when asked.
	String GetAddress(bool include_pseudo_classes = false, bool include_parents = true) const;

	// Queries over the descendants (internal ones too, scroll bars aside).
	Element* GetElementById(const String& element_id);
	void GetElementsByTagName(ElementList& elements, const String& tag_name);
	void GetElementsByClassName(ElementList& elements, const String& class_name);
	Element* QuerySelector(const String& selectors);
	void QuerySelectorAll(ElementList& elements, const String& selectors);
	bool Matches(const String& selectors);
	/// The nearest of itself and its ancestors that matches.
	Element* Closest(const String& selectors);

	/// A replaced element (one the host draws) reports its intrinsic size and ratio.
	virtual bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio);

protected:
	/// Once per context update.
	virtual void OnUpdate();
	/// While the context draws, at the element's place (after its background).
	virtual void OnRender();
	/// The box size changed in layout.
	virtual void OnResize();
	virtual void OnLayout();
	virtual void OnDpRatioChange();
	/// Attributes changed (removed ones carry an empty variant). Overrides call this first.
	virtual void OnAttributeChange(const ElementAttributes& changed_attributes);
	virtual void OnPropertyChange(const PropertyIdSet& changed_properties);
	/// An element entered the tree under this one (or this one itself did).
	virtual void OnChildAdd(Element* child);
	virtual void OnChildRemove(Element* child);

	/// Recomputes the style now when it is stale (custom elements reading computed values).
	void UpdateStyleNow();

private:
	/// Adds (sign 1) or takes (sign -1) the element's count and countedBytes to or from its
	/// context's and document's WorkUse.
	void CountInBudgets(int sign);
	friend class Context;
	friend class ElementDocument;
	friend class ElementText;
	friend class LayoutEngine;
	friend class RenderBuilder;
	friend class EventDispatcher;
	friend class Factory;
	friend class DataModel;
	friend struct ElementAccess;

	enum class StyleState : uint8_t { Clean, Self, Subtree };

	String tag;
	String id;
	StringList classes;
	uint64_t tagHash = 0;
	uint64_t idHash = 0;
	std::vector<uint64_t> classHashes;
	StringList pseudoClasses;
	ElementAttributes attributes;
	Element* parent = nullptr;
	std::vector<ElementPtr> children;
	int numDomChildren = 0;
	Context* context = nullptr;
	/// The bytes this element counts in its document's and context's WorkUse while in a context.
	size_t countedBytes = 0;
	ElementInstancer* instancer = nullptr;
	bool isTextNode = false;
	bool isDocument = false;
	bool updatingClassAttribute = false;

	// Style.
	PropertyDictionary localProperties;
	PropertyDictionary definedProperties;
	ComputedValues computed;
	StyleState styleState = StyleState::Subtree;
	bool childStyleDirty = true;

	// Layout and scrolling.
	Box box;
	Vector2f offset;
	Element* offsetParent = nullptr;
	Vector2f scroll;
	Vector2f scrollExtent;
	float baseline = 0.0f;
	bool laidOut = false;
	Element* scrollbarVertical = nullptr;
	Element* scrollbarHorizontal = nullptr;

	// Listeners, and the ones this element made from its `on<event>` attributes.
	struct ListenerEntry {
		EventId id;
		EventListener* listener;
		bool capture;
	};
	std::vector<ListenerEntry> listeners;
	std::vector<std::pair<String, EventListener*>> attributeListeners;

	// Data binding: hidden by a data-if view; a data-for template that is not drawn.
	bool dataHidden = false;
	bool dataTemplate = false;

	std::unique_ptr<ElementPaint> paint;

	void AttachChild(Element* child, bool dom);
	void DetachFromContext();
	void SetContextRecursive(Context* new_context);
	void NotifyChildAdded(Element* child);
	void HandleCoreAttributes(const ElementAttributes& changed);
	void ApplyStyleAttribute(const String& text);
	void ApplyEventAttribute(const String& name, const String& code);
	void DirtyStyle(bool subtree);
	void DirtyRender();
	void DirtyPaint();
	void UpdateStyle(bool force, const PropertyIdSet& parent_changes, const StyleSheet* sheet, AncestorFilter& filter);
	void ResolveDefinedProperties(PropertyDictionary& out, const StyleSheet* sheet, const AncestorFilter* filter) const;
	void RehashClasses();
	void ReleaseRenderResourcesRecursive();
	void DetachAllListeners();
	bool IsDisplayed() const;
	void ClampScroll();
	void CollectElements(ElementList& out, const std::function<bool(Element&)>& predicate, bool first_only);
};

/// Internal access for the library's own modules.
struct ElementAccess {
	static Box& GetBox(Element& e) { return e.box; }
	static Vector2f& Offset(Element& e) { return e.offset; }
	static Element*& OffsetParent(Element& e) { return e.offsetParent; }
	static Vector2f& ScrollExtent(Element& e) { return e.scrollExtent; }
	static float& Baseline(Element& e) { return e.baseline; }
	static bool& LaidOut(Element& e) { return e.laidOut; }
	static bool& DataHidden(Element& e) { return e.dataHidden; }
	static bool& DataTemplate(Element& e) { return e.dataTemplate; }
	static Element*& ScrollbarVertical(Element& e) { return e.scrollbarVertical; }
	static Element*& ScrollbarHorizontal(Element& e) { return e.scrollbarHorizontal; }
	static std::unique_ptr<ElementPaint>& Paint(Element& e) { return e.paint; }
	static bool IsDisplayed(const Element& e) { return e.IsDisplayed(); }
	static void DirtyPaint(Element& e) { e.DirtyPaint(); }
	static void DirtyRender(Element& e) { e.DirtyRender(); }
	static void CallOnRender(Element& e) { e.OnRender(); }
	static void CallOnResize(Element& e) { e.OnResize(); }
	static void CallOnLayout(Element& e) { e.OnLayout(); }
	static void CallOnUpdate(Element& e) { e.OnUpdate(); }
	static void CallOnDpRatioChange(Element& e) { e.OnDpRatioChange(); }
	/// Brings the style of an element (and what it holds) up to date on its own.
	static void UpdateStyle(Element& e);
	static void SetInstancer(Element& e, ElementInstancer* i) { e.instancer = i; }
	static ElementInstancer* GetInstancer(const Element& e) { return e.instancer; }
	static void MarkDocument(Element& e) { e.isDocument = true; }
	static bool IsDocument(const Element& e) { return e.isDocument; }
	static void MarkTextNode(Element& e) { e.isTextNode = true; }
	static const std::vector<Element::ListenerEntry>& Listeners(const Element& e) { return e.listeners; }
	static bool HasListener(const Element& e, EventId id, const EventListener* l, bool capture);
	static void DetachAllListeners(Element& e) { e.DetachAllListeners(); }
	static void SetContextRecursive(Element& e, Context* c) { e.SetContextRecursive(c); }
	static void ReleaseRenderResources(Element& e) { e.ReleaseRenderResourcesRecursive(); }
	static void DirtyStyle(Element& e, bool subtree) { e.DirtyStyle(subtree); }
	static void ClampScroll(Element& e) { e.ClampScroll(); }
	/// The displayed children (DOM and internal), stably ordered by z-index: the order
	/// they are drawn in, and the reverse of the order they are hit in.
	static void ChildrenInRenderOrder(const Element& e, std::vector<Element*>& out);
	static void SetTarget(Event& event, Element* target);
};
} // namespace Rml
