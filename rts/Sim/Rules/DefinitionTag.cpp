/*
 * Reads definition values from Lua tables according to declared tags, and reports or prints those
 * declarations. Each DefType registers itself in a global list and collects tag metadata and
 * initializers; Load then publishes the table and its key set in members and runs the initializers
 * on one definition. GetData turns a tag's metadata into a finished value, using the key set to
 * skip reads that cannot succeed. ReportUnknownTags checks the other way round, from table keys to
 * declared tags, and OutputTagMap writes every registered kind as JSON-style text.
 */
#include "Sim/Rules/DefinitionTag.h"

#include "LuaHosting/LuaTable.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

namespace {
// Changes ASCII letters only and ignores the locale, so the key order is the same on every
// machine.
char LowerChar(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// Byte order of `a` lower-cased against `b` (already lower-case).
int CompareLowered(std::string_view a, std::string_view b)
{
	const size_t n = std::min(a.size(), b.size());
	for (size_t i = 0; i < n; ++i) {
		// Compared as unsigned bytes, which is how std::string orders its characters. A signed
		// comparison would place bytes above 127 differently from the sort in Fill and mislead the
		// binary search.
		const auto ca = static_cast<unsigned char>(LowerChar(a[i]));
		const auto cb = static_cast<unsigned char>(b[i]);
		if (ca != cb)
			return (ca < cb) ? -1 : 1;
	}
	return (a.size() == b.size()) ? 0 : ((a.size() < b.size()) ? -1 : 1);
}

const char* FileOrEmpty(const DefTagMetaData* data)
{
	return data->declarationFile.isSet ? data->declarationFile.Get().c_str() : "";
}

int LineOrZero(const DefTagMetaData* data)
{
	return data->declarationLine.isSet ? data->declarationLine.Get() : 0;
}

// Integers go through float and are cut towards zero: 7 scaled by 0.5 gives 3. A bool stays true
// only if it was true and the scale is not zero. Types without a branch, such as strings, come
// back unchanged.
template <typename T> T Scale(const T& v, float scale)
{
	if constexpr (std::is_same_v<T, float>) {
		return v * scale;
	} else if constexpr (std::is_same_v<T, int>) {
		return static_cast<int>(static_cast<float>(v) * scale);
	} else if constexpr (std::is_same_v<T, unsigned>) {
		const float product = static_cast<float>(v) * scale;
		// Converting a negative float outside the target's range to unsigned is undefined, so
		// negative products become 0.
		return (product < 0.0f) ? 0u : static_cast<unsigned>(product);
	} else if constexpr (std::is_same_v<T, bool>) {
		return (static_cast<float>(v ? 1 : 0) * scale) != 0.0f;
	} else if constexpr (std::is_same_v<T, float3>) {
		return float3(v.x * scale, v.y * scale, v.z * scale);
	} else if constexpr (std::is_same_v<T, float4>) {
		return float4(v.x * scale, v.y * scale, v.z * scale, v.w * scale);
	} else {
		return v;
	}
}

/// `pick(value, bound)` for numbers, bools and strings, and for each component of a vector
/// (each component is clamped on its own).
template <typename T, typename Pick> T ClampEach(const T& v, const T& bound, Pick pick)
{
	if constexpr (std::is_same_v<T, float3>) {
		return float3(pick(v.x, bound.x), pick(v.y, bound.y), pick(v.z, bound.z));
	} else if constexpr (std::is_same_v<T, float4>) {
		return float4(pick(v.x, bound.x), pick(v.y, bound.y), pick(v.z, bound.z), pick(v.w, bound.w));
	} else {
		return pick(v, bound);
	}
}

/// The table read of one key with the tag's value type; unsigned tags read as int.
template <typename T> T ReadKey(const LuaTable& table, const std::string& key, const T& def)
{
	if constexpr (std::is_same_v<T, unsigned>)
		return static_cast<unsigned>(table.Get(key, static_cast<int>(def)));
	else
		return table.Get(key, def);
}

// Writes one tag as an object. Each optional field ends its line with a comma, which works because
// "type" is written last, unconditionally and without one.
void OutputTag(std::ostream& out, const DefTagMetaData& data)
{
	const auto field = [&out](const char* key, const std::string& value) {
		out << "      " << Quote(key) << ": " << value << ",\n";
	};
	out << "    " << Quote(data.GetKey()) << ": {\n";
	if (data.declarationFile.isSet)
		field("declarationFile", Quote(data.declarationFile.Get()));
	if (data.declarationLine.isSet)
		field("declarationLine", std::to_string(data.declarationLine.Get()));
	// The internal name gets a field of its own only for a tag that also has an external name.
	if (data.externalName.isSet)
		field("internalName", Quote(data.internalName));
	if (data.fallbackName.isSet)
		field("fallbackName", Quote(data.fallbackName.Get()));
	if (data.description.isSet)
		field("description", Quote(data.description.Get()));
	const std::pair<const char*, const StringConvertibleOptionalValue*> values[] = {
	    {"defaultValue", &data.GetDefaultValue()},
	    {"minimumValue", &data.GetMinimumValue()},
	    {"maximumValue", &data.GetMaximumValue()},
	    {"scaleValue", &data.GetScaleValue()},
	};
	for (const auto& [key, value] : values) {
		if (value->isSet)
			field(key, Quote(data.type, value->ToString()));
	}
	if (data.scaleValueString.isSet)
		field("scaleValueString", Quote(data.scaleValueString.Get()));
	if (data.tagFunctionString.isSet)
		field("tagFunction", Quote(data.tagFunctionString.Get()));
	out << "      " << Quote("type") << ": " << Quote(data.type) << "\n";
	out << "    }";
}
} // namespace

// Lower-cases before sorting, because MayHave searches by the lower-cased order.
void DefTagKeySet::Fill(const LuaTable& table)
{
	keys.clear();
	table.GetKeys(keys);
	for (std::string& key : keys)
		std::transform(key.begin(), key.end(), key.begin(), LowerChar);
	std::sort(keys.begin(), keys.end());
}

// A quick filter that may say yes for a key that is not there, but does not say no to one that is.
// For "Damage.Default" only "Damage" is looked up, as the part after the dot lies in a sub-table
// whose keys are not in this set.
bool DefTagKeySet::MayHave(const std::string& key) const
{
	const std::string_view head = std::string_view(key).substr(0, key.find('.'));
	// An element counts as smaller while the lowered head sorts after it, so the search stops at
	// the first key not below the head; the return line then tests for equality.
	const auto it = std::lower_bound(keys.begin(), keys.end(), head,
	                                 [](const std::string& k, std::string_view h) { return CompareLowered(h, k) > 0; });
	return (it != keys.end()) && CompareLowered(head, *it) == 0;
}

// The order of the steps decides the result: default, fallback key, own key, scale, minimum,
// maximum, tag function. The value so far is passed as the default of the next read, so the own
// key wins over the fallback. The default is scaled and clamped as well: 10 with scale 0.5 and
// minimum 8 becomes 5, then 8. Without a key set, both reads are made.
template <typename T>
T DefTagTypedMetaData<T>::GetData(const LuaTable& table, const DefTagKeySet* keys) const
    requires(!std::is_same_v<T, ::table>)
{
	T value = defaultValue.Get();
	if (fallbackName.isSet && (keys == nullptr || keys->MayHave(fallbackName.Get())))
		value = ReadKey(table, fallbackName.Get(), value);
	const std::string& key = GetKey();
	if (keys == nullptr || keys->MayHave(key))
		value = ReadKey(table, key, value);
	if (scaleValue.isSet)
		value = Scale(value, scaleValue.Get());
	if (minimumValue.isSet)
		value = ClampEach(value, minimumValue.Get(), [](const auto& v, const auto& lo) { return (lo > v) ? lo : v; });
	// Applied after the minimum, so the maximum wins if the two bounds conflict.
	if (maximumValue.isSet)
		value = ClampEach(value, maximumValue.Get(), [](const auto& v, const auto& hi) { return (hi < v) ? hi : v; });
	// Runs last and its result is not clamped again, so the function may return a value outside
	// the bounds.
	if (tagFunction.isSet && tagFunction.Get() != nullptr)
		value = tagFunction.Get()(value);
	return value;
}

// The reads of every readable value type; table tags are read by their definition.
template bool DefTagTypedMetaData<bool>::GetData(const LuaTable&, const DefTagKeySet*) const;
template int DefTagTypedMetaData<int>::GetData(const LuaTable&, const DefTagKeySet*) const;
template unsigned DefTagTypedMetaData<unsigned>::GetData(const LuaTable&, const DefTagKeySet*) const;
template float DefTagTypedMetaData<float>::GetData(const LuaTable&, const DefTagKeySet*) const;
template float3 DefTagTypedMetaData<float3>::GetData(const LuaTable&, const DefTagKeySet*) const;
template float4 DefTagTypedMetaData<float4>::GetData(const LuaTable&, const DefTagKeySet*) const;
template std::string DefTagTypedMetaData<std::string>::GetData(const LuaTable&, const DefTagKeySet*) const;

DefType::DefType(const char* name) : name(name)
{
	std::fill(std::begin(initializers), std::end(initializers), nullptr);
	std::fill(std::begin(metaData), std::end(metaData), nullptr);
	std::memset(metaDataPool, 0, sizeof(metaDataPool));
	// The list holds plain pointers, so a kind must stay at its address; the destructor takes it
	// out again.
	GetTypes().push_back(this);
}

DefType::~DefType()
{
	// Refused declarations are not destroyed: only their strings stay behind, and only
	// when a kind is destroyed, which the program's kinds are at exit.
	for (uint32_t i = 0; i < metaDataCount; ++i)
		metaData[i]->~DefTagMetaData();
	std::vector<const DefType*>& types = GetTypes();
	types.erase(std::remove(types.begin(), types.end(), this), types.end());
}

// A function-local static is built on first use, so kinds constructed during static initialisation
// in any order find it ready. It is complete before the first DefType constructor ends, and so
// outlives static kinds at exit.
std::vector<const DefType*>& DefType::GetTypes()
{
	static std::vector<const DefType*> tagtypes;
	return tagtypes;
}

// Load runs the initializers in the order they were added here.
void DefType::AddInitializer(Initializer init)
{
	if (initializerCount < MaxTags)
		initializers[initializerCount++] = init;
}

// Accepts a tag only if its internal name is new to this kind and there is room; a refused one is
// logged and enters neither the array nor the lookup maps. The name test is case-sensitive,
// whereas the maps use lower-cased names.
void DefType::AddTagMetaData(const DefTagMetaData* data)
{
	for (uint32_t i = 0; i < metaDataCount; ++i) {
		if (std::strcmp(metaData[i]->internalName, data->internalName) != 0)
			continue;
		LOG_L(L_ERROR, "%s:%d: Duplicate config variable declaration \"%s\"", FileOrEmpty(data), LineOrZero(data),
		      data->internalName);
		LOG_L(L_ERROR, "%s:%d:   Previously declared here", FileOrEmpty(metaData[i]), LineOrZero(metaData[i]));
		return;
	}
	if (metaDataCount >= MaxTags) {
		LOG_L(L_ERROR, "%s:%d: Too many config-variable metadata instances", FileOrEmpty(data), LineOrZero(data));
		return;
	}

	metaData[metaDataCount++] = data;
	// The maps store the same pointer as the array, so the metadata must live as long as this
	// kind.
	internalKeyMap.insert(StringToLower(data->internalName), data);
	if (data->externalName.isSet)
		externalKeyMap.insert(StringToLower(data->externalName.Get()), data);
	if (data->fallbackName.isSet)
		fallbackKeyMap.insert(StringToLower(data->fallbackName.Get()), data);
}

const DefTagMetaData* DefType::GetMetaDataByInternalKey(const std::string& key) const
{
	const auto it = internalKeyMap.find(StringToLower(key));
	return (it != internalKeyMap.end()) ? it->second : nullptr;
}

const DefTagMetaData* DefType::GetMetaDataByExternalKey(const std::string& key) const
{
	const std::string lower = StringToLower(key);
	// The order sets the priority: a name that is one tag's external name and another's fallback
	// finds the first. Internal names match too, whether or not the tag has an external one.
	for (const KeyMap* map : {&externalKeyMap, &internalKeyMap, &fallbackKeyMap}) {
		const auto it = map->find(lower);
		if (it != map->end())
			return it->second;
	}
	return nullptr;
}

// Only logs a mismatch; the tag stays registered and loading goes on.
void DefType::CheckType(const DefTagMetaData* data, std::string_view expected) const
{
	if (data->type == expected)
		return;
	LOG_L(L_ERROR, "DEFTAG \"%s\" defined with wrong typevalue \"%s\" should be \"%s\"", data->GetKey().c_str(),
	      data->type.c_str(), std::string(expected).c_str());
}

// Initializers receive nothing but the definition, so the table and its keys are left in members
// while they run. The pointer refers to the caller's table and is cleared afterwards. One kind can
// therefore serve only one Load at a time: a nested call on the same kind would replace the keys
// and clear the pointer under the outer one.
void DefType::Load(void* def, const LuaTable& table)
{
	currentTable = &table;
	currentKeys.Fill(table);
	for (uint32_t i = 0; i < initializerCount; ++i)
		initializers[i](def);
	currentTable = nullptr;
}

void DefType::ReportUnknownTags(const std::string& instanceName, const LuaTable& table, const std::string& prefix) const
{
	// Starts empty for each report, so a table shared by two definitions is examined for both.
	std::vector<const void*> visited;
	ReportUnknownTags(instanceName, table, prefix, visited);
}

void DefType::ReportUnknownTags(const std::string& instanceName, const LuaTable& table, const std::string& prefix,
                                std::vector<const void*>& visited) const
{
	// A table met before (itself, an ancestor, or one shared between keys) was reported
	// then; descending again would never end for a table that contains itself.
	const void* address = table.GetAddress();
	if (address == nullptr || std::find(visited.begin(), visited.end(), address) != visited.end())
		return;
	// Recorded before descending, so that a table reached again from its own contents is already
	// known.
	visited.push_back(address);

	std::vector<std::pair<std::string, LuaTable::DataType>> entries;
	table.GetPairs(entries);
	for (const auto& [key, type] : entries) {
		// Nested keys are looked up by their dotted path: key "b" inside table "a" is checked as
		// "a.b".
		const std::string fullKey = prefix + key;
		// A match ends the check for this key even if it holds a table, so what lies inside a
		// table declared as a tag is not reported.
		if (GetMetaDataByExternalKey(fullKey) != nullptr)
			continue;
		// An undeclared table gets no warning itself, since its entries may be declared under
		// dotted names; only its unknown non-table entries are reported.
		if (type == LuaTable::TABLE) {
			ReportUnknownTags(instanceName, table.SubTable(key), fullKey + ".", visited);
			continue;
		}
		LOG_L(L_WARNING, "%s: Unknown tag \"%s%s\" in \"%s\"", name, prefix.c_str(), key.c_str(), instanceName.c_str());
	}
}

void DefType::OutputTagMap()
{
	OutputTagMap(std::cout, GetTypes());
	std::cout.flush();
}

// Separators are written before every element but the first, which leaves no trailing comma, and
// an empty list still gives a closed object.
void DefType::OutputTagMap(std::ostream& out, const std::vector<const DefType*>& types)
{
	out << "{\n";
	bool first = true;
	for (const DefType* type : types) {
		if (!first)
			out << ",\n";
		first = false;
		out << "  " << Quote(type->name) << ": ";
		type->OutputMetaDataMap(out);
	}
	out << "\n}\n";
}

void DefType::OutputMetaDataMap(std::ostream& out) const
{
	out << "{\n";
	// Tags appear in the order in which they were declared.
	for (uint32_t i = 0; i < metaDataCount; ++i) {
		if (i > 0)
			out << ",\n";
		OutputTag(out, *metaData[i]);
	}
	out << "\n  }";
}

std::string Quote(std::string_view text)
{
	std::string quoted = "\"";
	// Room for the text and its two quotation marks; each escape adds a character, so the string
	// may still grow.
	quoted.reserve(text.size() + 2);
	for (const char c : text) {
		switch (c) {
		case '\b':
			quoted += "\\b";
			break;
		case '\t':
			quoted += "\\t";
			break;
		case '\n':
			quoted += "\\n";
			break;
		case '\f':
			quoted += "\\f";
			break;
		case '\r':
			quoted += "\\r";
			break;
		case '"':
			quoted += "\\\"";
			break;
		case '\\':
			quoted += "\\\\";
			break;
		default:
			quoted += c;
			break;
		}
	}
	return quoted + "\"";
}

// Only string values are quoted; numbers and bools go out as bare text. The comparison is with the
// exact spelling "std::string", so a type recorded under another spelling is written without
// quotes.
std::string Quote(std::string_view type, std::string_view value)
{
	return (type == "std::string") ? Quote(value) : std::string(value);
}
