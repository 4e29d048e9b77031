// Reading model pieces from Lua: the list, map and root of a three-piece
// model, piece numbers from 1, positions with x mirrored, the emit point in
// the world, the piece last hit, script piece numbers with a missing piece,
// and models by name.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"

// Each test works on one freshly spawned three-piece tank that scripts know as U, and compares the
// text Run gives back with an expected string. Returned values are parted by tabs; a call that
// returns nothing gives an empty string, while a nil among the results prints as nil. The tests
// set hit records, piece positions or the script's piece table directly in C++, then read them
// through Lua, where pieces count from 1 rather than 0.
class CLuaPieceReadTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		unit = Spawn("tank", 100.0f, 200.0f, 0);
		// A fatal assertion in SetUp keeps the test body from running, so the tests can use unit
		// and its three pieces unchecked.
		ASSERT_NE(unit, nullptr);
		ASSERT_EQ(unit->localModel.pieces.size(), 3u);
		Name("U", unit);
		Access(0, 0, 0);
	}

	CUnit* unit = nullptr;
};

TEST_F(CLuaPieceReadTest, ListsMapsAndNumbers)
{
	// With three pieces the valid numbers are 1 to 3. Numbers 0 and 4 return nothing, whereas an
	// argument of the wrong type raises an error.
	const std::pair<const char*, const char*> cases[] = {
	    {"return table.concat(Tarnel.GetUnitPieceList(U), ' ')", "base turret barrel"},
	    {"local m = Tarnel.GetUnitPieceMap(U) return m.base, m.turret, m.barrel", "1\t2\t3"},
	    {"return Tarnel.GetUnitRootPiece(U)", "1"},
	    {"return Tarnel.GetUnitPiecePosition(U, 0)", ""},
	    {"return Tarnel.GetUnitPiecePosition(U, 4)", ""},
	    {"return Tarnel.GetUnitPieceMatrix(U, 4)", ""},
	    {"return select('#', Tarnel.GetUnitPieceMatrix(U, 3))", "16"},
	    {"return Tarnel.GetUnitPiecePosition(U, 'x')",
	     "error: bad argument #2 to 'GetUnitPiecePosition' (number expected, got string)"},
	    {"local i = Tarnel.GetUnitPieceInfo(U, 1) return i.parent, i.children[1], i.isEmpty, #i.offset", "[null]\tturret\ttrue\t3"},
	    {"return Tarnel.GetUnitPieceInfo(U, 3).parent", "turret"},
	    {"return select('#', Tarnel.GetUnitPieceCollisionVolumeData(U, 2))", "10"},
	    {"return Tarnel.GetUnitLastAttackedPiece(U)", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;

	// The piece and its hit frame are stored under the same index and read as a pair. The C++
	// piece at index 1 is the turret, which Lua gives by name, or as number 2 when the second
	// argument is true.
	unit->hitModelPieces[1] = &unit->localModel.pieces[1];
	unit->pieceHitFrames[1] = 42;
	EXPECT_EQ(Run("return Tarnel.GetUnitLastAttackedPiece(U)"), "turret\t42");
	EXPECT_EQ(Run("return Tarnel.GetUnitLastAttackedPiece(U, true)"), "2\t42");
	// This pointer leads into the pieces vector, so it is dropped before that vector is cleared
	// below.
	unit->hitModelPieces[1] = nullptr;

	unit->localModel.pieces.clear();
	EXPECT_EQ(Run("return Tarnel.GetUnitRootPiece(U), #Tarnel.GetUnitPieceList(U)"), "nil\t0")
	    << "an object with no pieces has no root piece";
}

TEST_F(CLuaPieceReadTest, PositionsAndEmitPointsInTheWorld)
{
	LocalModelPiece& root = unit->localModel.pieces[0];
	root.SetPosition(float3(-1.0f, 2.0f, 3.0f));
	// The mirrored piece offset (1, 2, 3) is laid along the unit's axes: 100 + 1 * -1 = 99, 0 + 2
	// = 2 and 200 + 3 = 203. The axes are set by hand so that the result doesn't hang on the spawn
	// heading.
	unit->Move(float3(100.0f, 0.0f, 200.0f), false);
	unit->frontdir = float3(0.0f, 0.0f, 1.0f);
	unit->rightdir = float3(-1.0f, 0.0f, 0.0f);
	unit->updir = float3(0.0f, 1.0f, 0.0f);
	EXPECT_EQ(Run("return Tarnel.GetUnitPiecePosition(U, 1)"), "1\t2\t3") << "model-space x is mirrored";
	EXPECT_EQ(Run("local x, y, z = Tarnel.GetUnitPiecePosDir(U, 1) return x, y, z"), "99\t2\t203");
	root.SetPosition(float3(5.0f, 2.0f, 3.0f));
	EXPECT_EQ(Run("return Tarnel.GetUnitPiecePosition(U, 1)"), "-5\t2\t3") << "a moved piece reads its new place";
}

TEST_F(CLuaPieceReadTest, ScriptPiecesAndModelsByName)
{
	CUnitScript* script = unit->script;
	ASSERT_NE(script, nullptr);
	// Script numbers count from 0 and map to model numbers from 1: 0 is the barrel (3), 2 is the
	// base (1). The null at 1 and the number 9 past the end both return nothing, and the turret,
	// which no slot holds, gets no name entry.
	script->pieces = {&unit->localModel.pieces[2], nullptr, &unit->localModel.pieces[0]};
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.GetUnitScriptPiece(U, 0), Tarnel.GetUnitScriptPiece(U, 2)", "3\t1"},
	    {"return Tarnel.GetUnitScriptPiece(U, 1)", ""},
	    {"return Tarnel.GetUnitScriptPiece(U, 9)", ""},
	    {"local t = Tarnel.GetUnitScriptPiece(U) return t[0], t[1], t[2]", "3\tnil\t1"},
	    {"local n = Tarnel.GetUnitScriptNames(U) return n.barrel, n.base, n.turret", "0\t2\tnil"},
	    {"return Tarnel.GetModelPieceList('')", ""},
	    {"return Tarnel.GetModelPieceList()", ""},
	    {"return Tarnel.GetModelRootPiece('')", ""},
	    // the loader answers a file it cannot read with its one-piece dummy model
	    {"return Tarnel.GetModelRootPiece('missing.q3o'), #Tarnel.GetModelPieceList('missing.q3o')", "1\t1"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// The list points into the unit's own pieces and holds a null, so it is emptied before the
	// fixture tears the world down.
	script->pieces.clear();
}
