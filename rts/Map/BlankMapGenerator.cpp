/*
 * Turns a start script's map options into a flat, single-coloured map held in a virtual archive.
 * The constructor reads size, height and colour into members that already hold defaults. Generate
 * then sets the description and start positions, fills the buffers of the binary map file, the Lua
 * configuration and the tile file, and has the archive scanned last. The setup is kept by pointer
 * and read again while generating, so it must outlive this object.
 */
#include "Map/BlankMapGenerator.h"

#include "Records/Setup/GameSetup.h"
#include "Map/QMF/QMFMapFile.h"
#include "System/ContainerUtil.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <squish.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {
constexpr const char* TemplatePath = "mapgenerator/mapinfo_template.lua";
constexpr const char* GeneratedQMF = "maps/generated.qmf";
constexpr const char* GeneratedQMT = "maps/generated.qmt";
constexpr const char* GeneratedQMTName = "generated.qmt";
constexpr int32_t SquaresPerSizeUnit = 128;
// The fields after the magic take 76 bytes (seven ints, two floats, six offsets, four ints of
// extra header), so this offset holds only with a 16-byte magic. Adding a header field means
// changing it too.
constexpr int32_t GrassMapOffset = 92;

const std::string* FindOption(const CGameSetup::OptionMap& options, const std::string& key)
{
	return Quenor::map_try_get(options, key);
}

/// The option's text when it is a plain finite decimal number; the map configuration
/// gets it unchanged, so nothing else may pass.
bool IsNumberText(const std::string& text)
{
	// The character filter keeps out forms strtod would accept, such as "nan", "inf", hexadecimal
	// and leading blanks. The end check below then rejects "1-2", where parsing stops early, and
	// isfinite rejects "1e999".
	if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
		return false;
	char* end = nullptr;
	const double value = std::strtod(text.c_str(), &end);
	return end == text.c_str() + text.size() && std::isfinite(value);
}

void AppendInt(std::vector<uint8_t>& buffer, int32_t value)
{
	// Shifting an unsigned copy writes the low byte first whatever the host's byte order:
	// 0x01020304 becomes 04 03 02 01.
	const uint32_t bits = static_cast<uint32_t>(value);
	for (int shift = 0; shift < 32; shift += 8)
		buffer.push_back(static_cast<uint8_t>(bits >> shift));
}

void AppendFloat(std::vector<uint8_t>& buffer, float value)
{
	uint32_t bits = 0;
	std::memcpy(&bits, &value, sizeof(bits));
	AppendInt(buffer, static_cast<int32_t>(bits));
}

/// Replaces every "${KEY}" whose key is listed, in one pass over the template, so that a
/// replacement never becomes a placeholder itself.
std::string ReplacePlaceholders(const std::string& text, const std::map<std::string, std::string>& values)
{
	std::string result;
	result.reserve(text.size());
	size_t pos = 0;
	while (pos < text.size()) {
		const size_t open = text.find("${", pos);
		const size_t close = (open == std::string::npos) ? std::string::npos : text.find('}', open + 2);
		// With no further "${", or one that is never closed, the rest of the text is copied as it
		// stands.
		if (close == std::string::npos) {
			result.append(text, pos, std::string::npos);
			break;
		}
		result.append(text, pos, open - pos);
		const auto it = values.find(text.substr(open + 2, close - open - 2));
		if (it != values.end()) {
			result += it->second;
			pos = close + 1;
		} else {
			// An unknown key emits just its "${" and the scan resumes right behind it, so a listed
			// key further in is still found: in "${A ${NAME}" the first try looks up "A ${NAME",
			// the second finds NAME.
			result += "${";
			pos = open + 2;
		}
	}
	return result;
}
} // namespace

CBlankMapGenerator::CBlankMapGenerator(const CGameSetup* setup) : setup(setup)
{
	for (const auto& [key, value] : setup->mapOptions)
		LOG("[MapGen::%s] mapOpt<%s,%s>", "CBlankMapGenerator", key.c_str(), value.c_str());
	for (const auto& [key, value] : setup->modOptions)
		LOG("[MapGen::%s] modOpt<%s,%s>", "CBlankMapGenerator", key.c_str(), value.c_str());

	ReadSize();
	ReadHeight();
	ReadColor();
}

