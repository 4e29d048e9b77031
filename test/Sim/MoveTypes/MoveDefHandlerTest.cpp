/*
 * Loads movement definitions from Lua text into a handler and checks the slots, names, limits,
 * checksums and saved form that result. A test first loads a flat map, because Init also reads the
 * map's terrain speeds and water damage, then passes the definitions through the parser to the
 * handler. Tests that load repeatedly take a new handler or call Kill in between. The water values
 * in CMoveMath and the pathManager pointer are shared by the whole program, so each Init
 * overwrites the former, and a test that redirects the latter must put it back.
 */
#include "Sim/MoveTypes/MoveDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "Map/MapInfo.h"
#include "Map/MapTestUtil.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/IPathManager.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {
/// A handler of its own over a small loaded map whose "mapinfo.lua" is `config`.
class MoveDefHandlerTest : public CLoadedMapTest {
protected:
	void LoadFlatMap(const std::string& config = "return {}")
	{
		LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(1000); }), config);
	}

	/// Runs handler.Init on the definitions `defs` (a Lua table constructor).
	void Init(const std::string& defs)
	{
		// The source is Lua text without a file, and "return" turns the bare table into a script.
		// A failed ASSERT leaves only this helper, so the calling test would go on with a handler
		// that was never initialised.
		LuaParser parser("return " + defs, "", 0);
		ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
		handler->Init(&parser);
	}

	/// A "MoveDefs" list of `count` entries named md1, md2, ...
	static std::string ListOf(int count)
	{
		std::string list = "{MoveDefs = {";
		// Footprints run through 1 to 7: md1 gets 2, md5 gets 6, md6 gets 7 and md7 starts again
		// at 1. KillLetsTheNextLoadStartAtTheFirstSlot relies on the 6 of md5.
		for (int i = 1; i <= count; i++)
			list += "{name = 'md" + std::to_string(i) + "', footprintX = " + std::to_string(i % 7 + 1) + "},";
		return list + "}}";
	}

	std::unique_ptr<MoveDefHandler> handler = std::make_unique<MoveDefHandler>();
};

// Answers only the two questions that PostSimInit asks of a path manager, with fixed values.
// Everything else is inherited from IPathManager.
class SPathManagerStub : public IPathManager {
public:
	SPathManagerStub(bool directional, bool shortest) : directional(directional), shortest(shortest) {}
	bool AllowDirectionalPathing() override { return directional; }
	bool AllowShortestPath() override { return shortest; }
	bool directional;
	bool shortest;
};
} // namespace

TEST_F(MoveDefHandlerTest, LoadsTheListInOrderAndFindsLowerCaseNames)
{
	LoadFlatMap();
	Init("{MoveDefs = {{name = 'TANK2', footprintX = 2}, {name = 'hover3', footprintX = 3, footprintZ = 1},"
	     " {name = 'tank2', footprintX = 4}, 'stop', {name = 'never'}}}");

	ASSERT_EQ(handler->GetNumMoveDefs(), 3u) << "loading stops at the first entry that is no table";
	// pathType is the index into moveDefs, so a definition's slot can be found from the number it
	// carries.
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(handler->moveDefs[i].pathType, i);

	EXPECT_EQ(handler->GetMoveDefByName("hover3"), &handler->moveDefs[1]);
	EXPECT_EQ(handler->GetMoveDefByName("HOVER3"), nullptr) << "lookups do not lower-case";
	EXPECT_EQ(handler->GetMoveDefByName("tank2"), &handler->moveDefs[2]) << "a later duplicate wins";
	EXPECT_EQ(handler->moveDefs[0].name, "tank2") << "both duplicates keep their slots";
	EXPECT_EQ(handler->GetMoveDefByName("never"), nullptr);

	// The widest footprint is 4, which becomes 2 * 4 - 1 = 7 squares. The half size is 7 / 2 = 3,
	// rounded down.
	EXPECT_EQ(handler->largestSize, 7);
	EXPECT_EQ(handler->largestSizeH, 3);
}

