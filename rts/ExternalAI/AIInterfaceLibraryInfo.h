// The description of one installed AI interface: the properties of its
// "InterfaceInfo.lua", completed by the AI library manager with the directories
// it was found in. The manager's catalogue owns one per interface, and the
// loaded library refers to it. One thread at a time. Unsynced.
#pragma once

#include "ExternalAI/AIInfoProperties.h"
#include "ExternalAI/AIInterfaceKey.h"

#include <string>

class CAIInterfaceLibraryInfo {
public:
	/// Reads the info file from the raw file system; throws content_error when it does not
	/// run or returns no table. A refused property is dropped, the rest are kept.
	explicit CAIInterfaceLibraryInfo(const std::string& interfaceInfoFile);

	bool SetInfo(const std::string& key, const std::string& value, const std::string& description)
	{
		return properties.SetInfo(key, value, description);
	}
	/// Case-insensitive; "" after a warning when missing.
	const std::string& GetInfo(const std::string& key) const { return properties.GetInfo(key); }
	size_t size() const { return properties.size(); }
	const std::string& GetKeyAt(size_t index) const { return properties.GetKeyAt(index); }
	const std::string& GetValueAt(size_t index) const { return properties.GetValueAt(index); }
	const std::string& GetDescriptionAt(size_t index) const { return properties.GetDescriptionAt(index); }

	AIInterfaceKey GetKey() const { return {GetShortName(), GetVersion()}; }
	const std::string& GetDataDir() const { return GetInfo("dataDir"); }
	const std::string& GetDataDirCommon() const { return GetInfo("dataDirCommon"); }
	const std::string& GetShortName() const { return GetInfo("shortName"); }
	const std::string& GetVersion() const { return GetInfo("version"); }
	const std::string& GetName() const { return GetInfo("name"); }
	const std::string& GetDescription() const { return GetInfo("description"); }
	const std::string& GetURL() const { return GetInfo("url"); }
	/// Whether the catalogue should load the interface to ask it for AIs; false when unset.
	bool IsLookupSupported() const;

	void SetDataDir(const std::string& value) { SetInfo("dataDir", value, ""); }
	void SetDataDirCommon(const std::string& value) { SetInfo("dataDirCommon", value, ""); }
	void SetShortName(const std::string& value) { SetInfo("shortName", value, ""); }
	void SetVersion(const std::string& value) { SetInfo("version", value, ""); }
	void SetName(const std::string& value) { SetInfo("name", value, ""); }
	void SetDescription(const std::string& value) { SetInfo("description", value, ""); }
	void SetURL(const std::string& value) { SetInfo("url", value, ""); }

private:
	CAIInfoProperties properties{CAIInfoProperties::Kind::Interface};
};
