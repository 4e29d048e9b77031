// Data models: named sets of host variables and event callbacks that
// documents bind to with {{address}} text and data-* attributes. The host
// describes its values through VariableDefinition (read, write, size, child);
// the library reads them only when a view's variable is marked dirty. A
// context owns its models; constructors and handles observe them and go inert
// once a model is removed. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Event.h"
#include "lib/uidoc/ObserverPtr.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace Rml {
class Context;
class DataModel;
class DataVariable;
class DataView;
class DataController;

enum class DataVariableType { Scalar, Array, Struct, Function, MemberFunction };

/// One step of an address: a member name (index -1) or a 0-based position.
struct DataAddressEntry {
	DataAddressEntry(String entry_name) : name(std::move(entry_name)), index(-1) {}
	DataAddressEntry(int entry_index) : index(entry_index) {}
	String name;
	int index;
};
using DataAddress = std::vector<DataAddressEntry>;

class VariableDefinition {
public:
	virtual ~VariableDefinition();
	DataVariableType Type() const { return type; }
	virtual bool Get(void* ptr, Variant& variant);
	virtual bool Set(void* ptr, const Variant& variant);
	virtual int Size(void* ptr);
	virtual DataVariable Child(void* ptr, const DataAddressEntry& address);
	virtual StringList ReflectMemberNames(void* ptr);

protected:
	explicit VariableDefinition(DataVariableType variable_type) : type(variable_type) {}

private:
	DataVariableType type;
};

/// A definition and the opaque pointer it reads; empty when either is missing.
class DataVariable {
public:
	DataVariable() = default;
	DataVariable(VariableDefinition* variable_definition, void* variable_ptr)
		: definition(variable_definition), ptr(variable_ptr)
	{
	}
	explicit operator bool() const { return definition != nullptr; }
	bool Get(Variant& variant) const { return definition && definition->Get(ptr, variant); }
	bool Set(const Variant& variant) const { return definition && definition->Set(ptr, variant); }
	int Size() const { return definition ? definition->Size(ptr) : 0; }
	DataVariable Child(const DataAddressEntry& address) const { return definition ? definition->Child(ptr, address) : DataVariable(); }
	DataVariableType Type() const { return definition ? definition->Type() : DataVariableType::Scalar; }

private:
	VariableDefinition* definition = nullptr;
	void* ptr = nullptr;
};

class DataModelHandle {
public:
	DataModelHandle() = default;
	explicit DataModelHandle(DataModel* model);
	explicit operator bool() const;
	bool IsVariableDirty(const String& variable_name) const;
	/// Views of that variable refresh at the next context update; a no-op once removed.
	void DirtyVariable(const String& variable_name);
	void DirtyAllVariables();

private:
	ObserverPtr<DataModel> model;
};

using DataEventFunc = std::function<void(DataModelHandle handle, Event& event, const VariantList& arguments)>;

/// Not used by this library; accepted where the integration passes one.
class DataTypeRegister;

class DataModelConstructor {
public:
	DataModelConstructor() = default;
	explicit DataModelConstructor(DataModel* model);
	/// Valid while its model exists and has not been removed.
	explicit operator bool() const;
	DataModelHandle GetModelHandle() const;
	/// False when the name is taken, empty or the variable is empty.
	bool BindVariable(const String& name, DataVariable variable);
	bool BindEventCallback(const String& name, DataEventFunc event_func);

private:
	ObserverPtr<DataModel> model;
};

/// Names standing for addresses inside data-for rows ("it" for items[2], and its index).
struct DataAliases {
	std::map<String, DataAddress> addresses;
	std::map<String, int> indices;
};

class DataModel : public EnableObserverPtr<DataModel> {
public:
	DataModel(const String& name, Context* context);
	~DataModel();

	const String& GetName() const { return name; }
	bool IsRemoved() const { return removed; }
	bool BindVariable(const String& variable_name, DataVariable variable);
	bool BindEventCallback(const String& event_name, DataEventFunc func);
	void DirtyVariable(const String& variable_name);
	void DirtyAllVariables();
	bool IsVariableDirty(const String& variable_name) const;

	/// The variable at an address (aliases resolved), or an empty one.
	DataVariable GetVariable(const DataAddress& address) const;
	/// Calls an event callback; false when there is none of that name.
	bool CallEvent(const String& event_name, Event& event, const VariantList& arguments);
	Context* GetContext() const { return context; }

	/// Makes views and controllers for the data attributes and {{ }} text of a subtree.
	void CreateViews(Element* element, const DataAliases& aliases);
	/// Refreshes the views of dirty variables (and new views).
	void Update();
	/// Stops every view and controller; handles go inert.
	void Detach();

private:
	friend class DataForView;
	String name;
	Context* context;
	bool removed = false;
	bool suppressAttach = false;
	std::unordered_map<String, DataVariable> variables;
	std::unordered_map<String, DataEventFunc> events;
	std::set<String> dirty;
	bool allDirty = false;
	std::vector<std::unique_ptr<DataView>> views;
	std::vector<std::unique_ptr<DataController>> controllers;
	std::unordered_map<const Element*, ObserverPtr<Element>> boundElements;

	void CreateViewsFor(Element* element, const DataAliases& aliases);
	bool IsBound(const Element* element);
	friend class Context;
};
} // namespace Rml