TEST_F(MoveDefHandlerTest, ListLimitsAndMissingList)
{
	LoadFlatMap();
	// A list of 256 entries fills every slot, with path types 0 to 255. One more entry is an
	// error, not a shortened list.
	EXPECT_NO_THROW(Init(ListOf(256)));
	EXPECT_EQ(handler->GetNumMoveDefs(), 256u);
	EXPECT_EQ(handler->moveDefs[255].name, "md256");
	EXPECT_EQ(handler->GetMoveDefByName("md256")->pathType, 255);

	struct Case {
		std::string defs;
		const char* error;
	};
	const Case cases[] = {
	    {ListOf(257), "[MoveDefHandler] too many MoveDef entries"},
	    {"{}", "[MoveDefHandler] error loading MoveDef entries"},
	    {"{MoveDefs = 'tank'}", "[MoveDefHandler] error loading MoveDef entries"},
	};
	for (const Case& c : cases) {
		// Each row gets a new handler, so the count of 0 afterwards shows that a failed load
		// leaves no definitions behind.
		handler = std::make_unique<MoveDefHandler>();
		EXPECT_EQ(ContentErrorOf([&] { Init(c.defs); }), c.error);
		EXPECT_EQ(handler->GetNumMoveDefs(), 0u);
	}
}

TEST_F(MoveDefHandlerTest, StopsAtTheLastSlotWhenTheListHidesItsLength)
{
	// A metatable makes the list report length 0 while it answers every index.
	LoadFlatMap();
	// A reported length of 0 passes the check for too many entries, and no index ever ends the
	// list. The loop therefore has to stop by itself at the slot limit, or it would write past the
	// array.
	Init("{MoveDefs = setmetatable({}, {__index = function(t, i) return {name = 'md' .. i} end})}");
	EXPECT_EQ(handler->GetNumMoveDefs(), 256u);
	EXPECT_EQ(handler->moveDefs[255].name, "md256");
}

TEST_F(MoveDefHandlerTest, WaterDamageSetsTheMoveMathWaterValues)
{
	struct Case {
		const char* damagePerSecond;
		float wantCost;
		bool wantNoHover;
	};
	// Below 2000 the cost is 1 / (1 + damage / 20): 20 gives 1 / 2, and 1998 gives 1 / 100.9. From
	// 2000 on it is 0, and from 20000 on hovercraft are barred from water as well. The rows sit on
	// both sides of each limit.
	const Case cases[] = {
	    {"0", 1.0f, false},    {"20", 0.5f, false},    {"1998", 1.0f / 100.9f, false},
	    {"2000", 0.0f, false}, {"19998", 0.0f, false}, {"20000", 0.0f, true},
	};
	for (const Case& c : cases) {
		LoadFlatMap(std::string("return {water = {damage = ") + c.damagePerSecond + "}}");
		handler = std::make_unique<MoveDefHandler>();
		// An empty list is enough, since Init sets the water values even when there is no
		// definition to load.
		Init("{MoveDefs = {}}");
		EXPECT_FLOAT_EQ(CMoveMath::waterDamageCost, c.wantCost) << c.damagePerSecond;
		EXPECT_EQ(CMoveMath::noHoverWaterMove, c.wantNoHover) << c.damagePerSecond;
	}
}

