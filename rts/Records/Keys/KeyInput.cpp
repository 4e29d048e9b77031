/*
 * Answers key and modifier queries from one shared state that Update refills, so answers stay the
 * same between updates unless a setter changes them. Update copies the keyboard, settles the
 * modifier mask, makes the left-hand modifier entries follow it and lays the emulated keys on top
 * last. Both lists stay sorted by code, because lookups are binary searches.
 */
#include "Records/Keys/KeyInput.h"

#include <algorithm>
#include <atomic>

namespace KeyInput {
namespace {
	constexpr int K(int scanCode)
	{
		return 0x40000000 + scanCode;
	}

	constexpr int CapsLock = K(57);
	constexpr int ScrollLock = K(71);
	constexpr int NumLockClear = K(83);

	struct SState {
		IKeyboard* keyboard = nullptr;
		// Sorted by key code, with an entry per scan code, so a key code can occur more than once;
		// released keys are listed too.
		std::vector<KeyState> keyVec;
		std::vector<KeyState> scanVec;
		std::atomic<int> keyMods{0};
		// Outlives the snapshot: Update applies these keys again after each rebuild.
		std::set<int> emulatedKeyCodes;
	};

	SState& State()
	{
		static SState state;
		return state;
	}

	bool KeyLess(const KeyState& a, const KeyState& b)
	{
		return a.first < b.first;
	}

	// Several scan codes may give one key code: a code counts as held when any of its entries is.
	bool IsPressed(const std::vector<KeyState>& list, int code)
	{
		const auto [first, last] = std::equal_range(list.begin(), list.end(), KeyState{code, false}, KeyLess);
		return std::any_of(first, last, [](const KeyState& entry) { return entry.second; });
	}

	void SetPressed(std::vector<KeyState>& list, int code, bool pressed)
	{
		// Writes all entries of the code, since one left held would keep IsPressed true after a
		// release.
		const auto [first, last] = std::equal_range(list.begin(), list.end(), KeyState{code, false}, KeyLess);
		for (auto it = first; it != last; ++it)
			it->second = pressed;
	}

	/// Marks the code held, inserting it at its place when the list has none.
	void Press(std::vector<KeyState>& list, int code)
	{
		// lower_bound gives the spot that keeps the list sorted; among duplicates only the first
		// is marked, which is enough for IsPressed.
		const auto it = std::lower_bound(list.begin(), list.end(), KeyState{code, false}, KeyLess);
		if (it != list.end() && it->first == code)
			it->second = true;
		else
			list.insert(it, KeyState{code, true});
	}

