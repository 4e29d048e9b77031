// ElementDocument: the root element of one document in a context (its "body"),
// with the document's title, source, style sheets and scripts, its showing,
// hiding and modality, and the per-document style and layout pass. Owned by
// its context's tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"
#include "lib/uidoc/WorkBudget.h"

#include <set>

namespace Rml {
class StyleSheet;
class StyleSheetContainer;
struct MarkupNode;

class ElementDocument : public Element {
public:
	explicit ElementDocument(const String& tag);
	~ElementDocument() override;

	void SetTitle(const String& title);
	const String& GetTitle() const { return title; }
	const String& GetSourceURL() const { return sourceUrl; }

	/// The compiled sheet in force: the library's base rules, then the document's blocks
	/// that apply under the context's active themes.
	const StyleSheet* GetStyleSheet() const;
	const SharedPtr<StyleSheetContainer>& GetStyleSheetContainer() const { return styleSheetContainer; }
	void SetStyleSheetContainer(SharedPtr<StyleSheetContainer> container);
	/// Reads the document's sheets again from its source.
	void ReloadStyleSheet();

	void PullToFront();
	void PushToBack();
	void Show(ModalFlag modal_flag = ModalFlag::None, FocusFlag focus_flag = FocusFlag::Auto);
	void Hide();
	/// Unloads the document from its context.
	void Close();
	bool IsModal() const { return modal && shown; }
	bool IsShown() const { return shown; }

	/// A new element of this document's kind of markup, not in any tree.
	ElementPtr CreateElement(const String& name);
	ElementPtr CreateTextNode(const String& text);

	/// Runs a script of the document's header; the library runs none itself.
	virtual void LoadInlineScript(const String& content, const String& source_path, int source_line);
	virtual void LoadExternalScript(const String& source_path);

	/// Brings style and layout up to date now.
	void UpdateDocument();

	// Used by the context and the document builder.
	void SetSourceURL(const String& url) { sourceUrl = url; }
	void MarkLayoutDirty() { layoutDirty = true; }
	bool IsLayoutDirty() const { return layoutDirty; }
	void UpdateStyleOnly();
	/// Applies the header: style sheets, title, then the scripts in order.
	void ProcessHeader(const MarkupNode* head);
	/// Whether that many more elements and bytes fit this document's budget and its
	/// context's (WorkBudget). The first refusal is logged, naming the document and the
	/// budget; what does not fit is left out.
	bool AdmitsWork(int elements, size_t bytes);
	/// What the document holds now.
	WorkUse& GetWorkUse() { return workUse; }

private:
	String title;
	String sourceUrl;
	SharedPtr<StyleSheetContainer> styleSheetContainer;
	bool shown = false;
	bool modal = false;
	bool layoutDirty = true;
	ObserverPtr<Element> lastFocus;
	WorkUse workUse;
	bool refusalLogged = false;
	friend class Context;
};
} // namespace Rml
