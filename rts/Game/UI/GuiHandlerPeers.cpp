/*
 * Answers the command menu's questions by forwarding each to the global object that knows: the
 * selection, the mouse, the event bus, LuaUI, the metal map or the unit definitions. No state is
 * kept here, so each answer reflects those globals at the moment of the call. Where LuaUI, the
 * mouse or the info textures are absent, questions answer false and requests do nothing.
 */
#include "Game/UI/GuiHandlerPeers.h"

#include "Game/SelectedUnitsHandler.h"
#include "Game/UI/MouseHandler.h"
#include "Lua/EventHandler.h"
#include "Lua/LuaUI.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "UIDocs/Backend.h"

SMenuCommands CGuiHandlerPeers::GetAvailableCommands()
{
	SAvailableCommands available = selectedUnitsHandler.GetAvailableCommands();
	return {std::move(available.commands), available.commandPage};
}

void CGuiHandlerPeers::SetCommandPage(int page)
{
	selectedUnitsHandler.SetCommandPage(page);
}

bool CGuiHandlerPeers::IsRightPressOfMenu(const CInputReceiver& menu)
{
	return mouse != nullptr && mouse->ButtonPressed(CMouseHandler::RightButton) &&
	       CInputReceiver::activeReceiver == &menu;
}

void CGuiHandlerPeers::ActiveCommandChanged(const SCommandDescription* command)
{
	eventHandler.ActiveCommandChanged(command);
}

bool CGuiHandlerPeers::LuaUIExists()
{
	return luaUI != nullptr;
}

bool CGuiHandlerPeers::LuaUIHasLayout()
{
	return luaUI != nullptr && luaUI->HasCallIn(luaUI->GetLuaState(), "LayoutButtons");
}

bool CGuiHandlerPeers::LuaUIInCallIn()
{
	return luaUI != nullptr && luaUI->IsRunning();
}

// `layout` goes both ways: its icon counts are passed in, and LuaUI's answers come back in it.
// After a false return the texture, name, tooltip and parameter lists have gained nothing.
bool CGuiHandlerPeers::LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout)
{
	if (luaUI == nullptr)
		return false;
	std::vector<CLuaUI::ReStringPair> reTexture, reNamed, reTooltip;
	std::vector<CLuaUI::ReParamsPair> reParams;
	if (!luaUI->LayoutButtons(layout.xIcons, layout.yIcons, commands, layout.removeCmds, layout.customCmds,
	                          layout.onlyTextureCmds, reTexture, reNamed, reTooltip, reParams, layout.buttonList,
	                          layout.menuName))
		return false;
	// The `texture` field carries the string for all three lists, so new names and tooltips are
	// read from it too.
	const auto copy = [](const std::vector<CLuaUI::ReStringPair>& from, std::vector<SLuaMenuLayout::SText>& to) {
		for (const CLuaUI::ReStringPair& p : from)
			to.push_back({p.cmdIndex, p.texture});
	};
	copy(reTexture, layout.reTextureCmds);
	copy(reNamed, layout.reNamedCmds);
	copy(reTooltip, layout.reTooltipCmds);
	// `reParams` is local and not used again, so its maps can be moved out.
	for (CLuaUI::ReParamsPair& p : reParams)
		layout.reParamsCmds.push_back({p.cmdIndex, std::move(p.params)});
	return true;
}

void CGuiHandlerPeers::FreeLuaUI()
{
	CLuaUI::FreeHandler();
}

void CGuiHandlerPeers::ReloadLuaUI()
{
	RmlGui::Shutdown();
	if (!CLuaUI::LoadHandler())
		CLuaUI::FreeHandler();
}

void CGuiHandlerPeers::QueueLuaUIAction(int action)
{
	if (luaUI != nullptr)
		luaUI->SetQueuedAction(action);
}

bool CGuiHandlerPeers::IsShowingMetal()
{
	// Any other mode, such as a different overlay, counts as not showing metal.
	return infoTextureHandler != nullptr && infoTextureHandler->GetMode() == "metal";
}

void CGuiHandlerPeers::SetShowingMetal(bool show)
{
	if (infoTextureHandler != nullptr)
		infoTextureHandler->SetMode(show ? "metal" : "");
}

bool CGuiHandlerPeers::IsExtractorDef(int unitDefID)
{
	const UnitDef* def = unitDefHandler->GetUnitDefByID(unitDefID);
	// An unknown index and a definition that extracts exactly 0 both answer false.
	return def != nullptr && def->extractsMetal > 0.0f;
}
