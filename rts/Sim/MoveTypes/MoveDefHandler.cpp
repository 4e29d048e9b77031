/*
 * Turns the "MoveDefs" list of a Lua table into movement classes in a fixed array and folds their
 * values into one synced checksum. The handler's Init builds each entry through the table
 * constructor, gives it its slot index, indexes it by name hash and feeds its checksum into a
 * running CRC that also covers the map's terrain speeds and water values. The map information must
 * therefore be loaded before Init, and PostSimInit has to follow Init because it only narrows
 * flags the entries already carry. Kill resets the slot counter and the name index for the next
 * load.
 */
#include "Sim/MoveTypes/MoveDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Map/MapInfo.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/IPathManager.h"
#include "System/CRC.h"
#include "System/Exceptions.h"
#include "System/StringUtil.h"
#include "System/TarnelAssert.h"
#include "streflop/streflop_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

CR_BIND(MoveDef)
CR_REG_METADATA(MoveDef,
                (CR_MEMBER(name), CR_MEMBER(speedModClass), CR_MEMBER(terrainClass), CR_MEMBER(pathType),
                 CR_MEMBER(xsize), CR_MEMBER(xsizeh), CR_MEMBER(zsize), CR_MEMBER(zsizeh), CR_MEMBER(depth),
                 CR_MEMBER(depthModParams), CR_MEMBER(height), CR_MEMBER(maxSlope), CR_MEMBER(slopeMod),
                 CR_MEMBER(crushStrength), CR_MEMBER(waterline), CR_MEMBER(speedModMults), CR_MEMBER(heatMod),
                 CR_MEMBER(flowMod), CR_MEMBER(heatProduced), CR_MEMBER(followGround), CR_MEMBER(isSubmarine),
                 CR_MEMBER(isSubmersible), CR_MEMBER(overrideUnitWaterline), CR_MEMBER(avoidMobilesOnPath),
                 CR_MEMBER(allowTerrainCollisions), CR_MEMBER(allowDirectionalPathing), CR_MEMBER(allowRawMovement),
                 CR_MEMBER(preferShortestPath), CR_MEMBER(heatMapping), CR_MEMBER(flowMapping)))

CR_BIND(MoveDefHandler)
CR_REG_METADATA(MoveDefHandler, (CR_MEMBER(moveDefs), CR_MEMBER(nameMap), CR_MEMBER(mdCounter), CR_MEMBER(mdChecksum),
                                 CR_MEMBER(largestSize), CR_MEMBER(largestSizeH)))

MoveDefHandler moveDefHandler;

namespace {
constexpr float MaxFloat = std::numeric_limits<float>::max();

// The search is case-sensitive and relies on the constructor having lower-cased the name.
int SpeedModClassFromName(const std::string& name)
{
	// Short names would match nothing useful; the order of the tests decides
	// names like "boathover" (a boat) and "hovertank" (a hover).
	if (name.size() <= 3)
		return MoveDef::KBot;
	if (name.find("boat") != std::string::npos)
		return MoveDef::Ship;
	if (name.find("ship") != std::string::npos)
		return MoveDef::Ship;
	if (name.find("hover") != std::string::npos)
		return MoveDef::Hover;
	if (name.find("tank") != std::string::npos)
		return MoveDef::Tank;
	return MoveDef::KBot;
}

int SpeedModClassFromTable(const LuaTable& table, const std::string& name)
{
	// -1 doubles as "not given", so an entry that spells out -1 also gets its class from the name.
	// Other values are forced into the enum's range: -5 becomes Tank and 7 becomes Ship.
	const int value = table.GetInt("speedModClass", -1);
	if (value == -1)
		return SpeedModClassFromName(name);
	if (value < 0)
		return MoveDef::Tank;
	return std::min(value, static_cast<int>(MoveDef::Ship));
}

/// A slope limit in degrees as 1 - cos(1.5 * angle), the form the slope map is compared with.
float SlopeLimit(float degrees)
{
	// The 60 degree cap keeps the scaled angle at 90 degrees or less, so the result stays between
	// 0 and 1. For example, 15 degrees becomes 22.5 and gives about 0.076, while 60 becomes 90 and
	// gives 1.
	const float clamped = std::clamp(degrees, 0.0f, 60.0f);
	return 1.0f - math::cos((clamped * 1.5f) * (math::PI / 180.0f));
}

/// footprint sides count in 64 bits: 2 * footprint - 1 of a huge value must not wrap
std::int64_t FootprintSquares(const std::string& name, const char* key, int footprint)
{
	// The result is odd for every footprint, which leaves a centre square with equal halves on
	// both sides: 3 gives 5 squares. A footprint of 8192 gives 16383 and passes; 8193 gives 16385
	// and throws.
	const std::int64_t squares = std::int64_t(footprint) * 2 - 1;
	if (squares > MoveDef::MaxFootprintSquares) {
		throw content_error(fmt::format("[MoveDefHandler] MoveDef \"{}\": {} {} gives {} squares, more than the "
		                                "largest map side of {} squares; use a smaller footprint",
		                                name, key, footprint, squares, MoveDef::MaxFootprintSquares));
	}
	return squares;
}

// Copies the raw bytes and moves the caller's cursor past them. There is no bounds check here, so
// the caller's buffer must have room for the whole sequence.
template <typename T> void PutBytes(std::uint8_t*& out, const T& value)
{
	std::memcpy(out, &value, sizeof(T));
	out += sizeof(T);
}

void PutBool(std::uint8_t*& out, bool value)
{
	*out++ = value ? 1 : 0;
}
} // namespace

