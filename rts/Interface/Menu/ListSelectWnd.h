// The menus' list window: a titled window with a list of names and "Select"
// and "Close" buttons; the owner hears the chosen name and the close request.
// It adds itself to the toolkit, which owns it. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/Window.h"

#include <functional>
#include <string>

namespace agui {
class List;
}

class ListSelectWnd : public agui::Window {
public:
	explicit ListSelectWnd(const std::string& title);

	/// The list loses the focus; ItemChosen hears its current item.
	void SelectButton();
	void CancelButton();

	std::function<void(const std::string&)> ItemChosen;
	agui::List* list;
};
