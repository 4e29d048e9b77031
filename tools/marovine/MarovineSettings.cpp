// Settings access: which settings file to use, and get, set and delete of
// single keys as text, integer or float. A thin layer over the engine's
// settings store, which needs no file system: these work after
// SetTarnelConfigFile alone. Numbers are read and written in the classic
// format whatever locale the client has set, so the settings file reads the
// same for the engine.
#include "marovine.h"

#include "MarovineCore.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystemInitializer.h"

#include <locale>
#include <sstream>
#include <string>

namespace {
/// Read as a standard input stream reads a T: leading blanks skipped, up to the first
/// character that does not belong; no number gives 0, a number out of range the nearest limit.
template <typename T> T ReadNumber(const std::string& text)
{
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	T value{};
	in >> value;
	return value;
}

template <typename T> std::string WriteNumber(T value)
{
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << value;
	return out.str();
}

void SetValue(const char* name, const std::string& value)
{
	configHandler->SetString(marovine::Text(name), value, false, true);
}
} // namespace

using namespace marovine;

extern "C" {
MAROVINE_API void SetTarnelConfigFile(const char* path)
{
	GuardedVoid("SetTarnelConfigFile", [path] {
		_CheckNull(path, "path");
		DataDirLocater::GetInstance()->UpdateIsolationModeByEnvVar();
		FileSystemInitializer::PreInitializeConfigHandler(path, "", false);
	});
}

MAROVINE_API const char* GetTarnelConfigFile(void)
{
	return Guarded("GetTarnelConfigFile", static_cast<const char*>(nullptr), [] {
		CheckConfigHandler();
		return GetStr(configHandler->GetConfigFile());
	});
}

MAROVINE_API const char* GetTarnelConfigString(const char* name, const char* defValue)
{
	return Guarded("GetTarnelConfigString", defValue, [name, defValue] {
		CheckConfigHandler();
		const std::string key = Text(name);
		if (configHandler->IsSet(key))
			return GetStr(configHandler->GetString(key));
		return GetStr(Text(defValue));
	});
}

MAROVINE_API int GetTarnelConfigInt(const char* name, int defValue)
{
	return Guarded("GetTarnelConfigInt", defValue, [name, defValue] {
		CheckConfigHandler();
		const std::string key = Text(name);
		if (!configHandler->IsSet(key))
			return defValue;
		return ReadNumber<int>(configHandler->GetString(key));
	});
}

MAROVINE_API float GetTarnelConfigFloat(const char* name, float defValue)
{
	return Guarded("GetTarnelConfigFloat", defValue, [name, defValue] {
		CheckConfigHandler();
		const std::string key = Text(name);
		if (!configHandler->IsSet(key))
			return defValue;
		return ReadNumber<float>(configHandler->GetString(key));
	});
}

MAROVINE_API void SetTarnelConfigString(const char* name, const char* value)
{
	GuardedVoid("SetTarnelConfigString", [name, value] {
		CheckConfigHandler();
		SetValue(name, Text(value));
	});
}

MAROVINE_API void SetTarnelConfigInt(const char* name, int value)
{
	GuardedVoid("SetTarnelConfigInt", [name, value] {
		CheckConfigHandler();
		SetValue(name, WriteNumber(value));
	});
}

MAROVINE_API void SetTarnelConfigFloat(const char* name, float value)
{
	GuardedVoid("SetTarnelConfigFloat", [name, value] {
		CheckConfigHandler();
		SetValue(name, WriteNumber(static_cast<double>(value)));
	});
}

MAROVINE_API void DeleteTarnelConfigKey(const char* name)
{
	GuardedVoid("DeleteTarnelConfigKey", [name] {
		CheckConfigHandler();
		configHandler->Delete(Text(name));
	});
}
} // extern "C"
