// The key symbols of the older SDL 1.2 key numbering, which Lua code may still
// use, paired both ways with the current key codes. Constant data built before
// main; any thread may read. Unsynced.
#pragma once

/// The SDL 1.2 symbol of a key code; 0 when the key has none.
int SDL21_keysyms(int code);
/// The key code of an SDL 1.2 symbol; 0 when there is none.
int SDL12_keysyms(int symbol);
