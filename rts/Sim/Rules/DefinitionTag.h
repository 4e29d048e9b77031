// Definition tags: the declared keys of a definition kind's Lua tables with
// their types, defaults, bounds, scales and documentation, the loader that
// fills a definition from its table through one initializer per tag, the
// unknown-key report and the listing of every tag. Declarations run during
// static initialisation; loads run one after the other on the loading thread
// (a kind keeps the table being loaded). Synced: loads feed definitions.
#pragma once

#include "System/Config/ConfigValue.h"
#include "System/HashMap.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class LuaTable;

/// The value type of a tag whose value is a Lua sub-table; its reader is the definition's own.
struct table {};

template <typename T> constexpr const char* DefTagTypeName();
template <> constexpr const char* DefTagTypeName<bool>()
{
	return "bool";
}
template <> constexpr const char* DefTagTypeName<int>()
{
	return "int";
}
template <> constexpr const char* DefTagTypeName<unsigned>()
{
	return "unsigned int";
}
template <> constexpr const char* DefTagTypeName<float>()
{
	return "float";
}
template <> constexpr const char* DefTagTypeName<float3>()
{
	return "float3";
}
template <> constexpr const char* DefTagTypeName<float4>()
{
	return "float4";
}
template <> constexpr const char* DefTagTypeName<std::string>()
{
	return "std::string";
}
template <> constexpr const char* DefTagTypeName<table>()
{
	return "table";
}

template <> inline std::string TypedStringConvertibleOptionalValue<float3>::ToString(const float3& v)
{
	return "[ " + ConfigValueText::FormatFloat(v.x) + ", " + ConfigValueText::FormatFloat(v.y) + ", " +
	       ConfigValueText::FormatFloat(v.z) + " ]";
}
/// The listing shows a colour's three components only.
template <> inline std::string TypedStringConvertibleOptionalValue<float4>::ToString(const float4& v)
{
	return TypedStringConvertibleOptionalValue<float3>::ToString(v);
}
template <> inline std::string TypedStringConvertibleOptionalValue<table>::ToString(const table&)
{
	return "\"\"";
}

/// One declared tag; lives in its kind's pool and is owned by it.
class DefTagMetaData {
public:
	DefTagMetaData(const char* internalName, const char* type) : internalName(internalName), type(type) {}
	virtual ~DefTagMetaData() = default;
	DefTagMetaData(const DefTagMetaData&) = delete;
	DefTagMetaData& operator=(const DefTagMetaData&) = delete;

	virtual const StringConvertibleOptionalValue& GetDefaultValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetMinimumValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetMaximumValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetScaleValue() const = 0;

	/// The key read from a table: the external name when declared, else the internal one.
	const std::string& GetKey() const { return externalName.isSet ? externalName.Get() : internalNameText; }

	/// Not copied: declarations pass literals.
	const char* const internalName;
	const std::string internalNameText = internalName;
	const std::string type;
	TypedStringConvertibleOptionalValue<std::string> declarationFile;
	TypedStringConvertibleOptionalValue<int> declarationLine;
	TypedStringConvertibleOptionalValue<std::string> externalName;
	TypedStringConvertibleOptionalValue<std::string> fallbackName;
	TypedStringConvertibleOptionalValue<std::string> description;
	TypedStringConvertibleOptionalValue<std::string> tagFunctionString;
	TypedStringConvertibleOptionalValue<std::string> scaleValueString;
};

/// The keys of the table being loaded, lower-cased, for skipping absent ones
/// without asking Lua (a definition table names few of its kind's tags).
class DefTagKeySet {
public:
	void Fill(const LuaTable& table);
	/// False only when no key of the table can match `key` (first dotted part compared).
	bool MayHave(const std::string& key) const;

private:
	std::vector<std::string> keys;
};

