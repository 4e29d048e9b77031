// The object half of the Lua helper layer: what a Lua state may learn about
// units, features, projectiles and attackers, decided against the read rights
// of the state's context (`readAllyTeam`, `fullRead`), the pushes of the
// call-ins built on those rules, and the conversions of command descriptions,
// team allegiances, definitions' models and collision volumes. Stateless; runs
// on the thread of the state it is given (the main thread). Reads synced
// objects; only ParseColVolData changes one (the volume it is given).
#pragma once

class CFeature;
class CProjectile;
class CUnit;
class Command;
class CollisionVolume;
struct FeatureDef;
struct SCommandDescription;
struct SolidObjectDef;
struct UnitDef;
struct lua_State;

namespace LuaUtils {
/// A state's read rights taken once, for loops that test many objects against them; the
/// answers equal the state-taking tests below.
struct SObjectReader {
	int allyTeam;
	bool fullRead;

	bool IsUnitVisible(const CUnit* unit) const;
	bool IsUnitInLos(const CUnit* unit) const;
};
SObjectReader ObjectReader(lua_State* L);

/// The team's ally team is the reader's; a reader without an ally team answers its full read.
bool IsAlliedTeam(lua_State* L, int team);
bool IsAlliedAllyTeam(lua_State* L, int allyTeam);
bool IsAllyUnit(lua_State* L, const CUnit* unit);
bool IsEnemyUnit(lua_State* L, const CUnit* unit);
/// In sight or on radar of the reader.
bool IsUnitVisible(lua_State* L, const CUnit* unit);
bool IsUnitInLos(lua_State* L, const CUnit* unit);
/// The unit's type is known to the reader: in sight now, or seen before and on radar ever since.
bool IsUnitTyped(lua_State* L, const CUnit* unit);
bool IsFeatureVisible(lua_State* L, const CFeature* feature);
bool IsProjectileVisible(lua_State* L, const CProjectile* projectile);
/// The ally team whose view a sight query at the argument uses: the reader's own for none
/// or nil, -1 as given, -2 or any ally team with full read; else raises "Invalid allyTeam".
int GetEffectiveLosAllyTeam(lua_State* L, int index);
/// The definition the reader is shown: an enemy decoy shows the definition it imitates.
const UnitDef* EffectiveUnitDef(lua_State* L, const CUnit* unit);

/// The id of the definition the reader is shown when it knows the unit's type, else nil; one value.
void PushAttackerDef(lua_State* L, const CUnit& unit);
/// As above; nil for a null unit.
void PushAttackerDef(lua_State* L, const CUnit* unit);
/// Id, definition id (nil unless typed) and team of an attacker the reader sees; three nils otherwise.
void PushAttackerInfo(lua_State* L, const CUnit* unit);
/// Unit id, definition id, team, command id, parameter table, option table and tag; returns 7.
int PushUnitAndCommand(lua_State* L, const CUnit* unit, const Command& cmd);

/// One table of the description's fields (id, type, name, action, tooltip, texture, cursor,
/// the five flags and params).
void PushCommandDesc(lua_State* L, const SCommandDescription& cd);
/// A team id, or -1 all, -2 own, -3 allied, -4 enemy; a reader with full read gets -1 for any
/// code. Raises "Bad teamID in %s (%d)" for a number that is neither.
int ParseAllegiance(lua_State* L, const char* caller, int index);

// A definition's model, each pushing one value and returning 1.
int PushModelName(lua_State* L, const SolidObjectDef* def);
int PushModelPath(lua_State* L, const SolidObjectDef* def);
int PushModelType(lua_State* L, const SolidObjectDef* def);
/// Trees (draw types above 0) are 40 high and 20 wide without loading a model; none is 0.
int PushModelHeight(lua_State* L, const SolidObjectDef* def, bool isUnitDef);
int PushModelRadius(lua_State* L, const SolidObjectDef* def, bool isUnitDef);
/// "none", "model" or "tree".
int PushFeatureModelDrawType(lua_State* L, const FeatureDef* def);
/// The model's extents, middle and texture names; zeros and no textures without a model.
int PushModelTable(lua_State* L, const SolidObjectDef* def);

/// One table of the volume's shape, scales, offsets and flags.
void PushColVolTable(lua_State* L, const CollisionVolume* vol);
/// Scales, offsets, type, continuous-test flag, primary axis and ignore flag; returns 10.
int PushColVolData(lua_State* L, const CollisionVolume* vol);
/// Reads scales, offsets, type, test type and primary axis from nine arguments into the volume.
void ParseColVolData(lua_State* L, int index, CollisionVolume* vol);
} // namespace LuaUtils
