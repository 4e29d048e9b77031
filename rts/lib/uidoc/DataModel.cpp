/*
 * Keeps a model's variables and callbacks by name and brings the views bound to them up to date.
 * Binding or dirtying only records names; Update later runs the views that read those names, in up
 * to 64 rounds so that views created on the way run too. CreateViews walks a subtree and has
 * DataViews::Create fill the view and controller lists. Handles and constructors reach the model
 * through observers, so they may outlive it.
 */
#include "lib/uidoc/DataModel.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/DataViews.h"
#include "lib/uidoc/Log.h"

#include <algorithm>

namespace Rml {
VariableDefinition::~VariableDefinition() = default;

// The base versions refuse everything, so a definition overrides just what its kind supports. A
// refused read leaves the variant as it was.
bool VariableDefinition::Get(void*, Variant&)
{
	return false;
}

bool VariableDefinition::Set(void*, const Variant&)
{
	return false;
}

int VariableDefinition::Size(void*)
{
	return 0;
}

DataVariable VariableDefinition::Child(void*, const DataAddressEntry&)
{
	return DataVariable();
}

StringList VariableDefinition::ReflectMemberNames(void*)
{
	return {};
}

DataModelHandle::DataModelHandle(DataModel* m) : model(m ? m->GetObserverPtr() : ObserverPtr<DataModel>()) {}

DataModelHandle::operator bool() const
{
	// Two states count as gone: the observer is empty once the model is destroyed, and IsRemoved
	// covers the time between Detach and destruction.
	const DataModel* m = model.get();
	return m && !m->IsRemoved();
}

bool DataModelHandle::IsVariableDirty(const String& variable_name) const
{
	const DataModel* m = model.get();
	return m && m->IsVariableDirty(variable_name);
}

void DataModelHandle::DirtyVariable(const String& variable_name)
{
	if (DataModel* m = model.get())
		m->DirtyVariable(variable_name);
}

void DataModelHandle::DirtyAllVariables()
{
	if (DataModel* m = model.get())
		m->DirtyAllVariables();
}

DataModelConstructor::DataModelConstructor(DataModel* m) : model(m ? m->GetObserverPtr() : ObserverPtr<DataModel>()) {}

DataModelConstructor::operator bool() const
{
	const DataModel* m = model.get();
	return m && !m->IsRemoved();
}

DataModelHandle DataModelConstructor::GetModelHandle() const
{
	return DataModelHandle(model.get());
}

bool DataModelConstructor::BindVariable(const String& name, DataVariable variable)
{
	DataModel* m = model.get();
	return m && m->BindVariable(name, variable);
}

bool DataModelConstructor::BindEventCallback(const String& name, DataEventFunc event_func)
{
	DataModel* m = model.get();
	return m && m->BindEventCallback(name, std::move(event_func));
}

DataModel::DataModel(const String& model_name, Context* owner) : name(model_name), context(owner) {}

DataModel::~DataModel()
{
	// Observers expire first, so whatever runs while controllers and views are torn down finds no
	// model to call into.
	ExpireObservers();
	controllers.clear();
	views.clear();
}

bool DataModel::BindVariable(const String& variable_name, DataVariable variable)
{
	// Variables and events share one set of names: a name used by either is refused for both, and
	// the first binding stays.
	if (removed || variable_name.empty() || !variable || variables.count(variable_name) || events.count(variable_name)) {
		Log::Message(Log::LT_WARNING, "data model '%s': cannot bind variable '%s'", name.c_str(), variable_name.c_str());
		return false;
	}
	variables[variable_name] = variable;
	// A new variable starts out dirty, so views that already name it refresh at the next Update.
	dirty.insert(variable_name);
	return true;
}

bool DataModel::BindEventCallback(const String& event_name, DataEventFunc func)
{
	if (removed || event_name.empty() || !func || events.count(event_name) || variables.count(event_name)) {
		Log::Message(Log::LT_WARNING, "data model '%s': cannot bind event '%s'", name.c_str(), event_name.c_str());
		return false;
	}
	events[event_name] = std::move(func);
	return true;
}

void DataModel::DirtyVariable(const String& variable_name)
{
	if (!removed)
		dirty.insert(variable_name);
}

void DataModel::DirtyAllVariables()
{
	if (!removed)
		allDirty = true;
}

bool DataModel::IsVariableDirty(const String& variable_name) const
{
	return allDirty || dirty.count(variable_name) != 0;
}

DataVariable DataModel::GetVariable(const DataAddress& address) const
{
	// An address must begin with a name; one that begins with a position has no variable to start
	// from.
	if (address.empty() || address.front().index >= 0)
		return DataVariable();
	const auto it = variables.find(address.front().name);
	if (it == variables.end())
		return DataVariable();
	DataVariable v = it->second;
	// For items[2].name this looks up "items", then takes child 2, then child "name". The walk
	// ends at the first empty step, so a bad position yields an empty variable.
	for (size_t i = 1; i < address.size() && v; ++i)
		v = v.Child(address[i]);
	return v;
}

bool DataModel::CallEvent(const String& event_name, Event& event, const VariantList& arguments)
{
	// A removed model reports the call as handled, so false keeps the single meaning of an unknown
	// name.
	if (removed)
		return true;
	const auto it = events.find(event_name);
	if (it == events.end())
		return false;
	// A copy: the callback may bind or remove things.
	const DataEventFunc fn = it->second;
	fn(DataModelHandle(this), event, arguments);
	return true;
}

bool DataModel::IsBound(const Element* element)
{
	// The key is a bare pointer, and a new element can be allocated where a dead one was. The
	// observer tells them apart: it is empty when the element first bound there is gone.
	const auto it = boundElements.find(element);
	if (it != boundElements.end() && it->second.get() == element)
		return true;
	return false;
}

void DataModel::CreateViewsFor(Element* e, const DataAliases& aliases)
{
	// An element that is already bound gets no second set of views, but its children are still
	// visited so that newly added ones get theirs.
	if (!IsBound(e)) {
		boundElements[e] = e->GetObserverPtr();
		bool isTemplate = false;
		DataViews::Create(e, *this, aliases, views, controllers, isTemplate);
		// A template's children stay unbound here; the row copies are bound instead, each with its
		// own aliases.
		if (isTemplate)
			return;
	}
	for (int i = 0; i < e->GetNumChildren(); ++i) {
		Element* c = e->GetChild(i);
		// A nested model takes its own subtree.
		if (const Variant* m = c->GetAttribute("data-model"); m && m->Get<String>() != name)
			continue;
		CreateViewsFor(c, aliases);
	}
}

void DataModel::CreateViews(Element* element, const DataAliases& aliases)
{
	// suppressAttach is set by DataForView while it inserts a row, which it then binds itself with
	// the row's aliases.
	if (removed || suppressAttach || !element)
		return;
	CreateViewsFor(element, aliases);
}

void DataModel::Update()
{
	if (removed)
		return;
	std::erase_if(boundElements, [](const auto& p) { return !p.second; });
	// Views made while updating (new data-for rows) are updated in the same pass.
	for (int round = 0; round < 64; ++round) {
		// Plain pointers are enough: updating views may append to the list and move its
		// unique_ptrs, but not the views they own, and none is erased before the rounds end.
		std::vector<DataView*> due;
		for (const auto& v : views) {
			if (!v->GetElement())
				continue;
			bool wanted = v->needsUpdate || allDirty;
			for (const String& d : v->Dependencies())
				wanted = wanted || dirty.count(d) != 0;
			if (wanted)
				due.push_back(v.get());
		}
		// The first round served the dirty names, so later rounds take only views that have not
		// run yet.
		if (round > 0)
			std::erase_if(due, [](DataView* v) { return !v->needsUpdate; });
		if (due.empty())
			break;
		// Outer elements go first, so a data-for adds or drops its rows before views deeper in the
		// tree run. Views of equal depth keep their creation order.
		std::stable_sort(due.begin(), due.end(), [](DataView* a, DataView* b) { return a->Depth() < b->Depth(); });
		for (DataView* v : due)
			v->needsUpdate = false;
		// An update may destroy or detach the model. The observer lives on the stack and is tested
		// before removed, so no member of a dead model is read.
		const ObserverPtr<DataModel> alive = GetObserverPtr();
		for (DataView* v : due) {
			v->Update(*this);
			if (!alive || removed)
				return;
		}
		if (round == 0) {
			dirty.clear();
			allDirty = false;
		}
	}
	dirty.clear();
	allDirty = false;
	std::erase_if(views, [](const auto& v) { return !v->GetElement(); });
}

void DataModel::Detach()
{
	// Binding, dirtying, event calls and updates all test this flag and stop from here on. The
	// views stay allocated until the model is destroyed.
	removed = true;
	// Controllers stop listening now but live on with the model (one may be running).
	for (const auto& c : controllers)
		c->Detach();
	dirty.clear();
}
} // namespace Rml
