// The explosion generators: the visual effect of every explosion, script
// effect and Lua request, chosen by a generator id. `explGenHandler` owns
// every generator of a game, numbers them (0 the standard generator, 1 one
// that does nothing, -1 none), makes them from tags ("custom:" plus a name of
// "gamedata/explosions.lua" gives a custom generator) and runs them. Custom
// generators compile the member texts of their definitions once into byte
// programs (ExplosionCode.cpp) that write each new effect object's members.
// Loading, ids and reloads are synced (definitions and Lua read the ids); the
// effects are not. Main thread (or the loading thread while a game loads),
// except that a delayed spawner runs its generator from the parallel effect
// update with `withMutex` set, reading the tables only.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CExplosionGeneratorHandler;
class CUnit;
class LuaParser;
class LuaTable;
struct CExplosionParams;
struct ExplosionHitObject;
struct SExpGenSpawnableMemberInfo;
struct WeaponDef;

/// What the map's drawing tells explosions about their surroundings, from above the
/// simulation: the map rendering installs it (the switches come from the map's
/// information and Lua may change them); without it neither water nor ground is void.
struct SExplosionGeneratorHooks {
	bool (*voidWater)() = [] { return false; };
	bool (*voidGround)() = [] { return false; };
};
/// Null members take the defaults.
void InstallExplosionGeneratorHooks(const SExplosionGeneratorHooks& hooks);
inline void ResetExplosionGeneratorHooks()
{
	InstallExplosionGeneratorHooks({});
}

/// Effect class aliases of "gamedata/explosion_alias.lua": alias name to class name.
class ClassAliasList {
public:
	/// Adds every string pair of the table whose alias is not known yet.
	void Load(const LuaTable& table);
	/// Follows aliases from name as long as the name is one; a cycle is reported and
	/// ends the walk at the first name seen again.
	std::string ResolveAlias(const std::string& name) const;
	/// The first alias (in byte order) of className, or className itself.
	std::string FindAlias(const std::string& className) const;
	void Clear() { aliases.clear(); }

private:
	std::map<std::string, std::string> aliases;
};

/// The base of every generator, itself the generator that makes nothing.
class IExplosionGenerator {
public:
	IExplosionGenerator() = default;
	virtual ~IExplosionGenerator() = default;
	IExplosionGenerator(const IExplosionGenerator&) = delete;
	IExplosionGenerator& operator=(const IExplosionGenerator&) = delete;

	/// Reads the definition named tag; false when there is none to read.
	virtual bool Load(CExplosionGeneratorHandler* handler, const char* tag)
	{
		(void)handler, (void)tag;
		return false;
	}
	/// Reads the definition again; false (the old one kept) when that failed.
	virtual bool Reload(CExplosionGeneratorHandler* handler, const char* tag)
	{
		(void)handler, (void)tag;
		return true;
	}
	/// Makes the effects of one explosion; false when nothing was made. With withMutex
	/// the effects are created holding `CProjectile::mut`.
	virtual bool Explosion(const float3& pos, const float3& dir, float damage, float radius, float gfxMod, CUnit* owner,
	                       const ExplosionHitObject& hitObject, bool withMutex)
	{
		(void)pos, (void)dir, (void)damage, (void)radius, (void)gfxMod, (void)owner, (void)hitObject, (void)withMutex;
		return false;
	}

	/// The index in the handler's list; all bits set until registered.
	std::uint32_t generatorID = ~0u;
};

/// The built-in explosion made from damage, radius and surroundings alone. Its
/// effects are made by the effects library (Rendering/Env/Particles/Effects/
/// ExplosionGeneratorStandard.cpp), which sets `maker` when the program starts;
/// in a program without it the generator makes nothing.
class CStdExplosionGenerator : public IExplosionGenerator {
public:
	using Maker = bool (*)(const float3& pos, const float3& dir, float damage, float radius, float gfxMod, CUnit* owner,
	                       const ExplosionHitObject& hitObject, bool withMutex);
	static inline Maker maker = nullptr;

