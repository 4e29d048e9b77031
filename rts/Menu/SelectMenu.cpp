/*
 * Holds the shared client setup; Update logs a notice and returns false, starting nothing.
 */
#include "Menu/SelectMenu.h"

#include "Game/Setup/ClientSetup.h"
#include "System/Log/ILog.h"

#include <utility>

SelectMenu::SelectMenu(std::shared_ptr<ClientSetup> setup) : clientSetup(std::move(setup)) {}

bool SelectMenu::Update()
{
	LOG_L(L_NOTICE, "[SelectMenu] no menu yet: nothing to start");
	return false;
}
