/*
 * Turns a definition id and a field name into a plain C value by expanding the header's getter
 * tables into function bodies. Each generated body follows one path: a Checked helper asserts the
 * thread and resolves the id, a null result answers the row's failure value or leaves the output
 * alone, and otherwise the row's expression is evaluated. Calls that need more arguments, an array
 * copy or a lookup by name are written out by hand around the same helpers. The text and parameter
 * pointers handed out refer to storage inside the definitions, so callers borrow them and must not
 * free them.
 */
#include "ExternalAI/SkirmishAICallbackDefs.h"

#include "ExternalAI/AICallbackThread.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitDefWeapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// entry 0 of the unit and feature tables is a placeholder, never a definition
const UnitDef* CheckedUnitDef(int id)
{
	// The assertion sits in the lookup, before the handler is read, so a getter built on it needs
	// none of its own. The list and name calls below do not pass through here and assert for
	// themselves.
	AssertAICallbackThread();
	return unitDefHandler->GetUnitDefByID(id);
}
// Null is the sign of a bad id that the macros and the handwritten weapon calls test for before
// they read a field.
const WeaponDef* CheckedWeaponDef(int id)
{
	AssertAICallbackThread();
	return weaponDefHandler->GetWeaponDefByID(id);
}
// Serves the feature getters, the feature resource row and the feature parameters, which all
// depend on its null result for a bad id.
const FeatureDef* CheckedFeatureDef(int id)
{
	AssertAICallbackThread();
	return featureDefHandler->GetFeatureDefByID(id);
}

// Links a unit definition to its entry in the move definition table through pathType. Null means
// the unit has none, which is a normal case and not an error, so callers must test it even when
// the unit id was good.
const MoveDef* UnitMoveDef(const UnitDef& def)
{
	// The negative test runs before the cast to unsigned, so the range comparison just sees real
	// indices. With 5 move definitions, 0 to 4 pass and 5 is refused.
	if (def.pathType < 0 || static_cast<unsigned>(def.pathType) >= moveDefHandler.GetNumMoveDefs())
		return nullptr;
	// The address is that of the handler's own entry, so the pointer lasts no longer than that
	// table.
	return &moveDefHandler.moveDefs[static_cast<size_t>(def.pathType)];
}
// The model loads on first use, as drawing it would.
float ModelHeight(const UnitDef& def)
{
	// The result may be null, and a height of 0 then stands for "no model", the same value a bad
	// unit id gives.
	const S3DModel* model = def.LoadModel();
	return (model != nullptr) ? model->height : 0.0f;
}
float ModelRadius(const UnitDef& def)
{
	// Asks for the model again instead of sharing it with ModelHeight, so either getter can be the
	// first one called.
	const S3DModel* model = def.LoadModel();
	return (model != nullptr) ? model->radius : 0.0f;
}

/// Writes every pair of the table when both arrays are given; the number of pairs.
template <typename Table> int CopyCustomParams(const Table* table, const char** keys, const char** values)
{
	// Callers pass null for a bad definition id, so "no definition" and "no parameters" both
	// answer 0.
	if (table == nullptr)
		return 0;
	// One array alone is ignored and just the count comes back. There is no capacity argument:
	// both arrays must already hold as many slots as the count from an earlier call.
	if (keys != nullptr && values != nullptr) {
		// The pairs must be bound by reference in this loop. With copies, c_str() would point into
		// strings that die at the end of each step, while here the pointers stay valid as long as
		// the definition's table is unchanged. The same i fills both arrays, so keys[i] belongs to
		// values[i].
		size_t i = 0;
		for (const auto& [key, value] : *table) {
			keys[i] = key.c_str();
			values[i] = value.c_str();
			++i;
		}
	}
	return static_cast<int>(table->size());
}