	bool Load(CExplosionGeneratorHandler* handler, const char* tag) override
	{
		(void)handler, (void)tag;
		return false;
	}
	bool Explosion(const float3& pos, const float3& dir, float damage, float radius, float gfxMod, CUnit* owner,
	               const ExplosionHitObject& hitObject, bool withMutex) override
	{
		return maker != nullptr && maker(pos, dir, damage, radius, gfxMod, owner, hitObject, withMutex);
	}
};

/// A generator defined by the game (ExplosionGeneratorCustom.cpp): spawn entries of
/// effect classes whose members compiled programs write, an optional ground flash and
/// optionally the standard explosion on top.
class CCustomExplosionGenerator : public IExplosionGenerator {
public:
	/// The op values of a compiled member program; each is followed by its operand bytes.
	enum : std::uint8_t {
		OpEnd = 0,
		OpStoreInt = 1,
		OpStoreFloat = 2,
		OpAdd = 4,
		OpRandom = 5,
		OpDamage = 6,
		OpIndex = 7,
		OpLoadPointer = 8,
		OpStorePointer = 9,
		OpDirection = 10,
		OpModulo = 11,
		OpFloorStep = 12,
		OpSine = 13,
		OpSave = 14,
		OpMulSaved = 15,
		OpAddSaved = 16,
		OpPower = 17,
		OpPowSaved = 18,
	};

	/// Condition bits of spawn entries and of explosions.
	enum SpawnFlag : std::uint32_t {
		SpawnWater = 1,
		SpawnGround = 2,
		SpawnVoidWater = 4,
		SpawnVoidGround = 8,
		SpawnAir = 16,
		SpawnUnderwater = 32,
		SpawnUnit = 64,
		SpawnNoUnit = 128,
		SpawnShield = 256,
		SpawnIntercepted = 512,
		SpawnAlwaysVisible = 1u << 31,
	};

	/// A member program decoded once into steps that run without reading bytes: what
	/// explosions execute. The same writes and draws, in the same order, as
	/// ExecuteExplosionCode of the bytes; runs of members whose value is a constant are
	/// folded into plain stores.
	class CompiledProgram {
	public:
		CompiledProgram() = default;
		/// Decodes code up to its OpEnd.
		explicit CompiledProgram(const std::vector<char>& code);
		void Execute(float damage, char* instance, int spawnIndex, const float3& dir) const
		{
			// Most definitions set constants only: then the program is its list of stores.
			if (!constantsOnly) {
				ExecuteSteps(damage, instance, spawnIndex, dir);
				return;
			}
			for (const ConstStore& store : constStores)
				std::memcpy(instance + store.offset, &store.bytes, sizeof(store.bytes));
		}

	private:
		/// One op with its operands read; folded constant stores of four bytes are one
		/// step for a run of them.
		struct Step {
			std::uint8_t op = OpEnd;
			std::uint8_t size = 0;
			std::uint16_t offset = 0;
			/// A saved-value index, or the first of a run of constant stores.
			std::uint32_t arg = 0;
			/// The number of constant stores of a run.
			std::uint32_t count = 0;
			float value = 0.0f;
			/// A held pointer, or the bytes of one constant store.
			std::uint64_t bits = 0;
		};
		struct ConstStore {
			std::uint32_t offset;
			std::uint32_t bytes;
		};
		void AddConstStore(std::uint8_t size, std::uint16_t offset, float v, bool asInt);
		void ExecuteSteps(float damage, char* instance, int spawnIndex, const float3& dir) const;
		/// Sets the flags once every step is known.
		void Finish();

		std::vector<Step> steps;
		std::vector<ConstStore> constStores;
		/// Every step is a four-byte constant store.
		bool constantsOnly = true;
		/// Some step reads or writes the saved values.
		bool usesSaved = false;
	};

