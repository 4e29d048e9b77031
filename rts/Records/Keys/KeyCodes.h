// The names of key codes (the symbols keys produce in the current layout):
// "a", "f5", "numpad+", mouse buttons as 0xE000 + button, and the user names
// of the key file. One global, `keyCodes`, reset at start-up and by
// "unbindall"; main thread only. Unsynced.
#pragma once

#include "Records/Keys/IKeys.h"

class CKeyCodes : public IKeys {
public:
	/// Key codes of keys without a character: 0x40000000 + their scan code.
	static constexpr int NonCharacterBase = 0x40000000;
	static constexpr int K(int scanCode) { return NonCharacterBase + scanCode; }
	static constexpr int MouseButtonBase = 0xE000;

	void Reset() override;
	void PrintNameToCode() const override;
	void PrintCodeToName() const override;
	bool IsModifier(int code) const override;
	std::string GetName(int code) const override;
	std::string GetDefaultName(int code) const override;

	/// "0x%03X" of the code (a negative one as its 32-bit pattern).
	static std::string GetCodeString(int code);
	/// Small letters for capitals, the left-hand modifier for a right-hand one.
	static int GetNormalizedSymbol(int code);
	static int GetMouseButtonSymbol(int button) { return button + MouseButtonBase; }
};

extern CKeyCodes keyCodes;
