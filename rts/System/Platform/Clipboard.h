// The system clipboard's text, for pasting into the in-game text input. The
// windowed program installs the reader of its window system when its renderer
// starts; without one (the headless program) the clipboard reads as empty.
// Main thread. Unsynced.
#pragma once

#include <string>

class CClipboard {
public:
	/// The reader of the window system's clipboard text.
	using Reader = std::string (*)();

	/// Installed once while the program starts; null removes it.
	static void SetReader(Reader reader);

	/// The clipboard's text; empty when it holds none or there is no window system.
	std::string GetContents() const;
};
