// The unit setters of placement, physics, collision and pieces: position,
// velocity, rotation, direction, heading, mass, blocking, mid and aim
// positions, radius and height, collision volumes and the pieces' visibility,
// parent and matrix. The routines features share sit in LuaSyncedSolidObject.
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlUnits.h"
#include "LuaSynced/LuaSyncedSolidObject.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Map/Ground.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/QuadField.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>

namespace {
namespace SO = LuaSyncedSolidObject;

// The unit is always argument 1, so a setter's own values start at argument 2. Null makes the
// setter do nothing.
CUnit* PlacedUnit(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseUnit(L, caller, 1);
}

// Has the signature the shared solid-object routines take as a callback. The static_cast is
// unchecked, so this and EnterQuadField may only be passed along with a CUnit.
void LeaveQuadField(CSolidObject* object)
{
	quadField.RemoveUnit(static_cast<CUnit*>(object));
}
void EnterQuadField(CSolidObject* object)
{
	quadField.MovedUnit(static_cast<CUnit*>(object));
}

/// `piece` or one of its descendants is `other`.
bool InSubtree(const LocalModelPiece* piece, const LocalModelPiece* other)
{
	// Climbs from `other` through the parents instead of searching down the children. With root,
	// arm and hand in a chain, InSubtree(arm, hand) finds arm after one step, while
	// InSubtree(hand, arm) runs past the root to null. The climb ends only because the parent
	// links hold no cycle.
	for (const LocalModelPiece* p = other; p != nullptr; p = p->parent) {
		if (p == piece)
			return true;
	}
	return false;
}
} // namespace

int LuaSyncedCtrlUnits::SetUnitPosition(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	if (unit == nullptr)
		return 0;
	float3 pos;
	// The type of argument 4 picks the form: a number means x, y, z, while anything else means x,
	// z and an optional floating flag, with the height taken from the map.
	if (lua_isnumber(L, 4)) {
		pos = LuaSyncedUnitArgs::CheckFloat3(L, 2);
	} else {
		pos.x = LuaSyncedArgs::CheckFloat(L, 2);
		pos.z = LuaSyncedArgs::CheckFloat(L, 3);
		const bool floating = luaL_TarnelOpt<bool>(L, 4, false, __func__);
		pos.y = floating ? CGround::GetHeightAboveWater(pos.x, pos.z) : CGround::GetHeightReal(pos.x, pos.z);
	}
	unit->ForcedMove(pos);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitVelocity(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetWorldObjectVelocity(L, unit, 2);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitRotation(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectRotation(L, unit);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitDirection(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectDirection(L, unit, __func__);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitHeadingAndUpDir(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectHeadingAndUpDir(L, unit, __func__);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitPhysics(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectPhysicalState(L, unit);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitMass(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		unit->SetMass(LuaSyncedArgs::CheckFloat(L, 2));
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitBlocking(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, SO::SetSolidObjectBlocking(L, unit) ? 1 : 0);
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitMidAndAimPos(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	// Both callbacks go along because the shared routine knows only a solid object, while the quad
	// field calls here need a unit.
	if (unit != nullptr)
		SO::SetSolidObjectMidAndAimPos(L, unit, LeaveQuadField, EnterQuadField);
	// Reports false for a missing unit, where most setters here return nothing.
	lua_pushboolean(L, (unit != nullptr) ? 1 : 0);
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitRadiusAndHeight(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	if (unit != nullptr)
		SO::SetSolidObjectRadiusAndHeight(L, unit, LeaveQuadField, EnterQuadField);
	lua_pushboolean(L, (unit != nullptr) ? 1 : 0);
	return 1;
}

int LuaSyncedCtrlUnits::SetUnitBuildeeRadius(lua_State* L)
{
	// A negative radius is stored as zero: -5 becomes 0.
	if (CUnit* unit = PlacedUnit(L, __func__))
		unit->buildeeRadius = std::max(LuaSyncedArgs::CheckFloat(L, 2), 0.0f);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitCollisionVolumeData(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectCollisionVolumeData(L, unit);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitPieceCollisionVolumeData(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectPieceCollisionVolumeData(L, unit, __func__);
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitPieceVisible(lua_State* L)
{
	if (CUnit* unit = PlacedUnit(L, __func__))
		SO::SetSolidObjectPieceVisible(L, unit);
	return 0;
}

// The piece tree must stay a tree: a parent inside the piece's own subtree is refused like a
// missing one, and the moved piece's transforms are recomputed from its new parent.
int LuaSyncedCtrlUnits::SetUnitPieceParent(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	if (unit == nullptr)
		return 0;
	LocalModelPiece* piece = SO::PieceByNumber(unit, luaL_checkint(L, 2));
	// luaL_error does not return, so piece and, after the next test, parent are valid from here
	// on.
	if (piece == nullptr)
		luaL_error(L, "invalid piece");
	LocalModelPiece* parent = SO::PieceByNumber(unit, luaL_checkint(L, 3));
	if (parent == nullptr)
		luaL_error(L, "invalid parent piece");
	// The subtree test would refuse a root as well, since its subtree holds every piece hanging
	// from it; testing first gives this case its own text.
	if (piece == unit->localModel.GetRoot())
		luaL_error(L, "Can't change a root piece's parent");
	// Also refuses a piece as its own parent, as the climb starts at `parent` itself. Hanging an
	// arm under its own hand would close a loop and cut both off from the root.
	if (InSubtree(piece, parent))
		luaL_error(L, "invalid parent piece");
	// Must run before piece->parent is overwritten, as the old parent is reached only through it.
	// Otherwise the piece would stay listed under two parents.
	if (piece->parent != nullptr) {
		std::vector<LocalModelPiece*>& siblings = piece->parent->EditChildren();
		const auto at = std::find(siblings.begin(), siblings.end(), piece);
		// Erasing at end() is undefined, so a piece missing from its parent's list is passed over.
		if (at != siblings.end())
			siblings.erase(at);
	}
	piece->parent = parent;
	// The upward link and the child list have to change together. Naming the current parent again
	// is allowed and just moves the piece to the end of that list.
	parent->EditChildren().push_back(piece);
	piece->SetDirty();
	return 0;
}

int LuaSyncedCtrlUnits::SetUnitPieceMatrix(lua_State* L)
{
	CUnit* unit = PlacedUnit(L, __func__);
	// The shared routine's return value is handed to Lua as the number of results, so it must
	// match what that routine pushed.
	return (unit == nullptr) ? 0 : SO::SetSolidObjectPieceMatrix(L, unit);
}
