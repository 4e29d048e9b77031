// The model piece reads that the unit and the feature reads of the synced API
// share, each taking an object its caller parsed and tested: the list and map
// of piece names, a piece's description, position, direction, emit point and
// matrix (argument 2 is the 1-based piece number), and the piece last hit.
// Plain functions on the thread that runs the game's Lua code; reading a
// piece may bring its cached parent transforms up to date, nothing else.
#pragma once

struct lua_State;
class CSolidObject;
struct LocalModelPiece;
struct S3DModel;
struct S3DModelPiece;

namespace LuaSyncedObjectPieces {
/// The piece of the 1-based number at index (a checked integer), or null.
const LocalModelPiece* PieceArg(lua_State* L, const CSolidObject* object, int index);
/// The root piece's number; nothing for an object without pieces.
int GetSolidObjectRootPiece(lua_State* L, const CSolidObject* object);
int GetSolidObjectPieceMap(lua_State* L, const CSolidObject* object);
int GetSolidObjectPieceList(lua_State* L, const CSolidObject* object);
/// The piece info table of the piece at argument 2; nothing for another number.
int GetSolidObjectPieceInfo(lua_State* L, const CSolidObject* object);
int GetSolidObjectPiecePosition(lua_State* L, const CSolidObject* object);
int GetSolidObjectPieceDirection(lua_State* L, const CSolidObject* object);
int GetSolidObjectPiecePosDir(lua_State* L, const CSolidObject* object);
int GetSolidObjectPieceMatrix(lua_State* L, const CSolidObject* object);
/// The ten collision volume values of the piece at argument 2.
int GetSolidObjectPieceCollisionVolumeData(lua_State* L, const CSolidObject* object);
/// The piece last hit (its name, or its number when argument 2 is true) and the frame.
int GetSolidObjectLastHitPiece(lua_State* L, const CSolidObject* object);
/// Pushes name, parent ("[null]" for the root), children, isEmpty, min, max and offset.
void PushPieceInfo(lua_State* L, const S3DModelPiece& piece);
/// Pushes a table of the model's piece names to their 1-based numbers (the later name wins).
void PushModelPieceMap(lua_State* L, const S3DModel& model);
} // namespace LuaSyncedObjectPieces
