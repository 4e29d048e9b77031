// The names of scan codes (physical key positions): "sc_a", "sc_f5", mouse
// buttons as 0x100000 + button, and the user names of the key file. Every name
// begins with "sc_", so it never meets a key-code name. One global,
// `scanCodes`, reset at start-up and by "unbindall"; main thread only. Unsynced.
#pragma once

#include "Records/Keys/IKeys.h"

class CScanCodes : public IKeys {
public:
	static constexpr int MouseButtonBase = 0x100000;

	void Reset() override;
	void PrintNameToCode() const override;
	void PrintCodeToName() const override;
	bool IsModifier(int code) const override;
	std::string GetName(int code) const override;
	std::string GetDefaultName(int code) const override;

	/// "sc_0x%03X" of the code (a negative one as its 32-bit pattern).
	static std::string GetCodeString(int code);
	/// The left-hand modifier for a right-hand one.
	static int GetNormalizedSymbol(int code);
	static int GetMouseButtonSymbol(int button) { return button + MouseButtonBase; }
};

extern CScanCodes scanCodes;
