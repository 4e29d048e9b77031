/*
 * Keeps two sorted lists, names to codes and codes to names, and answers lookups by binary search.
 * A rebuild runs BeginReset, then AddPair for the built-in names, then FinishReset; AddPair just
 * appends, so lookups and AddKeySymbol work only after FinishReset has sorted. FinishReset also
 * copies the lists, and SaveUserKeySymbols compares with that copy to find the names added since.
 */
#include "Records/Keys/IKeys.h"

#include "System/StringUtil.h"

#include <algorithm>

namespace {
bool NameLess(const IKeys::NameCode& a, const IKeys::NameCode& b)
{
	return a.first < b.first;
}

// Compares the code alone, so the name in a search key has no effect and lower_bound lands on a
// code's first entry.
bool CodeLess(const IKeys::CodeName& a, const IKeys::CodeName& b)
{
	return a.first < b.first;
}

bool IsAsciiLetter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
	return c >= '0' && c <= '9';
}

} // namespace

int IKeys::GetCode(const std::string& name) const
{
	const auto it = std::lower_bound(nameToCode.begin(), nameToCode.end(), NameCode{name, 0}, NameLess);
	return (it != nameToCode.end() && it->first == name) ? it->second : -1;
}

bool IKeys::IsPrintable(int code) const
{
	return std::binary_search(printableCodes.begin(), printableCodes.end(), code);
}

bool IKeys::IsValidLabel(const std::string& name)
{
	if (name.empty() || !IsAsciiLetter(name.front()))
		return false;
	return std::all_of(name.begin(), name.end(),
	                   [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; });
}

bool IKeys::AddKeySymbol(const std::string& name, int code)
{
	if (code < 0 || !IsValidLabel(name))
		return false;
	// Lowering comes before the lookup, so "Enter" is refused when "enter" is taken.
	const std::string lower = StringToLower(name);
	if (GetCode(lower) != -1)
		return false;

	// One insertion step each keeps the lists sorted without a re-sort.
	const auto nameAt = std::lower_bound(nameToCode.begin(), nameToCode.end(), NameCode{lower, 0}, NameLess);
	nameToCode.insert(nameAt, NameCode{lower, code});
	// Ahead of every name of the code: the newest user name is the display name.
	const auto codeAt = std::lower_bound(codeToName.begin(), codeToName.end(), CodeName{code, {}}, CodeLess);
	// With 0x60 shown as "backquote", adding "tick" puts {0x60, "tick"} in front, and FindName
	// then returns "tick".
	codeToName.insert(codeAt, CodeName{code, lower});
	return true;
}

void IKeys::SaveUserKeySymbols(FILE* file) const
{
	bool any = false;
	for (const NameCode& entry : nameToCode) {
		// AddKeySymbol refuses a taken name, so a match by name alone marks the entry as built-in.
		const auto it = std::lower_bound(defaultNameToCode.begin(), defaultNameToCode.end(), entry, NameLess);
		if (it != defaultNameToCode.end() && it->first == entry.first)
			continue;
		// The target is the built-in name because the current one may be the very user name being
		// written.
		std::string target = GetDefaultName(entry.second);
		// The blank's one-character name would read back as no argument at all.
		if (target.find_first_of(" \t") != std::string::npos)
			target = "space";
		std::fprintf(file, "keysym  %-10s  %s\n", entry.first.c_str(), target.c_str());
		any = true;
	}
	if (any)
		std::fprintf(file, "\n");
}

void IKeys::AddPair(const std::string& name, int code, bool printable)
{
	nameToCode.emplace_back(name, code);
	codeToName.emplace_back(code, name);
	if (printable)
		printableCodes.push_back(code);
}

void IKeys::BeginReset()
{
	nameToCode.clear();
	codeToName.clear();
	printableCodes.clear();
	nameToCode.reserve(256);
	codeToName.reserve(256);
	printableCodes.reserve(128);
}

void IKeys::FinishReset(const std::vector<CodeName>& displayNames)
{
	// Stable, so that the first name listed for a code stays its display name
	// unless the table below says otherwise.
	std::stable_sort(nameToCode.begin(), nameToCode.end(), NameLess);
	std::stable_sort(codeToName.begin(), codeToName.end(), CodeLess);
	std::sort(printableCodes.begin(), printableCodes.end());

	// The lists must be sorted by now: std::unique drops only neighbouring duplicates, keeping the
	// first. A code with several names keeps them all in nameToCode but just one in codeToName.
	nameToCode.erase(std::unique(nameToCode.begin(), nameToCode.end(),
	                             [](const NameCode& a, const NameCode& b) { return a.first == b.first; }),
	                 nameToCode.end());
	codeToName.erase(std::unique(codeToName.begin(), codeToName.end(),
	                             [](const CodeName& a, const CodeName& b) { return a.first == b.first; }),
	                 codeToName.end());
	printableCodes.erase(std::unique(printableCodes.begin(), printableCodes.end()), printableCodes.end());

	// Changes the text but not the code, so the order holds; a code without an entry is skipped.
	for (const CodeName& display : displayNames) {
		const auto it = std::lower_bound(codeToName.begin(), codeToName.end(), display, CodeLess);
		if (it != codeToName.end() && it->first == display.first)
			it->second = display.second;
	}

	// Copied last, so the built-in lists include the display names chosen above.
	defaultNameToCode = nameToCode;
	defaultCodeToName = codeToName;
}

// The result points into the list, so a later insertion or reset invalidates it.
const std::string* IKeys::FindName(const std::vector<CodeName>& list, int code)
{
	const auto it = std::lower_bound(list.begin(), list.end(), CodeName{code, {}}, CodeLess);
	return (it != list.end() && it->first == code) ? &it->second : nullptr;
}
