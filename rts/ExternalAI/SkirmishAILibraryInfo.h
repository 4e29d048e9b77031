// The description of one installed skirmish AI: the properties of its
// "AIInfo.lua" (or of its interface's answer) and the options of its
// "AIOptions.lua". The AI library manager's catalogue owns one per AI; the
// option defaults and the AI callbacks read it. One thread at a time. Unsynced.
#pragma once

#include "ExternalAI/AIInfoProperties.h"
#include "ExternalAI/SkirmishAIKey.h"
#include "System/Option.h"

#include <map>
#include <string>
#include <vector>

class CSkirmishAILibraryInfo {
public:
	/// Reads both files from the raw file system; no options when optionsFile is empty.
	/// Throws content_error when either does not run or returns no table.
	CSkirmishAILibraryInfo(const std::string& infoFile, const std::string& optionsFile);
	/// The info an interface gives (in key order) and its options as Lua text (may be empty).
	CSkirmishAILibraryInfo(const std::map<std::string, std::string>& info, const std::string& optionsText);

	bool SetInfo(const std::string& key, const std::string& value, const std::string& description)
	{
		return properties.SetInfo(key, value, description);
	}
	/// Case-insensitive; "" after a warning when missing.
	const std::string& GetInfo(const std::string& key) const { return properties.GetInfo(key); }
	/// Case-insensitive; null without a warning when missing.
	const std::string* FindInfo(const std::string& key) const { return properties.FindInfo(key); }
	size_t size() const { return properties.size(); }
	const std::string& GetKeyAt(size_t index) const { return properties.GetKeyAt(index); }
	const std::string& GetValueAt(size_t index) const { return properties.GetValueAt(index); }
	const std::string& GetDescriptionAt(size_t index) const { return properties.GetDescriptionAt(index); }
	const std::vector<Option>& GetOptions() const { return options; }

	/// Short name and version; the interface part is unspecified.
	SkirmishAIKey GetKey() const { return {GetShortName(), GetVersion()}; }
	const std::string& GetShortName() const { return GetInfo("shortName"); }
	const std::string& GetVersion() const { return GetInfo("version"); }
	const std::string& GetName() const { return GetInfo("name"); }
	const std::string& GetDescription() const { return GetInfo("description"); }
	const std::string& GetURL() const { return GetInfo("url"); }
	const std::string& GetDataDir() const { return GetInfo("dataDir"); }
	const std::string& GetDataDirCommon() const { return GetInfo("dataDirCommon"); }
	const std::string& GetInterfaceShortName() const { return GetInfo("interfaceShortName"); }
	const std::string& GetInterfaceVersion() const { return GetInfo("interfaceVersion"); }
	bool IsLuaAI() const;

	void SetShortName(const std::string& value) { SetInfo("shortName", value, ""); }
	void SetVersion(const std::string& value) { SetInfo("version", value, ""); }
	void SetName(const std::string& value) { SetInfo("name", value, ""); }
	void SetDescription(const std::string& value) { SetInfo("description", value, ""); }
	void SetURL(const std::string& value) { SetInfo("url", value, ""); }
	void SetDataDir(const std::string& value) { SetInfo("dataDir", value, ""); }
	void SetDataDirCommon(const std::string& value) { SetInfo("dataDirCommon", value, ""); }
	void SetInterfaceShortName(const std::string& value) { SetInfo("interfaceShortName", value, ""); }
	void SetInterfaceVersion(const std::string& value) { SetInfo("interfaceVersion", value, ""); }
	void SetLuaAI(const std::string& value) { SetInfo("isLuaAI", value, ""); }
	void SetLuaAI(bool value) { SetLuaAI(std::string(value ? "yes" : "no")); }

private:
	CAIInfoProperties properties{CAIInfoProperties::Kind::SkirmishAI};
	std::vector<Option> options;
};