/// The leading mounts that hold a weapon.
int UsedWeaponMounts(const UnitDef& def)
{
	// Counting stops at the first mount without a weapon. With weapons in mounts 0, 1 and 3 the
	// answer is 2, and mount 3 is then out of reach for the mount getters.
	int used = 0;
	// The bound is tested before the element, so a definition with all MaxWeapons mounts filled
	// does not read past the array.
	while (used < UnitDef::MaxWeapons && def.weapons[static_cast<size_t>(used)].def != nullptr)
		++used;
	return used;
}
// Gate of all the mount getters. A mount that gets through lies below the used count, so its def
// is not null; the getWeaponDef row reads mount.def->id without a test and depends on that.
const UnitDefWeapon* CheckedWeaponMount(int unitDefId, int mountId)
{
	const UnitDef* def = CheckedUnitDef(unitDefId);
	if (def == nullptr || mountId < 0 || mountId >= UsedWeaponMounts(*def))
		return nullptr;
	return &def->weapons[static_cast<size_t>(mountId)];
}
// Expects a target with room for three floats and does not test it; both users check for null
// before they call.
void WriteVector(const float3& v, float* out)
{
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}

/// Copy rule over the ids first, first + 1, ..., first + count - 1.
int CopyIds(int* ids, int maxSize, int first, int count)
{
	// A null array wins over the capacity: the full count comes back even when maxSize is
	// negative.
	if (ids == nullptr)
		return count;
	// Returned before the copy so that a negative number is never used as a length. A capacity of
	// 0 needs no case of its own, since the smaller of 0 and count is 0.
	if (maxSize < 0)
		return maxSize;
	// With first 1, count 5 and maxSize 3 the ids 1, 2 and 3 are written and the answer is 3, not
	// 5. A caller that wants the total has to ask with a null array.
	const int copied = (maxSize < count) ? maxSize : count;
	for (int i = 0; i < copied; ++i)
		ids[i] = first + i;
	return copied;
}

/// Where cell (x, z) of a width by depth map goes when turned by the facing.
int TurnedIndex(int x, int z, int width, int depth, int facing)
{
	// Each case sends the width * depth cells to distinct places from 0 to width * depth - 1, so a
	// turned map has neither gaps nor cells written twice. For a 3 by 2 map, cell (0, 0) goes to 4
	// with facing 1, to 5 with facing 2, to 1 with facing 3 and stays at 0 otherwise.
	switch (facing) {
	// Rows of the result are depth cells long, no longer width. The last source column becomes the
	// first row: in the 3 by 2 map, (2, 0) goes to 0 and (2, 1) to 1.
	case 1:
		return (width - 1 - x) * depth + z;
	// A half turn keeps the row length and reverses the order of the cells, so index 0 and the
	// last index change places.
	case 2:
		return width * depth - 1 - (z * width + x);
	// Rows are again depth cells long, but the first source column becomes the first row, read
	// from the far z backwards: in the 3 by 2 map, (0, 1) goes to 0 and (0, 0) to 1.
	case 3:
		return x * depth + (depth - 1 - z);
	// Facing 0 and values outside 0 to 3 leave the map unturned; they are not wrapped, so 5 acts
	// as 0 and not as 1.
	default:
		return z * width + x;
	}
}
} // namespace

// Builds one getter from a table row. The argument checked names the lookup function, and expr is
// pasted after the null test, so a row may read def freely. A row's expression must hold no comma
// outside parentheses, or the preprocessor would split it into extra arguments. The AI id has no
// name because the answer does not depend on it.
#define SKIRMISH_AI_DEFINE_GETTER(family, checked, name, type, expr, fail)                                             \
	type skirmishAiCallback_##family##_##name(int, int defId)                                                          \
	{                                                                                                                  \
		const auto* found = checked(defId);                                                                            \
		if (found == nullptr)                                                                                          \
			return fail;                                                                                               \
		const auto& def = *found;                                                                                      \
		(void)def; /* some fields are constants */                                                                     \
		return expr;                                                                                                   \
	}
// Fits the four-argument rows of the header's unit table to the general getter by adding the name
// part and the lookup. The two adapters that follow do the same for weapons and features, which
// lets equal row names such as getName live in all three tables.
#define SKIRMISH_AI_DEFINE_UNITDEF(name, type, expr, fail)                                                             \
	SKIRMISH_AI_DEFINE_GETTER(UnitDef, CheckedUnitDef, name, type, expr, fail)
#define SKIRMISH_AI_DEFINE_WEAPONDEF(name, type, expr, fail)                                                           \
	SKIRMISH_AI_DEFINE_GETTER(WeaponDef, CheckedWeaponDef, name, type, expr, fail)
