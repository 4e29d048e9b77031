/*
 * Turns key texts into key sets and back, and gathers presses into chains. Parse strips modifier
 * prefixes, resolves the rest as a hexadecimal code or a name and lets FinishModifiers settle the
 * mask; a set built from a key and type alone takes its mask from KeyInput instead. The type
 * decides which names serve a lookup, `keyCodes` or `scanCodes`. CTimedKeyChain keeps one time per
 * key set, so both deques must change together.
 */
#include "Records/Keys/KeySet.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/ScanCodes.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <cstdint>

namespace {
// The same bits as the masks in KeyInput.h, whose modifier state they are tested against; the two
// groups must agree.
constexpr int AltMask = 0x0300;
constexpr int CtrlMask = 0x00C0;
constexpr int GuiMask = 0x0C00;
constexpr int ShiftMask = 0x0003;

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/// The leading hexadecimal digits as a key; -1 without a digit, with a sign or
/// past 31 bits, which no key has and which would wrap into another key.
int ParseHexKey(const std::string& digits)
{
	if (digits.empty() || HexDigit(digits.front()) < 0)
		return -1;
	int64_t value = 0;
	// Stops at the first other character: "20" gives 2 * 16 + 0 = 32, and so does "20zz".
	for (const char c : digits) {
		const int digit = HexDigit(c);
		if (digit < 0)
			break;
		value = value * 16 + digit;
		// Tested at each digit, before the 64-bit value itself could overflow: "80000000" is
		// 2147483648, one above the limit, and gives -1.
		if (value > INT32_MAX)
			return -1;
	}
	return static_cast<int>(value);
}
} // namespace

SKeySetSettings& KeySetSettings()
{
	static SKeySetSettings settings;
	return settings;
}

CKeySet::CKeySet(int key, CKeySetType type) : key(key), type(type), modifiers(GetCurrentModifiers()) {}

void CKeySet::Reset()
{
	key = -1;
	type = KeyCodeType;
	modifiers = 0;
}

void CKeySet::SetAnyBit()
{
	// Leaves KS_ANYMOD alone in the mask: Alt and Shift, 1 | 8 = 9, become 0 and then 16.
	ClearModifiers();
	modifiers |= KS_ANYMOD;
}

const IKeys& CKeySet::GetKeys() const
{
	return IsKeyCode() ? static_cast<const IKeys&>(keyCodes) : static_cast<const IKeys&>(scanCodes);
}

bool CKeySet::IsModifier() const
{
	return GetKeys().IsModifier(key);
}

bool CKeySet::IsPureModifier() const
{
	if (IsModifier())
		return true;
	return IsKeyCode() && key == KeySetSettings().fakeMetaKey;
}

unsigned char CKeySet::GetCurrentModifiers()
{
	unsigned char modifiers = 0;
	if (KeyInput::GetKeyModState(AltMask))
		modifiers |= KS_ALT;
	if (KeyInput::GetKeyModState(CtrlMask))
		modifiers |= KS_CTRL;
	if (KeyInput::GetKeyModState(GuiMask))
		modifiers |= KS_META;
	if (KeyInput::GetKeyModState(ShiftMask))
		modifiers |= KS_SHIFT;
	return modifiers;
}

std::string CKeySet::GetHumanModifiers(unsigned char modifiers)
{
	std::string text;
	if ((modifiers & KS_ANYMOD) != 0)
		text += "Any+";
	if ((modifiers & KS_ALT) != 0)
		text += "Alt+";
	if ((modifiers & KS_CTRL) != 0)
		text += "Ctrl+";
	if ((modifiers & KS_META) != 0)
		text += "Meta+";
	if ((modifiers & KS_SHIFT) != 0)
		text += "Shift+";
	return text;
}

std::string CKeySet::GetString(bool useDefaultKeysym) const
{
	const IKeys& keys = GetKeys();
	return GetHumanModifiers(modifiers) + (useDefaultKeysym ? keys.GetDefaultName(key) : keys.GetName(key));
}

std::string CKeySet::GetCodeString() const
{
	return IsKeyCode() ? CKeyCodes::GetCodeString(key) : CScanCodes::GetCodeString(key);
}

