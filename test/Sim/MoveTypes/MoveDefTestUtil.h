// Move definitions entered as classes only, for worlds without map
// information: what the map adds to them (the water costs, the checksum) is
// left out. Main test thread only.
#pragma once

#include "LuaHosting/LuaTable.h"
#include "Sim/MoveTypes/MoveDefHandler.h"

#include <climits>

/// Enters the first `limit` entries of a "MoveDefs" list after those already entered, each
/// with its slot as path type and its name in the name map.
inline void LoadMoveClasses(const LuaTable& moveDefs, int limit = INT_MAX)
{
	for (int num = 1; num <= limit && moveDefs.SubTable(num).IsValid(); ++num) {
		MoveDef& md = moveDefHandler.moveDefs[moveDefHandler.mdCounter];
		md = MoveDef(moveDefs.SubTable(num));
		md.pathType = moveDefHandler.mdCounter++;
		moveDefHandler.nameMap[MoveDefHandler::HashName(md.name)] = md.pathType;
	}
}