void CBlankMapGenerator::ReadSize()
{
	const CGameSetup::OptionMap& options = setup->mapOptions;
	const std::string* sizeX = FindOption(options, "blank_map_x");
	const std::string* sizeZ = FindOption(options, "blank_map_y");
	// Each axis falls back to its second option name on its own, but the size changes only when
	// both axes are found.
	if (sizeX == nullptr)
		sizeX = FindOption(options, "new_map_x");
	if (sizeZ == nullptr)
		sizeZ = FindOption(options, "new_map_y");
	if (sizeX == nullptr || sizeZ == nullptr)
		return;

	try {
		// the options count units of 64 squares, the map file 128
		const int x = std::stoi(*sizeX);
		const int z = std::stoi(*sizeZ);
		// Halving rounds down, so 5 gives 2 units or 256 squares, and 1 would give an empty map.
		if (x <= 1 || z <= 1)
			return;

		const int64_t maxSize = CQMFMapFile::GetMaxMapSize();
		if (int64_t(x / 2) * SquaresPerSizeUnit > maxSize || int64_t(z / 2) * SquaresPerSizeUnit > maxSize) {
			LOG_L(L_WARNING,
			      "[MapGen::%s] map size %dx%d exceeds %lld squares a side (setting MaxMapSizeSquares); "
			      "keeping the default size",
			      "CBlankMapGenerator", (x / 2) * SquaresPerSizeUnit, (z / 2) * SquaresPerSizeUnit,
			      static_cast<long long>(maxSize));
			return;
		}
		// Assigned last and for both axes at once, so a failed parse of either leaves the default
		// size whole. The exceptions std::stoi throws, for text without a number and for values
		// past int, both derive from logic_error.
		mapSize = int2(x / 2, z / 2);
	} catch (const std::logic_error&) {
	}
}

void CBlankMapGenerator::ReadHeight()
{
	const std::string* height = FindOption(setup->mapOptions, "blank_map_height");
	if (height == nullptr)
		return;
	try {
		mapHeight = std::stoi(*height);
	} catch (const std::logic_error&) {
	}
}

void CBlankMapGenerator::ReadColor()
{
	const CGameSetup::OptionMap& options = setup->mapOptions;
	const std::string* texts[3] = {FindOption(options, "blank_map_color_r"), FindOption(options, "blank_map_color_g"),
	                               FindOption(options, "blank_map_color_b")};
	// The colour needs all three channels; alpha is not an option and stays as initialised.
	if (texts[0] == nullptr || texts[1] == nullptr || texts[2] == nullptr)
		return;
	try {
		for (int c = 0; c < 3; ++c)
			mapColor[c] = static_cast<uint8_t>(std::stoi(*texts[c]));
	} catch (const std::logic_error&) {
	}
}

// GenerateMap must run first because GenerateMapInfo reads the description and start positions it
// sets. It appends the positions without clearing, so call this once per object. The scan comes
// last, when the files have their contents.
void CBlankMapGenerator::Generate()
{
	CVirtualArchive* archive = virtualArchiveFactory->AddArchive(setup->mapName);

	GenerateMap();

	GenerateQMF(archive->GetFilePtr(archive->AddFile(GeneratedQMF)));
	GenerateMapInfo(archive->GetFilePtr(archive->AddFile("mapinfo.lua")));
	GenerateQMT(archive->GetFilePtr(archive->AddFile(GeneratedQMT)));

	archiveScanner->ScanArchive(setup->mapName + "." + virtualArchiveFactory->GetDefaultExtension(), false);
}

void CBlankMapGenerator::GenerateMap()
{
	mapDescription = "Blank Map";
	// Both positions lie inside even the smallest map, whose 128 squares of 8 world units make
	// 1024 a side.
	startPositions.emplace_back(20, 20);
	startPositions.emplace_back(500, 500);
}

