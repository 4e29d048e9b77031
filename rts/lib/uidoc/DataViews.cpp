/*
 * Turns data attributes and {{ }} text into views, which write model values to elements, and
 * controllers, which write back or run statements on events. Create picks the classes for one
 * element; an object is kept only if its Initialise accepts the source, which also records the
 * variables a view depends on. DataModel::Update then calls each due view's Update. A data-for
 * view clones its element per item and calls back into the model to bind each copy, so nested
 * loops unfold through the same path.
 */
#include "lib/uidoc/DataViews.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementFormControl.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/StringUtilities.h"

namespace Rml {
namespace {
/// data-for never makes more rows than this.
constexpr int MaxDataRows = 10000;

// Counts the element itself, so a root has depth 1 and its child 2. The model sorts views by this
// number.
int DepthOf(const Element* e)
{
	int d = 0;
	for (; e; e = e->GetParentNode())
		++d;
	return d;
}

// Appends without removing repeats; a name listed twice only costs the model a second lookup.
void AddDependencies(StringList& out, const DataExpression& expression, const DataAliases& aliases)
{
	for (String& d : expression.Dependencies(aliases))
		out.push_back(std::move(d));
}

// Text cut into literal and expression parts. The source is parsed once, and each update joins all
// parts anew, even if just one variable changed.
class DataTextView : public DataView {
public:
	DataTextView(ElementText* text, const DataAliases& a) : DataView(text, a) {}
	bool Initialise(const String& source)
	{
		// "Hi {{name}}!" has its braces at 3 and 9, giving the literal "Hi ", the expression
		// "name" (4 characters from 5), and, from position 11, the literal "!".
		size_t pos = 0;
		while (pos < source.size()) {
			const size_t open = source.find("{{", pos);
			if (open == String::npos) {
				parts.push_back({source.substr(pos), {}, false});
				break;
			}
			const size_t close = source.find("}}", open + 2);
			// An opening pair without a closing one is shown as it was written.
			if (close == String::npos) {
				parts.push_back({source.substr(pos), {}, false});
				break;
			}
			if (open > pos)
				parts.push_back({source.substr(pos, open - pos), {}, false});
			Part p{String(), DataExpression(), true};
			// One expression that does not parse rejects the whole view, so the element keeps its
			// source text, braces included.
			if (!p.expression.Parse(source.substr(open + 2, close - open - 2), false))
				return false;
			AddDependencies(dependencies, p.expression, aliases);
			parts.push_back(std::move(p));
			pos = close + 2;
		}
		return true;
	}
	void Update(DataModel& model) override
	{
		// The cast holds because the constructor accepts nothing but an ElementText.
		auto* text = static_cast<ElementText*>(element.get());
		if (!text)
			return;
		String out;
		for (const Part& p : parts)
			out += p.isExpression ? p.expression.Evaluate(model, aliases).Get<String>() : p.text;
		text->SetText(out);
	}

private:
	struct Part {
		String text;
		DataExpression expression;
		bool isExpression;
	};
	std::vector<Part> parts;
};

/// One expression whose value does something to the element.
class DataExpressionView : public DataView {
public:
	enum class Kind { If, Attribute, Class, Value, Checked };
	DataExpressionView(Element* e, const DataAliases& a, Kind k, String n) : DataView(e, a), kind(k), name(std::move(n)) {}
	bool Initialise(const String& source)
	{
		if (!expression.Parse(source, false))
			return false;
		AddDependencies(dependencies, expression, aliases);
		return true;
	}
	void Update(DataModel& model) override
	{
		Element* e = element.get();
		if (!e)
			return;
		const Variant v = expression.Evaluate(model, aliases);
		switch (kind) {
		case Kind::If:
			// The hidden flag should be the opposite of the value, so equality means it is out of
			// date. Hidden and true, for instance, unhides the element; layout is dirtied only on
			// such a change.
			if (ElementAccess::DataHidden(*e) == DataExpression::IsTruthy(v)) {
				ElementAccess::DataHidden(*e) = !DataExpression::IsTruthy(v);
				e->DirtyLayout();
			}
			break;
		case Kind::Attribute:
			// A missing attribute reads as the empty default and would match an empty value, so
			// HasAttribute is tested too and the attribute still gets created.
			if (e->GetAttribute<String>(name, String()) != v.Get<String>() || !e->HasAttribute(name))
				e->SetAttribute(name, v.Get<String>());
			break;
		case Kind::Class: e->SetClass(name, DataExpression::IsTruthy(v)); break;
		case Kind::Value: {
			const String text = v.Get<String>();
			if (auto* control = dynamic_cast<ElementFormControl*>(e)) {
				// Comparing first leaves a control alone when it already shows the text, as after
				// its own change was stored in the variable and dirtied it.
				if (control->GetValue() != text)
					control->SetValue(text);
			} else if (e->GetAttribute<String>("value", String()) != text) {
				e->SetAttribute("value", text);
			}
			break;
		}
		case Kind::Checked: {
			// Radio buttons share one variable and each compares it with its own value: with "b"
			// stored, the button of value "b" is checked and that of value "a" is not. Other
			// inputs use the truth of the value.
			const bool radio = e->GetAttribute<String>("type", String()) == "radio";
			const bool checked = radio ? v.Get<String>() == e->GetAttribute<String>("value", String()) : DataExpression::IsTruthy(v);
			// The attribute's presence is the state, whatever its value, so it is added or removed
			// only when that presence is wrong.
			if (checked && !e->HasAttribute("checked"))
				e->SetAttribute("checked", true);
			else if (!checked && e->HasAttribute("checked"))
				e->RemoveAttribute("checked");
			break;
		}
		}
	}

private:
	Kind kind;
	String name;
	DataExpression expression;
};

class DataEventController : public DataController {
public:
	using DataController::DataController;
	bool Initialise(const String& source) { return expression.Parse(source, true); }
	void ProcessEvent(Event& event) override
	{
		// The controller outlives Detach and may outlive its element, so model, removal and
		// element are tested at each event.
		if (DataModel* m = model.get(); m && !m->IsRemoved() && element)
			expression.Run(*m, aliases, event);
	}

private:
	DataExpression expression;
};

/// Writes a control's value (or checked state) back into the bound variable.
class DataValueController : public DataController {
public:
	DataValueController(Element* e, DataModel& m, const DataAliases& a, bool checked)
		: DataController(e, m, a), checkedBinding(checked)
	{
	}
	bool Initialise(const String& source)
	{
		// Only an address can be written to: "items[2].name" is accepted, "count + 1" is not.
		if (!expression.Parse(source, false) || !expression.IsAddress()) {
			Log::Message(Log::LT_WARNING, "a data-value or data-checked binding needs an address, not '%.80s'", source.c_str());
			return false;
		}
		return true;
	}
	void ProcessEvent(Event& event) override
	{
		DataModel* m = model.get();
		Element* e = element.get();
		// Events that reach the element from a descendant are ignored, since they report another
		// element's value.
		if (!m || m->IsRemoved() || !e || event.GetTargetElement() != e)
			return;
		const DataAddress address = expression.ResolvedAddress(aliases);
		Variant value;
		if (!checkedBinding) {
			auto* control = dynamic_cast<ElementFormControl*>(e);
			// Elements that are not form controls supply their value through the event's "value"
			// parameter.
			value = Variant(control ? control->GetValue() : event.GetParameter<String>("value", String()));
		} else if (e->GetAttribute<String>("type", String()) == "radio") {
			// A radio button being unchecked writes nothing. The one that became checked stores
			// its value, so the order of their events does not matter.
			if (!e->HasAttribute("checked"))
				return;
			value = Variant(e->GetAttribute<String>("value", String()));
		} else {
			value = Variant(e->HasAttribute("checked"));
		}
		// Views depend on top-level names, so writing items[2].name dirties "items". A variable
		// that refuses the write dirties nothing.
		if (m->GetVariable(address).Set(value) && !address.empty())
			m->DirtyVariable(address.front().name);
	}

private:
	bool checkedBinding;
	DataExpression expression;
};
} // namespace

/// data-for: makes one copy of its element per item, each with the iterator alias.
class DataForView : public DataView {
public:
	DataForView(Element* e, const DataAliases& a) : DataView(e, a) {}
	bool Initialise(const String& source)
	{
		// "item,i:items" names the iterator "item" and the index "i"; plain "items" uses "it" and
		// "it_index". Only the first colon splits, and more than two names are refused.
		String iterator = "it", index, container = source;
		const size_t colon = source.find(':');
		if (colon != String::npos) {
			StringList names;
			StringUtilities::ExpandString(names, source.substr(0, colon), ',');
			if (names.empty() || names.size() > 2)
				return false;
			iterator = names[0];
			if (names.size() == 2)
				index = names[1];
			container = source.substr(colon + 1);
		}
		iteratorName = StringUtilities::StripWhitespace(iterator);
		indexName = index.empty() ? iteratorName + "_index" : StringUtilities::StripWhitespace(index);
		if (iteratorName.empty() || !expression.Parse(container, false) || !expression.IsAddress())
			return false;
		AddDependencies(dependencies, expression, aliases);
		return true;
	}