// The order of the steps matters: the speed class selects the depth, slope, waterline and height
// rules, maxSlope feeds the slopeMod default, and isSubmersible needs the final height and depth.
// pathType is left at 0 for the handler to fill in.
MoveDef::MoveDef(const LuaTable& table)
{
	name = StringToLower(table.GetString("name", ""));
	crushStrength = table.GetFloat("crushStrength", 10.0f);

	// The defaults of a million either way act as no limit, so a ground class without
	// maxWaterDepth may go to any realistic depth.
	const float minWaterDepth = table.GetFloat("minWaterDepth", -1000000.0f);
	const float maxWaterDepth = table.GetFloat("maxWaterDepth", 1000000.0f);

	speedModClass = SpeedModClassFromTable(table, name);

	const LuaTable depthModTable = table.SubTable("depthModParams");
	const LuaTable speedModMultsTable = table.SubTable("speedModMults");

	switch (speedModClass) {
	case Tank:
	case KBot: {
		depthModParams[DEPTHMOD_MIN_HEIGHT] = std::max(0.0f, depthModTable.GetFloat("minHeight", 0.0f));
		depthModParams[DEPTHMOD_MAX_HEIGHT] = depthModTable.GetFloat("maxHeight", MaxFloat);
		// The floor of 0.01 keeps the divisor in GetDepthMod above zero.
		depthModParams[DEPTHMOD_MAX_SCALE] = std::max(0.01f, depthModTable.GetFloat("maxScale", MaxFloat));
		depthModParams[DEPTHMOD_QUA_COEFF] = std::max(0.0f, depthModTable.GetFloat("quadraticCoeff", 0.0f));
		// linearCoeff wins over the entry's own depthMod key, and 0.1 applies when neither is
		// given.
		depthModParams[DEPTHMOD_LIN_COEFF] =
		    std::max(0.0f, depthModTable.GetFloat("linearCoeff", table.GetFloat("depthMod", 0.1f)));
		depthModParams[DEPTHMOD_CON_COEFF] = std::max(0.0f, depthModTable.GetFloat("constantCoeff", 1.0f));

		depth = maxWaterDepth;
		// a maximum below the minimum would make the depth window empty
		depthModParams[DEPTHMOD_MAX_HEIGHT] =
		    std::max(depthModParams[DEPTHMOD_MAX_HEIGHT], depthModParams[DEPTHMOD_MIN_HEIGHT]);
		maxSlope = SlopeLimit(table.GetFloat("maxSlope", 60.0f));
	} break;
	case Hover: {
		depth = maxWaterDepth;
		maxSlope = SlopeLimit(table.GetFloat("maxSlope", 15.0f));
	} break;
	default: {
		// ships ignore slopes: maxSlope keeps its default
		depth = minWaterDepth;
		isSubmarine = table.GetBool("subMarine", false);
	} break;
	}

	// Zero or negative multipliers are raised to 0.01. The fourth slot is not read from the table
	// and keeps its default of 0, yet it still counts in the checksum.
	speedModMults[1] = std::max(0.01f, speedModMultsTable.GetFloat("mobileBusyMult", 1.0f));
	speedModMults[0] = std::max(0.01f, speedModMultsTable.GetFloat("mobileIdleMult", 1.0f));
	speedModMults[2] = std::max(0.01f, speedModMultsTable.GetFloat("mobileMoveMult", 1.0f));

	avoidMobilesOnPath = table.GetBool("avoidMobilesOnPath", true);
	allowTerrainCollisions = table.GetBool("allowTerrainCollisions", true);
	allowRawMovement = table.GetBool("allowRawMovement", false);

	heatMapping = table.GetBool("heatMapping", false);
	flowMapping = table.GetBool("flowMapping", true);
	heatMod = table.GetFloat("heatMod", 0.25f / 60.0f);
	flowMod = table.GetFloat("flowMod", 1.0f);
	heatProduced = table.GetInt("heatProduced", 60);

	// The small addend avoids a division by zero on a slope limit of 0, where the default becomes
	// 4000. A limit of 1 gives about 4.
	slopeMod = table.GetFloat("slopeMod", 4.0f / (maxSlope + 0.001f));

	followGround = (speedModClass == Tank || speedModClass == KBot);

	switch (speedModClass) {
	case Tank:
	case KBot:
		terrainClass = (maxWaterDepth > 0.0f) ? 2 : ((minWaterDepth > 0.0f) ? 1 : 0);
		break;
	case Hover:
		terrainClass = 0;
		break;
	default:
		// A minimum depth of exactly 0 matches neither test and leaves the member's default of 2.
		if (minWaterDepth > 0.0f)
			terrainClass = 1;
		else if (minWaterDepth < 0.0f)
			terrainClass = 2;
		break;
	}

	const int fx = std::max(1, table.GetInt("footprintX", 1));
	// The default is the already clamped X value, so an entry that gives only footprintX gets a
	// square footprint.
	const int fz = std::max(1, table.GetInt("footprintZ", fx));
	xsize = static_cast<int>(FootprintSquares(name, "footprintX", fx));
	zsize = static_cast<int>(FootprintSquares(name, "footprintZ", fz));
	// Rounding down is exact for the tests that span centre minus half to centre plus half: 5
	// squares give 2, and 2 + 1 + 2 is 5 again.
	xsizeh = xsize / 2;
	zsizeh = zsize / 2;

	if (followGround) {
		// So large a value means no real ground height lies below the negated waterline, so
		// UpdateCheckCollisionQuery places these units on the ground itself.
		waterline = static_cast<float>(std::numeric_limits<std::int32_t>::max());
	} else {
		const int defWaterline = isSubmarine ? (xsize * SQUARE_SIZE) : ((speedModClass == Ship) ? 1 : 0);
		// in 64 bits: the magnitude of the smallest int does not fit an int
		waterline = static_cast<float>(std::llabs(table.GetInt("waterline", defWaterline)));
		overrideUnitWaterline = table.GetBool("overrideUnitWaterline", true);
	}

	const int defHeight = (speedModClass == KBot) ? (xsize * SQUARE_SIZE) : (xsize * 4);
	height = static_cast<float>(std::max(1, table.GetInt("height", defHeight)));

	// For ground classes depth is the deepest water allowed, so this asks whether the unit can be
	// fully covered: height 20 with depth 15 cannot, with depth 30 it can. DoRawSearch follows the
	// ground height only for classes with this flag.
	isSubmersible = isSubmarine || (followGround && height < depth);

	allowDirectionalPathing = table.GetBool("allowDirectionalPathing", false);
	preferShortestPath = table.GetBool("preferShortestPath", false);
}

