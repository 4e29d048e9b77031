// The one place that builds the windowed program's view and tears it down: each
// service the view owns is made here in the order of `EViewService` and killed in
// the reverse order, and handed to its users by reference. The view's own life
// builds the app tier; the game's load steps build the game tier a range at a
// time and its kill steps kill it again. Owned by the windowed game view; tests
// build it with doubles in place of services. Main thread (the world drawer's
// range on the game-load thread under the load lock). Unsynced.
#pragma once

#include <bitset>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CGameWorldDrawerPeers;
class CGuiHandler;
class CGuiHandlerPeers;
class CInputLinePainter;
class CMiniMap;
class CPlayerRosterDrawer;
class CResourceBar;
class CTooltipConsole;
class CViewActionTargets;
class CViewPresentationTargets;
class CWorldDrawer;

/// The view's services, in the order they are built. Each reads only services before it.
enum class EViewService {
	// The app tier: made with the view and kept across games.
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
	/// The window at the game's end; built by the game's end, killed first by the teardown.
	EndGameBox,
	Count
};

using ViewServiceSet = std::bitset<static_cast<std::size_t>(EViewService::Count)>;

/// A stand-in for one service: run in place of its making and of its killing.
struct SViewServiceDouble {
	std::function<void()> build;
	std::function<void()> kill;
};

/// What a view world is built from. Services that are not asked for stay empty.
struct SViewWorldSpec {
	ViewServiceSet services = ViewServiceSet().set();
	std::map<EViewService, SViewServiceDouble> replacements;
};

class CViewWorld {
public:
	static constexpr EViewService AppTierFirst = EViewService::WorldDrawerPeers;
	static constexpr EViewService GameTierFirst = EViewService::WorldDrawer;

	/// Builds the app tier.
	explicit CViewWorld(SViewWorldSpec spec = {});
	/// Kills every built service, the last first.
	~CViewWorld();
	CViewWorld(const CViewWorld&) = delete;
	CViewWorld& operator=(const CViewWorld&) = delete;

	/// Builds those of `first` … `last` (inclusive) its `SViewWorldSpec` asks for and not built yet, in order.
	void Build(EViewService first, EViewService last);
	void Build(EViewService service) { Build(service, service); }
	/// The end-game window for these winners, unless one is shown already: a second game end
	/// keeps the first one.
	void BuildEndGameBox(const std::vector<unsigned char>& winningAllyTeams);
	/// Kills those of `first` … `last` (inclusive) that are built, the last first.
	void Kill(EViewService first, EViewService last);
	void Kill(EViewService service) { Kill(service, service); }
	bool IsBuilt(EViewService service) const { return built.test(Index(service)); }

	CGameWorldDrawerPeers& WorldDrawerPeers() { return *worldPeers; }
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
	void Make(EViewService service);
	void Destroy(EViewService service);
	void MakeInputLine();
	void MakeCommandMenu();

	SViewWorldSpec spec;
	ViewServiceSet built;
	std::vector<unsigned char> winners;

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
