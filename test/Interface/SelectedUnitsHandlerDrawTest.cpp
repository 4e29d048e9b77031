// The selection's drawing on Mesa's software renderer: the boxes around the
// selected units by their footprints (the move footprint beside it while
// debugging), none for a unit shown as an icon, the selected group's members,
// and the queued build squares of own and allied builders while SHIFT is held or
// a build command is armed, also when the unit boxes are invisible. The map is seen from straight above,
// one pixel a world unit.
#include "Interface/SelectedUnitsHandler.h"

#include "Interface/Groups/GroupHandler.h"
#include "Game/SelectionTestUtil.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/FakeGuiHandlerPeers.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/Units/DrawSwitchStandIn.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "System/InstalledHooks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {
constexpr int ImageSize = 256;

/// Restores the colours and the flag a case changes.
class CSavedCommandColors {
public:
	CSavedCommandColors()
	{
		for (const char* name : Names)
			text += Line(name, *cmdColors.GetColorByName(name));
		text += fmt::format("buildboxesonshift {}\n", cmdColors.buildBoxesOnShift ? 1 : 0);
	}
	~CSavedCommandColors() { cmdColors.LoadConfigFromString(text); }
	static std::string Line(const char* name, const CCommandColors::Color& c)
	{
		return fmt::format("{} {} {} {} {}\n", name, c[0], c[1], c[2], c[3]);
	}

private:
	static constexpr const char* Names[] = {"unitbox", "buildbox", "allybuildbox"};
	std::string text;
};

class SelectionDrawTest : public CSelectionWorldTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CSelectionWorldTest::SetUp();
		RenderBuffer::InitStatic();
		cmdColors.LoadConfigFromString("unitbox 0 1 0 1\nbuildbox 1 0 0 1\nallybuildbox 0 0 1 1\n"
		                               "buildboxesonshift 1\n");
	}
	void TearDown() override
	{
		KeyInput::SetKeyModState(KeyInput::ShiftMask, false);
		RenderBuffer::KillStatic();
		CSelectionWorldTest::TearDown();
	}

	/// The selection drawn from straight above: image x is world x, image row world z.
	static STestImage Render()
	{
		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0, 0, 0, 1);
		glViewport(0, 0, ImageSize, ImageSize);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0, ImageSize, ImageSize, 0, -1000, 1000);
		glMatrixMode(GL_MODELVIEW);
		// eye x = world x, eye y = world z, eye z = world y - 500
		const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -500, 1};
		glLoadMatrixf(view);
		selectedUnitsHandler.Draw();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	/// Pixels of one colour channel (0 red, 1 green, 2 blue) lit while the others stay dark.
	static int Lit(const STestImage& img, int channel, int x0, int y0, int x1, int y1)
	{
		int n = 0;
		for (int y = std::max(y0, 0); y <= std::min(y1, ImageSize - 1); ++y) {
			for (int x = std::max(x0, 0); x <= std::min(x1, ImageSize - 1); ++x) {
				const std::array<int, 4> p = img.Pixel(x, y);
				bool only = p[channel] > 150;
				for (int c = 0; c < 3; ++c)
					only = only && (c == channel || p[c] < 80);
				n += only ? 1 : 0;
			}
		}
		return n;
	}

	/// A building order for the post at (x, z), straight into the builder's queue.
	void QueuePost(CUnit* builder, float x, float z)
	{
		builder->commandAI->commandQue.push_back(
		    Command(-Def("post")->id, 0, std::vector<float>{x, GroundHeight, z, 0.0f}));
	}

	CSavedCommandColors savedColors;
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(ImageSize, ImageSize)};
	ScopedGlobalRendering rendering;
};
} // namespace

TEST_F(SelectionDrawTest, BoxesFollowTheFootprintsOfTheDrawnUnits)
{
	CUnit* post = Spawn("post", 100, 100);
	CUnit* tank = Spawn("tank", 200, 100);
	CUnit* other = Spawn("tank", 150, 150);
	ASSERT_EQ(post->xsize, 4);
	ASSERT_EQ(post->zsize, 2);
	// this world makes no move types, which would give the tank its move class
	tank->moveDef = moveDefHandler.GetMoveDefByName("tank2");
	ASSERT_NE(tank->moveDef, nullptr);
	ASSERT_NE(tank->moveDef->xsize, tank->xsize) << "the case needs a move footprint apart from the unit's";
	selectedUnitsHandler.AddUnit(post);
	selectedUnitsHandler.AddUnit(tank);

	/// Each quad of four line pairs as its centre, half extents and colour, by centre x.
	struct SQuad {
		float x, y, z, hx, hz;
		SColor color;
		bool operator<(const SQuad& o) const { return x < o.x || (x == o.x && hx < o.hx); }
	};
	const auto quadsOf = [](const std::vector<VA_TYPE_C>& v) {
		std::vector<SQuad> quads;
		EXPECT_EQ(v.size() % 8, 0u);
		for (size_t q = 0; q + 8 <= v.size(); q += 8) {
			float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
			for (size_t i = q; i < q + 8; ++i) {
				minX = std::min(minX, v[i].pos.x);
				maxX = std::max(maxX, v[i].pos.x);
				minZ = std::min(minZ, v[i].pos.z);
				maxZ = std::max(maxZ, v[i].pos.z);
				EXPECT_EQ(v[i].color.i, v[q].color.i) << "one colour per quad";
			}
			quads.push_back({(minX + maxX) * 0.5f, v[q].pos.y, (minZ + maxZ) * 0.5f, (maxX - minX) * 0.5f,
			                 (maxZ - minZ) * 0.5f, v[q].color});
		}
		std::sort(quads.begin(), quads.end());
		return quads;
	};
	const auto expectQuad = [](const SQuad& q, const CUnit* u, float hx, float hz, std::array<int, 4> rgba) {
		EXPECT_EQ(q.x, u->pos.x);
		EXPECT_EQ(q.z, u->pos.z);
		EXPECT_EQ(q.y, u->pos.y) << "at the unit's height";
		EXPECT_EQ(q.hx, hx);
		EXPECT_EQ(q.hz, hz);
		EXPECT_EQ((std::array<int, 4>{q.color.r, q.color.g, q.color.b, q.color.a}), rgba);
	};
	const std::array<int, 4> green = {0, 255, 0, 255};

	const std::vector<SQuad> plain = quadsOf(selectedUnitsHandler.UnitBoxVertices(false));
	ASSERT_EQ(plain.size(), 2u);
	{
		SCOPED_TRACE("the post: half extents 4 x xsize and 4 x zsize");
		expectQuad(plain[0], post, 16.0f, 8.0f, green);
	}
	{
		SCOPED_TRACE("the tank");
		expectQuad(plain[1], tank, 4.0f * tank->xsize, 4.0f * tank->zsize, green);
	}

	const std::vector<SQuad> debug = quadsOf(selectedUnitsHandler.UnitBoxVertices(true));
	ASSERT_EQ(debug.size(), 3u) << "only the tank's move footprint differs from its own";
	{
		SCOPED_TRACE("the tank's move footprint in the inverted colour");
		const SQuad& moveQuad = (debug[1].hx > debug[2].hx) ? debug[1] : debug[2];
		expectQuad(moveQuad, tank, 4.0f * tank->moveDef->xsize, 4.0f * tank->moveDef->zsize, {255, 0, 255, 255});
	}

	// the selected group's members are visited, and only those still selected are drawn
	CGroupHandler& handler = uiGroupHandlers[0];
	SetUnitGroup(post, handler.Group(2), false, false);
	SetUnitGroup(other, handler.Group(2), false, false);
	selectedUnitsHandler.selectedGroup = 2;
	const std::vector<SQuad> group = quadsOf(selectedUnitsHandler.UnitBoxVertices(false));
	ASSERT_EQ(group.size(), 1u) << "the tank is no member, the other member is not selected";
	expectQuad(group[0], post, 16.0f, 8.0f, green);
	selectedUnitsHandler.selectedGroup = -1;

	// a unit the unit drawer shows as an icon gets no box
	std::vector<SQuad> icons;
	{
		CDrawSwitchStandIn drawer;
		CDrawSwitchStandIn::units.flags[tank->id] = DRAW_FLAG_ICON;
		CDrawSwitchStandIn::units.flags[post->id] = DRAW_FLAG_OPAQUE;
		icons = quadsOf(selectedUnitsHandler.UnitBoxVertices(true));
	}
	ASSERT_EQ(icons.size(), 1u) << "neither box nor move footprint for the icon";
	expectQuad(icons[0], post, 16.0f, 8.0f, green);

	cmdColors.LoadConfigFromString("unitbox 0 1 0 0.003\n");
	EXPECT_TRUE(selectedUnitsHandler.UnitBoxVertices(false).empty()) << "an alpha byte of 0 draws no boxes";
}

