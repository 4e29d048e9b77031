/*
 * Checks how extractors divide the metal squares within their range and pass claims on when one
 * stops, is reset or becomes a nanoframe again. The map holds the same metal everywhere, so a rate
 * follows from the number of claimed squares and their shares. An extractor lists its claims in
 * metalAreaOfControl and the extractors it overlaps in neighbours, while the largest range is
 * shared by the whole class. Tests that change a range call ResetExtraction before
 * SetExtractionRangeAndDepth, so old claims and links are gone before new ones are made.
 */
#include "Map/MetalMap.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {
/// The world position of the middle of metal square (x, z).
float SquareMiddle(int s)
{
	// Square 20 gives 20.5 * 16 = 328. A metal square is two map squares wide, hence the 16.
	return (static_cast<float>(s) + 0.5f) * 16.0f;
}
} // namespace

class ExtractorTest : public CUnitTypesTest {
protected:
	void SetUp() override
	{
		// Metal 100 on every square of the metal map (scaled by the map's 0.02 per step).
		SQMFSpec spec = MakeMapSpec(
		    MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f);
		// The metal map has half the map's squares per side, and it must be filled before the
		// world is built from the spec.
		spec.metalMap.assign((MapSquares / 2) * (MapSquares / 2), 100);
		SetUpTypesWorld(&spec);
	}

	CExtractorBuilding* Mex(float x, float z) { return SpawnAs<CExtractorBuilding>("mex", x, z); }

	// The share the extractor holds of square (x, z), or -1 if it doesn't list the square. That
	// differs from 0, a listed square whose depth others had already taken.
	static float ShareAt(const CExtractorBuilding* e, int x, int z)
	{
		for (const auto& s : e->metalAreaOfControl) {
			if (s.x == x && s.z == z)
				return s.extractionDepth;
		}
		return -1.0f;
	}

	// Counts instead of searching, so that a neighbour linked twice shows up as 2.
	static int TimesListed(const CExtractorBuilding* e, const CExtractorBuilding* other)
	{
		return static_cast<int>(std::count(e->neighbours.begin(), e->neighbours.end(), other));
	}
};

TEST_F(ExtractorTest, RangeAndDepthKeepTheirMinimums)
{
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float Inf = std::numeric_limits<float>::infinity();
	const struct {
		float range, depth, wantRange, wantDepth;
		const char* why;
	} cases[] = {
	    {30.0f, 2.0f, 30.0f, 2.0f, "as given"},
	    {0.0f, -1.0f, 0.001f, 0.0f, "below the minimums"},
	    {NaN, NaN, 0.001f, 0.0f, "not numbers"},
	    {Inf, Inf, 0.001f, 0.0f, "infinities"},
	};
	CExtractorBuilding* e = Mex(SquareMiddle(20), SquareMiddle(20));
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		e->ResetExtraction();
		e->SetExtractionRangeAndDepth(c.range, c.depth);
		EXPECT_EQ(e->extractionRange, c.wantRange);
		EXPECT_EQ(e->extractionDepth, c.wantDepth);
	}
}

TEST_F(ExtractorTest, OverlappingExtractorsShareTheDepthAndTakeOverWhatIsFreed)
{
	const float x = SquareMiddle(20);
	CExtractorBuilding* first = Mex(x, x);
	CExtractorBuilding* second = Mex(x, x);
	ASSERT_TRUE(first->activated);
	EXPECT_EQ(ShareAt(first, 20, 20), 1.0f);
	EXPECT_EQ(ShareAt(second, 20, 20), 0.0f) << "the first claim holds the whole depth";
	// Middles lie 16 apart, so a square i, j steps away counts when i * i + j * j is below (40 /
	// 16)^2 = 6.25. That gives 1 + 4 + 4 + 4 + 8 = 21 squares.
	EXPECT_EQ(first->metalAreaOfControl.size(), 21u) << "the squares whose middles lie within 40";
	EXPECT_FLOAT_EQ(first->metalExtract, 21.0f * metalMap.GetMetalAmount(20, 20));
	EXPECT_EQ(second->metalExtract, 0.0f);
	EXPECT_EQ(TimesListed(first, second), 1);
	EXPECT_EQ(TimesListed(second, first), 1);

	// Setting the range again links nobody twice.
	for (int i = 0; i < 2; ++i) {
		second->ResetExtraction();
		second->SetExtractionRangeAndDepth(40.0f, 1.0f);
	}
	EXPECT_EQ(TimesListed(first, second), 1);
	EXPECT_EQ(TimesListed(second, first), 1);

	// Must undo three things at once: the claims, the links on both sides, and the neighbour's
	// shortage, as the second extractor takes up the depth without being reset itself.
	first->Deactivate();
	EXPECT_TRUE(first->metalAreaOfControl.empty());
	EXPECT_EQ(ShareAt(second, 20, 20), 1.0f) << "the freed depth goes to the neighbour";
	EXPECT_TRUE(first->neighbours.empty());
	EXPECT_EQ(TimesListed(second, first), 0);
	const auto& calls = CRecordingUnitScript::CallsOf(second);
	ASSERT_FALSE(calls.empty());
	// The last call has to carry the rate after the takeover; one made before it would still pass
	// the old value of 0.
	EXPECT_EQ(calls.back().name, "ExtractionRateChanged");
	EXPECT_EQ(calls.back().args[0], second->metalExtract);
}

