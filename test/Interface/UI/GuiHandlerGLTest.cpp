// The command menu and its overlay shapes on Mesa's software renderer, read back
// from a framebuffer with colour, depth and stencil: the frame in the interface
// opacity, the tints of an icon under the pointer or armed, the lit light of a
// mode command, composite textures, labels, the area circle as a stencil
// volume, the rectangle volume in inverted colours with and without the
// stencil, and an area drag's shape past its threshold.
#include "FakeGuiHandlerPeers.h"
#include "FontTestEnv.h"
#include "GL/GLTestFixture.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/UI/GuiHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int Size = 500;

/// A framebuffer of RGBA8 colour and a combined depth and stencil buffer, bound while it lives.
class CStencilTarget {
public:
	CStencilTarget()
	{
		glGenFramebuffers(1, &fbo);
		glGenRenderbuffers(2, buffers);
		glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Size, Size);
		glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Size, Size);
		glBindRenderbuffer(GL_RENDERBUFFER, 0);
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
		complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
		glViewport(0, 0, Size, Size);
		Clear();
	}
	~CStencilTarget()
	{
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glDeleteRenderbuffers(2, buffers);
		glDeleteFramebuffers(1, &fbo);
	}
	CStencilTarget(const CStencilTarget&) = delete;
	CStencilTarget& operator=(const CStencilTarget&) = delete;

	static void Clear()
	{
		glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
		glClearDepth(1.0);
		glClearStencil(0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	}
	/// The pixel at (x, y), y up from the bottom row.
	static std::array<int, 4> Pixel(int x, int y)
	{
		std::array<std::uint8_t, 4> p = {};
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
		return {p[0], p[1], p[2], p[3]};
	}
	/// The pixel at a point in view fractions.
	static std::array<int, 4> At(float x, float y)
	{
		return Pixel(static_cast<int>(x * Size), static_cast<int>(y * Size));
	}

	bool complete = false;

private:
	GLuint fbo = 0;
	GLuint buffers[2] = {};
};

void ExpectRGB(const std::array<int, 4>& p, int r, int g, int b)
{
	EXPECT_NEAR(p[0], r, 2);
	EXPECT_NEAR(p[1], g, 2);
	EXPECT_NEAR(p[2], b, 2);
}

/// Peers whose named textures are GL textures the test made.
class CTexturePeers : public GuiTest::CFakePeers {
public:
	bool BindNamedTexture(const std::string& name) override
	{
		const auto it = textures.find(name);
		if (it == textures.end())
			return false;
		glBindTexture(GL_TEXTURE_2D, it->second);
		return true;
	}
	std::map<std::string, GLuint> textures;
};

/// A 2 by 2 texture of one opaque colour.
GLuint SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
	GLuint t = 0;
	glGenTextures(1, &t);
	glBindTexture(GL_TEXTURE_2D, t);
	const std::uint8_t texels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glBindTexture(GL_TEXTURE_2D, 0);
	return t;
}

class GuiHandlerGLTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		ASSERT_TRUE(target.complete);
		peers.view = {0, 0, Size, Size};
		savedAlpha = CInputReceiver::guiAlpha;
	}
	void TearDown() override { CInputReceiver::guiAlpha = savedAlpha; }

	/// The menu over commands laid out once; the pointer far from every icon.
	void Lay(std::vector<SCommandDescription> commands)
	{
		peers.offered.commands = std::move(commands);
		peers.pointer = {Size - 1, Size - 1};
		menu.LayoutIcons(false);
	}
	/// The receivers' unit square, y up.
	static void DrawMenu(CGuiHandler& menu)
	{
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		menu.Draw();
	}
	/// The centre of an icon in view fractions.
	static std::pair<float, float> Centre(const CGuiHandler::IconInfo& icon)
	{
		return {(icon.visual.x1 + icon.visual.x2) * 0.5f, (icon.visual.y1 + icon.visual.y2) * 0.5f};
	}
	/// The pointer pixel (y from the top) over a point in view fractions.
	static std::pair<int, int> PointerAt(float x, float y)
	{
		return {static_cast<int>(x * Size), static_cast<int>((1.0f - y) * Size)};
	}

	ScopedRealContext context{{Size, Size}};
	CStencilTarget target;
	CTexturePeers peers;
	CGuiHandler menu{peers};
	float savedAlpha = 0.8f;
};

SCommandDescription Unnamed(int id, int type = SCommandDescription::ICON)
{
	SCommandDescription cd = GuiTest::Desc(id, false, type);
	cd.name.clear();
	return cd;
}
} // namespace

