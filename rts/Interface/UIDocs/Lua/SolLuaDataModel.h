// Data models over Lua tables: the record behind one opened model, the
// references through which the library reads values of the script's tables,
// and the one variable definition that converts them. The record is shared by
// the proxy functions Lua holds and by the context side until the model is
// removed, so the library never reads a freed reference. Main thread only;
// unsynced.
#pragma once

#include "Interface/UIDocs/Lua/LuaTypes.h"
#include "lib/uidoc/DataModel.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Rml::SolLua {
struct SolLuaDataModel;

/// One Lua value reachable from a model: by key, or by 1-based position when index >= 0.
struct DataVariableReference {
	std::string id;
	std::string key;
	int table = LUA_NOREF;
	/// The table's identity, valid while `table` keeps it alive: compared without a lookup.
	const void* tableAddress = nullptr;
	int index = -1;
	/// Pushes the value (nil when absent).
	void PushObject(lua_State* L) const;

	/// The children resolved from this one, found again without building their identity
	/// while they still refer to the same table.
	mutable std::unordered_map<int, DataVariableReference*> indexChildren;
	mutable std::unordered_map<std::string, DataVariableReference*> nameChildren;
};

class SolLuaObjectDef : public VariableDefinition {
public:
	explicit SolLuaObjectDef(SolLuaDataModel* owner) : VariableDefinition(DataVariableType::Scalar), model(owner) {}
	bool Get(void* ptr, Variant& variant) override;
	bool Set(void* ptr, const Variant& variant) override;
	int Size(void* ptr) override;
	DataVariable Child(void* ptr, const DataAddressEntry& address) override;

private:
	SolLuaDataModel* model;
};

struct SolLuaDataModel {
	enum class BindingType { Variable = 1, Function = 2 };

	explicit SolLuaDataModel(StateView view) : lua(std::move(view)) {}
	~SolLuaDataModel();
	SolLuaDataModel(const SolLuaDataModel&) = delete;
	SolLuaDataModel& operator=(const SolLuaDataModel&) = delete;

	/// Stores under `storage` (or refreshes in place, keeping its address) the reference to
	/// the table at `tableIdx` by key or position; its identity extends the parent's.
	DataVariableReference& StoreReference(const std::string& storage, int tableIdx, const std::string& key, int index,
	                                      const std::string& parentId);

	DataModelConstructor constructor;
	DataModelHandle handle;
	StateView lua;
	std::unique_ptr<SolLuaObjectDef> objectDef;
	int table = LUA_NOREF;
	std::unordered_map<std::string, BindingType> bindingTypes;
	std::unordered_map<std::string, DataVariableReference> references;
	/// Set once the context's model is removed: nothing marks it dirty any more.
	bool removed = false;
};

namespace datamodel {
	/// The record the context shares for the model of that name, null when none.
	std::shared_ptr<SolLuaDataModel> Find(Context* context, const std::string& name);
	/// Context:RemoveDataModel: the library's model goes, the record stays alive until the
	/// next update (the library may still hold its pointers until then).
	bool Remove(Context* context, const std::string& name);
	/// The models of a context that goes away, or of every context when null.
	void Forget(Context* context);
	/// Releases the records let go since the last update.
	void FreeReleased();
} // namespace datamodel
} // namespace Rml::SolLua
