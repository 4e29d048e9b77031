/*
 * Answers the order menu's questions about the selection, the mouse, the world and LuaUI by
 * passing them to the game's global objects and to a set of hooks given at construction. State is
 * read from those globals at the time of the call, and units and features cross the boundary as
 * ids, with -1 for none. Where the mouse, the minimap, LuaUI or a hook is absent, the methods that
 * use it fall back to a neutral answer. The free functions at the end work in the other direction
 * and let the mouse, the build display and the info textures read the menu.
 */
#include "Interface/UI/GuiHandlerPeers.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/KeyBindings.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaUI.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Path/ArmedBuild.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"
#include "System/Config/ConfigHandler.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Interface/UIDocs/Backend.h"

namespace {
// Who is looking decides what a trace may hit. Before gu exists, a default viewer is used.
SViewer LocalViewer()
{
	return (gu != nullptr) ? SViewer{gu->myAllyTeam, gu->spectatingFullView} : SViewer{};
}
} // namespace

// The sound id is looked up once here, so the sound system has to be ready before this object is
// made.
CGuiHandlerPeers::CGuiHandlerPeers(SGuiHandlerGameHooks hooks)
    : hooks(std::move(hooks)), failedSound(ISound::GetInstance()->GetDefSoundId("FailedCommand"))
{
}

SMenuCommands CGuiHandlerPeers::GetAvailableCommands()
{
	SAvailableCommands available = selectedUnitsHandler.GetAvailableCommands();
	// The list is moved out of the local result, which is not used again apart from its page
	// number.
	return {std::move(available.commands), available.commandPage};
}

void CGuiHandlerPeers::SetCommandPage(int page)
{
	selectedUnitsHandler.SetCommandPage(page);
}

void CGuiHandlerPeers::ToggleBuildIconsFirst()
{
	selectedUnitsHandler.ToggleBuildIconsFirst();
}

bool CGuiHandlerPeers::CommandsChanged()
{
	return selectedUnitsHandler.possibleCommandsChanged;
}

// Negative ids stand for nothing under the pointer and become null pointers, so with both negative
// the selection picks its default for bare ground.
int CGuiHandlerPeers::GetDefaultCmd(int unitID, int featureID)
{
	const CUnit* unit = (unitID >= 0) ? unitHandler->GetUnit(unitID) : nullptr;
	const CFeature* feature = (featureID >= 0) ? featureHandler->GetFeature(featureID) : nullptr;
	return selectedUnitsHandler.GetDefaultCmd(unit, feature);
}

// True as soon as one selected unit accepts the order. Ids without a unit or without a command AI
// are passed over, so a selection of only such ids refuses everything.
bool CGuiHandlerPeers::AnyUnitAllows(const Command& c)
{
	for (const int id : selectedUnitsHandler.selectedUnits) {
		CUnit* unit = unitHandler->GetUnit(id);
		if (unit == nullptr || unit->commandAI == nullptr)
			continue;
		// Each unit tests its own copy, so a change made to the order during the test reaches
		// neither the caller nor the next unit.
		Command copy = c;
		if (unit->commandAI->AllowedCommand(copy, false))
			return true;
	}
	return false;
}

// True if the order matches something in at least one selected unit's queue that giving it again
// would remove. FillRowOfBuildPos uses this to leave such places out of a ring.
bool CGuiHandlerPeers::AnyWillCancelQueued(const Command& c)
{
	for (const int id : selectedUnitsHandler.selectedUnits) {
		const CUnit* unit = unitHandler->GetUnit(id);
		const CCommandAI* cai = (unit != nullptr) ? unit->commandAI : nullptr;
		if (cai != nullptr && cai->GetCancelQueued(c, cai->commandQue) != cai->commandQue.end())
			return true;
	}
	return false;
}

