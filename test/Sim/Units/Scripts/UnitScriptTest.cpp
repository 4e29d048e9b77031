// The null script's answers and error report, the script-piece mapping and
// the report of errors naming the unit.
#include "Sim/Units/Scripts/PieceFixture.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"

// Pins down what the null script answers, how script errors are worded and how script pieces map
// to model pieces. The first test asks the shared null script, the second compares whole log lines
// for a script with a unit and for the shared one without, and the third runs on the piece
// fixture.
TEST(NullUnitScriptTest, AnswersAsNobody)
{
	CNullUnitScript& s = CNullUnitScript::value;
	EXPECT_EQ(s.QueryWeapon(0), -1);
	EXPECT_EQ(s.AimFromWeapon(3), -1);
	EXPECT_EQ(s.QueryNanoPiece(), -1);
	EXPECT_EQ(s.QueryBuildInfo(), -1);
	EXPECT_EQ(s.QueryTransport(nullptr), -1);
	EXPECT_FALSE(s.BlockShot(0, nullptr, true));
	EXPECT_FALSE(s.HasBlockShot(0));
	EXPECT_EQ(s.TargetWeight(0, nullptr), 1.0f);
	EXPECT_TRUE(s.IsNullScript());
	// Being null is a matter of identity: another object of the same class does not count.
	EXPECT_FALSE(CNullUnitScript().IsNullScript()) << "only the shared one";
}

TEST(NullUnitScriptTest, ErrorsNameTheUnitOrItsAbsence)
{
	UnitDef def;
	def.name = "tank";
	CUnit unit;
	unit.id = 17;
	unit.unitDef = &def;
	CNullUnitScript own(&unit);

	CLogCapture log;
	own.ShowUnitScriptError("m");
	CNullUnitScript::value.ShowUnitScriptError("m");
	CNullUnitScript::value.MoveNow(0, 0, 1.0f);
	// Each report logs two lines, so three calls give six. Even piece 0 is invalid for the shared
	// script.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Error: unitID=17 defName=tank error=\"m\"",
	                           "Error: why are you using CNullUnitScript anyway?",
	                           "Error: unitID=null error=\"m\"",
	                           "Error: why are you using CNullUnitScript anyway?",
	                           "Error: unitID=null error=\"[US::MoveNow] invalid script piece index\"",
	                           "Error: why are you using CNullUnitScript anyway?",
	                       }));
	for (const SCapturedRecord& r : log.Records())
		EXPECT_EQ(r.level, L_ERROR);
}

TEST_F(CPieceFixture, ScriptPiecesMapToModelPieces)
{
	lmps[0].lmodelPieceIndex = 0;
	lmps[1].lmodelPieceIndex = 1;
	// A null entry at index 2 is within the list but maps to -1, just like the out-of-range
	// numbers 3 and -1.
	script.pieces.push_back(nullptr);
	const struct {
		int scriptPiece;
		int modelPiece;
	} cases[] = {{0, 0}, {1, 1}, {2, -1}, {3, -1}, {-1, -1}};
	for (const auto& c : cases)
		EXPECT_EQ(script.ScriptToModel(c.scriptPiece), c.modelPiece) << c.scriptPiece;
}
