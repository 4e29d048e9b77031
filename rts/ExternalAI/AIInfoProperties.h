// The properties of one AI interface's or skirmish AI's info: keys in the order
// first set, case kept, looked up without regard to case; the short name and
// version refuse the characters that would break listings and keys. Shared by
// both info classes, which give the texts of their warnings. Plain value;
// one thread at a time. Unsynced.
#pragma once

#include <map>
#include <string>
#include <vector>

class CAIInfoProperties {
public:
	/// Whose properties: the warnings name the kind.
	enum class Kind { Interface, SkirmishAI };
	explicit CAIInfoProperties(Kind kind) : kind(kind) {}

	/// False (with a warning, nothing stored) for a short name or version holding
	/// a tab, a blank, "_" or "#".
	bool SetInfo(const std::string& key, const std::string& value, const std::string& description);
	/// The value, or "" after the missing-property warning.
	const std::string& GetInfo(const std::string& key) const;
	/// The value, or null without a warning.
	const std::string* FindInfo(const std::string& key) const;

	size_t size() const { return infoKeys.size(); }
	/// "" when the index is not below size().
	const std::string& GetKeyAt(size_t index) const;
	const std::string& GetValueAt(size_t index) const;
	const std::string& GetDescriptionAt(size_t index) const;

private:
	Kind kind;
	std::vector<std::string> infoKeys;
	std::map<std::string, std::string> lowerKeyToKey;
	std::map<std::string, std::string> infoValues;
	std::map<std::string, std::string> infoDescriptions;
};