// Traces from the pointer once and then looks for the first selected unit able to attack what was
// hit. An empty selection gives false, though TryTarget in the menu does not ask in that case.
bool CGuiHandlerPeers::CanAttackPointer()
{
	const SPointerRay ray = GetPointerRay();
	const CUnit* hitUnit = nullptr;
	const CFeature* hitFeature = nullptr;
	const float dist = TraceRay::GuiTraceRay(LocalViewer(), ray.pos, ray.dir, ray.viewRange * 1.4f, nullptr, hitUnit,
	                                         hitFeature, true, false, true);
	// No hit, or one at the ray's very start, leaves no point to aim at.
	if (dist <= 0.0f)
		return false;
	const float3 point = ray.pos + ray.dir * dist;
	// the weapons' tests only read the target, as the menu only asks
	CUnit* target = const_cast<CUnit*>(hitUnit);
	for (const int id : selectedUnitsHandler.selectedUnits) {
		const CUnit* unit = unitHandler->GetUnit(id);
		if (unit == nullptr)
			continue;
		const bool immobile = unit->unitDef->IsImmobileUnit();
		// A mobile unit that can blow itself up needs no weapon for the attack, so its weapons are
		// not tested.
		if (unit->unitDef->canKamikaze && !immobile)
			return true;
		for (const CWeapon* weapon : unit->weapons) {
			// Each weapon starts from the traced point again, because the adjustment to water
			// changes pos in place and depends on the weapon.
			float3 pos = point;
			weapon->AdjustTargetPosToWater(pos, target == nullptr);
			const SWeaponTarget wt(target, pos, false);
			// An immobile unit is judged by TryTarget from where it stands; a mobile one only by
			// TestTarget at the lead position.
			if (immobile ? weapon->TryTarget(wt) : weapon->TestTarget(weapon->GetLeadTargetPos(wt), wt))
				return true;
		}
	}
	return false;
}

void CGuiHandlerPeers::GiveSelectionCommand(const Command& c, bool fromUser)
{
	selectedUnitsHandler.GiveCommand(c, fromUser);
}

// True means that a listener took the order, and GiveCommandsNow then does not pass it to the
// selection.
bool CGuiHandlerPeers::CommandNotify(const Command& c)
{
	return eventHandler.CommandNotify(c);
}

// The list is handed on by reference, so whatever the hook refers to must outlive the call.
// Without a hook the base class supplies the list.
const std::vector<Action>& CGuiHandlerPeers::GetLastActionList()
{
	if (hooks.lastActionList)
		return hooks.lastActionList();
	return IGuiHandlerPeers::GetLastActionList();
}

void CGuiHandlerPeers::ProcessGameAction(const Action& action)
{
	if (hooks.processAction)
		hooks.processAction(action);
}

std::vector<std::string> CGuiHandlerPeers::GetHotkeys(const std::string& action)
{
	return keyBindings.GetHotkeys(action);
}

void CGuiHandlerPeers::StoreInvertQueueKey(bool invert)
{
	// The setting is stored as 1 or 0. Without a config handler the change is simply not saved.
	if (configHandler != nullptr)
		configHandler->Set("InvertQueueKey", invert ? 1 : 0);
}

void CGuiHandlerPeers::PlayFailedSound()
{
	Channels::UserInterface->PlaySample(failedSound, 5.0f);
}

// With no hook the interface counts as visible.
bool CGuiHandlerPeers::IsGuiHidden()
{
	return hooks.isGuiHidden && hooks.isGuiHidden();
}

// Sets a button's state from outside the mouse handler. Buttons are numbered from 1 up to and
// including NumButtons, and other numbers are ignored.
void CGuiHandlerPeers::SetButtonPressed(int button, bool pressed)
{
	if (mouse == nullptr || button < 1 || button > CMouseHandler::NumButtons)
		return;
	mouse->buttons[button].pressed = pressed;
	// The mask repeats the flags one bit per button, so both have to change together: button 3 is
	// the bit of value 8.
	if (pressed)
		mouse->pressedMask |= 1u << button;
	else
		mouse->pressedMask &= ~(1u << button);
}

SButtonPress CGuiHandlerPeers::GetButtonPress(int button)
{
	if (mouse == nullptr || button < 1 || button > CMouseHandler::NumButtons) {
		// Without a mouse or with an unknown button, the press is placed at the present pointer
		// with no movement. The order code then reads it as a click and not as a drag.
		const SPointerRay ray = GetPointerRay();
		return {ray.pos, ray.dir, 0, false};
	}
	const MouseButtonState& state = mouse->buttons[button];
	return {state.pressCamPos, state.pressDir, state.movement, state.pressed};
}

