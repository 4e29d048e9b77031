// Placing and shaping a unit from Lua: position, velocity and mass, directions
// and heading, blocking, mid and aim positions, radius, and the pieces'
// volumes, visibility, parents and matrices.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/World/CollisionVolume.h"

#include <limits>
#include <string>

// Gives each test one tank, known to the snippets as U, and compares its fields after every setter
// call. Setters treat out-of-range values in their own ways: some clamp, some refuse with an
// error, and others return false or nothing, and the tables pin down which. NaN and infinity are
// rejected while arguments are read. Unit state carries over from one call to the next within a
// test, so the final assertions often depend on the last case of a table.
class CLuaUnitPlacementTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		unit = Spawn("tank", 300.0f, 300.0f, 0);
		ASSERT_NE(unit, nullptr);
		Name("U", unit);
	}

	/// The error a direction setter raises for the vector, as the interpreter prints numbers.
	std::string DirectionError(const char* caller, const char* what, const char* vector) const
	{
		// teamID is always 0 because SetUp spawns the unit for team 0.
		return std::string("error: [") + caller + "] Invalid " + what + " (" + vector +
		       "), id = " + std::to_string(unit->id) + ", model = " + model.name + ", teamID = 0";
	}

	// Lua counts pieces from 1 and GetPiece from 0, so Piece(3) is index 2.
	LocalModelPiece* Piece(int number) { return unit->localModel.GetPiece(number - 1); }

	CUnit* unit = nullptr;
};

TEST_F(CLuaUnitPlacementTest, PositionVelocityAndMassAreClampedOnlyWhereTheSetterSays)
{
	// With two coordinates the second is z, and the height comes from the ground.
	Run("Tarnel.SetUnitPosition(U, 100, 200)");
	EXPECT_EQ(float3(unit->pos), float3(100.0f, GroundHeight, 200.0f)) << "y from the ground";
	Run("Tarnel.SetUnitPosition(U, 120, 50, 220)");
	EXPECT_EQ(float3(unit->pos), float3(120.0f, 50.0f, 220.0f));

	// Each component is held within 1000 either way.
	Run("Tarnel.SetUnitVelocity(U, 5000, 0, -5000)");
	EXPECT_EQ(float3(unit->speed), float3(1000.0f, 0.0f, -1000.0f));
	// w caches the length of the velocity, here about 1414.2, and must follow the clamped vector
	// rather than the requested one.
	EXPECT_FLOAT_EQ(unit->speed.w, float3(1000.0f, 0.0f, -1000.0f).Length());
	// The numbers are position, velocity, rotation and then drag. Only two drag values are given:
	// 2 becomes 1, -1 becomes 0, and the missing z keeps its 1.
	Run("Tarnel.SetUnitPhysics(U, 150, 60, 250, 5000, 0, 0, 0, 0, 0, 2, -1)");
	EXPECT_EQ(float3(unit->speed), float3(5000.0f, 0.0f, 0.0f)) << "the physics setter does not clamp";
	EXPECT_EQ(float3(unit->pos), float3(150.0f, 60.0f, 250.0f));
	EXPECT_EQ(unit->dragScales, float3(1.0f, 0.0f, 1.0f)) << "drag scales held in [0, 1], z kept";

	// Mass is held between 1 and 1000000. The 250 comes last because the NaN checks below expect
	// to find it unchanged.
	const std::pair<const char*, float> masses[] = {{"0", 1.0f}, {"1e9", 1000000.0f}, {"250", 250.0f}};
	for (const auto& [mass, stored] : masses) {
		Run(std::string("Tarnel.SetUnitMass(U, ") + mass + ")");
		EXPECT_EQ(unit->mass, stored) << mass;
	}
	EXPECT_EQ(Run("Tarnel.SetUnitMass(U, 0/0)"),
	          "error: bad argument #2 to 'SetUnitMass' (number expected, got +-NaN (check your code for div0))");
	EXPECT_EQ(unit->mass, 250.0f);
	CUnit* carrier = Spawn("tank", 400.0f, 400.0f, 0);
	// The carrier's mass is read only after attaching, so the load is already included.
	ASSERT_TRUE(carrier->AttachUnit(unit, 0, true));
	const float carried = carrier->mass;
	// Goes around the Lua argument check to test SetMass itself. A NaN passed on to the carrier's
	// total could never be subtracted out again.
	unit->SetMass(std::numeric_limits<float>::quiet_NaN());
	EXPECT_EQ(unit->mass, 250.0f) << "NaN keeps the mass";
	EXPECT_EQ(carrier->mass, carried) << "and the transporter's";
	carrier->DetachUnit(unit);
	EXPECT_EQ(Run("Tarnel.SetUnitVelocity(U, 1/0, 0, 0)"),
	          "error: bad argument #2 to 'SetUnitVelocity' (number expected, got +-Inf (check your code for div0))");
}

