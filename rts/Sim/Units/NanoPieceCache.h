// Which model pieces a builder or factory emits nano particles from: learned
// from its unit script's answers until they stop bringing new pieces, then
// picked at random with the synced generator. Also keeps a short history of
// whether particles were asked for. One per builder and factory. Synced;
// simulation thread only.
#pragma once

#include "System/creg/Creg.h"

#include <vector>

class CUnitScript;

class NanoPieceCache {
	CR_DECLARE_STRUCT(NanoPieceCache)

public:
	/// Consecutive answers without a new piece after which the script is not asked any more.
	static constexpr int MaxQueries = 30;
	/// Set by every GetNanoPiece call; the owner shifts the mask right once per update.
	static constexpr int BuildPowerBit = 0x4000;

	/// A model piece index, or -1 when no piece is known.
	int GetNanoPiece(CUnitScript* script);

	const std::vector<int>& GetNanoPieces() const { return nanoPieces; }
	int GetLastNanoPieceCount() const { return lastNanoPieceCnt; }
	int GetCurBuildPowerMask() const { return curBuildPowerMask; }
	void StepBuildPowerMask() { curBuildPowerMask >>= 1; }

	/// Empties the cache so that game code can fill it with pieces of its own choice.
	void ClearPieces()
	{
		nanoPieces.clear();
		lastNanoPieceCnt = 0;
	}
	/// Adds a model piece index and stops asking the script: from now on the pieces come
	/// from the cache alone. Only a non-empty cache stops the asking, so a draw never
	/// comes from an empty list.
	void AddFixedPiece(int modelPiece)
	{
		nanoPieces.push_back(modelPiece);
		lastNanoPieceCnt = FixedPieceCount;
	}
	/// The query count that marks a cache filled by game code.
	static constexpr int FixedPieceCount = 60;

private:
	std::vector<int> nanoPieces;
	int lastNanoPieceCnt = 0;
	int curBuildPowerMask = 0;
};
