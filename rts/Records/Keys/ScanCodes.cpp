/*
 * Fills the scan-code names and answers lookups in them. Reset adds the built-in pairs between
 * BeginReset and FinishReset; GetName and GetDefaultName read two separate tables and fall back to
 * the same hexadecimal text. CKeySet::Parse can read that text back for codes from 0 up, so a key
 * without a name can still be written down.
 */
#include "Records/Keys/ScanCodes.h"

#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdio>

CScanCodes scanCodes;

void CScanCodes::Reset()
{
	BeginReset();

	AddPair("sc_backspace", 42);
	AddPair("sc_tab", 43);
	AddPair("sc_clear", 156);
	AddPair("sc_return", 40);
	AddPair("sc_pause", 72);
	AddPair("sc_esc", 41);
	AddPair("sc_escape", 41);
	AddPair("sc_space", 44, true);
	AddPair("sc_delete", 76);
	AddPair("sc_-", 45);
	AddPair("sc_minus", 45);
	AddPair("sc_=", 46);
	AddPair("sc_equals", 46);

	// Scan codes follow the alphabet: a is 4 and z is 4 + 25 = 29.
	for (int letter = 0; letter < 26; ++letter)
		AddPair(std::string("sc_") + static_cast<char>('a' + letter), 4 + letter);
	// The 0 key comes after 9 here: 1 to 9 are 30 to 38 and 0 is 39, so the loop cannot cover it.
	AddPair("sc_0", 39);
	for (int digit = 1; digit <= 9; ++digit)
		AddPair("sc_" + std::to_string(digit), 29 + digit);

	AddPair("sc_comma", 54, true);
	struct SPunctuation {
		const char* symbol;
		const char* word;
		int code;
	};
	constexpr SPunctuation Punctuation[] = {
	    {"sc_'", "sc_apostrophe", 52},  {"sc_.", "sc_period", 55},       {"sc_;", "sc_semicolon", 51},
	    {"sc_[", "sc_leftbracket", 47}, {"sc_]", "sc_rightbracket", 48}, {"sc_/", "sc_slash", 56},
	    {"sc_`", "sc_backquote", 53},   {"sc_\\", "sc_backslash", 49},
	};
	for (const SPunctuation& p : Punctuation) {
		AddPair(p.symbol, p.code, true);
		AddPair(p.word, p.code, true);
	}
	AddPair("sc_nonusbackslash", 100, true);

	AddPair("sc_numpad0", 98, true);
	for (int n = 1; n <= 9; ++n)
		AddPair("sc_numpad" + std::to_string(n), 88 + n, true);
	AddPair("sc_numpad.", 99, true);
	AddPair("sc_numpad/", 84, true);
	AddPair("sc_numpad*", 85, true);
	AddPair("sc_numpad-", 86, true);
	AddPair("sc_numpad+", 87, true);
	AddPair("sc_numpad=", 103, true);
	AddPair("sc_numpad_enter", 88);

	AddPair("sc_up", 82);
	AddPair("sc_down", 81);
	AddPair("sc_right", 79);
	AddPair("sc_left", 80);
	AddPair("sc_insert", 73);
	AddPair("sc_home", 74);
	AddPair("sc_end", 77);
	AddPair("sc_pageup", 75);
	AddPair("sc_pagedown", 78);

	// Two separate runs: f1 to f12 are 58 to 69, f13 to f24 are 104 to 115.
	for (int n = 1; n <= 12; ++n) {
		AddPair("sc_f" + std::to_string(n), 57 + n);
		AddPair("sc_f" + std::to_string(n + 12), 103 + n);
	}

	// Of the modifiers, only the left-hand codes get a name; GetNormalizedSymbol turns the
	// right-hand ones into these.
	AddPair("sc_shift", 225);
	AddPair("sc_ctrl", 224);
	AddPair("sc_alt", 226);
	AddPair("sc_meta", 227);
	// Buttons 2 to 10 become 0x100002 to 0x10000A, far above the keyboard's scan codes.
	for (int button = 2; button <= 10; ++button)
		AddPair("sc_mouse" + std::to_string(button), GetMouseButtonSymbol(button));
	AddPair("sc_help", 117);
	AddPair("sc_printscreen", 70);
	AddPair("sc_print", 70);

	// Lists the codes that were given two names above, each with one of the two.
	FinishReset({{41, "sc_escape"},
	             {45, "sc_minus"},
	             {46, "sc_="},
	             {47, "sc_leftbracket"},
	             {48, "sc_rightbracket"},
	             {49, "sc_backslash"},
	             {51, "sc_;"},
	             {52, "sc_apostrophe"},
	             {53, "sc_backquote"},
	             {55, "sc_period"},
	             {56, "sc_/"},
	             {70, "sc_printscreen"}});
}

void CScanCodes::PrintNameToCode() const
{
	for (const NameCode& entry : nameToCode)
		LOG_L(L_NOTICE, "SCANNAME: %s = %d", entry.first.c_str(), entry.second);
}

void CScanCodes::PrintCodeToName() const
{
	for (const CodeName& entry : codeToName)
		LOG_L(L_NOTICE, "SCANCODE: %d = '%s'", entry.first, entry.second.c_str());
}

// 224 to 227 are the left-hand modifiers, 228 to 231 the right-hand ones in the same order.
bool CScanCodes::IsModifier(int code) const
{
	return code >= 224 && code <= 231;
}

std::string CScanCodes::GetName(int code) const
{
	const std::string* name = FindName(codeToName, code);
	return (name != nullptr) ? *name : GetCodeString(code);
}

std::string CScanCodes::GetDefaultName(int code) const
{
	const std::string* name = FindName(defaultCodeToName, code);
	return (name != nullptr) ? *name : GetCodeString(code);
}

std::string CScanCodes::GetCodeString(int code)
{
	// Holds "sc_0x", up to eight digits and the closing zero, 14 characters at most; code 200
	// gives "sc_0x0C8".
	char text[20];
	std::snprintf(text, sizeof(text), "sc_0x%03X", static_cast<uint32_t>(code));
	return text;
}

int CScanCodes::GetNormalizedSymbol(int code)
{
	// Right-hand codes lie 4 above their partners: 229 becomes 225, the left Shift.
	return (code >= 228 && code <= 231) ? code - 4 : code;
}