	/// The modifier pair an emulated modifier key holds; 0 for other keys.
	int ModifierMask(int keyCode)
	{
		switch (keyCode) {
		case K(224):
		case K(228):
			return CtrlMask;
		case K(225):
		case K(229):
			return ShiftMask;
		case K(226):
		case K(230):
			return AltMask;
		case K(227):
		case K(231):
			return GuiMask;
		default:
			return 0;
		}
	}
} // namespace

void SetKeyboard(IKeyboard* keyboard)
{
	State().keyboard = keyboard;
}

IKeyboard* GetKeyboard()
{
	return State().keyboard;
}

void Update(int fakeMetaKey, std::optional<int> eventMods)
{
	SState& s = State();
	// Without a keyboard the lists start out empty and only emulated keys can enter them.
	const std::vector<bool> held = (s.keyboard != nullptr) ? s.keyboard->GetState() : std::vector<bool>{};
	int mods = eventMods.value_or((s.keyboard != nullptr) ? s.keyboard->GetModState() : 0);

	s.keyVec.clear();
	s.scanVec.clear();
	s.keyVec.reserve(held.size());
	s.scanVec.reserve(held.size());
	for (size_t scan = 0; scan < held.size(); ++scan) {
		s.keyVec.emplace_back(s.keyboard->GetKeyFromScancode(static_cast<int>(scan)), held[scan]);
		s.scanVec.emplace_back(static_cast<int>(scan), held[scan]);
	}
	std::sort(s.keyVec.begin(), s.keyVec.end(), KeyLess);
	std::sort(s.scanVec.begin(), s.scanVec.end(), KeyLess);

	// The system keys never count as Meta: the fake meta key does.
	mods = IsPressed(s.keyVec, fakeMetaKey) ? (mods | GuiMask) : (mods & ~GuiMask);

	// The left-hand modifier entries agree with the mask.
	constexpr struct {
		int mask;
		int keyCode;
		int scanCode;
	} LeftModifiers[] = {
	    {AltMask, K(226), 226}, {CtrlMask, K(224), 224}, {GuiMask, K(227), 227}, {ShiftMask, K(225), 225}};
	// A right Shift alone gives 0x0002, and 0x0002 & 0x0003 is not 0, so the left-hand entry 225
	// is marked held as well.
	for (const auto& m : LeftModifiers)
		SetPressed(s.keyVec, m.keyCode, (mods & m.mask) != 0);
	for (const auto& m : LeftModifiers)
		SetPressed(s.scanVec, m.scanCode, (mods & m.mask) != 0);

	// Comes after the left-hand pass, which could otherwise mark an emulated modifier as released
	// again.
	for (const int keyCode : s.emulatedKeyCodes) {
		Press(s.keyVec, keyCode);
		if (s.keyboard != nullptr)
			Press(s.scanVec, s.keyboard->GetScancodeFromKey(keyCode));
		mods |= ModifierMask(keyCode);
	}
	// Stored once, when complete, so another thread does not see a mask in which Meta and the
	// emulated keys are still unsettled.
	s.keyMods.store(mods);
}

bool IsKeyPressed(int keyCode)
{
	return IsPressed(State().keyVec, keyCode);
}

bool IsScanPressed(int scanCode)
{
	return IsPressed(State().scanVec, scanCode);
}

void SetKeyPressed(int keyCode, bool pressed)
{
	SetPressed(State().keyVec, keyCode, pressed);
}

void SetScanPressed(int scanCode, bool pressed)
{
	SetPressed(State().scanVec, scanCode, pressed);
}

bool GetKeyModState(int mask)
{
	return (State().keyMods.load() & mask) != 0;
}

void SetKeyModState(int mask, bool set)
{
	std::atomic<int>& mods = State().keyMods;
	if (set)
		mods.fetch_or(mask);
	else
		mods.fetch_and(~mask);
}

bool IsKeyEmulated(int keyCode)
{
	return State().emulatedKeyCodes.contains(keyCode);
}

// Changes the set only; the snapshot and the mask follow at the next Update.
void SetKeyEmulated(int keyCode, bool emulated)
{
	if (emulated)
		State().emulatedKeyCodes.insert(keyCode);
	else
		State().emulatedKeyCodes.erase(keyCode);
}

const std::set<int>& GetEmulatedKeys()
{
	return State().emulatedKeyCodes;
}

void ClearEmulatedKeys()
{
	State().emulatedKeyCodes.clear();
}

// Refers to the live list, which has released entries too: test `second`, and keep no iterator
// past an Update.
const std::vector<KeyState>& GetPressedKeys()
{
	return State().keyVec;
}

const std::vector<KeyState>& GetPressedScans()
{
	return State().scanVec;
}

void ReleaseAllKeys()
{
	SState& s = State();
	if (s.keyboard == nullptr)
		return;
	// A copy: the keyboard may answer by changing what it reports.
	const std::vector<KeyState> keys = s.keyVec;
	// Entries {97, false} and {97, true} lead to one release: the first asks IsPressed about the
	// whole group, the second is skipped as a repeat.
	for (size_t i = 0; i < keys.size(); ++i) {
		const int key = keys[i].first;
		// One release per key, whichever of its scan codes is held.
		if (i > 0 && keys[i - 1].first == key)
			continue;
		if (!IsPressed(keys, key) || key == CapsLock || key == ScrollLock || key == NumLockClear)
			continue;
		s.keyboard->PushKeyUp(key, s.keyboard->GetScancodeFromKey(key));
	}
}
} // namespace KeyInput