	/// One spawn entry of a definition: objects of one class, their count, conditions and program.
	struct ProjectileSpawnInfo {
		int spawnableID = -1;
		std::uint32_t count = 0;
		std::uint32_t flags = 0;
		std::vector<char> code;
		CompiledProgram program;
	};

	/// The ground flash a definition asks for (zero: none).
	struct GroundFlashInfo {
		float flashSize = 0.0f;
		float flashAlpha = 0.0f;
		float circleGrowth = 0.0f;
		float circleAlpha = 0.0f;
		int ttl = 0;
		std::uint32_t flags = 0;
		float3 color;
	};

	/// Reads the definition named tag from the handler's root table; false (the generator
	/// unchanged) without one. Throws content_error for a member text the code cannot hold.
	bool Load(CExplosionGeneratorHandler* handler, const char* tag) override;
	/// Load again; a failure (or a content error, which is logged) keeps the old definition.
	bool Reload(CExplosionGeneratorHandler* handler, const char* tag) override;
	bool Explosion(const float3& pos, const float3& dir, float damage, float radius, float gfxMod, CUnit* owner,
	               const ExplosionHitObject& hitObject, bool withMutex) override;
	/// Empties the definition: no entries, no flash, no standard explosion.
	void Clear();

	/// The ten condition keys of a table and its "properties"' "alwaysvisible".
	static std::uint32_t GetFlagsFromTable(const LuaTable& table);
	/// The surroundings bit of a position at height over ground of groundHeight: one of
	/// ground, water, void water, void ground, air, underwater, or 0 (deep under ground).
	static std::uint32_t GetFlagsFromHeight(float height, float groundHeight);
	/// The union of the flags of the entries that share a bit with flags.
	std::uint32_t CommonVisibleFlags(std::uint32_t flags) const;

	/// Appends the compiled code of one member text; throws content_error for a
	/// misused "dir" or an element size the language cannot store.
	static void ParseExplosionCode(ProjectileSpawnInfo* spawnInfo, const std::string& text,
	                               SExpGenSpawnableMemberInfo& memberInfo, std::string& code);
	/// Runs a program ended by OpEnd over the object at instance.
	static void ExecuteExplosionCode(const char* code, float damage, char* instance, int spawnIndex, const float3& dir);

	/// Prints the spawnable classes and their settable members as a JSON object to
	/// standard output (ExplosionGeneratorClassInfo.cpp); true when written.
	static bool OutputProjectileClassInfo();
	/// The listing's text, without the file-system set-up around it.
	static std::string ProjectileClassInfo();

	std::vector<ProjectileSpawnInfo> spawnInfos;
	GroundFlashInfo groundFlash;
	bool useDefaultExplosions = false;

private:
	/// One entry of the definition; false (with a warning) for a class nobody knows.
	bool LoadSpawnInfo(const LuaTable& entry, const std::string& key, const char* tag, const ClassAliasList& aliases);
	void LoadGroundFlash(const LuaTable& table);
	/// Creates count objects of the entry; false when the pool is full.
	bool SpawnEntry(const ProjectileSpawnInfo& info, const float3& pos, const float3& dir, float damage,
	                const CUnit* owner) const;
};

/// The owner of every generator of a game (ExplosionGeneratorHandler.cpp).
class CExplosionGeneratorHandler {
public:
	CExplosionGeneratorHandler();
	~CExplosionGeneratorHandler();
	CExplosionGeneratorHandler(const CExplosionGeneratorHandler&) = delete;
	CExplosionGeneratorHandler& operator=(const CExplosionGeneratorHandler&) = delete;