// Writes field by field, which leaves out the name and any struct padding. The total is 7 ints
// (28), 16 floats from depth to speedModMults (64), heatMod, flowMod and heatProduced (12) and 11
// bools, 115 in all.
std::array<std::uint8_t, MoveDef::CheckSumBytes> MoveDef::GetCheckSumBytes() const
{
	std::array<std::uint8_t, CheckSumBytes> bytes{};
	std::uint8_t* out = bytes.data();

	for (const int v : {speedModClass, terrainClass, pathType, xsize, xsizeh, zsize, zsizeh})
		PutBytes(out, v);
	PutBytes(out, depth);
	for (const float v : depthModParams)
		PutBytes(out, v);
	for (const float v : {height, maxSlope, slopeMod, crushStrength, waterline})
		PutBytes(out, v);
	for (const float v : speedModMults)
		PutBytes(out, v);
	PutBytes(out, heatMod);
	PutBytes(out, flowMod);
	PutBytes(out, heatProduced);
	for (const bool b :
	     {followGround, isSubmarine, isSubmersible, overrideUnitWaterline, avoidMobilesOnPath, allowTerrainCollisions,
	      allowDirectionalPathing, allowRawMovement, preferShortestPath, heatMapping, flowMapping})
		PutBool(out, b);

	// Adding or removing a field above requires changing CheckSumBytes by the same number of
	// bytes.
	TARNEL_ASSERT(out == bytes.data() + bytes.size());
	return bytes;
}

