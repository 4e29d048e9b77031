// A key with the modifiers that must be held with it (CKeySet), the chains of
// key sets that bindings wait for (CKeyChain) and the running record of recent
// presses (CTimedKeyChain). Plain values; the names come from `keyCodes` and
// `scanCodes`. Main thread only. Unsynced.
#pragma once

#include "System/Misc/TarnelTime.h"

#include <cstdint>
#include <deque>
#include <string>

class IKeys;

/// The key bindings' fake meta key and chain timeout, which key sets read; the
/// key bindings keep them current.
struct SKeySetSettings {
	/// Key code held as Meta; -1 for none.
	int fakeMetaKey = -1;
	int keyChainTimeoutMs = 750;
};
SKeySetSettings& KeySetSettings();

class CKeySet {
public:
	enum CKeySetType { ScanCodeType = 0, KeyCodeType = 1 };
	enum CKeySetModifiers : unsigned char {
		KS_ALT = 1,
		KS_CTRL = 2,
		KS_META = 4,
		KS_SHIFT = 8,
		KS_ANYMOD = 16,
	};
	static constexpr unsigned char PlainModifierMask = KS_ALT | KS_CTRL | KS_META | KS_SHIFT;

	CKeySet() { Reset(); }
	CKeySet(int key, unsigned char modifiers, CKeySetType type) : key(key), type(type), modifiers(modifiers) {}
	/// With the modifiers held now.
	CKeySet(int key, CKeySetType type);
	explicit CKeySet(int key) : CKeySet(key, KeyCodeType) {}

	void Reset();
	void ClearModifiers() { modifiers &= ~PlainModifierMask; }
	void SetAnyBit();

	int Key() const { return key; }
	CKeySetType Type() const { return type; }
	unsigned char Mod() const { return modifiers; }
	bool HasAny() const { return (modifiers & KS_ANYMOD) != 0; }
	bool IsKeyCode() const { return type == KeyCodeType; }
	const IKeys& GetKeys() const;
	bool IsModifier() const;
	/// A modifier key of its own code space, or the fake meta key.
	bool IsPureModifier() const;

	static unsigned char GetCurrentModifiers();
	static std::string GetHumanModifiers(unsigned char modifiers);
	/// Modifiers then the key's name: the built-in one with `useDefaultKeysym`.
	std::string GetString(bool useDefaultKeysym) const;
	std::string GetCodeString() const;
	/// Fills the key set from a key text; false (and reset) when it is none.
	bool Parse(const std::string& text, bool showErrors = true);
	/// Removes the long prefix, else the short one, from the front of `text`; whether one was there.
	static bool ParseModifier(std::string& text, const std::string& full, const std::string& abbr);

	bool operator==(const CKeySet& other) const = default;

private:
	void FinishModifiers();

	int key;
	CKeySetType type;
	unsigned char modifiers;
};

class CKeyChain : public std::deque<CKeySet> {
public:
	/// The built-in-name texts of the sets, oldest first, joined by ",".
	std::string GetString() const;
};

class CTimedKeyChain : public CKeyChain {
public:
	/// Records a press; a pause above the chain timeout starts a new chain.
	void push_back(const CKeySet& ks, tarnel_time time, bool isRepeat);
	void clear()
	{
		CKeyChain::clear();
		times.clear();
	}

	std::deque<tarnel_time> times;
};