template <typename T> class DefTagTypedMetaData : public DefTagMetaData {
public:
	using TagFunction = T (*)(T);

	explicit DefTagTypedMetaData(const char* internalName) : DefTagMetaData(internalName, DefTagTypeName<T>()) {}

	const StringConvertibleOptionalValue& GetDefaultValue() const override { return defaultValue; }
	const StringConvertibleOptionalValue& GetMinimumValue() const override { return minimumValue; }
	const StringConvertibleOptionalValue& GetMaximumValue() const override { return maximumValue; }
	const StringConvertibleOptionalValue& GetScaleValue() const override { return scaleValue; }

	/// The tag's value in `table`: default, fallback key, key, then scale, bounds and function.
	T GetData(const LuaTable& table) const requires(!std::is_same_v<T, ::table>) { return GetData(table, nullptr); }
	/// As above; `keys`, when given, holds the table's keys and saves reads of absent ones.
	T GetData(const LuaTable& table, const DefTagKeySet* keys) const requires(!std::is_same_v<T, ::table>);

	TypedStringConvertibleOptionalValue<T> defaultValue;
	TypedStringConvertibleOptionalValue<T> minimumValue;
	TypedStringConvertibleOptionalValue<T> maximumValue;
	TypedStringConvertibleOptionalValue<float> scaleValue;
	TypedStringConvertibleOptionalValue<TagFunction> tagFunction;
};

/// One definition kind that reads through tags. A global object, never copied;
/// it registers itself on construction.
class DefType {
public:
	using Initializer = void (*)(void* def);
	static constexpr unsigned MaxTags = 1024;
	static constexpr unsigned PoolSizeBytes = 4u * 1024u * 1024u;

	/// `name` is kept as a pointer: pass a literal.
	explicit DefType(const char* name);
	/// Also leaves the list of kinds, so that a listing never meets a destroyed kind.
	~DefType();
	DefType(const DefType&) = delete;
	DefType& operator=(const DefType&) = delete;

	/// Every constructed kind, in construction order.
	static std::vector<const DefType*>& GetTypes();

	/// Beyond MaxTags the initializer is dropped without a message.
	void AddInitializer(Initializer init);
	/// Constructs the tag's metadata in the pool; std::bad_alloc when the pool is full.
	template <typename T> DefTagTypedMetaData<T>* AllocTagMetaData(const char* internalName);
	/// Registers a declared tag, refusing duplicates and tags beyond MaxTags with an error.
	void AddTagMetaData(const DefTagMetaData* data);

	/// Null when absent. Keys compare lower-cased.
	const DefTagMetaData* GetMetaDataByInternalKey(const std::string& key) const;
	/// By external, then internal, then fallback name; null when none matches.
	const DefTagMetaData* GetMetaDataByExternalKey(const std::string& key) const;
	/// Logs an error when the tag's type is not `expected`.
	void CheckType(const DefTagMetaData* data, std::string_view expected) const;

	/// Runs every initializer on `def` with `table` as the current table. Loads must not overlap.
	void Load(void* def, const LuaTable& table);
	/// The current table's value of the tag of that internal name; T{} for an undeclared
	/// tag or one of another type. Only while Load runs.
	template <typename T> T GetTag(const char* internalName) const;
	/// As above, for an initializer that holds its tag's metadata.
	template <typename T> T GetTag(const DefTagTypedMetaData<T>* data) const;
	/// Warns about every key of `table` (and its sub-tables) that no tag declares.
	void ReportUnknownTags(const std::string& instanceName, const LuaTable& table, const std::string& prefix) const;

	/// The listing of every kind's tags, to standard output.
	static void OutputTagMap();
	/// The listing of the given kinds.
	static void OutputTagMap(std::ostream& out, const std::vector<const DefType*>& types);
	void OutputMetaDataMap(std::ostream& out) const;

	const char* GetName() const { return name; }
	unsigned GetTagCount() const { return metaDataCount; }
	unsigned GetInitializerCount() const { return initializerCount; }

private:
	using KeyMap = emilib::HashMap<std::string, const DefTagMetaData*>;

