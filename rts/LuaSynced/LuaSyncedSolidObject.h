// The placement, physics, collision and piece routines that the unit and the
// feature setters of the synced control table share: each takes the object its
// caller parsed (argument 1) and reads the arguments after it. Plain functions
// on the thread that runs the game's Lua code; every change is synced and
// takes effect at once.
#pragma once

struct lua_State;
class CSolidObject;
class CWorldObject;
struct LocalModelPiece;

namespace LuaSyncedSolidObject {
/// The velocity at index, index + 1, index + 2, each component held in [-1000, 1000].
void SetWorldObjectVelocity(lua_State* L, CWorldObject* object, int index);
void SetSolidObjectRotation(lua_State* L, CSolidObject* object);
void SetSolidObjectDirection(lua_State* L, CSolidObject* object, const char* caller);
void SetSolidObjectHeadingAndUpDir(lua_State* L, CSolidObject* object, const char* caller);
void SetSolidObjectPhysicalState(lua_State* L, CSolidObject* object);
/// True when the object is registered as blocking afterwards.
bool SetSolidObjectBlocking(lua_State* L, CSolidObject* object);
/// `leave` and `enter` take the object out of and back into the quad field around a move.
void SetSolidObjectMidAndAimPos(lua_State* L, CSolidObject* object, void (*leave)(CSolidObject*),
                                void (*enter)(CSolidObject*));
/// Radius and height as given (at least 1), the current ones for nil; the quad field
/// around a radius change as above.
void SetSolidObjectRadiusAndHeight(lua_State* L, CSolidObject* object, void (*leave)(CSolidObject*),
                                   void (*enter)(CSolidObject*));
void SetSolidObjectCollisionVolumeData(lua_State* L, CSolidObject* object);
void SetSolidObjectPieceCollisionVolumeData(lua_State* L, CSolidObject* object, const char* caller);
void SetSolidObjectPieceVisible(lua_State* L, CSolidObject* object);
/// Pushes the blocking flag, or nothing for an invalid piece or a non-table matrix; returns
/// the number of results.
int SetSolidObjectPieceMatrix(lua_State* L, CSolidObject* object);

/// The piece of the 1-based number, or null when there is none.
LocalModelPiece* PieceByNumber(CSolidObject* object, int number);
} // namespace LuaSyncedSolidObject
