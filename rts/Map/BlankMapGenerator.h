// Builds a flat map for a start script that asks for one ("GAME\InitBlank"):
// a map file, a one-tile tile file and a map configuration from the base
// content's template, in a virtual archive named like the start script's map,
// which the archive scanner then knows like any other map. A short-lived
// object of the hosting side's server start, on that thread; the archive it
// makes lives until the process ends. Unsynced.
#pragma once

#include "System/type2.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CGameSetup;
class CVirtualFile;

class CBlankMapGenerator {
public:
	/// Reads the size, height and colour from the setup's map options; bad or out-of-range
	/// values keep their defaults.
	explicit CBlankMapGenerator(const CGameSetup* setup);

	/// Builds the archive and has the archive scanner scan it. Throws content_error when
	/// the base content lacks the map configuration template.
	void Generate();

	/// The text as a Lua string literal that reads back as exactly that text.
	static std::string EscapeLuaString(const std::string& text);

private:
	void ReadSize();
	void ReadHeight();
	void ReadColor();

	void GenerateMap();
	void GenerateQMF(CVirtualFile* fileQMF) const;
	void GenerateQMT(CVirtualFile* fileQMT) const;
	void GenerateMapInfo(CVirtualFile* fileMapInfo) const;

	static void AppendToBuffer(CVirtualFile* file, const void* data, int size);

	const CGameSetup* setup;
	/// In units of 128 height-map squares.
	int2 mapSize{1, 1};
	int32_t mapHeight = 50;
	std::string mapDescription;
	/// World coordinates (x, z) of the teams' start positions.
	std::vector<std::pair<int32_t, int32_t>> startPositions;
	/// r, g, b, a of the single ground tile.
	std::array<uint8_t, 4> mapColor{0, 255, 0, 255};
};
