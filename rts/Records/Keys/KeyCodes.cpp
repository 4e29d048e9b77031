/*
 * Fills the inherited name tables with the built-in keyboard and mouse names and turns codes back
 * into text. Until Reset has run the tables are empty, and running it again drops user names.
 * GetName reads the current table and GetDefaultName the built-in copy; both fall back to the code
 * in hexadecimal when it has no name.
 */
#include "Records/Keys/KeyCodes.h"

#include "Records/Keys/SDL1_keysym.h"
#include "System/Log/ILog.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

CKeyCodes keyCodes;

namespace {
constexpr int K(int scanCode)
{
	return CKeyCodes::K(scanCode);
}

constexpr int LeftCtrl = K(224);
constexpr int RightGui = K(231);
} // namespace

void CKeyCodes::Reset()
{
	BeginReset();

	AddPair("backspace", 0x08);
	AddPair("tab", 0x09);
	AddPair("clear", K(156));
	AddPair("enter", 0x0D);
	AddPair("return", 0x0D);
	AddPair("pause", K(72));
	AddPair("esc", 0x1B);
	AddPair("escape", 0x1B);
	AddPair("space", 0x20, true);
	AddPair("delete", 0x7F);

	// Adds 65 one-character names. Capitals get no entry; GetNormalizedSymbol folds them to the
	// small letters.
	for (int c = 0x20; c <= 0x7A; ++c) {
		if (c >= 'A' && c <= 'Z')
			continue;
		AddPair(std::string(1, static_cast<char>(c)), c, true);
	}

	AddPair("~", 0x60, true);
	AddPair("tilde", 0x60, true);
	AddPair("backquote", 0x60, true);
	AddPair("caret", 0x5E, true);
	AddPair("\xC2\xA7", 0xA7, true);
	AddPair("\xC2\xA8", 0xA8, true);
	AddPair("\xC2\xB2", 0xB2, true);
	AddPair("\xC3\x9F", 0xDF, true);
	AddPair("\xC3\xA4", 0xE4, true);
	AddPair("\xC3\xA7", 0xE7, true);
	AddPair("\xC3\xB6", 0xF6, true);
	AddPair("\xC3\xBC", 0xFC, true);
	AddPair("\xC3\xB9", 0xF9, true);
	AddPair("\xC2\xB4", 0xFE51, true);

	AddPair("numpad0", K(98), true);
	// The digits 1 to 9 take K(89) to K(97) and 0 follows at K(98), so it is added apart.
	for (int n = 1; n <= 9; ++n)
		AddPair("numpad" + std::to_string(n), K(88 + n), true);
	AddPair("numpad.", K(99), true);
	AddPair("numpad/", K(84), true);
	AddPair("numpad*", K(85), true);
	AddPair("numpad-", K(86), true);
	AddPair("numpad+", K(87), true);
	AddPair("numpad=", K(103), true);
	AddPair("numpad_enter", K(88));

	AddPair("up", K(82));
	AddPair("down", K(81));
	AddPair("right", K(79));
	AddPair("left", K(80));
	AddPair("insert", K(73));
	AddPair("home", K(74));
	AddPair("end", K(77));
	AddPair("pageup", K(75));
	AddPair("pagedown", K(78));

	// The function keys form two separate runs: f1 to f12 are K(58) to K(69), f13 to f24 are
	// K(104) to K(115).
	for (int n = 1; n <= 12; ++n) {
		AddPair("f" + std::to_string(n), K(57 + n));
		AddPair("f" + std::to_string(n + 12), K(103 + n));
	}

	AddPair("shift", K(225));
	AddPair("ctrl", K(224));
	AddPair("alt", K(226));
	AddPair("meta", K(227));
	AddPair("help", K(117));
	AddPair("printscreen", K(70));
	AddPair("print", K(70));

	// Button 1 stays nameless: binding the left button would take every click.
	for (int button = 2; button <= 10; ++button)
		AddPair("mouse" + std::to_string(button), GetMouseButtonSymbol(button));

	// Without an entry here the first name added is shown: 0x60 would appear as the loop's
	// one-character name and K(70) as "printscreen".
	FinishReset({{0x0D, "enter"}, {0x1B, "esc"}, {0x20, " "}, {0x5E, "^"}, {0x60, "backquote"}, {K(70), "print"}});
}

void CKeyCodes::PrintNameToCode() const
{
	for (const NameCode& entry : nameToCode) {
		LOG_L(L_NOTICE, "KEYNAME: %13s = 0x%03X (SDL1 = 0x%03X)", entry.first.c_str(),
		      static_cast<unsigned>(entry.second), static_cast<unsigned>(SDL21_keysyms(entry.second)));
	}
}

void CKeyCodes::PrintCodeToName() const
{
	for (const CodeName& entry : codeToName) {
		LOG_L(L_NOTICE, "KEYCODE: 0x%03X = '%s' (SDL1 = 0x%03X)", static_cast<unsigned>(entry.first),
		      entry.second.c_str(), static_cast<unsigned>(SDL21_keysyms(entry.first)));
	}
}

bool CKeyCodes::IsModifier(int code) const
{
	// The left and right modifiers lie in one row, K(224) to K(231), so a range test covers both
	// sides.
	return code >= LeftCtrl && code <= RightGui;
}

std::string CKeyCodes::GetName(int code) const
{
	const std::string* name = FindName(codeToName, code);
	return (name != nullptr) ? *name : GetCodeString(code);
}

std::string CKeyCodes::GetDefaultName(int code) const
{
	const std::string* name = FindName(defaultCodeToName, code);
	return (name != nullptr) ? *name : GetCodeString(code);
}

std::string CKeyCodes::GetCodeString(int code)
{
	// Sixteen bytes hold the longest result: -1 becomes 0xFFFFFFFF, ten characters and the NUL.
	// Short codes are padded, so 10 gives 0x00A.
	char text[16];
	std::snprintf(text, sizeof(text), "0x%03X", static_cast<uint32_t>(code));
	return text;
}

int CKeyCodes::GetNormalizedSymbol(int code)
{
	if (code >= 0 && code < 128)
		return (code >= 'A' && code <= 'Z') ? code - 'A' + 'a' : code;
	// Each right-hand modifier lies four above its left twin, so K(229) becomes K(225), the code
	// named "shift".
	if (code >= K(228) && code <= K(231))
		return code - 4;
	return code;
}
