// Declared configuration variables: the metadata record of every setting, the
// registry that collects the records during static initialisation, and the
// CONFIG declaration statement. Records are file-local statics of the declaring
// units and live for the whole run; the registry only points at them. The
// registry is written only during static initialisation and read from any
// thread afterwards. Unsynced: settings never feed the simulation.
#pragma once

#include "System/Config/ConfigValue.h"

#include <iosfwd>
#include <map>
#include <string>

/// The metadata of one declared variable. Every optional field starts unset.
class ConfigVariableMetaData {
public:
	ConfigVariableMetaData(const char* key, const char* type) : key(key), type(type) {}
	virtual ~ConfigVariableMetaData() = default;

	virtual const StringConvertibleOptionalValue& GetDefaultValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetMinimumValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetMaximumValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetSafemodeValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetHeadlessValue() const = 0;
	virtual const StringConvertibleOptionalValue& GetDedicatedValue() const = 0;

	/// Parses the text as the variable's type, applies the declared limits and
	/// formats the result again, so the result is always in normalised form.
	virtual std::string Clamp(const std::string& value) const = 0;

	const char* const key;
	/// "bool", "int", "unsigned", "float" or "std::string".
	const char* const type;
	TypedStringConvertibleOptionalValue<std::string> declarationFile;
	TypedStringConvertibleOptionalValue<int> declarationLine;
	TypedStringConvertibleOptionalValue<std::string> description;
	TypedStringConvertibleOptionalValue<int> readOnly;
	TypedStringConvertibleOptionalValue<int> deprecated;
	/// Content (Lua code and the command lines it runs) may write the key; no other declared key.
	TypedStringConvertibleOptionalValue<int> contentWritable;
};

template <typename T> class ConfigVariableTypedMetaData : public ConfigVariableMetaData {
public:
	using ConfigVariableMetaData::ConfigVariableMetaData;

	const StringConvertibleOptionalValue& GetDefaultValue() const override { return defaultValue; }
	const StringConvertibleOptionalValue& GetMinimumValue() const override { return minimumValue; }
	const StringConvertibleOptionalValue& GetMaximumValue() const override { return maximumValue; }
	const StringConvertibleOptionalValue& GetSafemodeValue() const override { return safemodeValue; }
	const StringConvertibleOptionalValue& GetHeadlessValue() const override { return headlessValue; }
	const StringConvertibleOptionalValue& GetDedicatedValue() const override { return dedicatedValue; }

	std::string Clamp(const std::string& value) const override
	{
		T v = TypedStringConvertibleOptionalValue<T>::FromString(value);
		if (minimumValue.isSet && v < minimumValue.Get())
			v = minimumValue.Get();
		if (maximumValue.isSet && maximumValue.Get() < v)
			v = maximumValue.Get();
		return TypedStringConvertibleOptionalValue<T>::ToString(v);
	}

	TypedStringConvertibleOptionalValue<T> defaultValue;
	TypedStringConvertibleOptionalValue<T> minimumValue;
	TypedStringConvertibleOptionalValue<T> maximumValue;
	TypedStringConvertibleOptionalValue<T> safemodeValue;
	TypedStringConvertibleOptionalValue<T> headlessValue;
	TypedStringConvertibleOptionalValue<T> dedicatedValue;
};

/// Fills one typed record; every setter marks its field as set.
template <typename T> class ConfigVariableBuilder {
public:
	explicit ConfigVariableBuilder(ConfigVariableTypedMetaData<T>& data) : data(&data) {}

	const ConfigVariableMetaData* GetData() const { return data; }

	/// Keeps the path from its last "rts" directory on, so build-machine
	/// directories never reach the listing.
	ConfigVariableBuilder& declarationFile(const char* path);
	ConfigVariableBuilder& declarationLine(int line) { return Set(data->declarationLine, line); }
	ConfigVariableBuilder& description(const std::string& text) { return Set(data->description, text); }
	ConfigVariableBuilder& readOnly(bool flag) { return Set(data->readOnly, int(flag)); }
	ConfigVariableBuilder& deprecated(bool flag) { return Set(data->deprecated, int(flag)); }
	ConfigVariableBuilder& contentWritable(bool flag) { return Set(data->contentWritable, int(flag)); }
	ConfigVariableBuilder& defaultValue(const T& v) { return Set(data->defaultValue, v); }
	ConfigVariableBuilder& minimumValue(const T& v) { return Set(data->minimumValue, v); }
	ConfigVariableBuilder& maximumValue(const T& v) { return Set(data->maximumValue, v); }
	ConfigVariableBuilder& safemodeValue(const T& v) { return Set(data->safemodeValue, v); }
	ConfigVariableBuilder& headlessValue(const T& v) { return Set(data->headlessValue, v); }
	ConfigVariableBuilder& dedicatedValue(const T& v) { return Set(data->dedicatedValue, v); }

private:
	template <typename U> ConfigVariableBuilder& Set(TypedStringConvertibleOptionalValue<U>& field, const U& v)
	{
		field.Set(v);
		return *this;
	}

	ConfigVariableTypedMetaData<T>* data;
};

/// The trimmed form of a declaring file's path (see declarationFile).
std::string ConfigDeclarationPath(const char* path);

template <typename T> ConfigVariableBuilder<T>& ConfigVariableBuilder<T>::declarationFile(const char* path)
{
	return Set(data->declarationFile, ConfigDeclarationPath(path));
}

/// The registry of declared variables. Constructing a ConfigVariable from a
/// finished builder registers the builder's record.
class ConfigVariable {
public:
	/// Keys in ascending byte order; the records are owned by their units.
	using MetaDataMap = std::map<std::string, const ConfigVariableMetaData*>;

	template <typename T> ConfigVariable(const ConfigVariableBuilder<T>& builder) { AddMetaData(builder.GetData()); }

	/// The first record of a key wins; a later one is logged and ignored.
	static void AddMetaData(const ConfigVariableMetaData* data);
	/// Null when no unit declared the key.
	static const ConfigVariableMetaData* GetMetaData(const std::string& key);
	static const MetaDataMap& GetMetaDataMap();

	/// Writes the listing of every registered variable to standard output.
	static void OutputMetaDataMap();
	/// Writes the listing of the given records to the stream.
	static void OutputMetaDataMap(std::ostream& out, const MetaDataMap& map);
};

/// Declares a configuration variable in one statement at namespace level:
///   CONFIG(int, TeamHighlight).contentWritable(true).defaultValue(1).minimumValue(0).maximumValue(2);
/// The record is the file-local static cfgdata<name>.
#define CONFIG(T, name)                                                                                                \
	static ConfigVariableTypedMetaData<T> cfgdata##name(#name, #T);                                                    \
	[[maybe_unused]] static const ConfigVariable cfg##name =                                                           \
	    ConfigVariableBuilder<T>(cfgdata##name).declarationFile(__FILE__).declarationLine(__LINE__)
