// The generator handler: the two definition tables, the alias list, ids by the
// djb2 hash of the prefixed tag, reloads and the visibility prediction the Lua
// handles ask before reporting an explosion.
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/Ground.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <set>

// Generators are named by id everywhere outside; the id is the index into this one handler's list,
// so ids mean nothing after Kill.
CExplosionGeneratorHandler explGenHandler;

namespace {
// LoadGenerator and FindGeneratorID both cut a prefixed tag to this length before hashing it, so
// both reach the same hash. Tags that agree in their first 63 characters share one generator.
constexpr std::size_t MaxTagLength = 63;
constexpr std::size_t ReservedGenerators = 512;

SExplosionGeneratorHooks hooks;

/// The name a custom generator's tag stands for: the text after its first ':'.
std::string NameOfTag(const std::string& tag)
{
	// "custom:smoke" gives "smoke", "custom:a:b" gives "a:b", and a text without a colon comes
	// back whole.
	const std::size_t colon = tag.find(':');
	return (colon == std::string::npos) ? tag : tag.substr(colon + 1);
}
} // namespace

void InstallExplosionGeneratorHooks(const SExplosionGeneratorHooks& h)
{
	// A null member is replaced by the one of a default-constructed set, because
	// GetFlagsFromHeight calls both hooks without testing them.
	const SExplosionGeneratorHooks defaults;
	hooks.voidWater = (h.voidWater != nullptr) ? h.voidWater : defaults.voidWater;
	hooks.voidGround = (h.voidGround != nullptr) ? h.voidGround : defaults.voidGround;
}

std::uint32_t CCustomExplosionGenerator::GetFlagsFromHeight(float height, float groundHeight)
{
	const float d = height - groundHeight;
	// More than 20 below the ground is no medium at all: height 30 over ground 60 gives 0.
	if (d < -20.0f)
		return 0;
	const auto onGround = [] { return hooks.voidGround() ? SpawnVoidGround : SpawnGround; };
	// From 5 upwards the distance to the ground decides: height 50 over ground 10 is 40 clear and
	// counts as air, height 10 over ground 5 counts as ground.
	if (height >= 5.0f)
		return (d >= 20.0f) ? SpawnAir : onGround();
	if (height <= -5.0f)
		return hooks.voidWater() ? 0u : SpawnUnderwater;
	// Only heights strictly between -5 and 5 get here. Ground above -2 then leaves less than 7
	// between the two, so air needs no test. Height 0 counts as ground over a bed at -1 and as the
	// water surface over one at -15.
	if (groundHeight > -2.0f)
		return onGround();
	return hooks.voidWater() ? SpawnVoidWater : SpawnWater;
}

/// Fixed blocks for generators of every kind, in pages kept from game to game;
/// the handler destroys the generators, Clear hands every block out again.
class CExplosionGeneratorHandler::CGeneratorPool {
public:
	template <typename T> T* New()
	{
		static_assert(sizeof(T) <= BlockBytes && alignof(T) <= alignof(Block), "every generator fits a block");
		// A page is added only when every block is handed out. With one page and 64 used, the 65th
		// generator gets block 0 of the second page.
		if (used == pages.size() * BlocksPerPage)
			pages.push_back(std::make_unique<Block[]>(BlocksPerPage));
		Block& block = pages[used / BlocksPerPage][used % BlocksPerPage];
		++used;
		// Placement new leaves the destructor call to the handler; the pool never makes it.
		return new (block.bytes) T();
	}
	// Runs no destructors and frees no page. The caller must have destroyed every generator first,
	// as Kill does, since New builds over the old blocks.
	void Clear() { used = 0; }

private:
	// The largest generator type sets the size. A new type belongs in this list, or the assertion
	// in New stops the build when it does not fit.
	static constexpr std::size_t BlockBytes =
	    std::max({sizeof(IExplosionGenerator), sizeof(CStdExplosionGenerator), sizeof(CCustomExplosionGenerator)});
	static constexpr std::size_t BlocksPerPage = 64;
	struct alignas(std::max_align_t) Block {
		std::byte bytes[BlockBytes];
	};
	// Each page is its own allocation, so growth of this vector moves only the page pointers and
	// the raw generator pointers held by the handler stay valid.
	std::vector<std::unique_ptr<Block[]>> pages;
	std::size_t used = 0;
};

CExplosionGeneratorHandler::CExplosionGeneratorHandler() : pool(std::make_unique<CGeneratorPool>()) {}

