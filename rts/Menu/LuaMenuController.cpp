/*
 * Keeps the given archive name and refuses each activation by returning false.
 */
#include "Menu/LuaMenuController.h"

CLuaMenuController* luaMenuController = nullptr;

CLuaMenuController::CLuaMenuController(const std::string& menuName) : menuArchive(menuName) {}

bool CLuaMenuController::ActivateInstance(const std::string& /*message*/)
{
	return false;
}
