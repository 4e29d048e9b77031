/*
 * Builds the window that asks for a server address and reports the user's choice through two
 * callbacks, without connecting or closing anything itself.
 */
#include "Interface/Menu/ConnectWindow.h"

#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/LineEdit.h"
#include "Interface/Menu/agui/TextElement.h"
#include "System/Config/ConfigHandler.h"

ConnectWindow::ConnectWindow() : agui::Window("Connect to server")
{
	if (agui::gui != nullptr)
		agui::gui->AddElement(this);
	SetPos(0.5f, 0.5f);
	SetSize(0.4f, 0.2f);

	auto* column = new agui::VerticalLayout(this);
	auto* input = new agui::HorizontalLayout(column);
	new agui::TextElement("Address:", input);
	addressEdit = new agui::LineEdit(input);
	// The edit field's default action takes the same route as the Connect button.
	addressEdit->DefaultAction = [this] { Finish(true); };
	addressEdit->SetFocus(true);
	addressEdit->SetContent(configHandler->GetString("address"));
	auto* buttons = new agui::HorizontalLayout(column);
	auto* connect = new agui::Button("Connect", buttons);
	connect->Clicked = [this] { Finish(true); };
	auto* close = new agui::Button("Close", buttons);
	close->Clicked = [this] { Finish(false); };
	// The layout is computed once all children are in place.
	GeometryChange();
}

void ConnectWindow::Finish(bool connect)
{
	if (connect) {
		// Either callback may be unset, and the choice then has no effect. Connecting doesn't call
		// WantClose, so the window's owner decides whether it stays open.
		if (ConnectRequested)
			ConnectRequested(addressEdit->GetContent());
	} else if (WantClose) {
		WantClose();
	}
}