std::uint32_t MoveDef::CalcCheckSum() const
{
	const auto bytes = GetCheckSumBytes();
	std::uint32_t sum = 0;
	// The position weight makes equal bytes count differently by place: a 1 in the first byte adds
	// 256, in the second 512. Zero bytes contribute nothing.
	for (std::uint32_t j = 0; j < bytes.size(); j++)
		sum ^= bytes[j] * ((j + 1) * 256u);
	return sum;
}

float MoveDef::GetDepthMod(float h) const
{
	if (h > -depthModParams[DEPTHMOD_MIN_HEIGHT])
		return 1.0f;
	if (h < -depthModParams[DEPTHMOD_MAX_HEIGHT])
		return 0.0f;

	const float d = -h;
	const float a = depthModParams[DEPTHMOD_QUA_COEFF];
	const float b = depthModParams[DEPTHMOD_LIN_COEFF];
	const float c = depthModParams[DEPTHMOD_CON_COEFF];
	const float v = a * d * d + b * d + c;
	return 1.0f / std::min(depthModParams[DEPTHMOD_MAX_SCALE], std::max(0.01f, v));
}

// A 5 by 5 footprint gives sqrt(50) / 2, about 3.54 squares, the radius of the circle through its
// corners.
float MoveDef::CalcFootPrintMinExteriorRadius(float scale) const
{
	const float x = static_cast<float>(xsize);
	const float z = static_cast<float>(zsize);
	return (math::sqrt(x * x + z * z) * 0.5f) * SQUARE_SIZE * scale;
}

float MoveDef::CalcFootPrintMaxInteriorRadius(float scale) const
{
	return (static_cast<float>(std::max(xsize, zsize)) * 0.5f) * SQUARE_SIZE * scale;
}

// A 5 by 3 footprint gives 2 / 8 = 0.25. The sizes must be set, since a default-constructed
// definition would divide zero by zero.
float MoveDef::CalcFootPrintAxisStretchFactor() const
{
	return static_cast<float>(std::abs(xsize - zsize)) / static_cast<float>(xsize + zsize);
}

std::uint32_t MoveDefHandler::HashName(const std::string& name)
{
	std::uint32_t h = 5381;
	for (const char c : name) {
		if (c == '\0')
			break;
		// Going through signed char gives the same hash on platforms where plain char is unsigned:
		// byte 0xE9 counts as -23 everywhere. "a" hashes to 5381 * 33 + 97 = 177670.
		h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
	}
	return h;
}

void MoveDefHandler::Init(LuaParser* defsParser)
{
	Init(defsParser->GetRoot());
}