	void Update(DataModel& model) override
	{
		// The template stays in the tree as the anchor of its rows, which are inserted after it as
		// siblings.
		Element* templ = element.get();
		Element* parent = templ ? templ->GetParentNode() : nullptr;
		if (!parent)
			return;
		const DataAddress address = expression.ResolvedAddress(aliases);
		// An address that resolves to nothing has size 0, so its rows are removed; a negative size
		// counts as 0 as well.
		const int count = std::clamp(model.GetVariable(address).Size(), 0, MaxDataRows);
		std::erase_if(rows, [](const ObserverPtr<Element>& r) { return !r; });
		Context* context = templ->GetContext();
		// Rows are dropped from the end, so the rest keep their positions: going from 5 items to 3
		// removes rows 4 and 3. Surviving rows are not rebuilt; their own views reread the items.
		while (static_cast<int>(rows.size()) > count) {
			Element* row = rows.back().get();
			rows.pop_back();
			// RemoveChild hands back ownership, which passes to the context. Without a context the
			// row is destroyed at the end of this turn of the loop.
			ElementPtr removed = row->GetParentNode() ? row->GetParentNode()->RemoveChild(row) : nullptr;
			if (context)
				context->ReleaseLater(std::move(removed));
		}
		// A refused row ends the loop, leaving fewer rows than items until a later update tries
		// again.
		while (static_cast<int>(rows.size()) < count)
			if (!AddRow(model, *templ, *parent, address))
				break;
	}

private:
	DataExpression expression;
	String iteratorName, indexName;
	std::vector<ObserverPtr<Element>> rows;