CExplosionGeneratorHandler::~CExplosionGeneratorHandler()
{
	// The pages free plain bytes, so without this call the generators' destructors would not run.
	Kill();
}

std::uint32_t CExplosionGeneratorHandler::HashTag(const std::string& text)
{
	// The sum wraps at 32 bits. Characters are widened as signed, so bytes above 127 hash alike
	// whether the platform's char is signed or not. Empty text gives 5381, "a" gives 5381 * 33 +
	// 97 = 177670.
	std::uint32_t hash = 5381;
	for (const char c : text)
		hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
	return hash;
}

template <typename T> T* CExplosionGeneratorHandler::AddGenerator()
{
	T* generator = pool->New<T>();
	// The id is the list's size before the append, which keeps generators[id] pointing at the
	// generator with that id. Nothing may be inserted or erased in the middle.
	generator->generatorID = static_cast<std::uint32_t>(generators.size());
	generators.push_back(generator);
	return generator;
}

void CExplosionGeneratorHandler::Init()
{
	if (!generators.empty())
		Kill();
	generators.reserve(ReservedGenerators);
	// These two must come first and in this order: they take ids 0 and 1, and GetGenerator falls
	// back on index 1 for ids past the end.
	AddGenerator<CStdExplosionGenerator>();
	AddGenerator<IExplosionGenerator>();
	ParseExplosionTables();
}

void CExplosionGeneratorHandler::Kill()
{
	// The root table reads its parser: it goes first.
	explTblRoot.reset();
	exploParser.reset();
	aliasParser.reset();
	// The generators live in pool blocks, so they are destroyed by hand rather than deleted, and
	// before the pool hands the blocks out again.
	for (IExplosionGenerator* generator : generators)
		generator->~IExplosionGenerator();
	generators.clear();
	tagHashIDs.clear();
	tagNames.clear();
	pool->Clear();
}

void CExplosionGeneratorHandler::ParseExplosionTables()
{
	explTblRoot.reset();
	exploParser.reset();
	aliasParser.reset();
	// The first flag off: definitions get the parser's stand-in random functions.
	exploParser = std::make_unique<LuaParser>("gamedata/explosions.lua", "Mb", "Mmeb", false, true);
	aliasParser = std::make_unique<LuaParser>("gamedata/explosion_alias.lua", "Mb", "Mmeb", false, true);

	// A failed alias parse keeps the aliases loaded earlier and does not stop the explosions from
	// being read.
	if (!aliasParser->Execute()) {
		LOG_L(L_ERROR, "[%s] failed to parse explosion aliases: %s", "ParseExplosionTables",
		      aliasParser->GetErrorLog().c_str());
	} else {
		// Load does not overwrite an alias that is present, so without the clearing a reload would
		// keep the old targets.
		aliases.Clear();
		aliases.Load(aliasParser->GetRoot().SubTable("projectiles"));
	}
	if (!exploParser->Execute()) {
		LOG_L(L_ERROR, "[%s] failed to parse explosions: %s", "ParseExplosionTables",
		      exploParser->GetErrorLog().c_str());
		// The root table stays empty until a later parse succeeds.
		return;
	}
	explTblRoot = std::make_unique<LuaTable>(exploParser->GetRoot());
}

// Looks up the hash of the prefixed tag and builds a generator only when there is none. A tag
// without a colon gets a new standard generator on each call and is not recorded, so
// FindGeneratorID cannot find it.
IExplosionGenerator* CExplosionGeneratorHandler::LoadGenerator(const char* tag, const char* prefix)
{
	// Before Init there are no built-in generators to number the others after.
	if (generators.empty())
		return nullptr;
	std::string prefixed = std::string(prefix) + tag;
	if (prefixed.size() > MaxTagLength)
		prefixed.resize(MaxTagLength);
	const std::uint32_t hash = HashTag(prefixed);
	if (const auto it = tagHashIDs.find(hash); it != tagHashIDs.end())
		return generators[it->second];
	if (prefixed.find(':') == std::string::npos)
		return AddGenerator<CStdExplosionGenerator>();

	auto* generator = AddGenerator<CCustomExplosionGenerator>();
	// Recorded before the load, so a request for the same tag made while loading finds this
	// generator instead of starting another.
	tagHashIDs[hash] = generator->generatorID;
	tagNames[generator->generatorID] = prefixed;
	LoadCustom(generator, NameOfTag(prefixed));
	return generator;
}

