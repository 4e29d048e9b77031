/*
 * Answers the actions' questions about dialogs and windows by looking at the interface's live
 * objects, and opens the quit and share boxes on request.
 */
#include "Game/View/ViewActionTargets.h"

#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/QuitBox.h"
#include "Interface/UI/ShareBox.h"
#include "Game/View/PanelGameHooks.h"

bool CViewActionTargets::IsQuitBox(const CInputReceiver* receiver) const
{
	// The cast yields null for a null receiver as well as for another type, so both answer false.
	return dynamic_cast<const CQuitBox*>(receiver) != nullptr;
}

bool CViewActionTargets::IsShareBox(const CInputReceiver* receiver) const
{
	return dynamic_cast<const CShareBox*>(receiver) != nullptr;
}

bool CViewActionTargets::IsEndGameWindowShown() const
{
	// An existing window counts as shown only while its mode is not 0;
	// PanelGameHooks::FollowPresentation writes that mode from the actions' record.
	return CEndGameBox::endGameBox != nullptr && CEndGameBox::enabledMode != 0;
}

void CViewActionTargets::OpenQuitBox()
{
	// The receiver list owns it from here; it deletes itself when closed.
	new CQuitBox(PanelGameHooks::Panels());
}

void CViewActionTargets::OpenShareBox()
{
	// The pointer is dropped on purpose, as with the quit box above.
	new CShareBox();
}

bool CViewActionTargets::HasGuiHandler() const
{
	return guihandler != nullptr;
}