int CGuiHandlerPeers::DragThreshold(DragKind kind)
{
	if (mouse == nullptr)
		return IGuiHandlerPeers::DragThreshold(kind);
	switch (kind) {
	case DragKind::Circle:
		return mouse->dragCircleCommandThreshold;
	case DragKind::Box:
		return mouse->dragBoxCommandThreshold;
	case DragKind::Front:
		return mouse->dragFrontCommandThreshold;
	}
	// Reached only by a value outside the enumeration; the listed kinds have returned.
	return 0;
}

// Gathers the camera position, the cursor and the view range as they are now. A part whose source
// is missing keeps the default of SPointerRay.
SPointerRay CGuiHandlerPeers::GetPointerRay()
{
	SPointerRay ray;
	if (hooks.cameraPos)
		ray.pos = hooks.cameraPos();
	if (mouse != nullptr) {
		ray.x = mouse->lastX;
		ray.y = mouse->lastY;
		ray.dir = mouse->cursorDir;
	}
	if (hooks.viewRange)
		ray.viewRange = hooks.viewRange();
	return ray;
}

void CGuiHandlerPeers::ChangeCursor(const std::string& name, float scale)
{
	if (mouse != nullptr)
		mouse->ChangeCursor(name, scale);
}

float3 CGuiHandlerPeers::ProjectToWindow(const float3& pos)
{
	return hooks.projectToWindow ? hooks.projectToWindow(pos) : IGuiHandlerPeers::ProjectToWindow(pos);
}

SReceiverViewGeometry CGuiHandlerPeers::GetViewGeometry()
{
	if (globalRendering == nullptr)
		return {};
	return {globalRendering->viewPosX, globalRendering->viewPosY, globalRendering->viewSizeX,
	        globalRendering->viewSizeY};
}

// The menu itself does not count as another receiver. With the interface hidden or the pointer
// outside the window the answer is false, so GetDefaultCommand goes on to the world behind.
bool CGuiHandlerPeers::IsOtherReceiverAt(int x, int y, const CInputReceiver& menu)
{
	if (IsGuiHidden() || (mouse != nullptr && mouse->outsideWindow))
		return false;
	const CInputReceiver* receiver = CInputReceiver::GetReceiverAt(x, y);
	return receiver != nullptr && receiver != &menu;
}

bool CGuiHandlerPeers::IsAboveMiniMap(int x, int y)
{
	// Left to the minimap, a press there reaches the menu again through it, with its map point.
	return minimap != nullptr && minimap->IsAbove(x, y);
}

SMiniMapPoint CGuiHandlerPeers::MiniMapAt(int x, int y)
{
	if (minimap == nullptr || IsGuiHidden() || (mouse != nullptr && mouse->outsideWindow))
		return {};
	// The minimap has to be the receiver that gets the input at this point. If something else lies
	// over it, its area does not count as minimap.
	if (CInputReceiver::GetReceiverAt(x, y) != minimap)
		return {};
	SMiniMapPoint point;
	point.over = true;
	point.fullProxy = minimap->fullProxy;
	// Only in full proxy mode is the map point turned into a unit here. In the other mode
	// GetDefaultCommand asks the camera ray instead.
	if (point.fullProxy) {
		const CUnit* unit = minimap->GetSelectUnit(minimap->GetMapPosition(x, y));
		point.unitID = (unit != nullptr) ? unit->id : -1;
	}
	return point;
}

float CGuiHandlerPeers::LineGroundCol(const float3& from, const float3& to)
{
	return ViewGround::LineGroundCol(from, to);
}

// One trace serves both targets. The distance comes back as the trace gave it, so callers must
// check for a negative value before using it to make a position.
SRayPick CGuiHandlerPeers::Pick(const float3& from, const float3& dir, float length)
{
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;
	SRayPick pick;
	pick.dist = TraceRay::GuiTraceRay(LocalViewer(), from, dir, length, nullptr, unit, feature, true);
	pick.unitID = (unit != nullptr) ? unit->id : -1;
	pick.featureID = (feature != nullptr) ? feature->id : -1;
	return pick;
}

float CGuiHandlerPeers::GetHeightReal(float x, float z)
{
	return ViewGround::GetHeightReal(x, z);
}

bool CGuiHandlerPeers::IsInMap(const float3& pos)
{
	return pos.IsInMap();
}

