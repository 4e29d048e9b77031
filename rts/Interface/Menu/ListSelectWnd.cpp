/*
 * Lays out a list above a row of two buttons and passes the user's decision on through callbacks.
 * The window neither closes itself nor fills its list; both are left to the owner.
 */
#include "Interface/Menu/ListSelectWnd.h"

#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/List.h"

ListSelectWnd::ListSelectWnd(const std::string& title) : agui::Window(title)
{
	if (agui::gui != nullptr)
		agui::gui->AddElement(this);
	SetPos(0.5f, 0.2f);
	SetSize(0.4f, 0.7f);

	auto* column = new agui::VerticalLayout(this);
	list = new agui::List(column);
	// Finishing a selection inside the list takes the same path as the "Select" button.
	list->FinishSelection = [this] { SelectButton(); };
	auto* buttons = new agui::HorizontalLayout(column);
	buttons->SetSize(0.0f, 0.04f, true);
	auto* select = new agui::Button("Select", buttons);
	select->Clicked = [this] { SelectButton(); };
	auto* close = new agui::Button("Close", buttons);
	close->Clicked = [this] { CancelButton(); };
	GeometryChange();
}

void ListSelectWnd::SelectButton()
{
	list->SetFocus(false);
	if (ItemChosen)
		ItemChosen(list->GetCurrentItem());
}

void ListSelectWnd::CancelButton()
{
	if (WantClose)
		WantClose();
}