	void ReportUnknownTags(const std::string& instanceName, const LuaTable& table, const std::string& prefix,
	                       std::vector<const void*>& visited) const;

	Initializer initializers[MaxTags];
	const DefTagMetaData* metaData[MaxTags];
	alignas(std::max_align_t) std::byte metaDataPool[PoolSizeBytes];
	KeyMap internalKeyMap;
	KeyMap externalKeyMap;
	KeyMap fallbackKeyMap;
	uint32_t initializerCount = 0;
	uint32_t metaDataCount = 0;
	uint32_t poolUsed = 0;
	const char* name;
	const LuaTable* currentTable = nullptr;
	DefTagKeySet currentKeys;
};

/// A JSON-style quoted string.
std::string Quote(std::string_view text);
/// The value text quoted for string tags, bare for every other type.
std::string Quote(std::string_view type, std::string_view value);

/// Fills one tag's metadata; every setter marks its property as set.
template <typename T> class DefTagBuilder {
public:
	DefTagBuilder(DefType& type, const char* internalName) : type(type), data(type.AllocTagMetaData<T>(internalName)) {}

	DefTagBuilder& externalName(const char* v) { return Set(data->externalName, std::string(v)); }
	DefTagBuilder& fallbackName(const char* v) { return Set(data->fallbackName, std::string(v)); }
	DefTagBuilder& description(const char* v) { return Set(data->description, std::string(v)); }
	DefTagBuilder& declarationFile(const char* v) { return Set(data->declarationFile, std::string(v)); }
	DefTagBuilder& declarationLine(int v) { return Set(data->declarationLine, v); }
	DefTagBuilder& defaultValue(const T& v) { return Set(data->defaultValue, v); }
	DefTagBuilder& minimumValue(const T& v) { return Set(data->minimumValue, v); }
	DefTagBuilder& maximumValue(const T& v) { return Set(data->maximumValue, v); }
	DefTagBuilder& scaleValue(float v, const char* text)
	{
		data->scaleValueString.Set(text);
		return Set(data->scaleValue, v);
	}
	DefTagBuilder& tagFunction(typename DefTagTypedMetaData<T>::TagFunction f, const std::string& text)
	{
		data->tagFunctionString.Set(text);
		return Set(data->tagFunction, f);
	}

	DefTagTypedMetaData<T>* GetData() const { return data; }
	/// Registers the tag; the metadata stays usable by its initializer even when refused.
	const DefTagTypedMetaData<T>* Add()
	{
		type.AddTagMetaData(data);
		return data;
	}

private:
	template <typename U> DefTagBuilder& Set(TypedStringConvertibleOptionalValue<U>& field, const U& v)
	{
		field.Set(v);
		return *this;
	}

	DefType& type;
	DefTagTypedMetaData<T>* data;
};

template <typename T> DefTagTypedMetaData<T>* DefType::AllocTagMetaData(const char* internalName)
{
	constexpr size_t align = alignof(DefTagTypedMetaData<T>);
	const size_t start = (poolUsed + align - 1) / align * align;
	if (start + sizeof(DefTagTypedMetaData<T>) > PoolSizeBytes)
		throw std::bad_alloc();
	auto* data = new (metaDataPool + start) DefTagTypedMetaData<T>(internalName);
	poolUsed = static_cast<uint32_t>(start + sizeof(DefTagTypedMetaData<T>));
	return data;
}

template <typename T> T DefType::GetTag(const DefTagTypedMetaData<T>* data) const
{
	if (data == nullptr || currentTable == nullptr)
		return T{};
	return data->GetData(*currentTable, &currentKeys);
}

template <typename T> T DefType::GetTag(const char* internalName) const
{
	const DefTagMetaData* data = GetMetaDataByInternalKey(internalName);
	if (data == nullptr || data->type != DefTagTypeName<T>())
		return T{};
	return GetTag(static_cast<const DefTagTypedMetaData<T>*>(data));
}