// Also the offset that GetAreaCommand adds to feature ids, which keeps them apart from unit ids.
int CGuiHandlerPeers::MaxUnits()
{
	return unitHandler->MaxUnits();
}

const UnitDef* CGuiHandlerPeers::GetUnitDef(int64_t id)
{
	// The upper limit is the largest int, so the cast below loses nothing. The lowest int, negated
	// by GetBuildCommand to 2147483648, ends here as null.
	if (id < 1 || id > 0x7fffffff)
		return nullptr;
	return unitDefHandler->GetUnitDefByID(static_cast<int>(id));
}

float3 CGuiHandlerPeers::Pos2BuildPos(const BuildInfo& build)
{
	return CGameHelper::Pos2BuildPos(build, false);
}

bool CGuiHandlerPeers::TestBuildSquare(const BuildInfo& build)
{
	CFeature* feature = nullptr;
	const int allyTeam = (gu != nullptr) ? gu->myAllyTeam : 0;
	// Only a fully blocked square fails; every other result counts as a place to build. Without gu
	// the test is made for ally team 0.
	return CGameHelper::TestUnitBuildSquare(build, feature, allyTeam, false) != CGameHelper::SQUARE_BLOCKED;
}

// Finds the building a ring of builds should surround. A unit hit by the ray comes first, then a
// build order found along the ray; with neither there is no target, and the drag is laid out in
// the normal way.
std::optional<BuildInfo> CGuiHandlerPeers::GetBuildTarget(const float3& from, const float3& dir, float length)
{
	const CUnit* unit = nullptr;
	const CFeature* feature = nullptr;
	TraceRay::GuiTraceRay(LocalViewer(), from, dir, length, nullptr, unit, feature, true, false, true);
	if (unit != nullptr)
		return BuildInfo(unit->unitDef, unit->pos, unit->buildFacing);
	const Command c = CGameHelper::GetBuildCommand((gu != nullptr) ? gu->myTeam : 0, from, dir);
	// A build order has a negative id and four parameters, the position and the facing. Anything
	// else cannot be read as a building.
	if (c.GetID() >= 0 || c.GetNumParams() != 4)
		return std::nullopt;
	BuildInfo bi;
	if (!bi.Parse(c) || bi.def == nullptr)
		return std::nullopt;
	return bi;
}

// Both conditions are needed: the right button may be down for another receiver, or the menu may
// be active through another button.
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

// Asks LuaUI to arrange the menu. Most fields of layout are passed straight in to be filled, while
// the replacement lists arrive in LuaUI's own types and are translated only after success. False
// means there is no LuaUI or it gave no layout.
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
	// The pair's text member is called texture for all three lists, so for names and tooltips it
	// holds those strings.
	const auto copy = [](const std::vector<CLuaUI::ReStringPair>& from, std::vector<SLuaMenuLayout::SText>& to) {
		for (const CLuaUI::ReStringPair& p : from)
			to.push_back({p.cmdIndex, p.texture});
	};
	copy(reTexture, layout.reTextureCmds);
	copy(reNamed, layout.reNamedCmds);
	copy(reTooltip, layout.reTooltipCmds);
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
	// The documents go down before the handler that may own them is replaced. If loading fails,
	// the handler is freed, so no half-loaded one is left in use.
	RmlGui::Shutdown();
	if (!CLuaUI::LoadHandler(hooks.luaUIDocs,
	                         (hooks.luaUIGameView != nullptr) ? hooks.luaUIGameView() : SLuaGameView()))
		CLuaUI::FreeHandler();
}

void CGuiHandlerPeers::QueueLuaUIAction(int action)
{
	if (luaUI != nullptr)
		luaUI->SetQueuedAction(action);
}

// A snapshot taken by value; it does not follow later changes to the selection.
SMenuSelection CGuiHandlerPeers::GetSelection()
{
	return {selectedUnitsHandler.selectedUnits.size(), selectedUnitsHandler.selectedGroup,
	        selectedUnitsHandler.buildIconsFirst};
}

bool CGuiHandlerPeers::BindUnitDefImage(int unitDefID)
{
	// False both without a hook and when the hook cannot bind the image, so the caller need not
	// tell the two apart.
	return hooks.bindUnitDefImage && hooks.bindUnitDefImage(unitDefID);
}