#define SKIRMISH_AI_DEFINE_FEATUREDEF(name, type, expr, fail)                                                          \
	SKIRMISH_AI_DEFINE_GETTER(FeatureDef, CheckedFeatureDef, name, type, expr, fail)

// The lookup name is made by pasting, so a row's family must be UnitDef, WeaponDef or FeatureDef,
// for which a Checked helper exists above. The conditional evaluates just the chosen value, and
// the parentheses keep a row that is itself a conditional in one piece, as in the extractor range
// row.
#define SKIRMISH_AI_DEFINE_RESOURCE(family, name, metal, energy)                                                       \
	float skirmishAiCallback_##family##_##name(int, int defId, int resourceId)                                         \
	{                                                                                                                  \
		const auto* found = Checked##family(defId);                                                                    \
		if (found == nullptr)                                                                                          \
			return 0.0f;                                                                                               \
		const auto& def = *found;                                                                                      \
		return (resourceId == 0) ? (metal) : (resourceId == 1) ? (energy) : 0.0f;                                      \
	}
// There is no return value to carry a failure, so for a bad id the three floats keep what they
// held before. A caller that must notice this has to preset them. The null test on the output
// comes before WriteVector, which does not make one.
#define SKIRMISH_AI_DEFINE_VECTOR(family, name, expr)                                                                  \
	void skirmishAiCallback_##family##_##name(int, int defId, float* return_posF3_out)                                 \
	{                                                                                                                  \
		const auto* found = Checked##family(defId);                                                                    \
		if (found == nullptr || return_posF3_out == nullptr)                                                           \
			return;                                                                                                    \
		const auto& def = *found;                                                                                      \
		WriteVector(expr, return_posF3_out);                                                                           \
	}
// Works like the definition getters but takes two ids, both checked in CheckedWeaponMount. A bad
// unit id and an unused mount therefore give the same failure value. The cast to void is there for
// rows that do not read mount, such as getName, which answers a constant.
#define SKIRMISH_AI_DEFINE_WEAPONMOUNT(name, type, expr, fail)                                                         \
	type skirmishAiCallback_UnitDef_WeaponMount_##name(int, int unitDefId, int weaponMountId)                          \
	{                                                                                                                  \
		const UnitDefWeapon* found = CheckedWeaponMount(unitDefId, weaponMountId);                                     \
		if (found == nullptr)                                                                                          \
			return fail;                                                                                               \
		const UnitDefWeapon& mount = *found;                                                                           \
		(void)mount;                                                                                                   \
		return expr;                                                                                                   \
	}

// Two steps can fail here: the unit id may be bad, or the unit may have no move definition. Both
// answer the row's failure value, and isMoveDataAvailable in the unit table is the way to find out
// beforehand. The rows read md, so no cast to void is needed.
#define SKIRMISH_AI_DEFINE_MOVEDATA(name, type, expr, fail)                                                            \
	type skirmishAiCallback_UnitDef_MoveData_##name(int, int unitDefId)                                                \
	{                                                                                                                  \
		const UnitDef* def = CheckedUnitDef(unitDefId);                                                                \
		const MoveDef* found = (def != nullptr) ? UnitMoveDef(*def) : nullptr;                                         \
		if (found == nullptr)                                                                                          \
			return fail;                                                                                               \
		const MoveDef& md = *found;                                                                                    \
		return expr;                                                                                                   \
	}

