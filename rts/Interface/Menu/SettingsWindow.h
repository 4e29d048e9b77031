// The menu's window for one setting's value: a line edit with "OK" and
// "Cancel" buttons, titled with the setting's name. It adds itself to the
// toolkit, which owns it. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/Window.h"

#include <functional>
#include <string>

namespace agui {
class LineEdit;
}

class SettingsWindow : public agui::Window {
public:
	explicit SettingsWindow(const std::string& name);

	/// With set, ValueEntered hears "<name> = <value>"; without, the window asks to close.
	void Finish(bool set);

	std::function<void(const std::string&)> ValueEntered;
	agui::LineEdit* valueEdit;
};
