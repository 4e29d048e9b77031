// Context: one independent surface of documents with its own size, input
// state (hover, active, focus), data models, themes and render manager. It
// owns its documents and models; documents unloaded and models removed stay
// alive until the next Update, so that nothing in a running dispatch or view
// update loses its object. Input calls return false when the event was
// consumed. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/DataModel.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/Input.h"
#include "lib/uidoc/WorkBudget.h"

#include <map>
#include <set>

namespace Rml {
class ElementDocument;
class RenderManager;
class RenderInterface;
class RenderBuilder;

class Context : public EnableObserverPtr<Context> {
public:
	/// Made by CreateContext.
	Context(const String& name, RenderInterface* render_interface);
	virtual ~Context();
	Context(const Context&) = delete;
	Context& operator=(const Context&) = delete;

	const String& GetName() const { return name; }
	void SetDimensions(Vector2i dimensions);
	Vector2i GetDimensions() const { return dimensions; }
	void SetDensityIndependentPixelRatio(float dp_ratio);
	float GetDensityIndependentPixelRatio() const { return dpRatio; }

	/// Refreshes data views, style and layout; releases what was unloaded or removed.
	bool Update();
	/// Draws every shown document through the render interface.
	bool Render();

	ElementDocument* CreateDocument(const String& instancer_name = "body");
	/// Reads and builds a document through the file interface; null (one log line) when
	/// the file cannot be read or holds no document. The document starts hidden.
	ElementDocument* LoadDocument(const String& document_path);
	ElementDocument* LoadDocumentFromMemory(const String& document_rml, const String& source_url = "[from memory]");
	void UnloadDocument(ElementDocument* document);
	void UnloadAllDocuments();
	ElementDocument* GetDocument(const String& id);
	ElementDocument* GetDocument(int index);
	int GetNumDocuments() const;
	void PullDocumentToFront(ElementDocument* document);
	void PushDocumentToBack(ElementDocument* document);
	/// Takes the focus away when it is inside the document.
	void UnfocusDocument(ElementDocument* document);

	Element* GetHoverElement() const;
	Element* GetFocusElement() const;
	Element* GetRootElement() const { return root.get(); }
	/// The top-most element under the point, skipping `ignore_element`; searched within
	/// `element` when given, else over the shown documents.
	Element* GetElementAtPoint(Vector2f point, const Element* ignore_element = nullptr, Element* element = nullptr) const;

	void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
	void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);

	bool IsMouseInteracting() const;
	bool ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state);
	bool ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state);
	bool ProcessTextInput(Character character);
	bool ProcessTextInput(const String& string);
	bool ProcessMouseMove(int x, int y, int key_modifier_state);
	bool ProcessMouseButtonDown(int button_index, int key_modifier_state);
	bool ProcessMouseButtonUp(int button_index, int key_modifier_state);
	bool ProcessMouseWheel(float wheel_delta, int key_modifier_state);
	bool ProcessMouseWheel(Vector2f wheel_delta, int key_modifier_state);
	bool ProcessMouseLeave();
	/// Whether the context tells the system interface which cursor its hover element wants.
	void EnableMouseCursor(bool enable);

	void ActivateTheme(const String& theme_name, bool activate);
	bool IsThemeActive(const String& theme_name) const;
	const std::set<String>& GetActiveThemes() const { return themes; }

	/// A new model; an invalid constructor when the name is taken.
	DataModelConstructor CreateDataModel(const String& name, DataTypeRegister* data_type_register = nullptr);
	DataModelConstructor GetDataModel(const String& name);
	/// Its views stop at once; the model itself goes at the next Update.
	bool RemoveDataModel(const String& name);

	RenderManager& GetRenderManager() const { return *renderManager; }

	// Used by elements and the library's own modules.
	void MarkRenderDirty() { renderDirty = true; }
	void OnElementAttached(Element* element);
	void OnElementDetached(Element* element);
	/// Gives the focus to the element (null: to nobody); false when a modal document elsewhere forbids it.
	bool SetFocus(Element* element, bool focus_visible);
	/// Keeps an element taken out of the tree alive until the next Update.
	void ReleaseLater(ElementPtr element);
	DataModel* FindDataModel(const String& name) const;
	bool IsBusy() const { return busyDepth > 0; }
	void MarkDying() { dying = true; }
	/// The modal document that input is restricted to, or null.
	ElementDocument* GetModalDocument() const;
	/// Documents in drawing order (back to front).
	std::vector<ElementDocument*> GetDocumentsInOrder() const;
	/// What the context's documents hold now, against WorkBudget.
	WorkUse& GetWorkUse() { return workUse; }

private:
	friend class BusyScope;
	String name;
	Vector2i dimensions;
	float dpRatio = 1.0f;
	std::unique_ptr<RenderManager> renderManager;
	ElementPtr root;
	std::vector<ElementPtr> released;
	std::map<String, std::unique_ptr<DataModel>> dataModels;
	std::vector<std::unique_ptr<DataModel>> removedModels;
	std::unique_ptr<RenderBuilder> renderBuilder;
	bool renderDirty = true;
	std::set<String> themes;
	WorkUse workUse;

	ObserverPtr<Element> focus;
	ObserverPtr<Element> hover;
	std::vector<ObserverPtr<Element>> hoverChain;
	std::vector<ObserverPtr<Element>> activeChain;
	ObserverPtr<Element> clickCandidate;
	ObserverPtr<Element> lastClickElement;
	double lastClickTime = -10.0;
	Vector2i mousePosition;
	bool mouseInside = false;
	bool mouseCursorEnabled = true;
	String lastCursor;
	int keyModifiers = 0;

	/// A scroll bar's slider being dragged, and the scrolling element it moves.
	struct SliderDrag {
		ObserverPtr<Element> slider;
		ObserverPtr<Element> target;
		bool vertical = true;
		float startMouse = 0.0f;
		float startScroll = 0.0f;
	} drag;

	int busyDepth = 0;
	bool dying = false;
	/// Subtrees that entered the tree since the last update; their data bindings are
	/// made then, once their attributes are all set.
	std::vector<ObserverPtr<Element>> pendingBindings;

	void UpdateHover(bool dispatch_move);
	Dictionary MouseParameters(int button) const;
	Dictionary KeyParameters(Input::KeyIdentifier key) const;
	void UpdateCursor();
	Element* FocusTargetFor(Element* target) const;
	bool DispatchKey(EventId id, Input::KeyIdentifier key, int modifiers);
	/// A press on a scroll bar: a drag of its slider, or a page towards the point.
	bool PressScrollbar(Element* target);
	void DragSlider();
	ElementDocument* BuildDocument(const String& rml, const String& source_url);
	void BindPending();
};
} // namespace Rml
