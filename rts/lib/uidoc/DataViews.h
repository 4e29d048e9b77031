// Data views and controllers: what a model's variables do to elements ({{ }}
// text, data-if, data-for, data-value, data-checked, data-attr-*,
// data-class-*) and what elements do back (data-value, data-checked and
// data-event-* listeners). Owned by their model; each holds its element by
// observer and does nothing once the element or the model is gone. Main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/DataExpression.h"
#include "lib/uidoc/Element.h"

namespace Rml {
class DataView {
public:
	DataView(Element* element, DataAliases aliases);
	virtual ~DataView();
	/// Reads the variables and changes the element.
	virtual void Update(DataModel& model) = 0;
	const StringList& Dependencies() const { return dependencies; }
	Element* GetElement() const { return element.get(); }
	int Depth() const { return depth; }
	bool needsUpdate = true;

protected:
	ObserverPtr<Element> element;
	DataAliases aliases;
	StringList dependencies;
	int depth = 0;
};

class DataController : public EventListener {
public:
	DataController(Element* element, DataModel& model, DataAliases aliases);
	~DataController() override;
	/// Listens for `event` on the element.
	void Attach(const String& event);
	/// Stops listening (the model was removed).
	void Detach();
	void OnDetach(Element* element) override;

protected:
	ObserverPtr<Element> element;
	ObserverPtr<DataModel> model;
	DataAliases aliases;
	String eventType;
	bool attached = false;
};

namespace DataViews {
/// Views and controllers for one element's data attributes (or text); a data-for
/// template's view is returned alone and the element is not looked into further.
void Create(Element* element, DataModel& model, const DataAliases& aliases, std::vector<std::unique_ptr<DataView>>& views,
			std::vector<std::unique_ptr<DataController>>& controllers, bool& is_template);
} // namespace DataViews
} // namespace Rml