// The plus sign is part of the prefix, so the key "a" is not taken for the Alt prefix "a+".
bool CKeySet::ParseModifier(std::string& text, const std::string& full, const std::string& abbr)
{
	if (text.starts_with(full)) {
		text.erase(0, full.size());
		return true;
	}
	if (text.starts_with(abbr)) {
		text.erase(0, abbr.size());
		return true;
	}
	return false;
}

bool CKeySet::Parse(const std::string& token, bool showErrors)
{
	Reset();
	std::string text = StringToLower(token);

	// Takes prefixes in any order: "Ctrl+Shift+a" leaves "a" with the mask 2 | 8 = 10, and a
	// repeated prefix changes nothing.
	while (true) {
		if (text.empty()) {
			Reset();
			if (showErrors)
				LOG_L(L_ERROR, "KeySet: Missing key");
			return false;
		}
		if (ParseModifier(text, "up+", "u+")) {
			LOG_L(L_DEPRECATED, "KeySet: Up modifier is deprecated");
		} else if (ParseModifier(text, "any+", "*+")) {
			modifiers |= KS_ANYMOD;
		} else if (ParseModifier(text, "alt+", "a+")) {
			modifiers |= KS_ALT;
		} else if (ParseModifier(text, "ctrl+", "c+")) {
			modifiers |= KS_CTRL;
		} else if (ParseModifier(text, "meta+", "m+")) {
			modifiers |= KS_META;
		} else if (ParseModifier(text, "shift+", "s+")) {
			modifiers |= KS_SHIFT;
		} else {
			break;
		}
	}

	// The size test keeps a lone apostrophe, which is its own first and last character, as a key
	// text.
	if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
		text = text.substr(1, text.size() - 2);

	if (text.size() >= 2 && text.starts_with("0x")) {
		type = KeyCodeType;
		key = ParseHexKey(text.substr(2));
	} else if (text.size() >= 2 && text.starts_with("sc_0x")) {
		type = ScanCodeType;
		key = ParseHexKey(text.substr(5));
	} else {
		const int keyCode = keyCodes.GetCode(text);
		const int scanCode = scanCodes.GetCode(text);
		// A key-code name wins over a scan-code name, and a code below 1 counts as unknown.
		if (keyCode >= 1) {
			type = KeyCodeType;
			key = keyCode;
		} else if (scanCode >= 1) {
			type = ScanCodeType;
			key = scanCode;
		} else {
			Reset();
			if (showErrors)
				LOG_L(L_ERROR, "KeySet: Bad keysym: %s", text.c_str());
			return false;
		}
		FinishModifiers();
		return true;
	}

	if (key < 0) {
		Reset();
		if (showErrors)
			LOG_L(L_ERROR, "KeySet: Bad hex value: %s", text.c_str());
		return false;
	}
	FinishModifiers();
	return true;
}

// Needs key and type set first, as IsModifier looks at both.
void CKeySet::FinishModifiers()
{
	// A modifier key never requires other modifiers, and Any makes the others moot.
	if (IsModifier() || HasAny())
		SetAnyBit();
}

std::string CKeyChain::GetString() const
{
	std::string text;
	for (const CKeySet& ks : *this) {
		if (!text.empty())
			text += ',';
		text += ks.GetString(true);
	}
	return text;
}

void CTimedKeyChain::push_back(const CKeySet& ks, tarnel_time time, bool isRepeat)
{
	// Widened before the multiplication: in 32 bits the product would overflow from 2148 ms on.
	const int64_t timeoutNs = int64_t{KeySetSettings().keyChainTimeoutMs} * 1000000;
	// A pause of exactly the timeout still continues the chain.
	if (!empty() && times.back() < time - tarnel_time::FromNanoSecs(timeoutNs))
		clear();

	if (empty()) {
		CKeyChain::push_back(ks);
		times.push_back(time);
		return;
	}
	// The stored time is not renewed: with a timeout of 750 ms, a key pressed at 0 has its repeat
	// at 500 ignored, but the one at 800 starts a new chain.
	if (isRepeat && ks == back())
		return;
	// Shift held, then a pressed: the chain holds Shift+a, not shift then Shift+a.
	if (!ks.IsPureModifier() && back().IsPureModifier() && back().Mod() == ks.Mod()) {
		// Only the last set is replaced: ctrl (mask 2), shift (mask 10), then a (mask 10) ends as
		// ctrl, Ctrl+Shift+a.
		back() = ks;
		times.back() = time;
		return;
	}
	CKeyChain::push_back(ks);
	times.push_back(time);
}