extern "C" {
// The tables expand here, inside extern "C" and after the helpers, because unit rows call
// UsedWeaponMounts, UnitMoveDef, ModelHeight and ModelRadius by name. Moving those helpers below
// this point would break the expansion.
SKIRMISH_AI_UNITDEF_GETTERS(SKIRMISH_AI_DEFINE_UNITDEF)
SKIRMISH_AI_MOVEDATA_GETTERS(SKIRMISH_AI_DEFINE_MOVEDATA)

float skirmishAiCallback_UnitDef_MoveData_getDepthMod(int, int unitDefId, float height)
{
	// Written by hand because the table's getters take no further argument; the two-step lookup
	// matches that of the MoveData macro. An answer of 0 can also mean that the unit has no move
	// definition.
	const UnitDef* def = CheckedUnitDef(unitDefId);
	const MoveDef* md = (def != nullptr) ? UnitMoveDef(*def) : nullptr;
	return (md != nullptr) ? md->GetDepthMod(height) : 0.0f;
}

int skirmishAiCallback_UnitDef_getCustomParams(int, int unitDefId, const char** keys, const char** values)
{
	// A bad id becomes a null table instead of an early return, which leaves the answer of 0 to
	// CopyCustomParams. The conditional also gives the template the pointer type it deduces Table
	// from.
	const UnitDef* def = CheckedUnitDef(unitDefId);
	return CopyCustomParams((def != nullptr) ? &def->customParams : nullptr, keys, values);
}

int skirmishAiCallback_WeaponDef_getCustomParams(int, int weaponDefId, const char** keys, const char** values)
{
	// Resolves the id in the weapon table, so a unit's id must not be passed here; weapon ids come
	// from getWeaponDef, getShieldDef and similar rows.
	const WeaponDef* def = CheckedWeaponDef(weaponDefId);
	return CopyCustomParams((def != nullptr) ? &def->customParams : nullptr, keys, values);
}

int skirmishAiCallback_FeatureDef_getCustomParams(int, int featureDefId, const char** keys, const char** values)
{
	// The keys and values borrowed here belong to the feature definition and follow its table's
	// order, which need not be alphabetical.
	const FeatureDef* def = CheckedFeatureDef(featureDefId);
	return CopyCustomParams((def != nullptr) ? &def->customParams : nullptr, keys, values);
}

int skirmishAiCallback_WeaponDef_getNumDamageTypes(int)
{
	// No definition is looked up on this path, so the thread assertion has to be made here.
	AssertAICallbackThread();
	return damageArrayHandler.GetNumTypes();
}

int skirmishAiCallback_WeaponDef_Damage_getTypes(int, int weaponDefId, float* types, int typesMaxSize)
{
	const WeaponDef* def = CheckedWeaponDef(weaponDefId);
	if (def == nullptr)
		return 0;
	// Bound by reference, so nothing is copied before the size is known. The length is that of
	// this weapon's own vector and does not come from the armour type handler.
	const std::vector<float>& damages = def->damages.damages;
	const int count = static_cast<int>(damages.size());
	if (types == nullptr)
		return count;
	// Leaves before copy_n, handing a capacity of 0 or less back as it is. A null array has
	// already received the full count above.
	if (typesMaxSize <= 0)
		return typesMaxSize;
	// With 12 damage values and room for 8, the first 8 are copied and 8 is the answer; slots
	// beyond the count stay untouched when the array is larger.
	const int copied = std::min(typesMaxSize, count);
	std::copy_n(damages.begin(), copied, types);
	return copied;
}

// The remaining tables expand here in any order, since none of their functions calls another. The
// weapon and feature rows read just the definition, while the mount rows depend on
// CheckedWeaponMount.
SKIRMISH_AI_WEAPONDEF_GETTERS(SKIRMISH_AI_DEFINE_WEAPONDEF)
SKIRMISH_AI_FEATUREDEF_GETTERS(SKIRMISH_AI_DEFINE_FEATUREDEF)
SKIRMISH_AI_RESOURCE_GETTERS(SKIRMISH_AI_DEFINE_RESOURCE)
SKIRMISH_AI_VECTOR_GETTERS(SKIRMISH_AI_DEFINE_VECTOR)
SKIRMISH_AI_WEAPONMOUNT_GETTERS(SKIRMISH_AI_DEFINE_WEAPONMOUNT)

void skirmishAiCallback_UnitDef_WeaponMount_getMainDir(int, int unitDefId, int weaponMountId, float* return_posF3_out)
{
	// A bad unit id, an unused mount and a null output all end without a write, so the caller's
	// three floats keep their old content.
	const UnitDefWeapon* mount = CheckedWeaponMount(unitDefId, weaponMountId);
	if (mount != nullptr && return_posF3_out != nullptr)
		WriteVector(mount->mainDir, return_posF3_out);
}

int skirmishAiCallback_getUnitDefs(int, int* unitDefIds, int unitDefIdsMaxSize)
{
	AssertAICallbackThread();
	// The ids are counted up from 1 and not read from the table, which depends on the unit ids
	// being without gaps. Three definitions give 1, 2, 3.
	return CopyIds(unitDefIds, unitDefIdsMaxSize, 1, static_cast<int>(unitDefHandler->NumUnitDefs()));
}

int skirmishAiCallback_getUnitDefByName(int, const char* unitName)
{
	AssertAICallbackThread();
	// A null name is answered before the handler would have to read it; the result is the same -1
	// as for an unknown name.
	if (unitName == nullptr)
		return -1;
	const UnitDef* def = unitDefHandler->GetUnitDefByName(unitName);
	return (def != nullptr) ? def->id : -1;
}

int skirmishAiCallback_getWeaponDefs(int)
{
	AssertAICallbackThread();
	// Takes the whole vector's size, entry 0 included, unlike the feature list below, which leaves
	// that entry out.
	return static_cast<int>(weaponDefHandler->GetWeaponDefsVec().size());
}

int skirmishAiCallback_getWeaponDefByName(int, const char* weaponDefName)
{
	AssertAICallbackThread();
	// Has to come before StringToLower, which reads the characters.
	if (weaponDefName == nullptr)
		return -1;
	// The name is lowered here so that the caller's spelling does not matter: "Laser" and "LASER"
	// are both looked up as "laser".
	const WeaponDef* def = weaponDefHandler->GetWeaponDef(StringToLower(weaponDefName));
	return (def != nullptr) ? def->id : -1;
}

int skirmishAiCallback_getFeatureDefs(int, int* featureDefIds, int featureDefIdsMaxSize)
{
	AssertAICallbackThread();
	const size_t size = featureDefHandler->GetFeatureDefsVec().size();
	// Entry 0 is not a definition, so a table of 10 entries gives the ids 1 to 9. The test for an
	// empty table matters because size is unsigned: 0 - 1 would wrap to a huge number instead of
	// giving no ids.
	return CopyIds(featureDefIds, featureDefIdsMaxSize, 1, (size > 0) ? static_cast<int>(size - 1) : 0);
}

// Copies the yard map so that it reads row by row as the turned building stands. For facings 1 and
// 3 the rows of the output are zsize cells long, otherwise xsize; the count is the same for all of
// them. The caller has to use the swapped sizes when it walks the result.
int skirmishAiCallback_UnitDef_getYardMap(int, int unitDefId, int facing, short* yardMap, int yardMapMaxSize)
{
	const UnitDef* def = CheckedUnitDef(unitDefId);
	if (def == nullptr)
		return 0;
	const int count = static_cast<int>(def->yardmap.size());
	// A null array asks for the size. A unit without a yard map also leaves here, with 0, before
	// its footprint is compared.
	if (yardMap == nullptr || def->yardmap.empty())
		return count;
	// a map that does not match the footprint would send cells outside the output
	if (count != def->xsize * def->zsize)
		return 0;
	// Walks the source cells and computes the target of each, so the output is not filled from
	// front to back when turned. The test against the capacity is therefore made for each cell and
	// cannot end the loop early: in a 3 by 2 map with facing 2, the first cell read goes to index
	// 5 and the last to index 0.
	for (int z = 0; z < def->zsize; ++z) {
		for (int x = 0; x < def->xsize; ++x) {
			const int at = TurnedIndex(x, z, def->xsize, def->zsize, facing);
			if (at < yardMapMaxSize)
				yardMap[at] = static_cast<short>(def->yardmap[static_cast<size_t>(z * def->xsize + x)]);
		}
	}
	// A short array holds the leading cells of the turned map, and its capacity is the answer. A
	// negative capacity lets no cell through the test above and comes back unchanged.
	return (yardMapMaxSize < count) ? yardMapMaxSize : count;
}

float skirmishAiCallback_UnitDef_getCost(int, int unitDefId, int resourceId)
{
	// Same shape as the resource macro's getters, but written out by hand; the weapon cost comes
	// from the resource table instead.
	const UnitDef* def = CheckedUnitDef(unitDefId);
	if (def == nullptr)
		return 0.0f;
	// Ids other than 0 and 1 fall through to 0, so a cost of 0 does not prove that the resource id
	// was a known one.
	return (resourceId == 0) ? def->metal : (resourceId == 1) ? def->energy : 0.0f;
}
}
