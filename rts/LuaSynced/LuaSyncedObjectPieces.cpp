/*
 * Answers Lua questions about the model pieces of a solid object that the caller has already
 * resolved. Lua counts pieces from 1 and the piece arrays from 0, so numbers are shifted by one on
 * the way in, in PieceArg, and on the way out. The object functions return their count of Lua
 * results, 0 meaning that there is nothing to report, and those about a single chosen piece read
 * its number from argument 2. PushPieceInfo and PushModelPieceMap work on the model itself and
 * leave one table on the stack.
 */
#include "LuaSynced/LuaSyncedObjectPieces.h"

#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Objects/SolidObject.h"
#include "System/Matrix44f.h"

#include <string>

namespace {
void PushPieceFloat3Table(lua_State* L, const float3& v)
{
	lua_createtable(L, 3, 0);
	for (int i = 0; i < 3; ++i) {
		lua_pushnumber(L, v[i]);
		lua_rawseti(L, -2, i + 1);
	}
}

// Pushes three separate values, not a table, and returns 3 so that callers can return or add up
// the result.
int PushFloats(lua_State* L, const float3& v)
{
	for (int i = 0; i < 3; ++i)
		lua_pushnumber(L, v[i]);
	return 3;
}

const std::string& PieceName(const LocalModelPiece& piece)
{
	// Static because a reference is returned: a piece without an original still needs a string
	// that outlives the call.
	static const std::string none;
	return (piece.original != nullptr) ? piece.original->name : none;
}
} // namespace