bool CGuiHandlerPeers::BindNamedTexture(const std::string& name)
{
	return hooks.bindNamedTexture && hooks.bindNamedTexture(name);
}

bool CGuiHandlerPeers::ShowUnitBuildSquare(const BuildInfo& build, const std::vector<Command>& overlapping)
{
	// Without a hook the answer is true, the opposite of the binding methods above: a missing
	// display does not mark the place as unbuildable.
	return !hooks.showUnitBuildSquare || hooks.showUnitBuildSquare(build, overlapping);
}

void CGuiHandlerPeers::DrawBuildGhost(const BuildInfo& build)
{
	if (hooks.drawBuildGhost)
		hooks.drawBuildGhost(build);
}

bool CGuiHandlerPeers::IsShowingMetal()
{
	// The mode is read from the handler itself and no copy is kept here, so a switch made
	// elsewhere is seen as well.
	return infoTextureHandler != nullptr && infoTextureHandler->GetMode() == "metal";
}

void CGuiHandlerPeers::SetShowingMetal(bool show)
{
	if (infoTextureHandler != nullptr)
		infoTextureHandler->SetMode(show ? "metal" : "");
}

// Gives the mouse its way to the menu without a direct tie between them. The lambdas capture
// nothing and look up guihandler when called, so the hooks can be made before the menu exists and
// stay usable after it is replaced or gone.
SMouseMenuHooks GuiHandlerMouseHooks()
{
	SMouseMenuHooks h;
	h.menu = []() -> CInputReceiver* { return guihandler; };
	h.mousePress = [](int x, int y, int button) {
		return guihandler != nullptr && guihandler->MousePress(x, y, button);
	};
	h.mouseRelease = [](int x, int y, int button, const float3& camPos, const float3& dir) {
		if (guihandler != nullptr)
			guihandler->MouseRelease(x, y, button, camPos, dir);
	};
	h.buildTooltip = [] { return (guihandler != nullptr) ? guihandler->GetBuildTooltip() : std::string(); };
	// The value -1 means no armed command, the same as an empty menu gives.
	h.armedCommand = [] { return (guihandler != nullptr) ? guihandler->inCommand : -1; };
	h.queueKeystate = [] { return guihandler != nullptr && guihandler->GetQueueKeystate(); };
	h.drawMapStuff = [](bool onMiniMap) {
		if (guihandler != nullptr)
			guihandler->DrawMapStuff(onMiniMap);
	};
	h.drawCentroidCursor = [] {
		if (guihandler != nullptr)
			guihandler->DrawCentroidCursor();
	};
	return h;
}

namespace {
/// The menu's armed command; null when none is armed or the index is out of its list.
const SCommandDescription* ArmedCommand(const CGuiHandler* menu)
{
	if (menu == nullptr)
		return nullptr;
	// The index can outlast the list it was chosen from, so it is checked on each use. The
	// returned pointer leads into the menu's own vector and holds only until that list changes.
	const int i = menu->inCommand;
	return (i >= 0 && i < int(menu->commands.size())) ? &menu->commands[std::size_t(i)] : nullptr;
}
} // namespace

// Describes the armed build for the display. A missing menu, no armed command or a command of
// another type gives the default value with armed unset. The command id is copied as it stands,
// still negated for a unit definition.
SArmedBuild MenuArmedBuild(const CGuiHandler* menu)
{
	SArmedBuild armed;
	const SCommandDescription* cd = ArmedCommand(menu);
	if (cd == nullptr || cd->type != SCommandDescription::ICON_BUILDING)
		return armed;
	armed.armed = true;
	armed.commandId = cd->id;
	armed.facing = menu->buildFacing;
	return armed;
}

// Adds the menu's state to a viewer filled in by the caller. The facing is set even when nothing
// is armed, but the armed fields are written only for a valid command and are not cleared
// otherwise, so the viewer should start fresh.
void AddMenuCommand(const CGuiHandler* menu, SInfoTextureViewer& viewer)
{
	if (menu == nullptr)
		return;
	viewer.buildFacing = menu->buildFacing;
	if (const SCommandDescription* cd = ArmedCommand(menu); cd != nullptr) {
		viewer.armedCommand = true;
		viewer.armedCommandId = cd->id;
		viewer.armedCommandType = cd->type;
	}
}
