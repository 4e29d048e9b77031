// The snapshot of the keyboard: which key codes and scan codes are held, the
// modifier mask and the keys Lua holds down ("emulated"). Update rebuilds it
// from the platform's keyboard, reached through the IKeyboard seam the window
// installs (none in the headless program or a test: no key is held). The
// modifier mask may be read from any thread; everything else is main thread
// only. Unsynced.
#pragma once

#include <optional>

#include <set>
#include <utility>
#include <vector>

namespace KeyInput {
constexpr int ShiftMask = 0x0003;
constexpr int CtrlMask = 0x00C0;
constexpr int AltMask = 0x0300;
constexpr int GuiMask = 0x0C00;

/// The platform's keyboard.
class IKeyboard {
public:
	virtual ~IKeyboard() = default;
	/// Per scan code, whether it is held.
	virtual std::vector<bool> GetState() const = 0;
	virtual int GetModState() const = 0;
	virtual int GetKeyFromScancode(int scanCode) const = 0;
	virtual int GetScancodeFromKey(int keyCode) const = 0;
	/// Queues a released key as the platform's own event.
	virtual void PushKeyUp(int keyCode, int scanCode) = 0;
};
using KeyState = std::pair<int, bool>;

/// Not owned; null for none.
void SetKeyboard(IKeyboard* keyboard);
IKeyboard* GetKeyboard();

/// Rebuilds the snapshot; Meta follows the fake meta key (-1: none) only. `eventMods`: the
/// modifier mask a key event carries, which is the keyboard's at that event even when
/// later events of the same batch already changed the keyboard's current mask.
void Update(int fakeMetaKey, std::optional<int> eventMods = std::nullopt);
bool IsKeyPressed(int keyCode);
bool IsScanPressed(int scanCode);
/// No effect for a code no entry holds.
void SetKeyPressed(int keyCode, bool pressed);
void SetScanPressed(int scanCode, bool pressed);
/// Whether any bit of the mask is held.
bool GetKeyModState(int mask);
/// Sets or clears the bits until the next Update.
void SetKeyModState(int mask, bool set);

bool IsKeyEmulated(int keyCode);
void SetKeyEmulated(int keyCode, bool emulated);
const std::set<int>& GetEmulatedKeys();
void ClearEmulatedKeys();

const std::vector<KeyState>& GetPressedKeys();
const std::vector<KeyState>& GetPressedScans();
/// Queues a release for every held key but the lock keys (the window lost the focus).
void ReleaseAllKeys();
} // namespace KeyInput