namespace LuaSyncedObjectPieces {
// An argument that is not a number raises a Lua error, while a number outside the model gives
// null. With 5 pieces, 1 to 5 are valid and 5 leads to index 4; 0 and 6 give null.
const LocalModelPiece* PieceArg(lua_State* L, const CSolidObject* object, int index)
{
	const int number = luaL_checkint(L, index);
	const auto& pieces = object->localModel.pieces;
	if (number < 1 || number > static_cast<int>(pieces.size()))
		return nullptr;
	return &pieces[static_cast<size_t>(number - 1)];
}

int GetSolidObjectRootPiece(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* root = object->localModel.GetRoot();
	if (root == nullptr)
		return 0;
	lua_pushnumber(L, static_cast<float>(root->lmodelPieceIndex + 1));
	return 1;
}

// Maps names to numbers. If two pieces share a name the later one wins: the same name at 2 and 5
// leaves 5.
int GetSolidObjectPieceMap(lua_State* L, const CSolidObject* object)
{
	const auto& pieces = object->localModel.pieces;
	lua_createtable(L, 0, static_cast<int>(pieces.size()));
	for (size_t i = 0; i < pieces.size(); ++i) {
		const std::string& name = PieceName(pieces[i]);
		lua_pushlstring(L, name.data(), name.size());
		lua_pushnumber(L, static_cast<float>(i + 1));
		lua_rawset(L, -3);
	}
	return 1;
}

// The reverse of the piece map, in piece order. Pieces that share a name each keep their own entry
// here.
int GetSolidObjectPieceList(lua_State* L, const CSolidObject* object)
{
	const auto& pieces = object->localModel.pieces;
	lua_createtable(L, static_cast<int>(pieces.size()), 0);
	for (size_t i = 0; i < pieces.size(); ++i) {
		const std::string& name = PieceName(pieces[i]);
		lua_pushlstring(L, name.data(), name.size());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

int GetSolidObjectPieceInfo(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	if (piece == nullptr || piece->original == nullptr)
		return 0;
	PushPieceInfo(L, *piece->original);
	return 1;
}

int GetSolidObjectPiecePosition(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	if (piece == nullptr)
		return 0;
	const float3& t = piece->GetModelSpaceTransform().t;
	// The x axis is mirrored on the way out: a translation of (2, 3, 4) is returned as -2, 3, 4.
	return PushFloats(L, float3(-t.x, t.y, t.z));
}

int GetSolidObjectPieceDirection(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	return (piece == nullptr) ? 0 : PushFloats(L, piece->dir);
}

int GetSolidObjectPiecePosDir(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	if (piece == nullptr)
		return 0;
	float3 p;
	float3 d;
	// Fills both vectors in the object's own space; they are turned into world space below.
	piece->GetEmitDirPos(p, d);
	const float3 front = object->frontdir;
	const float3 right = object->rightdir;
	const float3 up = object->updir;
	// z runs along the object's front, x along its right and y along its up vector. For an object
	// at (100, 0, 100) with front (0, 0, 1) and up (0, 1, 0), the point (0, 3, 4) becomes (100, 3,
	// 104).
	PushFloats(L, float3(object->pos) + front * p.z + right * p.x + up * p.y);
	// A direction is only rotated, so the object's position is not added. Six values are returned
	// in all.
	return 3 + PushFloats(L, front * d.z + right * d.x + up * d.y);
}

int GetSolidObjectPieceMatrix(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	if (piece == nullptr)
		return 0;
	const CMatrix44f& m = piece->GetModelSpaceMatrix();
	// The elements go out as 16 separate results in the order the matrix stores them.
	for (const float value : m.m)
		lua_pushnumber(L, value);
	return 16;
}

int GetSolidObjectPieceCollisionVolumeData(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* piece = PieceArg(L, object, 2);
	if (piece == nullptr || piece->colvol == nullptr)
		return 0;
	return LuaUtils::PushColVolData(L, piece->colvol);
}

int GetSolidObjectLastHitPiece(lua_State* L, const CSolidObject* object)
{
	const LocalModelPiece* hit = object->hitModelPieces[1];
	if (hit == nullptr)
		return 0;
	// Only a real `true` asks for the piece number. A missing argument or any other value, even 1,
	// gives the name.
	if (lua_isboolean(L, 2) && lua_toboolean(L, 2) != 0) {
		lua_pushnumber(L, static_cast<float>(hit->lmodelPieceIndex + 1));
	} else {
		const std::string& name = PieceName(*hit);
		lua_pushlstring(L, name.data(), name.size());
	}
	lua_pushnumber(L, static_cast<float>(object->pieceHitFrames[1]));
	return 2;
}

void PushPieceInfo(lua_State* L, const S3DModelPiece& piece)
{
	// Seven is the number of fields set below.
	lua_createtable(L, 0, 7);
	LuaPushNamedString(L, "name", piece.name);
	// A root piece gets a placeholder text, so `parent` is a string for every piece.
	if (piece.parent != nullptr)
		LuaPushNamedString(L, "parent", piece.parent->name);
	else
		LuaPushNamedString(L, "parent", "[null]");
	lua_pushliteral(L, "children");
	lua_createtable(L, static_cast<int>(piece.children.size()), 0);
	for (size_t i = 0; i < piece.children.size(); ++i) {
		lua_pushlstring(L, piece.children[i]->name.data(), piece.children[i]->name.size());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	lua_rawset(L, -3);
	LuaPushNamedBool(L, "isEmpty", !piece.HasGeometry());
	// Points at the piece's own vectors, so the three fields share one loop without copying them.
	const std::pair<const char*, const float3*> vectors[] = {
	    {"min", &piece.mins}, {"max", &piece.maxs}, {"offset", &piece.offset}};
	for (const auto& [key, v] : vectors) {
		lua_pushstring(L, key);
		PushPieceFloat3Table(L, *v);
		lua_rawset(L, -3);
	}
}

// Builds the name map from the model alone, with no object needed. As in GetSolidObjectPieceMap,
// the last piece of a repeated name is the one kept.
void PushModelPieceMap(lua_State* L, const S3DModel& model)
{
	lua_createtable(L, 0, static_cast<int>(model.GetPieceCount()));
	for (size_t i = 0; i < model.GetPieceCount(); ++i) {
		const std::string& name = model.GetPiece(i)->name;
		lua_pushlstring(L, name.data(), name.size());
		lua_pushnumber(L, static_cast<float>(i + 1));
		lua_rawset(L, -3);
	}
}
} // namespace LuaSyncedObjectPieces
