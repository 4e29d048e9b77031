// Which modifier keys are held, as the window's key events report them (a
// small form of the key input: the headless program has no keys, so none is
// ever held there). Any thread reads; the window's event handler, or a test,
// writes. Unsynced.
#pragma once

#include <atomic>

namespace KeyInput {
/// Either shift key.
constexpr int ShiftMask = 0x3;

inline std::atomic<int>& ModState()
{
	static std::atomic<int> held{0};
	return held;
}

/// Whether a modifier of the mask is held.
inline bool GetKeyModState(int mask)
{
	return (ModState().load() & mask) != 0;
}

/// The modifiers held now.
inline void SetKeyModState(int mask)
{
	ModState().store(mask);
}
} // namespace KeyInput
