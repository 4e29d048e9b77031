// The one place that builds the windowed program's view and tears it down: each
// service the view owns is made here in the order of `EViewService` and killed in
// the reverse order, and handed to its users by reference. The application's
// window step builds the app tier (BuildApp) and its shutdown kills it (KillApp);
// the game's load steps build the game tier a range at a time and its kill steps
// kill it again. Owned by the windowed game view; tests build it with doubles in
// place of services. Main thread (the world drawer's range on the game-load
// thread under the load lock). Unsynced.
#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCameraHandler;
class CGameWorldDrawerPeers;
class CGlobalRendering;
class CGuiHandler;
class CGuiHandlerPeers;
class CInputLinePainter;
class CMiniMap;
class CPlayerRosterDrawer;
class CResourceBar;
class CShaderHandler;
class CTooltipConsole;
class CViewActionTargets;
class CViewPresentationTargets;
class CWorldDrawer;

/// The view's services, in the order they are built. Each reads only services before it.
enum class EViewService {
	// The app tier: made by the application's window step and kept across games.
	/// The window, its GL context and the renderer's state (`globalRendering`).
	Window,
	/// The camera slots and the camera handler (`camHandler`); reads the window's clip convention.
	Camera,
	/// The registry of GL programs (`CShaderHandler::gShaderHandler`); its end takes the
	/// shared objects holding programs of it.
	Shaders,
	/// What the world drawer reaches of the map renderer, the model drawers, the effects, the
	/// sky and the water.
	WorldDrawerPeers,
	/// What the actions change of the window and the drawing; installed as the actions' targets.
	Presentation,
	PlayerRoster,
	/// The dialogs and the command menu the unsynced actions reach; installed as their targets.
	Actions,

	// The game tier, from the rendering's preload to the interface's kill.
	/// The world's drawers and their passes; the rendering's range.
	WorldDrawer,
	/// The chat line's painter and its window services. The interface's range starts here.
	InputLine,
	/// The panels' hooks into the game, which the panels below read when they are made.
	PanelHooks,
	MiniMap,
	CommandMenu,
	/// After the command menu, so in front of it: its page bar reaches into the tooltip's box,
	/// which must show the text over it.
	Tooltip,
	ResourceBar,
	/// A new game's start overlay and its start-position chooser; the interface's range ends here.
	GameSetup,
	/// The interface's documents, the interface load's last step; the game's teardown kills them
	/// first. The command menu's interface reload shuts them down itself, and the interface's
	/// Lua brings them back when it asks for them.
	Documents,
	/// The user interface's Lua handle, after the documents its scripts open; the teardown kills
	/// it after them. The command menu's reload frees and loads the handle itself, so the kill
	/// frees whatever handle is there.
	LuaUI,
	/// The window at the game's end; built by the game's end, killed by the teardown before the
	/// rendering.
	EndGameBox,
	Count
};

using ViewServiceSet = std::bitset<static_cast<std::size_t>(EViewService::Count)>;

/// A stand-in for one service: run in place of its making and of its killing.
struct SViewServiceDouble {
	std::function<void()> build;
	std::function<void()> kill;
};

/// The window the app tier opens: its title, and full screen or not (the flags win over the
/// "Fullscreen" setting, windowed over full screen).
struct SViewWindowRequest {
	std::string title;
	bool windowFlag = false;
	bool fullscreenFlag = false;
};

/// What a view world is built from. Services that are not asked for stay empty.
struct SViewWorldSpec {
	ViewServiceSet services = ViewServiceSet().set();
	std::map<EViewService, SViewServiceDouble> replacements;
};

class CViewWorld {
public:
	static constexpr EViewService AppTierFirst = EViewService::Window;
	static constexpr EViewService GameTierFirst = EViewService::WorldDrawer;

	/// Builds nothing: the app tier waits for BuildApp.
	explicit CViewWorld(SViewWorldSpec spec = {});
	/// Kills every built service, the last first.
	~CViewWorld();
	CViewWorld(const CViewWorld&) = delete;
	CViewWorld& operator=(const CViewWorld&) = delete;

	/// Builds the app tier with this window. False when the window or its context could not be
	/// made: then nothing after the window is built (KillApp still takes what was).
	bool BuildApp(const SViewWindowRequest& request);
	/// Kills every built service, the app tier's last.
	void KillApp() { Kill(AppTierFirst, EViewService(Index(EViewService::Count) - 1)); }

	/// Builds those of `first` … `last` (inclusive) its `SViewWorldSpec` asks for and not built yet,
	/// in order. False when one could not be made (only the window can fail): the rest stay unbuilt.
	bool Build(EViewService first, EViewService last);
	bool Build(EViewService service) { return Build(service, service); }
	/// The end-game window for these winners, unless one is shown already: a second game end
	/// keeps the first one.
	void BuildEndGameBox(const std::vector<unsigned char>& winningAllyTeams);
	/// Kills those of `first` … `last` (inclusive) that are built, the last first.
	void Kill(EViewService first, EViewService last);
	void Kill(EViewService service) { Kill(service, service); }
	bool IsBuilt(EViewService service) const { return built.test(Index(service)); }

	/// Null outside the app tier's life.
	CGlobalRendering* Window() { return window.get(); }
	/// Null outside the app tier's life.
	CCameraHandler* CameraHandler() { return cameraHandler.get(); }
	/// Null outside the app tier's life.
	CShaderHandler* Shaders() { return shaders.get(); }
	CGameWorldDrawerPeers& WorldDrawerPeers() { return *worldPeers; }
	/// Null outside the app tier's life.
	const CGameWorldDrawerPeers* BuiltWorldDrawerPeers() const { return worldPeers.get(); }
	CViewPresentationTargets& Presentation() { return *presentation; }
	CPlayerRosterDrawer& PlayerRoster() { return *roster; }
	/// Null outside the rendering's range.
	CWorldDrawer* WorldDrawer() { return worldDrawer.get(); }
	/// Null outside the interface's range.
	CMiniMap* MiniMap() { return miniMap.get(); }
	/// Null outside the interface's range.
	CResourceBar* ResourceBar() const { return resourceBar.get(); }
	/// Null outside the interface's range.
	CTooltipConsole* Tooltip() const { return tooltip.get(); }

private:
	static std::size_t Index(EViewService service) { return static_cast<std::size_t>(service); }
	/// False when the service could not be made.
	bool Make(EViewService service);
	void Destroy(EViewService service);
	bool MakeWindow();
	void MakeInputLine();
	void MakeCommandMenu();

	SViewWorldSpec spec;
	ViewServiceSet built;
	std::vector<unsigned char> winners;
	SViewWindowRequest windowRequest;

	std::unique_ptr<CGlobalRendering> window;
	std::unique_ptr<CCameraHandler> cameraHandler;
	std::unique_ptr<CShaderHandler> shaders;
	std::unique_ptr<CGameWorldDrawerPeers> worldPeers;
	std::unique_ptr<CViewPresentationTargets> presentation;
	std::unique_ptr<CPlayerRosterDrawer> roster;
	std::unique_ptr<CViewActionTargets> actions;
	std::unique_ptr<CWorldDrawer> worldDrawer;
	std::unique_ptr<CInputLinePainter> inputLinePainter;
	std::unique_ptr<CMiniMap> miniMap;
	std::unique_ptr<CGuiHandlerPeers> menuPeers;
	std::unique_ptr<CGuiHandler> commandMenu;
	std::unique_ptr<CTooltipConsole> tooltip;
	std::unique_ptr<CResourceBar> resourceBar;
};
