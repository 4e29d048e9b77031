// The blocking and straight-line queries the hierarchical searches ask about a
// move definition's footprint: which objects stand under it, which squares it
// newly covers on a step, whether it touches an exit-only square, and whether
// it can go straight from one point to another. They read the ground blocking
// map and the yardmap status flags and keep no state, so any thread may call
// them while the maps are not being changed. Synced. They carry the names of
// the move math's queries so that callers switch over by name once those exist.
#pragma once

#include "System/float3.h"
#include "System/type2.h"

class CSolidObject;
struct MoveDef;

namespace HAPFS::MoveQueries {
/// The blocking bits (CMoveMath::BlockTypes) of the objects under the footprint centred on
/// square (x, z); a footprint square outside the map gives structure and outside-map bits.
/// The owner is not consulted.
unsigned IsBlockedNoSpeedModCheck(const MoveDef& md, int xSquare, int zSquare, const CSolidObject* owner,
                                  int threadNum);
/// The same for the squares the footprint newly covers when it moves from one square to another.
unsigned IsBlockedNoSpeedModCheckDiff(const MoveDef& md, int2 fromSquare, int2 toSquare, const CSolidObject* owner,
                                      int threadNum);
/// A hint that the blocking and terrain data of square (x, z) will be read soon; reads
/// nothing. Searches issue it for all neighbours of a node first so that the loads overlap.
void PrefetchSquare(const MoveDef& md, int xSquare, int zSquare);
/// Whether any square of the footprint centred on (x, z), clipped to the map, is exit-only.
bool IsInExitOnly(const MoveDef& md, int xSquare, int zSquare);
/// Whether the footprint can move in a straight line from start to end: every square the
/// line crosses is passable for the class and holds no structure under the footprint.
bool DoRawSearch(const MoveDef& md, const float3& startPos, const float3& endPos, int threadNum);
} // namespace HAPFS::MoveQueries
