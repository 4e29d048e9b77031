// The menu's direct-connect window: the server address (remembered in the
// "address" setting) in a line edit with "Connect" and "Close" buttons. It adds
// itself to the toolkit, which owns it. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/Window.h"

#include <functional>
#include <string>

namespace agui {
class LineEdit;
}

class ConnectWindow : public agui::Window {
public:
	ConnectWindow();

	/// With connect, ConnectRequested hears the address; without, the window asks to close.
	void Finish(bool connect);

	std::function<void(const std::string&)> ConnectRequested;
	agui::LineEdit* addressEdit;
};
