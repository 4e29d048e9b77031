// The piece and model reads of the synced read table: a unit's pieces through
// the shared object reads, its script's piece numbers, and models by name.
#include "LuaSynced/LuaSyncedReadPieces.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedObjectPieces.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"

#include <exception>
#include <string>

namespace {
namespace Pieces = LuaSyncedObjectPieces;

using ObjectRead = int (*)(lua_State* L, const CSolidObject* object);

/// Runs the shared read on the unit of argument 1 when it passes the test.
template <ObjectRead Read, bool (*Test)(lua_State*, const CUnit*) = LuaUtils::IsUnitTyped>
int UnitRead(lua_State* L, const char* caller)
{
	// The shared read and the access test are template arguments, so the wrappers below differ
	// only in those two. A unit that fails the test gives no values.
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, caller, 1, Test);
	return (unit == nullptr) ? 0 : Read(L, unit);
}

// Each wrapper passes its own __func__, so that ParseUnit is given the Lua function's name; inside
// UnitRead it would be the template's.
int GetUnitRootPiece(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectRootPiece>(L, __func__);
}
int GetUnitPieceMap(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPieceMap>(L, __func__);
}
int GetUnitPieceList(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPieceList>(L, __func__);
}
int GetUnitPieceInfo(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPieceInfo>(L, __func__);
}
int GetUnitPiecePosition(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPiecePosition>(L, __func__);
}
int GetUnitPieceDirection(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPieceDirection>(L, __func__);
}
int GetUnitPiecePosDir(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPiecePosDir>(L, __func__);
}
int GetUnitPieceMatrix(lua_State* L)
{
	return UnitRead<Pieces::GetSolidObjectPieceMatrix>(L, __func__);
}
int GetUnitPieceCollisionVolumeData(lua_State* L)
{
	// Replaces the default typed test with the line of sight test.
	return UnitRead<Pieces::GetSolidObjectPieceCollisionVolumeData, LuaUtils::IsUnitInLos>(L, __func__);
}
int GetUnitLastAttackedPiece(lua_State* L)
{
	// Limited to allied units, a stricter test than the other piece reads use.
	return UnitRead<Pieces::GetSolidObjectLastHitPiece, LuaUtils::IsAllyUnit>(L, __func__);
}

// With a number in argument 2 it translates that one script piece; without one it returns the
// whole mapping.
int GetUnitScriptPiece(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr || unit->script == nullptr)
		return 0;
	const CUnitScript& script = *unit->script;
	if (lua_isnumber(L, 2)) {
		const int model = script.ScriptToModel(lua_tointeger(L, 2));
		// A negative result means the script piece has no model piece.
		if (model < 0)
			return 0;
		// Script pieces count from 0 and model pieces, as Lua sees them, from 1. If script piece 0
		// maps to model index 4, the answer is 5.
		lua_pushnumber(L, static_cast<float>(model + 1));
		return 1;
	}
	lua_newtable(L);
	for (size_t s = 0; s < script.pieces.size(); ++s) {
		const int model = script.ScriptToModel(static_cast<int>(s));
		if (model < 0)
			continue;
		lua_pushnumber(L, static_cast<float>(model + 1));
		// Keyed by the script's own number, so the table starts at key 0, which Lua's length
		// operator does not count, and skipped pieces leave gaps.
		lua_rawseti(L, -2, static_cast<int>(s));
	}
	return 1;
}

// Maps piece names to script numbers counted from 0, the form GetUnitScriptPiece takes as its
// argument. If two pieces share a name, the later one wins.
int GetUnitScriptNames(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr || unit->script == nullptr)
		return 0;
	const std::vector<LocalModelPiece*>& pieces = unit->script->pieces;
	lua_createtable(L, 0, static_cast<int>(pieces.size()));
	for (size_t s = 0; s < pieces.size(); ++s) {
		// Skipping an empty slot does not shift the others, since the number stored is the slot's
		// index.
		if (pieces[s] == nullptr || pieces[s]->original == nullptr)
			continue;
		const std::string& name = pieces[s]->original->name;
		lua_pushlstring(L, name.data(), name.size());
		lua_pushnumber(L, static_cast<float>(s));
		lua_rawset(L, -3);
	}
	return 1;
}

/// The model of the name at argument 1, loaded now when it was not; null for an empty name
/// or one that cannot be loaded.
const S3DModel* ModelArg(lua_State* L, const char* caller)
{
	const std::string name = luaL_TarnelOptString(L, 1, "", caller);
	// An omitted name ends here too, so the loader is never asked for an empty one.
	if (name.empty())
		return nullptr;
	// The exception has to stop here: it must not unwind through the Lua call that led to this
	// function.
	try {
		return modelLoader.LoadModel(name, false);
	} catch (const std::exception&) {
		// The loader logged the failure and keeps it for its report.
		return nullptr;
	}
}

// The root is piece 1 for every model, so the model is fetched only to learn whether it exists.
// That may still load it.
int GetModelRootPiece(lua_State* L)
{
	if (ModelArg(L, __func__) == nullptr)
		return 0;
	lua_pushnumber(L, 1.0f);
	return 1;
}

int GetModelPieceList(lua_State* L)
{
	const S3DModel* model = ModelArg(L, __func__);
	if (model == nullptr)
		return 0;
	lua_createtable(L, static_cast<int>(model->GetPieceCount()), 0);
	// The place in the list is the model's piece index plus one, matching the numbers
	// GetUnitScriptPiece returns.
	for (size_t i = 0; i < model->GetPieceCount(); ++i) {
		lua_pushlstring(L, model->GetPiece(i)->name.data(), model->GetPiece(i)->name.size());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

int GetModelPieceMap(lua_State* L)
{
	const S3DModel* model = ModelArg(L, __func__);
	if (model == nullptr)
		return 0;
	Pieces::PushModelPieceMap(L, *model);
	return 1;
}
} // namespace

namespace LuaSyncedReadPieces {
void PushEntries(lua_State* L)
{
	// These strings are the names Lua sees. A new read needs an entry here to be reachable.
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetModelRootPiece", GetModelRootPiece},
	    {"GetModelPieceList", GetModelPieceList},
	    {"GetModelPieceMap", GetModelPieceMap},
	    {"GetUnitRootPiece", GetUnitRootPiece},
	    {"GetUnitPieceMap", GetUnitPieceMap},
	    {"GetUnitPieceList", GetUnitPieceList},
	    {"GetUnitPieceInfo", GetUnitPieceInfo},
	    {"GetUnitPiecePosition", GetUnitPiecePosition},
	    {"GetUnitPieceDirection", GetUnitPieceDirection},
	    {"GetUnitPiecePosDir", GetUnitPiecePosDir},
	    {"GetUnitPieceMatrix", GetUnitPieceMatrix},
	    {"GetUnitPieceCollisionVolumeData", GetUnitPieceCollisionVolumeData},
	    {"GetUnitLastAttackedPiece", GetUnitLastAttackedPiece},
	    {"GetUnitScriptPiece", GetUnitScriptPiece},
	    {"GetUnitScriptNames", GetUnitScriptNames},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadPieces
