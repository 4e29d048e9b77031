/*
 * Checks the vertices, colours and counts that the shape functions send to a sink, without drawing
 * anything. A recording sink stores the primitives in call order, so the tests index them by the
 * sequence of the draw calls made since the list was last cleared. Two pure helpers, for the
 * segments of a front band and for the centroid cursor, are checked with tables.
 */
#include "Interface/UI/GuiHandlerShapes.h"

#include "Records/Keys/KeyInput.h"
#include "Records/Command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
/// Keeps every primitive with its vertices and the colour each vertex was given.
class CRecordingSink : public IShapeSink {
public:
	struct SPrimitive {
		Primitive primitive;
		std::vector<float3> vertices;
		std::vector<Color> colors;
	};
	// Opens a new entry that later vertices join, so a call to Vertex needs a Begin before it.
	void Begin(Primitive primitive) override { primitives.push_back({primitive, {}, {}}); }
	void SetColor(const Color& color) override { current = color; }
	void Vertex(const float3& pos) override
	{
		primitives.back().vertices.push_back(pos);
		primitives.back().colors.push_back(current);
	}
	// Nothing to close: the next Begin starts an entry of its own.
	void End() override {}

	std::vector<SPrimitive> primitives;
	// Stays in force across vertices and primitives until SetColor changes it.
	Color current = {1, 1, 1, 1};
};

// A cylinder with 128 divisions sends a side strip and two caps. The strip has 129 pairs, the last
// repeating the first at index 256, which closes the wall.
TEST(GuiHandlerShapes, CylindersBoxesAndDiscsHaveTheirVertexCounts)
{
	CRecordingSink sink;
	GuiShapes::DrawCylinderShape(sink, {128, 100.0f, 200.0f, 500.0f, -250.0f, 50.0f});
	ASSERT_EQ(sink.primitives.size(), 3u);
	EXPECT_EQ(sink.primitives[0].vertices.size(), 2u * 129u);
	EXPECT_EQ(sink.primitives[0].vertices.front(), sink.primitives[0].vertices[256]) << "the strip closes";
	EXPECT_EQ(sink.primitives[1].vertices.size(), 128u);
	EXPECT_EQ(sink.primitives[2].vertices.size(), 128u);
	// The centre's z of 200 plus the radius of 50.
	EXPECT_NEAR(sink.primitives[1].vertices[0].z, 250.0f, 1e-3f) << "angle 0 lies on +z";
	// The caps lie 500 - (-250) = 750 apart. The lower one starts below the upper one's last
	// vertex, because it is wound in reverse.
	EXPECT_EQ(sink.primitives[2].vertices.front(), sink.primitives[1].vertices.back() + float3(0, -750, 0))
	    << "the bottom cap runs the other way";

	sink.primitives.clear();
	GuiShapes::DrawBoxShape(sink, {0, 0, 0, 1, 2, 3});
	GuiShapes::DrawMinMaxBox(sink, {0, 0, 0}, {1, 2, 3});
	// Two primitives from each box function: entries 0 and 1 come from DrawBoxShape, 2 and 3 from
	// DrawMinMaxBox.
	ASSERT_EQ(sink.primitives.size(), 4u);
	EXPECT_EQ(sink.primitives[0].vertices.size(), 8u);
	EXPECT_EQ(sink.primitives[1].vertices.size(), 10u);
	EXPECT_EQ(sink.primitives[2].vertices.size(), 4u) << "no bottom face";
	for (const float3& v : sink.primitives[2].vertices)
		EXPECT_EQ(v.y, 2.0f);

	sink.primitives.clear();
	GuiShapes::DrawMiniMapDisc(sink, {10, 5, 10}, 30.0f);
	GuiShapes::DrawAreaFan(sink, {10, 5, 10}, 30.0f, [](float, float) { return 7.0f; });
	ASSERT_EQ(sink.primitives.size(), 2u);
	EXPECT_EQ(sink.primitives[0].vertices.size(), 257u);
	// The disc is flat at height 0 and ignores the centre's y of 5, while the fan's rim below
	// takes its height from the callback.
	EXPECT_EQ(sink.primitives[0].vertices[3].y, 0.0f);
	EXPECT_EQ(sink.primitives[1].vertices.size(), 42u);
	EXPECT_EQ(sink.primitives[1].vertices[5].y, 7.0f) << "the rim follows the ground";
}

// The length is divided by 16 and rounded down, then held between 1 and 256: 100 / 16 = 6.25 gives
// 6. The limit must apply before the conversion, since 1e30 does not fit an int.
TEST(GuiHandlerShapes, FrontBandsGetASegmentPerSixteenUnits)
{
	struct Case {
		float length;
		int segments;
	};
	const Case cases[] = {{0.0f, 1}, {31.9f, 1}, {32.0f, 2}, {100.0f, 6}, {4095.0f, 255}, {4096.0f, 256}, {1e30f, 256}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.length);
		EXPECT_EQ(GuiShapes::FrontBandSegments(c.length), c.segments);
	}
	CRecordingSink sink;
	// A length of 20 makes one segment, so two pairs of vertices. The band reaches 100 above and
	// below the ground height of 3, giving 103 and -97.
	GuiShapes::DrawFrontBand(sink, {0, 0, 0}, {20, 0, 0}, [](float, float) { return 3.0f; });
	ASSERT_EQ(sink.primitives.size(), 1u);
	EXPECT_EQ(sink.primitives[0].vertices.size(), 4u);
	EXPECT_EQ(sink.primitives[0].vertices[1], float3(0, 103, 0));
	EXPECT_EQ(sink.primitives[0].vertices[2], float3(20, -97, 0));
}

// In a triangle fan, face i consists of vertices 0, i + 1 and i + 2. With flat shading the last of
// them colours the whole face, hence the offset of 2 in the checks.
TEST(GuiHandlerShapes, MarkerFacesShowTheirLastVertexColour)
{
	CRecordingSink sink;
	GuiShapes::DrawMarkerPyramids(sink);
	ASSERT_EQ(sink.primitives.size(), 2u);
	ASSERT_EQ(sink.primitives[0].vertices.size(), 6u);
	const std::vector<float> lower = {0.3f, 0.7f, 0.5f, 0.9f};
	const std::vector<float> upper = {1.0f, 0.6f, 0.8f, 0.4f};
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_FLOAT_EQ(sink.primitives[0].colors[i + 2][2], lower[i]);
		EXPECT_FLOAT_EQ(sink.primitives[0].colors[i + 2][1], 0.333f * lower[i]);
		EXPECT_FLOAT_EQ(sink.primitives[1].colors[i + 2][2], upper[i]);
	}
	EXPECT_EQ(sink.primitives[1].vertices[0], float3(0, 60, 0));
	// The step is in milliseconds: 59.99 + 0.02 = 60.01, which wraps to 0.01.
	EXPECT_NEAR(GuiShapes::AdvanceMarkerAngle(59.99f, 20.0f), 0.01f, 1e-4f) << "kept below a minute";
}

// Move and gather-wait accept ctrl, alt or meta, whereas patrol and fight ask for ctrl. Fewer than
// two selected units rule the cursor out whatever is held.
TEST(GuiHandlerShapes, CentroidCursorNeedsTwoUnitsAndTheModifier)
{
	struct Case {
		int cmdID;
		int mods;
		size_t selected;
		bool wanted;
		const char* why;
	};
	const Case cases[] = {
	    {CMD_MOVE, KeyInput::CtrlMask, 1, false, "one unit has no centroid"},
	    {CMD_MOVE, 0, 3, false, "no modifier"},
	    {CMD_MOVE, KeyInput::CtrlMask, 3, true, "ctrl"},
	    {CMD_MOVE, KeyInput::AltMask, 3, true, "alt"},
	    {CMD_GATHERWAIT, KeyInput::GuiMask, 3, true, "meta"},
	    {CMD_MOVE, KeyInput::ShiftMask, 3, false, "shift is not one"},
	    {CMD_PATROL, KeyInput::AltMask, 3, false, "patrol needs ctrl"},
	    {CMD_FIGHT, KeyInput::CtrlMask, 2, true, "fight with ctrl"},
	    {CMD_ATTACK, KeyInput::CtrlMask, 3, false, "other commands"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(GuiShapes::WantsCentroidCursor(c.cmdID, c.mods, c.selected), c.wanted);
	}
}
} // namespace
