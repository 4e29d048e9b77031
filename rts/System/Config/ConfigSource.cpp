/*
 * Implements the settings sources as lookups in a string map held by each object. The
 * declared-value sources fill theirs in the constructor from the variable metadata, each handing
 * the base a pointer to the getter of the value it serves, while the writable kind changes its map
 * through SetString and Delete.
 */
#include "System/Config/ConfigSource.h"

#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"

bool ReadOnlyConfigSource::IsSet(const std::string& key) const
{
	return data.find(key) != data.end();
}

std::string ReadOnlyConfigSource::GetString(const std::string& key) const
{
	const auto it = data.find(key);
	if (it == data.end())
		throw user_error("ConfigSource: Error: Key does not exist: " + key);
	return it->second;
}

void ReadWriteConfigSource::SetString(const std::string& key, const std::string& value)
{
	data[key] = value;
}

void ReadWriteConfigSource::Delete(const std::string& key)
{
	data.erase(key);
}

DeclaredValuesConfigSource::DeclaredValuesConfigSource(Getter getter)
{
	for (const auto& [key, metaData] : ConfigVariable::GetMetaDataMap()) {
		const StringConvertibleOptionalValue& value = (metaData->*getter)();
		// An unset value still formats as text, so without this test IsSet would report keys that
		// declare no such value.
		if (value.isSet)
			data[key] = value.ToString();
	}
}

DefaultConfigSource::DefaultConfigSource() : DeclaredValuesConfigSource(&ConfigVariableMetaData::GetDefaultValue) {}

SafemodeConfigSource::SafemodeConfigSource() : DeclaredValuesConfigSource(&ConfigVariableMetaData::GetSafemodeValue) {}

HeadlessConfigSource::HeadlessConfigSource() : DeclaredValuesConfigSource(&ConfigVariableMetaData::GetHeadlessValue) {}

DedicatedConfigSource::DedicatedConfigSource() : DeclaredValuesConfigSource(&ConfigVariableMetaData::GetDedicatedValue)
{
}
