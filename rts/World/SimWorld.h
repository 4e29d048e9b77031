// The one place that builds the simulated world and tears it down: every synced
// service is initialised here in the order of `ESimService` and killed in the
// reverse order, so a service never outlives one it uses. The game's load steps
// call Start, LoadMap, PreLoad and PostLoad, its teardown Kill; tests and
// benchmarks call Build with the services they need and may put a double in
// place of one. Synced; the loading thread or the main thread, one at a time.
#pragma once

#include <bitset>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

class CGameSetup;
class IMapDrawing;
class LuaParser;
struct SClientLink;

/// The synced services, in the order they are built. Each reads only services before it.
enum class ESimService {
	/// The synced globals at their start values, the resource and category registries, the
	/// environmental resources and an empty entity registry.
	Globals,
	/// The handler that passes simulation events to the skirmish AIs.
	AIEvents,
	/// Teams and ally teams of the game setup.
	Teams,
	/// The read map (loaded from the map file unless one is loaded already) and the per-square
	/// maps beside it: building masks, ground blocking, yardmap states.
	Map,
	SmoothMesh,
	MoveDefs,
	QuadField,
	DamageArrays,
	CommonDefs,
	WeaponDefs,
	UnitDefs,
	FeatureDefs,
	/// Line of sight and radar, and the read map's height digests on the sight grid.
	Sight,
	MapDamage,
	/// The path finder the mod rules choose, and the move definitions' path flags it allows.
	PathManager,
	/// The shared store of command menus.
	CommandAIs,
	/// How units get their scripts.
	UnitScripts,
	/// The unit statics and the unit handler, which starts the movement systems.
	Units,
	Features,
	Projectiles,
	/// The game helper: explosions and the delayed damage they leave.
	GameHelper,
	Count
};

using SimServiceSet = std::bitset<static_cast<std::size_t>(ESimService::Count)>;

/// The set of the listed services.
SimServiceSet SimServices(std::initializer_list<ESimService> services);
/// Every service.
SimServiceSet AllSimServices();

/// What a world is built from. Services that are not asked for keep their empty or null
/// form; the inputs must outlive the world's Build and Rebuild calls.
struct SSimWorldSpec {
	SimServiceSet services = AllSimServices();
	/// Teams; required for Teams.
	const CGameSetup* setup = nullptr;
	/// The definitions parser (its root holds "MoveDefs", "ArmorDefs", "WeaponDefs",
	/// "UnitDefs" and "FeatureDefs"); required for the definition services.
	LuaParser* defs = nullptr;
	/// The map file Map loads when `readMap` is null.
	std::string mapFile;
	/// The drawing Map hands the map it loads; null: nothing draws it.
	IMapDrawing* mapDrawing = nullptr;
	/// Where the path finder shows its load texts (the load screen); null: it logs them.
	bool (*pathLoadTexts)(const std::string& text, bool replaceLast) = nullptr;
	/// What the path finder tells the server while it loads; null: nobody.
	const SClientLink* clientLink = nullptr;
	/// Set-ups run in place of a service's own initialisation (a test double); the
	/// service is still torn down by the world.
	std::map<ESimService, std::function<void()>> replacements;
};

namespace SimWorld {
/// The game's steps: each builds its share of the services, in order.
/// Start (before the map): Globals, AIEvents, Teams.
void Start(const CGameSetup* setup);
/// The map step: Map, handing the map the drawing (null: nothing draws it).
void LoadMap(const std::string& mapFile, IMapDrawing* mapDrawing = nullptr);
/// Before the rendering loads: SmoothMesh, MoveDefs, QuadField, DamageArrays.
void PreLoad(LuaParser* defs);
/// After it: CommonDefs through GameHelper; the path finder shows its load texts through
/// pathLoadTexts (null: it logs them) and tells the server through clientLink (null: nobody).
void PostLoad(LuaParser* defs, bool (*pathLoadTexts)(const std::string& text, bool replaceLast) = nullptr,
              const SClientLink* clientLink = nullptr);

/// Replaces the world by one of every service `spec` asks for, built in order. Throws
/// content_error as the services do: the failing service is torn down again, those built
/// before it stay until Kill.
void Build(const SSimWorldSpec& spec);
/// Kills those of `services` that are built and builds them again from the last spec,
/// e.g. the units after the teams changed.
void Rebuild(SimServiceSet services);
/// Kills every built service in the reverse order (Globals last, which empties the entity
/// registry). Does nothing for services never built; may be called at any time.
void Kill();
/// Kills those of `services` that are built, in the reverse order.
void Kill(SimServiceSet services);

bool IsBuilt(ESimService service);
} // namespace SimWorld