void MoveDefHandler::Init(const LuaTable& rootTable)
{
	TARNEL_ASSERT_MSG(mapInfo != nullptr, "move definitions need the map information");

	const LuaTable rootMoveDefs = rootTable.SubTable("MoveDefs");
	if (!rootMoveDefs.IsValid())
		throw content_error("[MoveDefHandler] error loading MoveDef entries");
	if (rootMoveDefs.GetLength() > MaxMoveDefs)
		throw content_error("[MoveDefHandler] too many MoveDef entries");

	// The CRC depends on the order of its input, so machines that compare digests must feed the
	// same values in the same sequence.
	CRC crc;
	for (const CMapInfo::TerrainType& tt : mapInfo->terrainTypes) {
		crc.Update(&tt.tankSpeed, sizeof(float));
		crc.Update(&tt.kbotSpeed, sizeof(float));
		crc.Update(&tt.hoverSpeed, sizeof(float));
		crc.Update(&tt.shipSpeed, sizeof(float));
	}

	nameMap.clear();
	nameMap.reserve(static_cast<std::size_t>(std::max(0, rootMoveDefs.GetLength())));

	// The length only hints: a table with holes or a metatable may hold more
	// consecutive entries than it reports, and the array has 256 slots.
	for (int num = 1; mdCounter < MaxMoveDefs; num++) {
		const LuaTable moveDefTable = rootMoveDefs.SubTable(num);
		// Lua lists start at 1, and the first missing index ends the load, so entries behind a
		// hole are not read.
		if (!moveDefTable.IsValid())
			break;

		MoveDef& md = moveDefs[mdCounter];
		// If the constructor throws, the slot and the counter are still unchanged, but entries
		// loaded before it remain.
		md = MoveDef(moveDefTable);
		// the entry's list index after a Kill; the slot's index in any case
		md.pathType = mdCounter;

		// When two names hash alike, the later entry takes over the lookup; the earlier one stays
		// reachable by its path type.
		nameMap[HashName(md.name)] = md.pathType;
		mdCounter++;

		largestSize = std::max(largestSize, std::max(md.xsize, md.zsize));
		largestSizeH = std::max(largestSizeH, std::max(md.xsizeh, md.zsizeh));

		// pathType is among the summed bytes and must be set by now, which also makes the digest
		// depend on the order of the list.
		crc.Update(md.CalcCheckSum());
	}

	// water damage of one 15-frame interval
	const float waterDamage = mapInfo->water.damage;
	CMoveMath::noHoverWaterMove = (waterDamage >= 10000.0f);
	// Damage 0 gives 1 and damage 10 gives 0.5. From 1000 on the factor is 0, and from 10000 on
	// the hover flag is set as well.
	CMoveMath::waterDamageCost = (waterDamage >= 1000.0f) ? 0.0f : (1.0f / (waterDamage * 0.1f + 1.0f));

	crc.Update(&CMoveMath::waterDamageCost, sizeof(float));
	crc.Update(static_cast<std::uint32_t>(CMoveMath::noHoverWaterMove ? 1 : 0));

	mdChecksum = crc.GetDigest();
}

// Flags can only be cleared here, and without a path manager both are cleared for every slot. The
// digest was taken in Init, so it reflects the flags as the entries asked for them.
void MoveDefHandler::PostSimInit()
{
	const bool directional = (pathManager != nullptr) && pathManager->AllowDirectionalPathing();
	const bool shortest = (pathManager != nullptr) && pathManager->AllowShortestPath();

	for (MoveDef& md : moveDefs) {
		md.allowDirectionalPathing = md.allowDirectionalPathing && directional;
		md.preferShortestPath = md.preferShortestPath && shortest;
	}
}

void MoveDefHandler::Kill()
{
	// The slots keep their old contents until Init overwrites them, so pointers handed out earlier
	// still point into the array but may then show another definition.
	nameMap.clear();
	mdCounter = 0;
	mdChecksum = 0;
}

// Stored names are lower case, so pass the name that way. Only hashes are compared, not the text.
MoveDef* MoveDefHandler::GetMoveDefByName(const std::string& name)
{
	const auto it = nameMap.find(HashName(name));
	return (it != nameMap.end()) ? &moveDefs[it->second] : nullptr;
}

const MoveDef* MoveDefHandler::GetMoveDefByName(const std::string& name) const
{
	const auto it = nameMap.find(HashName(name));
	return (it != nameMap.end()) ? &moveDefs[it->second] : nullptr;
}