TEST_F(MoveDefHandlerTest, ChecksumsMatchAnIndependentLayoutAndCrc)
{
	TARNEL_REQUIRE_ORACLES("python3");
	// A damage of 30 gives a cost of 1 / 2.5 = 0.4, so the water part of the checksum differs from
	// its default of 1. The terrain entries change the tank, ship and kbot speeds.
	LoadFlatMap("return {water = {damage = 30},"
	            " terrainTypes = {[0] = {moveSpeeds = {tank = 0.5, ship = 2}}, [255] = {moveSpeeds = {kbot = 0}}}}");
	Init("{MoveDefs = {{name = 'tank', footprintX = 3, maxSlope = 25, crushStrength = 50},"
	     " {name = 'hover', allowRawMovement = true, heatMapping = true},"
	     " {name = 'sub', speedModClass = 3, subMarine = true, minWaterDepth = 15, footprintZ = 2}}}");
	ASSERT_EQ(handler->GetNumMoveDefs(), 3u);

	// The oracle packs every definition's fields in their documented order from their
	// printed values, XOR-sums the bytes and runs zlib's CRC-32 over the whole stream.
	std::ostringstream input;
	// Nine significant digits are enough to read a float back with exactly the same bits. With
	// fewer, the oracle would pack other bytes and its sums would differ.
	input.precision(9);
	// The order of the records matters, as the CRC runs on from one to the next: all terrain
	// types, then the definitions by slot, then the water values.
	for (const CMapInfo::TerrainType& tt : mapInfo->terrainTypes)
		input << "T " << tt.tankSpeed << ' ' << tt.kbotSpeed << ' ' << tt.hoverSpeed << ' ' << tt.shipSpeed << '\n';
	for (unsigned i = 0; i < handler->GetNumMoveDefs(); i++) {
		const MoveDef& md = handler->moveDefs[i];
		// The script splits this line by position: 7 integers, 18 floats, 1 integer and 11 flags,
		// or 28 + 72 + 4 + 11 = 115 bytes. A field added to the checksum must be added here and in
		// the script's format at the same place.
		input << "M " << md.speedModClass << ' ' << md.terrainClass << ' ' << md.pathType << ' ' << md.xsize << ' '
		      << md.xsizeh << ' ' << md.zsize << ' ' << md.zsizeh << ' ' << md.depth;
		for (const float v : md.depthModParams)
			input << ' ' << v;
		input << ' ' << md.height << ' ' << md.maxSlope << ' ' << md.slopeMod << ' ' << md.crushStrength << ' '
		      << md.waterline;
		for (const float v : md.speedModMults)
			input << ' ' << v;
		input << ' ' << md.heatMod << ' ' << md.flowMod << ' ' << md.heatProduced;
		for (const bool b : {md.followGround, md.isSubmarine, md.isSubmersible, md.overrideUnitWaterline,
		                     md.avoidMobilesOnPath, md.allowTerrainCollisions, md.allowDirectionalPathing,
		                     md.allowRawMovement, md.preferShortestPath, md.heatMapping, md.flowMapping})
			input << ' ' << int(b);
		input << '\n';
	}
	input << "W " << CMoveMath::waterDamageCost << ' ' << int(CMoveMath::noHoverWaterMove) << '\n';

	const CTempDir dir;
	const std::string inputPath = dir.Write("movedefs.txt", input.str());
	// Each byte is weighted by its place before the XOR, so swapped bytes change the sum: a 2
	// counts as 512 in the first place and as 1024 in the second. Only this 32-bit sum of a
	// definition enters the CRC, whereas terrain and water records enter it as raw bytes.
	const std::string scriptPath = dir.Write("oracle.py", R"(import struct, sys, zlib
crc = 0
sums = []
for line in open(sys.argv[1]):
    kind, *v = line.split()
    if kind == 'T':
        data = struct.pack('<4f', *map(float, v))
    elif kind == 'M':
        ints, floats, rest = v[:7], v[7:25], v[25:]
        data = struct.pack('<7i18fi11B', *map(int, ints), *map(float, floats), int(rest[0]), *map(int, rest[1:]))
        assert len(data) == 115
        s = 0
        for j, b in enumerate(data):
            s ^= (b * ((j + 1) * 256)) & 0xFFFFFFFF
        sums.append(s)
        data = struct.pack('<I', s)
    else:
        data = struct.pack('<fi', float(v[0]), int(v[1]))
    crc = zlib.crc32(data, crc)
print(' '.join(str(s) for s in sums), crc)
)");
	const SProcessResult result = RunProgram({"python3", scriptPath, inputPath});
	ASSERT_TRUE(result.exited && result.exitCode == 0) << result.output;

	std::ostringstream want;
	// The text is built just as the script prints it, with the sums separated by spaces, then the
	// CRC and a newline, because the two are compared as whole strings.
	for (unsigned i = 0; i < handler->GetNumMoveDefs(); i++)
		want << handler->moveDefs[i].CalcCheckSum() << ' ';
	want << handler->GetCheckSum() << '\n';
	EXPECT_EQ(result.output, want.str());
}

TEST_F(MoveDefHandlerTest, ChecksumFollowsTerrainSpeedsAndWaterDamage)
{
	const std::string defs = "{MoveDefs = {{name = 'tank'}}}";
	LoadFlatMap();
	Init(defs);
	const std::uint32_t plain = handler->GetCheckSum();

	// The definitions are the same in every load, so a different checksum can only come from the
	// map: one terrain speed in the first case, the water cost in the second.
	for (const char* config :
	     {"return {terrainTypes = {[7] = {moveSpeeds = {hover = 0.9}}}}", "return {water = {damage = 4}}"}) {
		LoadFlatMap(config);
		handler = std::make_unique<MoveDefHandler>();
		Init(defs);
		EXPECT_NE(handler->GetCheckSum(), plain) << config;
	}
	// Going back to the plain map must bring back the first checksum, which shows that nothing
	// from the loads in between lingers.
	LoadFlatMap();
	handler = std::make_unique<MoveDefHandler>();
	Init(defs);
	EXPECT_EQ(handler->GetCheckSum(), plain);
}

