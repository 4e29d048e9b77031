#include "Sim/Units/NanoPieceCache.h"

#include "Sim/Units/Scripts/UnitScript.h"
#include "System/GlobalRNG.h"

#include <algorithm>

CR_BIND(NanoPieceCache)
CR_REG_METADATA(NanoPieceCache, (CR_MEMBER(nanoPieces), CR_MEMBER(lastNanoPieceCnt), CR_MEMBER(curBuildPowerMask)))

int NanoPieceCache::GetNanoPiece(CUnitScript* script)
{
	curBuildPowerMask |= BuildPowerBit;

	// Drawn on every call with a non-empty cache, also while the script is still asked,
	// so the synced generator advances alike everywhere.
	int cached = -1;
	if (!nanoPieces.empty())
		cached = nanoPieces[gsRNG.NextInt(static_cast<uint32_t>(nanoPieces.size()))];

	if (lastNanoPieceCnt > MaxQueries)
		return cached;

	const int scriptPiece = script->QueryNanoPiece();
	const int modelPiece = script->ScriptToModel(scriptPiece);
	if (!script->PieceExists(scriptPiece)) {
		++lastNanoPieceCnt;
		return cached;
	}
	if (std::find(nanoPieces.begin(), nanoPieces.end(), modelPiece) != nanoPieces.end()) {
		++lastNanoPieceCnt;
		return modelPiece;
	}
	nanoPieces.push_back(modelPiece);
	lastNanoPieceCnt = 0;
	return modelPiece;
}