TEST_F(SelectionDrawTest, TheUnitBoxColourOutlinesTheSelectedUnitOnScreen)
{
	CUnit* post = Spawn("post", 100, 100);
	Spawn("post", 180, 180); // not selected
	selectedUnitsHandler.AddUnit(post);
	const STestImage img = Render();
	const int x = static_cast<int>(post->pos.x);
	const int z = static_cast<int>(post->pos.z);
	// the outline's edges at x +- 16 and z +- 8, each within a pixel
	EXPECT_GT(Lit(img, 1, x - 12, z - 9, x + 12, z - 7), 20) << "the top edge in the unit box colour";
	EXPECT_GT(Lit(img, 1, x - 12, z + 7, x + 12, z + 9), 20) << "the bottom edge";
	EXPECT_GT(Lit(img, 1, x - 17, z - 5, x - 15, z + 5), 8) << "the left edge";
	EXPECT_GT(Lit(img, 1, x + 15, z - 5, x + 17, z + 5), 8) << "the right edge";
	EXPECT_EQ(Lit(img, 1, x - 12, z - 5, x + 12, z + 5), 0) << "an outline, not a filled box";
	EXPECT_EQ(Lit(img, 1, 160, 160, 200, 200), 0) << "no box around the unit not selected";
	EXPECT_EQ(Lit(img, 0, 0, 0, ImageSize - 1, ImageSize - 1), 0) << "no build boxes without SHIFT";
}

TEST_F(SelectionDrawTest, QueuedBuildSquaresWithShiftOrABuildCommandEvenWithoutUnitBoxes)
{
	CUnit* own = Spawn("worker", 40, 40, 0);
	CUnit* ally = Spawn("worker", 40, 200, 1);
	CUnit* enemy = Spawn("worker", 200, 40, 2);
	QueuePost(own, 100, 60);
	QueuePost(ally, 100, 200);
	QueuePost(enemy, 200, 120);
	selectedUnitsHandler.AddUnit(own);
	cmdColors.LoadConfigFromString("unitbox 0 1 0 0\n");

	// the command menu, whose armed command may be a build command (a negative id)
	GuiTest::CFakePeers peers;
	CGuiHandler menu{peers};
	SCommandDescription build;
	build.id = -Def("post")->id;
	SCommandDescription move;
	move.id = CMD_MOVE;
	menu.commands = {move, build};
	guihandler = &menu;

	struct Case {
		bool shift;
		bool onShift;
		int armed;
		bool drawn;
		const char* why;
	};
	for (const Case& c : {Case{false, true, -1, false, "neither SHIFT nor an armed build command"},
	                      Case{true, false, -1, false, "SHIFT counts only with build boxes on shift"},
	                      Case{true, true, -1, true, "SHIFT with build boxes on shift"},
	                      Case{false, false, 1, true, "an armed build command"},
	                      Case{false, false, 0, false, "an armed command that builds nothing"},
	                      Case{false, false, 7, false, "an armed index past the commands"}}) {
		SCOPED_TRACE(c.why);
		KeyInput::SetKeyModState(KeyInput::ShiftMask, c.shift);
		cmdColors.LoadConfigFromString(fmt::format("buildboxesonshift {}\n", c.onShift ? 1 : 0));
		menu.inCommand = c.armed;
		const STestImage img = Render();
		const int own = Lit(img, 0, 70, 40, 130, 80);
		const int ally = Lit(img, 2, 70, 180, 130, 220);
		EXPECT_EQ(own > 10, c.drawn) << "own builder's square in the build box colour";
		EXPECT_EQ(ally > 10, c.drawn) << "the allied builder's in the ally colour";
		EXPECT_EQ(Lit(img, 0, 170, 100, 230, 140) + Lit(img, 2, 170, 100, 230, 140), 0) << "enemy builders skipped";
		EXPECT_EQ(Lit(img, 1, 0, 0, ImageSize - 1, ImageSize - 1), 0) << "no unit boxes at alpha 0";
	}
	menu.inCommand = -1;
	guihandler = nullptr;
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	selectedUnitsHandler.ClearSelected();
	EXPECT_EQ(Lit(Render(), 0, 0, 0, ImageSize - 1, ImageSize - 1), 0) << "nothing with an empty selection";
}