	/// Per game, before definitions name generators: ids 0 and 1, then the tables parsed.
	void Init();
	/// Per game at teardown: every generator and parser gone (the aliases stay).
	void Kill();
	/// Parses "gamedata/explosions.lua" and "gamedata/explosion_alias.lua" again; a file
	/// that does not parse is logged and leaves its state empty (explosions) or as it was.
	void ParseExplosionTables();
	/// Reparses the tables and reloads the custom generator of tag ("custom:" included),
	/// or every custom generator for an empty tag.
	void ReloadGenerators(const std::string& tag);

	/// The generator of prefix + tag (cut to 63 characters), made on first request:
	/// without a ':' a new standard generator every time, else a custom generator of the
	/// name after the first ':'. Never null once Init ran. Content errors of its definition
	/// are thrown only while the definitions' tags load; otherwise they are logged and
	/// leave the generator empty.
	IExplosionGenerator* LoadGenerator(const char* tag, const char* prefix = "");
	std::uint32_t LoadGeneratorID(const char* tag, const char* prefix = "");
	/// The id of the custom generator of prefix + tag when one was made already, else all bits
	/// set; makes nothing, so lookups that differ between machines leave the ids alone.
	std::uint32_t FindGeneratorID(const char* tag, const char* prefix = "") const;
	/// Null for id -1 (and before Init); the do-nothing generator for an id past the list.
	IExplosionGenerator* GetGenerator(std::uint32_t id) const;
	/// Announces the effect of generator id to the effects side, which runs it within the
	/// call (RunExplosion); nothing for id -1. Where no effects side listens, nothing is made.
	void GenExplosion(std::uint32_t id, const float3& pos, const float3& dir, float damage, float radius, float gfxMod,
	                  CUnit* owner, const ExplosionHitObject& hitObject, bool withMutex);
	/// Makes the effect: false for id -1; else what the generator's Explosion answers. The
	/// effects side's call, and the generators' own for their default explosions.
	bool RunExplosion(std::uint32_t id, const float3& pos, const float3& dir, float damage, float radius, float gfxMod,
	                  CUnit* owner, const ExplosionHitObject& hitObject, bool withMutex);
	/// Whether the explosion would make anything the ally team sees (-2: everything).
	bool PredictExplosionVisible(const WeaponDef* weaponDef, const CExplosionParams& params, int allyTeam) const;

	/// Turns the tags of the loaded weapon and unit definitions into generator ids
	/// (ExplosionGeneratorDefs.cpp); content errors of their definitions are thrown.
	void LoadDefinitionGenerators();

	/// The root table of the explosions file; null when it did not parse.
	const LuaTable* GetExplosionTableRoot() const { return explTblRoot.get(); }
	const ClassAliasList& GetAliases() const { return aliases; }
	std::size_t NumGenerators() const { return generators.size(); }
	/// The prefixed tag of a custom generator; empty for any other id.
	std::string GetGeneratorTag(std::uint32_t id) const;

	/// The djb2 hash of a text as signed bytes, up to its end.
	static std::uint32_t HashTag(const std::string& text);

	/// Generators by id; tests may put their own in place and take them out before Kill.
	std::vector<IExplosionGenerator*> generators;

private:
	class CGeneratorPool;

	template <typename T> T* AddGenerator();
	/// Runs Load, turning a content error into an Error line unless the tags of the
	/// definitions are loading.
	void LoadCustom(CCustomExplosionGenerator* generator, const std::string& name);
	void ReloadGenerator(std::uint32_t id, const std::string& tag, const std::string& name);

	ClassAliasList aliases;
	std::unique_ptr<LuaParser> exploParser;
	std::unique_ptr<LuaParser> aliasParser;
	std::unique_ptr<LuaTable> explTblRoot;
	std::map<std::uint32_t, std::uint32_t> tagHashIDs;
	std::map<std::uint32_t, std::string> tagNames;
	std::unique_ptr<CGeneratorPool> pool;
	/// Set while the definitions' tags load: content errors end the game's load.
	bool throwContentErrors = false;
};

extern CExplosionGeneratorHandler explGenHandler;