TEST_F(MoveDefHandlerTest, KillLetsTheNextLoadStartAtTheFirstSlot)
{
	LoadFlatMap();
	Init(ListOf(5));
	// Kill clears the count, the checksum and the name lookup, but not the largest sizes. The
	// widest footprint loaded before it was 6, so largestSize stays at 2 * 6 - 1 = 11 after the
	// smaller second load.
	handler->Kill();
	EXPECT_EQ(handler->GetNumMoveDefs(), 0u);
	EXPECT_EQ(handler->GetCheckSum(), 0u);
	EXPECT_EQ(handler->GetMoveDefByName("md1"), nullptr);

	Init("{MoveDefs = {{name = 'again'}}}");
	EXPECT_EQ(handler->GetNumMoveDefs(), 1u);
	EXPECT_EQ(handler->GetMoveDefByName("again"), &handler->moveDefs[0]);
	EXPECT_EQ(handler->largestSize, 11) << "the largest sizes only ever grow";
}

TEST_F(MoveDefHandlerTest, PostSimInitKeepsOnlyThePathFlagsThePathFinderHonours)
{
	LoadFlatMap();
	Init("{MoveDefs = {{name = 'a', allowDirectionalPathing = true, preferShortestPath = true},"
	     " {name = 'b', preferShortestPath = true}}}");

	// This path manager refuses directional pathing and allows shortest paths, so a flag that a
	// definition asks for survives in one case and is cleared in the other.
	SPathManagerStub quadTree(false, true);
	pathManager = &quadTree;
	handler->PostSimInit();
	// The stub lives on the stack, so the global pointer has to leave it before the test ends. The
	// second PostSimInit then runs against the null path manager.
	pathManager = &nullPathManager;

	EXPECT_FALSE(handler->moveDefs[0].allowDirectionalPathing);
	EXPECT_TRUE(handler->moveDefs[0].preferShortestPath);
	EXPECT_TRUE(handler->moveDefs[1].preferShortestPath);
	EXPECT_FALSE(handler->moveDefs[1].allowDirectionalPathing);

	handler->PostSimInit();
	EXPECT_FALSE(handler->moveDefs[0].preferShortestPath) << "no path manager honours nothing";
}

TEST_F(MoveDefHandlerTest, NameHashIsDjb2OverSignedBytes)
{
	EXPECT_EQ(MoveDefHandler::HashName(""), 5381u);
	// The hash starts at 5381 and, for each character, is multiplied by 33 before the character is
	// added: "a" gives 177573 + 97 = 177670. The byte 0xe9 is 233 unsigned but -23 as a signed
	// char.
	EXPECT_EQ(MoveDefHandler::HashName("a"), 5381u * 33u + 97u);
	EXPECT_EQ(MoveDefHandler::HashName("\xe9"), 5381u * 33u - 23u) << "bytes above 127 count negative";
	// The explicit length keeps the zero byte and "cd" in the string. Hashing stops at the zero
	// byte, so both names hash alike.
	EXPECT_EQ(MoveDefHandler::HashName(std::string("ab\0cd", 5)), MoveDefHandler::HashName("ab"));
}

TEST_F(MoveDefHandlerTest, SavedAndLoadedWithEveryDefinition)
{
	LoadFlatMap();
	Init("{MoveDefs = {{name = 'tank3', footprintX = 3, maxSlope = 20}, {name = 'sub', speedModClass = 3,"
	     " subMarine = true, minWaterDepth = 15}}}");

	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, handler.get(), &MoveDefHandler::creg_class);

	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	reader.LoadPackage(&stream, root, rootClass);
	// The loader returns an untyped pointer, so the class must be confirmed before the cast below.
	ASSERT_EQ(rootClass, &MoveDefHandler::creg_class);
	MoveDefHandler* loaded = static_cast<MoveDefHandler*>(root);

	EXPECT_EQ(loaded->GetNumMoveDefs(), 2u);
	EXPECT_EQ(loaded->GetCheckSum(), handler->GetCheckSum());
	EXPECT_EQ(loaded->largestSize, handler->largestSize);
	EXPECT_EQ(loaded->largestSizeH, handler->largestSizeH);
	// The name must lead into the loaded handler's own array. A lookup that still pointed to the
	// saved handler would fail here.
	ASSERT_EQ(loaded->GetMoveDefByName("sub"), &loaded->moveDefs[1]);
	for (int i = 0; i < 2; i++) {
		// The name isn't among the bytes that the checksum covers, so equal checksums say nothing
		// about it and it is compared separately.
		EXPECT_EQ(loaded->moveDefs[i].name, handler->moveDefs[i].name);
		EXPECT_EQ(loaded->moveDefs[i].GetCheckSumBytes(), handler->moveDefs[i].GetCheckSumBytes()) << i;
	}
	// The loader created this object, and no smart pointer holds it, so it is destroyed through
	// its creg class.
	MoveDefHandler::creg_class.DeleteInstance(root);
}