TEST_F(CLuaUnitPlacementTest, DirectionsMustHaveALengthAndBeOrthogonal)
{
	struct Case {
		std::string code;
		std::string result;
	};
	// The vectors are reported after normalising: (0, 0.5, 1) becomes about (0, 0.447, 0.894),
	// whose product with the front is about 0.894, not 0. In the last case right is (0, 1, 0), at
	// a right angle to the front, so it passes. The heading setter's error names an inner function
	// instead of the Lua one.
	const Case cases[] = {
	    {"Tarnel.SetUnitDirection(U, 0, 0, 0)",
	     DirectionError("SetUnitDirection", "front-direction", "0, 0, 0")},
	    {"Tarnel.SetUnitDirection(U, 0, 0, 2, 0, 0.5, 1)",
	     "error: [SetUnitDirection] front(0, 0, 0.99999565) and right(0, 0.44721356, 0.89442712) "
	     "vectors are not orthogonal(dp=0.89442325), id = " +
	         std::to_string(unit->id) + ", model = " + model.name + ", teamID = 0"},
	    {"Tarnel.SetUnitHeadingAndUpDir(U, 5, 0, 0, 0)",
	     DirectionError("SetSolidObjectHeadingAndUpDir", "upward-direction", "0, 0, 0")},
	    {"Tarnel.SetUnitDirection(U, 0, 0, 2, 0, 1, 0)", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;
	EXPECT_EQ(float3(unit->frontdir), float3(0.0f, 0.0f, 1.0f)) << "a long front is normalised";

	// Headings are clamped to 16 bits, not wrapped: 40000 gives 32767, where wrapping would give
	// -25536.
	Run("Tarnel.SetUnitHeadingAndUpDir(U, 40000, 0, 1, 0)");
	EXPECT_EQ(unit->heading, 32767);
	Run("Tarnel.SetUnitHeadingAndUpDir(U, nil, 0, 1, 0)");
	EXPECT_EQ(unit->heading, 32767) << "no heading keeps the current one";
	Run("Tarnel.SetUnitHeadingAndUpDir(U, -1e30, 0, 1, 0)");
	EXPECT_EQ(unit->heading, -32768);
}

TEST_F(CLuaUnitPlacementTest, BlockingMidAimAndRadius)
{
	// The result is whether the unit blocks afterwards. The cases run in order: a call without
	// flags reports the false left by the one before. In the fourth, projectiles are switched off,
	// nil leaves ray traces as they were, and the last true makes the unit crushable.
	const std::pair<const char*, const char*> blocking[] = {
	    {"return Tarnel.SetUnitBlocking(U, false)", "false"},
	    {"return Tarnel.SetUnitBlocking(U, true, false)", "false"},
	    {"return Tarnel.SetUnitBlocking(U)", "false"},
	    {"return Tarnel.SetUnitBlocking(U, true, true, false, nil, true)", "true"},
	    {"return Tarnel.SetUnitBlocking(9999, true)", ""},
	};
	for (const auto& [code, result] : blocking)
		EXPECT_EQ(Run(code), result) << code;
	EXPECT_EQ(unit->collidableState & CSolidObject::COLL_PROJECTILES, 0u);
	EXPECT_NE(unit->collidableState & CSolidObject::COLL_RAY_TRACES, 0u);
	EXPECT_TRUE(unit->crushable);

	EXPECT_EQ(Run("return Tarnel.SetUnitMidAndAimPos(U)"), "true");
	EXPECT_EQ(float3(unit->relMidPos), float3(unit->midPos) - float3(unit->pos));
	// The final true marks the points as offsets from the unit, so the aim offset is stored as
	// given.
	EXPECT_EQ(Run("return Tarnel.SetUnitMidAndAimPos(U, 1, 2, 3, 4, 5, 6, true)"), "true");
	EXPECT_EQ(float3(unit->relAimPos), float3(4.0f, 5.0f, 6.0f));
	EXPECT_EQ(Run("return Tarnel.SetUnitMidAndAimPos(9999, 1, 2, 3)"), "false");

	// Radius and height are raised to at least 1, and the squared and drawing radius must be
	// updated with them. The buildee radius below has 0 as its floor instead.
	EXPECT_EQ(Run("return Tarnel.SetUnitRadiusAndHeight(U, 0.5, 0)"), "true");
	EXPECT_EQ(unit->radius, 1.0f);
	EXPECT_EQ(unit->height, 1.0f);
	EXPECT_EQ(unit->sqRadius, 1.0f);
	EXPECT_EQ(unit->drawRadius, 1.0f);
	EXPECT_EQ(Run("return Tarnel.SetUnitRadiusAndHeight(9999, 5)"), "false");
	Run("Tarnel.SetUnitBuildeeRadius(U, -5)");
	EXPECT_EQ(unit->buildeeRadius, 0.0f);
}

TEST_F(CLuaUnitPlacementTest, PiecesKeepATree)
{
	// The tree is a chain, 1 to 2 to 3. Hanging piece 2 under itself or under its descendant 3
	// would close a loop and cut it off from the root, so both are refused. A bad piece or a
	// non-table matrix returns nothing, whereas the other piece setters raise an error.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tarnel.SetUnitPieceParent(U, 1, 2)", "error: Can't change a root piece's parent"},
	    {"Tarnel.SetUnitPieceParent(U, 0, 1)", "error: invalid piece"},
	    {"Tarnel.SetUnitPieceParent(U, 2, 0)", "error: invalid parent piece"},
	    {"Tarnel.SetUnitPieceParent(U, 2, 2)", "error: invalid parent piece"},
	    {"Tarnel.SetUnitPieceParent(U, 2, 3)", "error: invalid parent piece"},
	    {"Tarnel.SetUnitPieceVisible(U, 4, false)", "error: bad argument #2 to 'SetUnitPieceVisible' (invalid piece)"},
	    {"Tarnel.SetUnitPieceVisible(U, 2, 1)",
	     "error: bad argument #3 to 'SetUnitPieceVisible' (boolean expected, got number)"},
	    {"return Tarnel.SetUnitPieceMatrix(U, 99, {})", ""},
	    {"return Tarnel.SetUnitPieceMatrix(U, 2, 5)", ""},
	};
	for (const auto& [code, result] : cases)
		EXPECT_EQ(Run(code), result) << code;
	EXPECT_EQ(Piece(3)->parent, Piece(2)) << "refused moves change nothing";

	// Clears the flags so that a dirty piece afterwards can only come from the calls that follow.
	for (LocalModelPiece& p : unit->localModel.pieces)
		p.dirty = false;
	Run("Tarnel.SetUnitPieceParent(U, 3, 1)");
	EXPECT_EQ(Piece(3)->parent, Piece(1));
	// The moved piece must leave the old parent's list and join the end of the new one, or the
	// links up and down would disagree.
	EXPECT_EQ(Piece(1)->GetChildren(), (std::vector<LocalModelPiece*>{Piece(2), Piece(3)}));
	EXPECT_TRUE(Piece(2)->GetChildren().empty());
	EXPECT_TRUE(Piece(3)->dirty) << "the moved piece hangs under a new transform";

	Piece(2)->dirty = false;
	// An all-zero matrix is no valid transform: the call returns false and leaves the piece
	// untouched, while the identity below is accepted and marks it dirty.
	EXPECT_EQ(Run("return Tarnel.SetUnitPieceMatrix(U, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})"),
	          "false");
	EXPECT_FALSE(Piece(2)->dirty);
	EXPECT_EQ(Run("return Tarnel.SetUnitPieceMatrix(U, 2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})"), "true");
	EXPECT_TRUE(Piece(2)->dirty);

	Run("Tarnel.SetUnitPieceVisible(U, 2, false)");
	EXPECT_FALSE(Piece(2)->scriptSetVisible);
	// The false switches the volume off, so it ignores hits even though it is given a real size.
	Run("Tarnel.SetUnitPieceCollisionVolumeData(U, 2, false, 10, 20, 30, 1, 2, 3)");
	EXPECT_TRUE(Piece(2)->colvol->IgnoreHits());
	EXPECT_EQ(Run("Tarnel.SetUnitPieceCollisionVolumeData(U, 9, true, 1, 1, 1, 0, 0, 0)"),
	          "error: bad argument #2 to 'SetUnitPieceCollisionVolumeData' (invalid piece)");
}