TEST_F(GuiHandlerGLTest, FrameTakesItsOwnAlphaOrTheInterfaceOpacity)
{
	Lay({Unnamed(100)});
	CInputReceiver::guiAlpha = 0.8f;
	const struct {
		float frameAlpha;
		int grey;
		const char* why;
	} cases[] = {
	    {-1.0f, 41, "negative: the interface opacity, 0.2 grey at 0.8"},
	    {0.5f, 26, "its own alpha"},
	    {0.0f, 0, "none: no frame"},
	};
	// the frame's bottom row holds no icon: the grid fills from the top
	const float x = (menu.buttonBox.x1 + menu.buttonBox.x2) * 0.5f;
	const float y = menu.buttonBox.y1 + 0.01f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStencilTarget::Clear();
		menu.frameAlpha = c.frameAlpha;
		DrawMenu(menu);
		ExpectRGB(CStencilTarget::At(x, y), c.grey, c.grey, c.grey);
		ExpectRGB(CStencilTarget::At(menu.buttonBox.x2 + 0.05f, y), 0, 0, 0);
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuiHandlerGLTest, IconsUnderThePointerOrArmedGetAnAdditiveTint)
{
	Lay({Unnamed(100, SCommandDescription::ICON_MAP), Unnamed(101)});
	CInputReceiver::guiAlpha = 0.8f;
	const CGuiHandler::IconInfo& icon = menu.icons[0];
	ASSERT_EQ(icon.commandsID, 0);
	const auto [cx, cy] = Centre(icon);
	const struct {
		bool hovered;
		bool armed;
		bool leftPressed;
		std::array<int, 3> rgb;
		const char* why;
	} cases[] = {
	    {false, false, false, {41, 41, 41}, "the frame's grey alone"},
	    {true, false, false, {41, 41, 92}, "under the pointer: blue 0.2 added"},
	    {true, false, true, {92, 41, 41}, "under the pointer with the left button down: red 0.2"},
	    {false, true, false, {117, 41, 41}, "armed: red 0.3 added"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStencilTarget::Clear();
		menu.inCommand = c.armed ? 0 : -1;
		peers.pointer = c.hovered ? PointerAt(cx, cy) : std::pair{Size - 1, Size - 1};
		peers.buttons[1] = c.leftPressed;
		DrawMenu(menu);
		ExpectRGB(CStencilTarget::At(cx, cy), c.rgb[0], c.rgb[1], c.rgb[2]);
		const auto [ox, oy] = Centre(menu.icons[1]);
		ExpectRGB(CStencilTarget::At(ox, oy), 41, 41, 41);
	}
}

TEST_F(GuiHandlerGLTest, CompositeTextureInsetsItsOverlayOrLetsItFill)
{
	SCommandDescription cd = Unnamed(100);
	cd.iconname = "&0.25x0.25&A&B";
	Lay({cd});
	CInputReceiver::guiAlpha = 0.8f;
	menu.textureAlpha = 1.0f;
	const GLuint green = SolidTexture(0, 255, 0);
	const GLuint red = SolidTexture(255, 0, 0);
	const CGuiHandler::IconInfo& icon = menu.icons[0];
	const auto [cx, cy] = Centre(icon);
	const float edgeX = icon.visual.x1 + 0.005f;
	const struct {
		bool a, b;
		std::array<int, 3> centre, edge;
		const char* why;
	} cases[] = {
	    {true, true, {0, 255, 0}, {255, 0, 0}, "B fills, A inset over it"},
	    {true, false, {0, 255, 0}, {0, 255, 0}, "no B: A fills the icon"},
	    {false, true, {255, 0, 0}, {255, 0, 0}, "no A: B drawn, the icon counts as untextured"},
	    {false, false, {41, 41, 41}, {41, 41, 41}, "neither: the frame's grey"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStencilTarget::Clear();
		peers.textures.clear();
		if (c.a)
			peers.textures["A"] = green;
		if (c.b)
			peers.textures["B"] = red;
		DrawMenu(menu);
		ExpectRGB(CStencilTarget::At(cx, cy), c.centre[0], c.centre[1], c.centre[2]);
		ExpectRGB(CStencilTarget::At(edgeX, cy), c.edge[0], c.edge[1], c.edge[2]);
	}
	glDeleteTextures(1, &green);
	glDeleteTextures(1, &red);
}

TEST_F(GuiHandlerGLTest, ModeCommandLightsItsCurrentMode)
{
	SCommandDescription mode = Unnamed(45, SCommandDescription::ICON_MODE);
	mode.params = {"1", "Off", "On"};
	Lay({mode});
	CInputReceiver::guiAlpha = 0.8f;
	menu.useOptionLEDs = true;
	DrawMenu(menu);
	const CGuiHandler::IconInfo& icon = menu.icons[0];
	const float d = menu.xIconSize / 5.0f;
	const float y = icon.visual.y2 + menu.textBorder + 3.0f / Size + 0.0625f * menu.yIconSize;
	const auto light = [&](int j) { return CStencilTarget::At(icon.visual.x1 + (2.0f * j + 1.5f) * d, y); };
	// 0.75 of green over the frame's grey; the other light 0.5 of a dark grey
	ExpectRGB(light(1), 10, 201, 10);
	ExpectRGB(light(0), 52, 52, 52);
}

namespace {
/// Looks straight down on the ground plane y = 0, x to the right and z up the view, 0..1000
/// on both, with the ground's depth drawn from x = 0 to groundEndX.
void TopDownWithGround(float groundEndX = 1000.0f)
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0.0, 1000.0, -1000.0, 0.0, -20000.0, 20000.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// eye z is the world's height, the view's y is minus the world's z
	glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
	glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
	glBegin(GL_QUADS);
	glVertex3f(0.0f, 0.0f, 0.0f);
	glVertex3f(groundEndX, 0.0f, 0.0f);
	glVertex3f(groundEndX, 0.0f, 1000.0f);
	glVertex3f(0.0f, 0.0f, 1000.0f);
	glEnd();
}
/// The pixel over a ground point.
std::array<int, 4> Ground(float x, float z)
{
	return CStencilTarget::Pixel(static_cast<int>(x * Size / 1000.0f), Size - 1 - static_cast<int>(z * Size / 1000.0f));
}
} // namespace

TEST_F(GuiHandlerGLTest, StencilAreaCircleColoursTheGroundInsideIt)
{
	menu.hasStencilBuffer = true;
	// no ground right of x = 550: the volume holds no scene there
	TopDownWithGround(550.0f);
	const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
	menu.DrawArea(float3(500.0f, 0.0f, 500.0f), 200.0f, red);
	// the volume adds a quarter of the colour where the ground lies inside it
	ExpectRGB(Ground(400.0f, 500.0f), 64, 0, 0);
	ExpectRGB(Ground(500.0f, 350.0f), 64, 0, 0);
	ExpectRGB(Ground(620.0f, 500.0f), 0, 0, 0);
	ExpectRGB(Ground(500.0f, 750.0f), 0, 0, 0);
	ExpectRGB(Ground(300.0f, 300.0f), 0, 0, 0);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuiHandlerGLTest, SelectionBoxInvertsTheGroundInsideIt)
{
	const struct {
		bool stencil;
		const char* why;
	} cases[] = {{true, "through the stencil volume"}, {false, "by the box's faces, front and back"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStencilTarget::Clear();
		menu.hasStencilBuffer = c.stencil;
		menu.invColorSelect = true;
		TopDownWithGround();
		glDisable(GL_DEPTH_TEST);
		// a mid-grey ground whose inversion is clear
		glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
		glBegin(GL_QUADS);
		glVertex3f(0.0f, 0.0f, 0.0f);
		glVertex3f(1000.0f, 0.0f, 0.0f);
		glVertex3f(1000.0f, 0.0f, 1000.0f);
		glVertex3f(0.0f, 0.0f, 1000.0f);
		glEnd();
		glEnable(GL_DEPTH_TEST);
		menu.DrawSelectBox(float3(200.0f, 0.0f, 300.0f), float3(600.0f, 0.0f, 700.0f),
		                   float3(500.0f, 30000.0f, 500.0f));
		ExpectRGB(Ground(400.0f, 500.0f), 191, 127, 64);
		ExpectRGB(Ground(800.0f, 500.0f), 64, 128, 191);
		ExpectRGB(Ground(400.0f, 850.0f), 64, 128, 191);
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
}

TEST_F(GuiHandlerGLTest, AreaDragShowsOnlyPastItsThreshold)
{
	// an armed area reclaim dragged from (500, 500) on the ground to (650, 500)
	Lay({GuiTest::Desc(CMD_RECLAIM, false, SCommandDescription::ICON_UNIT_FEATURE_OR_AREA)});
	menu.inCommand = 0;
	menu.activeMousePress = true;
	peers.buttons[1] = true;
	peers.cameraPos = float3(650.0f, 1000.0f, 500.0f);
	const struct {
		int movement;
		bool onMiniMap;
		bool drawn;
		const char* why;
	} cases[] = {
	    {4, false, false, "exactly the threshold: nothing"},
	    {5, false, true, "one pixel more: the ground fan"},
	    {4, true, false, "the minimap's disc, at the threshold"},
	    {5, true, true, "the minimap's disc"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStencilTarget::Clear();
		peers.presses[1] = {float3(500.0f, 1000.0f, 500.0f), float3(0.0f, -1.0f, 0.0f), c.movement};
		TopDownWithGround();
		// the minimap draws its picture without depth
		if (c.onMiniMap)
			glDisable(GL_DEPTH_TEST);
		menu.DrawMapStuff(c.onMiniMap);
		const std::array<int, 4> inside = Ground(500.0f, 620.0f);
		EXPECT_EQ(inside[0] + inside[1] + inside[2] > 30, c.drawn);
		ExpectRGB(Ground(500.0f, 680.0f), 0, 0, 0);
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
}

TEST_F(GuiHandlerGLTest, MapOverlaysPickNoDefaultCommandWithoutASelection)
{
	// an enemy under the pointer would make attack the default, but nothing selected shows a range
	Lay({GuiTest::Desc(CMD_ATTACK, false, SCommandDescription::ICON_UNIT_OR_MAP)});
	peers.defaultCmd = CMD_ATTACK;
	peers.pick.unitID = 3;
	peers.cameraPos = float3(500.0f, 1000.0f, 500.0f);
	peers.pointerDir = float3(0.0f, -1.0f, 0.0f);
	ASSERT_TRUE(selectedUnitsHandler.selectedUnits.empty());
	for (const bool onMiniMap : {false, true}) {
		SCOPED_TRACE(onMiniMap ? "the minimap" : "the world");
		peers.lastDefaultQuery = {-2, -2};
		TopDownWithGround();
		menu.DrawMapStuff(onMiniMap);
		EXPECT_EQ(peers.lastDefaultQuery, std::make_pair(-2, -2));
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
}

namespace {
/// The menu with the game's font, for its labels.
class GuiHandlerLabelGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		ASSERT_TRUE(target.complete);
		CglFontRenderer::SetFactory(nullptr);
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = Size;
		globalRendering->viewSizeY = globalRendering->winSizeY = Size;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / Size;
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 20, 2, 25.0f);
		ASSERT_NE(font, nullptr);
		peers.view = {0, 0, Size, Size};
		peers.pointer = {Size - 1, Size - 1};
	}
	void TearDown() override
	{
		font.reset();
		RenderBuffer::KillStatic();
	}
	/// The brightest red in an icon.
	static int Ink(const CGuiHandler::IconInfo& icon)
	{
		int brightest = 0;
		const TRectangle<float>& v = icon.visual;
		for (int y = int(v.y2 * Size) + 2; y < int(v.y1 * Size) - 2; ++y)
			for (int x = int(v.x1 * Size) + 2; x < int(v.x2 * Size) - 2; ++x)
				brightest = std::max(brightest, CStencilTarget::Pixel(x, y)[0]);
		return brightest;
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{{Size, Size}};
	ScopedGlobalRendering rendering;
	CStencilTarget target;
	CTexturePeers peers;
	CGuiHandler menu{peers};
};
} // namespace

TEST_F(GuiHandlerLabelGLTest, LabelsShowUnlessTheTextureStandsAlone)
{
	SCommandDescription plain = GuiTest::Desc(100);
	SCommandDescription onlyTexture = GuiTest::Desc(101);
	onlyTexture.iconname = "B";
	onlyTexture.onlyTexture = true;
	SCommandDescription lostOverlay = GuiTest::Desc(102);
	lostOverlay.iconname = "&0.1x0.1&A&B";
	for (SCommandDescription* cd : {&plain, &onlyTexture, &lostOverlay})
		cd->name = "MMM";
	peers.offered.commands = {plain, onlyTexture, lostOverlay};
	menu.LayoutIcons(false);
	const GLuint blue = SolidTexture(0, 0, 128);
	peers.textures["B"] = blue;
	CInputReceiver::guiAlpha = 0.8f;
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	menu.Draw();
	EXPECT_GT(Ink(menu.icons[0]), 150) << "an untextured icon prints its name";
	EXPECT_LT(Ink(menu.icons[1]), 60) << "a texture-only icon shows the texture alone";
	EXPECT_GT(Ink(menu.icons[2]), 150) << "a missing overlay counts as no texture: the name shows over B";
	glDeleteTextures(1, &blue);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