void CExplosionGeneratorHandler::LoadCustom(CCustomExplosionGenerator* generator, const std::string& name)
{
	try {
		generator->Load(this, name.c_str());
	} catch (const content_error& e) {
		// LoadDefinitionGenerators raises the flag while it runs, so a broken effect named by a
		// definition reaches the caller of the game load.
		if (throwContentErrors)
			throw;
		// A running game keeps going with a generator that makes nothing.
		generator->Clear();
		LOG_L(L_ERROR, "[%s] CEG \"%s\" left empty: %s", "LoadGenerator", name.c_str(), e.what());
	}
}

std::uint32_t CExplosionGeneratorHandler::LoadGeneratorID(const char* tag, const char* prefix)
{
	const IExplosionGenerator* generator = LoadGenerator(tag, prefix);
	// The value ~0u stands for no generator; GetGenerator turns it back into null.
	return (generator != nullptr) ? generator->generatorID : ~0u;
}

// Never loads anything. The joining and cutting must stay the same as in LoadGenerator, or long
// tags would be missed.
std::uint32_t CExplosionGeneratorHandler::FindGeneratorID(const char* tag, const char* prefix) const
{
	std::string prefixed = std::string(prefix) + tag;
	if (prefixed.size() > MaxTagLength)
		prefixed.resize(MaxTagLength);
	const auto it = tagHashIDs.find(HashTag(prefixed));
	return (it != tagHashIDs.end()) ? it->second : ~0u;
}

IExplosionGenerator* CExplosionGeneratorHandler::GetGenerator(std::uint32_t id) const
{
	// Fewer than two generators means Init has not run, and the fallback below would read past the
	// end.
	if (id == ~0u || generators.size() < 2)
		return nullptr;
	// With 10 generators, id 9 gives the last one and id 10 gives the one at index 1.
	return (id < generators.size()) ? generators[id] : generators[1];
}

// Makes no effect itself: it packs the arguments into an event and sends it to the event handler.
// RunExplosion is the call that runs the generator.
void CExplosionGeneratorHandler::GenExplosion(std::uint32_t id, const float3& pos, const float3& dir, float damage,
                                              float radius, float gfxMod, CUnit* owner,
                                              const ExplosionHitObject& hitObject, bool withMutex)
{
	if (GetGenerator(id) == nullptr)
		return;
	SExplosionEffect effect;
	effect.id = id;
	effect.pos = pos;
	effect.dir = dir;
	effect.damage = damage;
	effect.radius = radius;
	effect.gfxMod = gfxMod;
	effect.owner = owner;
	// Only the address is kept, so a receiver must not count on the object after this call
	// returns.
	effect.hitObject = &hitObject;
	effect.withMutex = withMutex;
	eventHandler.ExplosionEffect(effect);
}

bool CExplosionGeneratorHandler::RunExplosion(std::uint32_t id, const float3& pos, const float3& dir, float damage,
                                              float radius, float gfxMod, CUnit* owner,
                                              const ExplosionHitObject& hitObject, bool withMutex)
{
	IExplosionGenerator* generator = GetGenerator(id);
	if (generator == nullptr)
		return false;
	// The result is the generator's own; false above means there was none to ask.
	return generator->Explosion(pos, dir, damage, radius, gfxMod, owner, hitObject, withMutex);
}

std::string CExplosionGeneratorHandler::GetGeneratorTag(std::uint32_t id) const
{
	// Only custom generators have a recorded tag, so built-in and standard ones give an empty
	// string.
	const auto it = tagNames.find(id);
	return (it != tagNames.end()) ? it->second : std::string();
}

void CExplosionGeneratorHandler::ReloadGenerator(std::uint32_t id, const std::string& tag, const std::string& name)
{
	LOG_L(L_NOTICE, "[%s][generatorID=%u] reloading CEG \"%s\"", "ReloadGenerators", id, tag.c_str());
	// The index is not tested here: callers must pass an id that is in the list.
	if (!generators[id]->Reload(this, name.c_str()))
		LOG_L(L_WARNING, "[%s][generatorID=%u] failed to reload CEG \"%s\"", "ReloadGenerators", id, tag.c_str());
}

