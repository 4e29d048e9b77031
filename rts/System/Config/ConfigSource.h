// The in-memory kinds of configuration source: a plain key/value map, the
// overlay that the handler writes temporary values to, and the sources filled
// from the declared defaults, safe-mode, headless and dedicated values. The
// handler owns every source; sources take no locks (written on the main
// thread only). Unsynced.
#pragma once

#include <map>
#include <string>

class StringConvertibleOptionalValue;
class ConfigVariableMetaData;

class ReadOnlyConfigSource {
public:
	using ValueMap = std::map<std::string, std::string>;

	virtual ~ReadOnlyConfigSource() = default;

	virtual bool IsSet(const std::string& key) const;
	/// Throws user_error when the source lacks the key.
	virtual std::string GetString(const std::string& key) const;

	const ValueMap& GetData() const { return data; }

protected:
	ValueMap data;
};

class ReadWriteConfigSource : public ReadOnlyConfigSource {
public:
	virtual void SetString(const std::string& key, const std::string& value);
	virtual void Delete(const std::string& key);
};

/// Values that override every file and are never persisted.
class OverlayConfigSource : public ReadWriteConfigSource {};

/// Base of the sources filled from one optional value of every declared variable.
class DeclaredValuesConfigSource : public ReadOnlyConfigSource {
protected:
	using Getter = const StringConvertibleOptionalValue& (ConfigVariableMetaData::*)() const;
	explicit DeclaredValuesConfigSource(Getter getter);
};

class DefaultConfigSource : public DeclaredValuesConfigSource {
public:
	DefaultConfigSource();
};

class SafemodeConfigSource : public DeclaredValuesConfigSource {
public:
	SafemodeConfigSource();
};

class HeadlessConfigSource : public DeclaredValuesConfigSource {
public:
	HeadlessConfigSource();
};

class DedicatedConfigSource : public DeclaredValuesConfigSource {
public:
	DedicatedConfigSource();
};
