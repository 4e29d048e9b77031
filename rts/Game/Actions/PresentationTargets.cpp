/*
 * Finds the object that presentation actions act on and supplies the default behaviour for a
 * program without the real subsystems. An action fetches the current targets through Get and calls
 * a virtual method; the bodies here pass selection, group, label and info-texture requests on to
 * the global handlers. Where the group or info-texture handler is absent, small local rules answer
 * instead, while label prompts and path choices then do nothing. Switched values live in the
 * targets object, so replacing it through Set does not carry them over.
 */
#include "Game/Actions/PresentationTargets.h"

#include "Interface/Groups/GroupHandler.h"
#include "Game/IGameCommands.h"
#include "Game/InMapDraw.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/SelectionKeyHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <set>

namespace {
IPresentationTargets defaultPresentationTargets;
IPresentationTargets* installedPresentationTargets = nullptr;

/// The views the info-texture handler registers, in its order.
const std::vector<std::string> InfoTexModes = {"info",   "los",   "airlos",          "radar",
                                               "height", "metal", "metalextraction", "path"};
} // namespace

IPresentationTargets& IPresentationTargets::Get()
{
	return (installedPresentationTargets != nullptr) ? *installedPresentationTargets : defaultPresentationTargets;
}

void IPresentationTargets::Set(IPresentationTargets* targets)
{
	// Just the raw pointer is kept, so the object must stay alive until Set is called again with
	// another one or with null.
	installedPresentationTargets = targets;
}

void IPresentationTargets::Missing(const char* subsystem)
{
	static std::set<std::string> named;
	// The insertion succeeds just for a name not seen before, so ten calls with "camera" log one
	// notice. The set is shared by all targets objects and lasts until the program ends.
	if (named.insert(subsystem).second)
		LOG_L(L_NOTICE, "[Actions] this program has no %s: the actions that need it change nothing", subsystem);
}

namespace {
CGroupHandler* LocalGroups()
{
	// With 4 handlers, teams 0 to 3 pass and anything else gives null, which callers must test
	// for.
	if (gu->myTeam < 0 || gu->myTeam >= static_cast<int>(uiGroupHandlers.size()))
		return nullptr;
	return &uiGroupHandlers[gu->myTeam];
}
} // namespace

void IPresentationTargets::DoSelection(const std::string& text)
{
	SelectionKeys().DoSelection(text);
}

void IPresentationTargets::SelectUnits(const std::string& text)
{
	selectedUnitsHandler.SelectUnits(text);
}

void IPresentationTargets::SelectCycle(const std::string& text)
{
	selectedUnitsHandler.SelectCycle(text);
}

bool IPresentationTargets::GroupKeyCommand(int group)
{
	CGroupHandler* handler = LocalGroups();
	return handler != nullptr && handler->GroupCommand(group);
}