	bool AddRow(DataModel& model, Element& templ, Element& parent, const DataAddress& address)
	{
		// Rows are numbered from 0 in creation order, so the current count is the new row's
		// position.
		const int i = static_cast<int>(rows.size());
		// A loop nested in loops multiplies: each copy is checked against the document's budget.
		ElementDocument* document = parent.GetOwnerDocument();
		const std::pair<int, size_t> work = templ.GetSubtreeWork();
		if (document && !document->AdmitsWork(work.first, work.second))
			return false;
		ElementPtr copy = templ.Clone();
		if (!copy)
			return false;
		// With the attribute left on, the copy would be taken for a template itself instead of
		// being bound as a row.
		copy->RemoveAttribute("data-for");
		// The new row goes right behind the last one, or behind the template if it is the first.
		// This keeps rows in item order and ahead of the siblings that follow.
		Element* after = rows.empty() ? &templ : rows.back().get();
		Element* next = after ? after->GetNextSibling() : nullptr;
		// Inserting must not bind the copy with the wrong aliases: once recorded as bound, it
		// would be skipped by the CreateViews call below.
		model.suppressAttach = true;
		Element* row = next ? parent.InsertBefore(std::move(copy), next) : parent.AppendChild(std::move(copy));
		model.suppressAttach = false;
		rows.push_back(row->GetObserverPtr());
		// Starting from the outer aliases keeps the iterators of enclosing loops visible; an equal
		// name is replaced for this row only. For row 2 of "items", "it" stands for items[2] and
		// "it_index" for 2.
		DataAliases rowAliases = aliases;
		DataAddress itemAddress = address;
		itemAddress.emplace_back(i);
		rowAliases.addresses[iteratorName] = itemAddress;
		rowAliases.indices[indexName] = i;
		// The views made here start with needsUpdate set, so the running DataModel::Update picks
		// them up in its next round.
		model.CreateViews(row, rowAliases);
		return true;
	}
};

// Depth is taken once here and does not follow the element if it is moved later.
DataView::DataView(Element* e, DataAliases a) : element(e->GetObserverPtr()), aliases(std::move(a)), depth(DepthOf(e)) {}

DataView::~DataView() = default;

DataController::DataController(Element* e, DataModel& m, DataAliases a)
	: element(e->GetObserverPtr()), model(m.GetObserverPtr()), aliases(std::move(a))
{
}

// The element holds a plain pointer to this listener, so it must be taken off before the memory
// goes.
DataController::~DataController()
{
	Detach();
}

void DataController::Attach(const String& event)
{
	if (Element* e = element.get()) {
		// The name is kept because removing the listener needs the same one.
		eventType = event;
		attached = true;
		e->AddEventListener(event, this);
	}
}

void DataController::Detach()
{
	// Detach can run twice, from the model's Detach and again from the destructor; the flag makes
	// the second call do nothing.
	if (!attached)
		return;
	attached = false;
	if (Element* e = element.get())
		e->RemoveEventListener(eventType, this);
}

// Clears the flag alone, so a later Detach does not try to remove the listener again.
void DataController::OnDetach(Element*)
{
	attached = false;
}

namespace DataViews {
namespace {
// The source is parsed before the view is stored; a rejected view is destroyed on return and the
// model never sees it.
template <typename View> bool Keep(std::unique_ptr<View> view, const String& source, std::vector<std::unique_ptr<DataView>>& views)
{
	if (!view->Initialise(source))
		return false;
	views.push_back(std::move(view));
	return true;
}

template <typename Controller>
void KeepController(std::unique_ptr<Controller> c, const String& source, const String& event,
					std::vector<std::unique_ptr<DataController>>& controllers)
{
	// Parsing comes before attaching, so a controller with a bad source never listens.
	if (!c->Initialise(source))
		return;
	c->Attach(event);
	controllers.push_back(std::move(c));
}
} // namespace

void Create(Element* e, DataModel& model, const DataAliases& aliases, std::vector<std::unique_ptr<DataView>>& views,
			std::vector<std::unique_ptr<DataController>>& controllers, bool& is_template)
{
	is_template = false;
	if (auto* text = dynamic_cast<ElementText*>(e)) {
		if (text->GetText().find("{{") != String::npos)
			Keep(std::make_unique<DataTextView>(text, aliases), text->GetText(), views);
		return;
	}
	// data-for takes precedence over the element's other data attributes. Those are bound on the
	// copies, which no longer carry data-for.
	if (const Variant* forAttr = e->GetAttribute("data-for")) {
		is_template = true;
		// The mark is set before the source is parsed, so an element whose data-for is rejected
		// still counts as a template and stays unbound.
		ElementAccess::DataTemplate(*e) = true;
		e->DirtyLayout();
		Keep(std::make_unique<DataForView>(e, aliases), forAttr->Get<String>(), views);
		return;
	}
	using K = DataExpressionView::Kind;
	// Copy first: views and controllers may change the attributes.
	const ElementAttributes attributes = e->GetAttributes();
	for (const auto& [name, value] : attributes) {
		if (!StringUtilities::StartsWith(name, "data-"))
			continue;
		const String source = value.Get<String>();
		// The numbers passed to substr are the prefix lengths: "data-attr-src" cut at 10 gives
		// "src", and "data-event-click" cut at 11 gives "click".
		if (name == "data-if")
			Keep(std::make_unique<DataExpressionView>(e, aliases, K::If, String()), source, views);
		else if (StringUtilities::StartsWith(name, "data-attr-"))
			Keep(std::make_unique<DataExpressionView>(e, aliases, K::Attribute, name.substr(10)), source, views);
		else if (StringUtilities::StartsWith(name, "data-class-"))
			Keep(std::make_unique<DataExpressionView>(e, aliases, K::Class, name.substr(11)), source, views);
		else if (name == "data-value") {
			// Two-way bindings are a pair: the view carries the variable to the element, and the
			// controller carries it back on "change".
			Keep(std::make_unique<DataExpressionView>(e, aliases, K::Value, String()), source, views);
			KeepController(std::make_unique<DataValueController>(e, model, aliases, false), source, "change", controllers);
		} else if (name == "data-checked") {
			Keep(std::make_unique<DataExpressionView>(e, aliases, K::Checked, String()), source, views);
			KeepController(std::make_unique<DataValueController>(e, model, aliases, true), source, "change", controllers);
		} else if (StringUtilities::StartsWith(name, "data-event-")) {
			KeepController(std::make_unique<DataEventController>(e, model, aliases), source, name.substr(11), controllers);
		}
	}
}
} // namespace DataViews
} // namespace Rml
