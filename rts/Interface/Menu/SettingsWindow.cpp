/*
 * Edits one setting as text and reports the result through callbacks, without writing the setting
 * or closing itself. The OK button and the line edit's default action both end in Finish(true),
 * Cancel in Finish(false).
 */
#include "Interface/Menu/SettingsWindow.h"

#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/LineEdit.h"
#include "Interface/Menu/agui/TextElement.h"
#include "System/Config/ConfigHandler.h"

SettingsWindow::SettingsWindow(const std::string& name) : agui::Window(name)
{
	// Only queued here; the toolkit lists the window at its next Clean, after the constructor has
	// finished.
	if (agui::gui != nullptr)
		agui::gui->AddElement(this);
	SetPos(0.5f, 0.5f);
	SetSize(0.4f, 0.2f);

	auto* column = new agui::VerticalLayout(this);
	auto* input = new agui::HorizontalLayout(column);
	new agui::TextElement("Value:", input);
	valueEdit = new agui::LineEdit(input);
	valueEdit->DefaultAction = [this] { Finish(true); };
	valueEdit->SetFocus(true);
	if (configHandler->IsSet(name))
		valueEdit->SetContent(configHandler->GetString(name));
	auto* buttons = new agui::HorizontalLayout(column);
	auto* ok = new agui::Button("OK", buttons);
	ok->Clicked = [this] { Finish(true); };
	auto* cancel = new agui::Button("Cancel", buttons);
	cancel->Clicked = [this] { Finish(false); };
	GeometryChange();
}

void SettingsWindow::Finish(bool set)
{
	if (set) {
		// The window title serves as the key: title "A" and content "3" are reported as "A = 3".
		if (ValueEntered)
			ValueEntered(title + " = " + valueEdit->GetContent());
	} else if (WantClose) {
		WantClose();
	}
}