void IPresentationTargets::ClearGroupOfSelected()
{
	// A copy, so that the loop keeps its own ids even if regrouping a unit alters the live
	// selection.
	const SelectedUnitSet selected = selectedUnitsHandler.selectedUnits;
	for (const int id : selected)
		SetUnitGroup((unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr, nullptr, false, true);
}

bool IPresentationTargets::GroupCommand(int group, const std::string& subCommand, const std::vector<std::string>& args,
                                        bool& outError)
{
	if (CGroupHandler* handler = LocalGroups(); handler != nullptr)
		return handler->GroupCommand(group, subCommand, args, outError);
	// no game: the words are still checked
	outError = false;
	// There is no group to change, so the result is false for every word and outError alone tells
	// a known word from an unknown one.
	static const char* const Known[] = {"", "select", "set", "add", "selectadd", "selectclear", "selecttoggle"};
	if (std::find(std::begin(Known), std::end(Known), subCommand) != std::end(Known))
		return false;
	if (subCommand == "focus") {
		// A focus time must read as a number that is not negative.
		bool failed = false;
		// Without an argument the time is 0.5 and passes; "-1" parses but still sets outError.
		const float seconds = args.empty() ? 0.5f : StringToInt<float>(args[0], &failed);
		outError = failed || seconds < 0.0f;
		return false;
	}
	outError = true;
	return false;
}

void IPresentationTargets::PromptLabel(const float3& pos)
{
	if (inMapDrawer != nullptr)
		inMapDrawer->PromptLabel(pos);
}

void IPresentationTargets::SwitchMeshDrawer(int mode)
{
	SGroundDrawerState* drawer = GroundDrawer();
	if (drawer == nullptr)
		return;
	// A negative mode asks for the next one: 1 gives 2, 2 gives 0, and 0 is turned into 1 below,
	// so repeated calls alternate between 1 and 2.
	if (mode < 0)
		mode = (drawer->meshDrawer + 1) % 3;
	if (mode == drawer->meshDrawer)
		return;
	if (mode == 0) {
		LOG_L(L_NOTICE, "Legacy Mesh Renderer is no longer available");
		mode = 1;
	} else if (mode == 1) {
		LOG_L(L_NOTICE, "Switching to Basic Mesh Rendering");
	} else {
		LOG_L(L_NOTICE, "Switching to ROAM Mesh Rendering");
	}
	drawer->meshDrawer = mode;
}

void IPresentationTargets::SetGroundDetail(int detail)
{
	SGroundDrawerState* drawer = GroundDrawer();
	if (drawer == nullptr)
		return;
	const bool roam = (drawer->meshDrawer == 2);
	// The range depends on the mesh mode: a request of 60 stays 60 in mode 2 but becomes 7
	// otherwise. The configuration and the log get the clamped value.
	drawer->detail = roam ? std::clamp(detail, 4, 200) : std::clamp(detail, 0, 7);
	if (configHandler != nullptr)
		configHandler->Set("GroundDetail", drawer->detail);
	LOG_L(L_NOTICE, "GroundDetail%s set to %i", roam ? "" : "[Bias]", drawer->detail);
}

std::string IPresentationTargets::GetInfoTexMode() const
{
	return (infoTextureHandler != nullptr) ? infoTextureHandler->GetMode() : infoTexMode;
}

std::vector<std::string> IPresentationTargets::GetInfoTexModes() const
{
	return (infoTextureHandler != nullptr) ? infoTextureHandler->GetModes() : InfoTexModes;
}

bool IPresentationTargets::HasInfoTexMode(const std::string& name) const
{
	if (infoTextureHandler != nullptr)
		return infoTextureHandler->HasMode(name);
	const std::vector<std::string> modes = GetInfoTexModes();
	return std::find(modes.begin(), modes.end(), name) != modes.end();
}

void IPresentationTargets::SetInfoTexMode(const std::string& name)
{
	if (infoTextureHandler != nullptr) {
		infoTextureHandler->SetMode(name);
		return;
	}
	// Must be read before infoTexMode is overwritten. Going from "los" to "metal" sets it; going
	// on to "height" clears it, so disabling then leaves no mode.
	infoTexLosBefore = (infoTexMode == "los");
	infoTexMode = name;
}

void IPresentationTargets::ToggleInfoTexMode(const std::string& name)
{
	if (infoTextureHandler != nullptr) {
		infoTextureHandler->ToggleMode(name);
		return;
	}
	if (name == infoTexMode)
		DisableCurrentInfoTexMode();
	else
		SetInfoTexMode(name);
}

void IPresentationTargets::DisableCurrentInfoTexMode()
{
	if (infoTextureHandler != nullptr) {
		infoTextureHandler->DisableCurrentMode();
		return;
	}
	// Back to the line-of-sight view when it was shown before another one.
	const bool toLos = infoTexLosBefore && infoTexMode != "los";
	// Cleared once used: after "los" then "metal", the first disable returns to "los" and the
	// second leaves the mode empty.
	infoTexLosBefore = false;
	infoTexMode = toLos ? "los" : "";
}

namespace {
IPathViewChoice* PathView()
{
	if (infoTextureHandler == nullptr)
		return nullptr;
	return infoTextureHandler->GetPathViewChoice();
}
} // namespace

bool IPresentationTargets::HasPathTexture() const
{
	return PathView() != nullptr;
}

void IPresentationTargets::ShowMoveDef(int pathType)
{
	if (IPathViewChoice* path = PathView(); path != nullptr)
		path->ShowMoveDef(pathType);
}

void IPresentationTargets::ShowUnitDef(int unitDefID)
{
	if (IPathViewChoice* path = PathView(); path != nullptr)
		path->ShowUnitDef(unitDefID);
}