// Computes every section offset first, then appends the sections in that same order; the two must
// change together, since nothing checks an offset against the buffer. For the default 1 x 1 size:
// grass at 92, heights at 1116, types at 34398, tiles at 38494, metal at 42616, features at 46712,
// and 46720 bytes in all.
void CBlankMapGenerator::GenerateQMF(CVirtualFile* fileQMF) const
{
	const int64_t mapx = int64_t(mapSize.x) * SquaresPerSizeUnit;
	const int64_t mapy = int64_t(mapSize.y) * SquaresPerSizeUnit;
	const int64_t grassBytes = (mapx / 4) * (mapy / 4);
	const int64_t typeBytes = (mapx / 2) * (mapy / 2);
	// Heights belong to square corners, hence one more than the squares on each axis: 129 x 129
	// for 128 squares.
	const int64_t corners = (mapx + 1) * (mapy + 1);
	const int64_t tileIndices = mapx * mapy / 16;
	const int64_t tileSectionBytes = 4 * 3 + int64_t(std::strlen(GeneratedQMTName)) + 1 + 4 * tileIndices;

	const int64_t heightMapOffset = GrassMapOffset + grassBytes;
	const int64_t typeMapOffset = heightMapOffset + 2 * corners;
	const int64_t tilesOffset = typeMapOffset + typeBytes;
	const int64_t metalMapOffset = tilesOffset + tileSectionBytes;
	const int64_t featuresOffset = metalMapOffset + typeBytes;

	std::vector<uint8_t>& out = fileQMF->buffer;
	// Assigned rather than inserted after reserve(): GCC's optimiser loses the
	// reserved capacity there and reports an overflow that cannot happen.
	out.assign(QMFMagic, QMFMagic + sizeof(QMFMagic));
	out.reserve(featuresOffset + 8);
	for (const int64_t v : {int64_t(1), int64_t(0), mapx, mapy, int64_t(8), int64_t(8), int64_t(32)})
		AppendInt(out, static_cast<int32_t>(v));
	AppendFloat(out, static_cast<float>(mapHeight));
	AppendFloat(out, static_cast<float>(mapHeight));
	// no minimap: offset 0
	for (const int64_t v : {heightMapOffset, typeMapOffset, tilesOffset, int64_t(0), metalMapOffset, featuresOffset})
		AppendInt(out, static_cast<int32_t>(v));

	// one extra header, the grass map's; its size field counts the offset alone
	for (const int32_t v : {1, 4, QMFExtraHeaderGrass, GrassMapOffset})
		AppendInt(out, v);
	out.resize(out.size() + grassBytes, 0);

	// with min == max every sample gives mapHeight
	const uint16_t sample = static_cast<uint16_t>(mapHeight);
	for (int64_t i = 0; i < corners; ++i) {
		out.push_back(static_cast<uint8_t>(sample));
		out.push_back(static_cast<uint8_t>(sample >> 8));
	}
	out.resize(out.size() + typeBytes, 0);

	for (const int32_t v : {1, 1, 1})
		AppendInt(out, v);
	// The name is copied with its terminating zero, which tileSectionBytes counts as the + 1;
	// without it the metal and feature offsets would be one byte off.
	out.insert(out.end(), GeneratedQMTName, GeneratedQMTName + std::strlen(GeneratedQMTName) + 1);
	// One four-byte index per 4 x 4 squares, all zero, so the whole ground uses the first tile.
	out.resize(out.size() + 4 * tileIndices, 0);

	out.resize(out.size() + typeBytes, 0);
	// These two ints are the 8 bytes reserved beyond featuresOffset.
	AppendInt(out, 0);
	AppendInt(out, 0);
}

// A tile of one colour needs just one compressed 4 x 4 pixel block, repeated for every block of
// every mip level.
void CBlankMapGenerator::GenerateQMT(CVirtualFile* fileQMT) const
{
	uint8_t rgba[16 * 4];
	for (int p = 0; p < 16; ++p)
		std::memcpy(&rgba[p * 4], mapColor.data(), 4);
	uint8_t block[8];
	squish::Compress(rgba, block, squish::kDxt1);

	std::vector<uint8_t> header(QMTMagic, QMTMagic + sizeof(QMTMagic));
	for (const int32_t v : {1, 1, 32, 1})
		AppendInt(header, v);

	// AppendToBuffer only adds at the end, so the buffer is emptied first.
	fileQMT->buffer.clear();
	AppendToBuffer(fileQMT, header.data(), static_cast<int>(header.size()));
	// the 64, 16, 4 and 1 blocks of the mip levels 32, 16, 8 and 4
	for (int b = 0; b < QMTTileBytes / 8; ++b)
		AppendToBuffer(fileQMT, block, sizeof(block));
}

