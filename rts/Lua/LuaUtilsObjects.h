// The object half of the Lua helper layer: what a Lua state may learn about
// units, features, projectiles and attackers, decided against the read rights
// of the state's context (`readAllyTeam`, `fullRead`), and the pushes of the
// call-ins built on those rules. Stateless; runs on the thread of the state it
// is given (the main thread). Reads synced objects, changes nothing.
#pragma once

class CFeature;
class CProjectile;
class CUnit;
class Command;
struct UnitDef;
struct lua_State;

namespace LuaUtils {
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
} // namespace LuaUtils
