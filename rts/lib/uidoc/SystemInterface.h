// The system interface: what the library asks of its host (time, logging,
// translation, path joining, the mouse cursor, the clipboard, the on-screen
// keyboard). The host derives from it and hands one object to
// SetSystemInterface, keeping its ownership; the base supplies defaults.
// Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Log.h"
#include "lib/uidoc/Types.h"

namespace Rml {
class SystemInterface {
public:
	virtual ~SystemInterface();

	/// Seconds since some fixed start; the default counts from the first call.
	virtual double GetElapsedTime();
	/// Fills `translated` and returns how many replacements were made; the default
	/// copies the input and returns 0.
	virtual int TranslateString(String& translated, const String& input);
	/// Resolves `path` against the directory of `document_path`: a path starting with
	/// "/" starts at the root; "." and ".." are folded, never above the root.
	virtual void JoinPath(String& translated_path, const String& document_path, const String& path);
	/// Receives every log line; returns true (the default writes nothing).
	virtual bool LogMessage(Log::Type type, const String& message);
	virtual void SetMouseCursor(const String& cursor_name);
	virtual void SetClipboardText(const String& text);
	virtual void GetClipboardText(String& text);
	/// A text field gained focus (caret position in pixels, line height in pixels).
	virtual void ActivateKeyboard(Vector2f caret_position, float line_height);
	virtual void DeactivateKeyboard();

private:
	String clipboard;
	double startTime = -1.0;
};
} // namespace Rml