TEST_F(ExtractorTest, ASquareWhoseMiddleLiesExactlyAtTheRangeIsNotClaimed)
{
	CExtractorBuilding* e = Mex(SquareMiddle(20), SquareMiddle(20));
	e->ResetExtraction();
	// The comparison is strict: at exactly 16 only the middle square counts. At 16.01 the four
	// direct neighbours join it, while the diagonal ones, about 22.6 away, stay out.
	e->SetExtractionRangeAndDepth(16.0f, 1.0f);
	EXPECT_EQ(e->metalAreaOfControl.size(), 1u) << "the four neighbours lie exactly 16 away";
	e->ResetExtraction();
	e->SetExtractionRangeAndDepth(16.01f, 1.0f);
	EXPECT_EQ(e->metalAreaOfControl.size(), 5u);
}

TEST_F(ExtractorTest, AnExtractorAtTheEdgeClaimsOnlySquaresOfTheMetalMap)
{
	// So close to the corner the range of 40 reaches past both low edges, where unclamped square
	// indices would be negative.
	CExtractorBuilding* e = Mex(4.0f, 4.0f);
	ASSERT_FALSE(e->metalAreaOfControl.empty());
	for (const auto& s : e->metalAreaOfControl) {
		EXPECT_GE(s.x, 0);
		EXPECT_GE(s.z, 0);
	}
	e->ResetExtraction();
	// 1e30 fits no int, and its square overflows a float, yet the claim must still end at the last
	// metal square.
	e->SetExtractionRangeAndDepth(1e30f, 1.0f);
	EXPECT_EQ(e->metalAreaOfControl.size(), 64u * 64u) << "a huge range claims the whole metal map, no more";
	for (const auto& s : e->metalAreaOfControl) {
		ASSERT_LT(s.x, 64);
		ASSERT_LT(s.z, 64);
	}
}

TEST_F(ExtractorTest, ANanoframeAgainExtractsNothing)
{
	const float x = SquareMiddle(20);
	CExtractorBuilding* first = Mex(x, x);
	CExtractorBuilding* second = Mex(x, x);
	first->TurnIntoNanoframe();
	EXPECT_TRUE(first->metalAreaOfControl.empty());
	EXPECT_EQ(first->metalExtract, 0.0f);
	EXPECT_EQ(ShareAt(second, 20, 20), 1.0f);
}

TEST_F(ExtractorTest, TheLargestRangeBelongsToOneGameAndReturnsWithASavedGame)
{
	CExtractorBuilding* e = Mex(SquareMiddle(20), SquareMiddle(20));
	e->ResetExtraction();
	e->SetExtractionRangeAndDepth(300.0f, 1.0f);
	EXPECT_EQ(CExtractorBuilding::GetMaxExtractionRange(), 300.0f);

	// Starts another game, so the old pointer is dead and e has to be assigned again before its
	// next use.
	LoadTeams({0, 0, 1}, 2);
	EXPECT_EQ(CExtractorBuilding::GetMaxExtractionRange(), 0.0f) << "a new game starts without";
	e = Mex(SquareMiddle(20), SquareMiddle(20));
	// Imitates a loaded unit: the range is written straight into the field and the class-wide
	// maximum is cleared, leaving PostLoad as the one step that can raise it to 250.
	e->extractionRange = 250.0f;
	CExtractorBuilding::ResetMaxExtractionRange();
	e->PostLoad();
	EXPECT_EQ(CExtractorBuilding::GetMaxExtractionRange(), 250.0f) << "the loaded extractors raise it again";
}

// A save that fails half-way through its load tears down what it made: extractors it gave no
// script yet, whose neighbours may be too; giving their claims back must not call a script.
TEST_F(ExtractorTest, AHalfLoadedExtractorWithoutAScriptGivesItsClaimsBack)
{
	CExtractorBuilding* first = Mex(SquareMiddle(20), SquareMiddle(20));
	CExtractorBuilding* second = Mex(SquareMiddle(21), SquareMiddle(20));
	ASSERT_EQ(TimesListed(first, second), 1);
	// The scripts are only set aside, and go back at the end so that both units leave the test as
	// they were spawned.
	CUnitScript* const scripts[] = {first->script, second->script};
	first->script = nullptr;
	second->script = nullptr;
	// This reset reaches the first extractor too, which takes over freed depth while it has no
	// script to tell about its new rate.
	second->ResetExtraction();
	EXPECT_EQ(second->metalAreaOfControl.size(), 0u);
	EXPECT_EQ(TimesListed(first, second), 0);
	first->ResetExtraction();
	EXPECT_EQ(first->metalExtract, 0.0f);
	first->script = scripts[0];
	second->script = scripts[1];
}