void CExplosionGeneratorHandler::ReloadGenerators(const std::string& tag)
{
	// The tables are read again first, so the reloads below work from the new definitions.
	// Generators are reloaded in place, which keeps the ids stored in weapon and unit definitions
	// valid.
	ParseExplosionTables();
	if (!tag.empty()) {
		// The lookup needs the full tag, such as "custom:smoke"; the bare name hashes differently.
		const auto it = tagHashIDs.find(HashTag(tag));
		if (it == tagHashIDs.end()) {
			LOG_L(L_WARNING, "[%s] no CEG named \"%s\" (forgot the \"%s\" prefix?)", "ReloadGenerators", tag.c_str(),
			      "custom:");
			return;
		}
		ReloadGenerator(it->second, tag, NameOfTag(tag));
		return;
	}
	for (const auto& [id, name] : tagNames) {
		if (id >= 1 && id < generators.size())
			ReloadGenerator(id, name, NameOfTag(name));
	}
}

bool CExplosionGeneratorHandler::PredictExplosionVisible(const WeaponDef* weaponDef, const CExplosionParams& params,
                                                         int allyTeam) const
{
	// A full view reads as every ally team at once: the reader passes AllAccessTeam.
	if (allyTeam == CEventClient::AllAccessTeam)
		return true;
	if (weaponDef != nullptr && weaponDef->visuals.alwaysVisible)
		return true;

	const float3& pos = params.pos;
	// A negative ally team, or a game without a sight handler, sees only what is visible to
	// everyone.
	const bool seeing = allyTeam >= 0 && losHandler != nullptr;
	const IExplosionGenerator* generator =
	    (weaponDef != nullptr) ? GetGenerator(static_cast<std::uint32_t>(weaponDef->impactExpGenID)) : nullptr;
	// The cast of a null pointer is null, so a missing weapon, a missing generator and a generator
	// of another kind all take the next branch.
	const auto* custom = dynamic_cast<const CCustomExplosionGenerator*>(generator);
	if (custom == nullptr)
		return seeing && (losHandler->InLos(pos, allyTeam) || losHandler->InAirLos(pos, allyTeam));

	using CEG = CCustomExplosionGenerator;
	// The flags join the medium at the explosion with whether a unit was hit. A unit hit at height
	// 50 over ground 10 gives SpawnAir and SpawnUnit, so air sight decides below.
	std::uint32_t flags = CEG::GetFlagsFromHeight(pos.y, CGround::GetHeightReal(pos.x, pos.z, true));
	flags |= (params.hitObject.kind == ExplosionHitObject::Unit) ? CEG::SpawnUnit : CEG::SpawnNoUnit;
	if ((custom->CommonVisibleFlags(flags) & CEG::SpawnAlwaysVisible) != 0)
		return true;
	if ((flags & (CEG::SpawnWater | CEG::SpawnGround | CEG::SpawnUnderwater)) != 0)
		return seeing && losHandler->InLos(pos, allyTeam);
	// Whatever is neither surface, underwater nor air, such as a point deep below the ground,
	// counts as unseen.
	if (!seeing || (flags & CEG::SpawnAir) == 0)
		return false;
	return losHandler->InAirLos(pos, allyTeam);
}

void ClassAliasList::Load(const LuaTable& table)
{
	std::vector<std::pair<std::string, LuaTable::DataType>> pairs;
	table.GetPairs(pairs);
	for (const auto& [alias, type] : pairs) {
		// Entries that are not strings are passed over, and the first target stored for an alias
		// stays.
		if (type == LuaTable::STRING)
			aliases.emplace(alias, table.Get(alias, std::string()));
	}
}

std::string ClassAliasList::ResolveAlias(const std::string& name) const
{
	std::string current = name;
	std::set<std::string> visited = {current};
	// Follows the chain to its end: with a to b and b to c, "a" gives "c". With a to b and b to a,
	// the second step meets "a" again, so the walk warns and returns "a" instead of looping
	// forever. A name without an alias returns itself.
	for (auto it = aliases.find(current); it != aliases.end(); it = aliases.find(current)) {
		if (!visited.insert(it->second).second) {
			LOG_L(L_WARNING, "[%s] the aliases of \"%s\" lead back to \"%s\"", "ClassAliasList::ResolveAlias",
			      name.c_str(), it->second.c_str());
			return it->second;
		}
		current = it->second;
	}
	return current;
}

std::string ClassAliasList::FindAlias(const std::string& className) const
{
	// Goes back a single step and takes the first match in the list's order; without one the class
	// name itself is returned.
	for (const auto& [alias, target] : aliases) {
		if (target == className)
			return alias;
	}
	return className;
}