void CBlankMapGenerator::GenerateMapInfo(CVirtualFile* fileMapInfo) const
{
	CFileHandler fh(TemplatePath, "prMmeb");
	std::string mapinfo;
	if (!fh.FileExists() || !fh.LoadStringData(mapinfo))
		throw content_error(std::string("Error generating map: ") + TemplatePath + " not found");

	std::string startPosText;
	for (size_t k = 0; k < startPositions.size(); ++k) {
		// Yields entries such as "[0] = {startPos = {x = 20, z = 20}}," numbered from 0; Lua
		// accepts the trailing comma in a table.
		startPosText += "[" + std::to_string(k) + "] = {startPos = {x = " + std::to_string(startPositions[k].first) +
		                ", z = " + std::to_string(startPositions[k].second) + "}},";
	}

	const CGameSetup::OptionMap& options = setup->mapOptions;
	// An absent option and an empty one both come back as empty text, so the helpers below treat
	// them alike.
	const auto option = [&](const std::string& key) {
		const std::string* value = FindOption(options, "blank_map_" + key);
		return (value != nullptr) ? *value : std::string();
	};
	const auto numberOption = [&](const std::string& key, const std::string& def) {
		const std::string value = option(key);
		if (value.empty())
			return def;
		// The text goes into the Lua source without quotes, so only a checked number may pass;
		// otherwise an option could insert Lua code.
		if (IsNumberText(value))
			return value;
		LOG_L(L_WARNING, "[MapGen::%s] map option blank_map_%s=\"%s\" is not a number; using %s", "GenerateMapInfo",
		      key.c_str(), value.c_str(), def.c_str());
		return def;
	};
	const auto textureOption = [&](const std::string& key) {
		const std::string value = option(key);
		// An unset texture becomes the bare word nil, while a set one becomes a quoted literal.
		return value.empty() ? std::string("nil") : EscapeLuaString(value);
	};

	std::string scales;
	std::string mults;
	for (int k = 1; k <= 4; ++k) {
		const char* sep = (k == 1) ? "" : ", ";
		scales += sep + numberOption("splattexscale" + std::to_string(k), "0.02");
		mults += sep + numberOption("splattexmult" + std::to_string(k), "1.0");
	}

	// Values are finished Lua source: strings already carry their quotes and escapes.
	const std::map<std::string, std::string> values = {
	    {"NAME", EscapeLuaString(setup->mapName)},
	    {"DESCRIPTION", EscapeLuaString(mapDescription)},
	    {"START_POSITIONS", startPosText},
	    {"SPLAT_TEXSCALES", scales},
	    {"SPLAT_TEXMULTS", mults},
	    {"SPLAT_DETAIL_TEX", textureOption("splatdetailtex")},
	    {"SPLAT_DISTR_TEX", textureOption("splatdistr")},
	    {"SPLAT_DETAIL_NORMAL_TEX_1", textureOption("splatdetailnormaltex1")},
	    {"SPLAT_DETAIL_NORMAL_TEX_2", textureOption("splatdetailnormaltex2")},
	    {"SPLAT_DETAIL_NORMAL_TEX_3", textureOption("splatdetailnormaltex3")},
	    {"SPLAT_DETAIL_NORMAL_TEX_4", textureOption("splatdetailnormaltex4")},
	    {"SPLAT_DETAIL_NORMAL_DIFFUSE_ALPHA", StringToBool(option("splatdetailnormaldiffusealpha")) ? "true" : "false"},
	};
	mapinfo = ReplacePlaceholders(mapinfo, values);

	fileMapInfo->buffer.clear();
	AppendToBuffer(fileMapInfo, mapinfo.data(), static_cast<int>(mapinfo.size()));
}

std::string CBlankMapGenerator::EscapeLuaString(const std::string& text)
{
	std::string literal = "\"";
	for (const char c : text) {
		// A bare quote would end the literal early, and Lua does not allow a raw line break inside
		// a quoted string. Other bytes pass unchanged.
		switch (c) {
		case '\\':
		case '"':
			literal += '\\';
			literal += c;
			break;
		case '\n':
			literal += "\\n";
			break;
		case '\r':
			literal += "\\r";
			break;
		case '\0':
			// three digits, so that a digit after it is not read as part of the escape
			literal += "\\000";
			break;
		default:
			literal += c;
			break;
		}
	}
	return literal + "\"";
}

void CBlankMapGenerator::AppendToBuffer(CVirtualFile* file, const void* data, int size)
{
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	file->buffer.insert(file->buffer.end(), bytes, bytes + size);
}
