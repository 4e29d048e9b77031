// The name tables of key codes and scan codes share this machinery: names and
// codes in sorted lists for halving searches, the built-in names kept aside so
// that user names (the key file's "keysym" lines) can be told apart and
// written back. The two tables are the globals `keyCodes` and `scanCodes`;
// main thread only. Unsynced.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class IKeys {
public:
	using NameCode = std::pair<std::string, int>;
	using CodeName = std::pair<int, std::string>;

	virtual ~IKeys() = default;

	/// Rebuilds every list from the built-in names; user names are lost.
	virtual void Reset() {}
	virtual void PrintNameToCode() const = 0;
	virtual void PrintCodeToName() const = 0;
	virtual bool IsModifier(int code) const = 0;
	/// The current display name: the latest user name, else the built-in one, else the code's text.
	virtual std::string GetName(int code) const = 0;
	/// As GetName, ignoring user names.
	virtual std::string GetDefaultName(int code) const = 0;

	/// The code of the exact (lower-case) name; -1 when there is none.
	int GetCode(const std::string& name) const;
	bool IsPrintable(int code) const;
	/// Whether the name may be a user key name: a letter, then letters, digits and "_".
	static bool IsValidLabel(const std::string& name);
	/// Adds a user name for the code (lower-cased); false for a negative code, a bad or a taken name.
	bool AddKeySymbol(const std::string& name, int code);
	/// Writes a "keysym" line per user name, then an empty line when there was any.
	void SaveUserKeySymbols(FILE* file) const;

	const std::vector<NameCode>& GetNameToCode() const { return nameToCode; }
	const std::vector<CodeName>& GetCodeToName() const { return codeToName; }

protected:
	/// One built-in name; the lists are sorted afterwards by FinishReset.
	void AddPair(const std::string& name, int code, bool printable = false);
	void BeginReset();
	/// Sorts and de-duplicates the lists, gives the codes of several names the
	/// display names of `displayNames`, and keeps the result as the built-in lists.
	void FinishReset(const std::vector<CodeName>& displayNames);

	/// The first name of the code in the list, or nullptr.
	static const std::string* FindName(const std::vector<CodeName>& list, int code);

	std::vector<NameCode> nameToCode;
	std::vector<CodeName> codeToName;
	std::vector<NameCode> defaultNameToCode;
	std::vector<CodeName> defaultCodeToName;
	std::vector<int> printableCodes;
};
