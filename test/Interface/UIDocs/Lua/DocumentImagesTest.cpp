// A document's images drawn through the backend on Mesa's software renderer: a PNG
// from the data directory and a unit's build picture read back in their boxes, and a
// missing file warned about once.
#include "LuaUnsynced/LuaMatTextureEngine.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Interface/UIDocs/Lua/TextureNames.h"
#include "Interface/UIDocs/TextureElement.h"

#include "Rendering/Textures/TexturesTestEnv.h"
#include "UIDocLuaTestEnv.h"

#include <IL/il.h>

#include <optional>

namespace {
std::vector<std::uint8_t> Solid(int w, int h, std::array<std::uint8_t, 4> c)
{
	std::vector<std::uint8_t> px;
	for (int i = 0; i < w * h; ++i)
		px.insert(px.end(), c.begin(), c.end());
	return px;
}

/// A model drawer state without programs, so that the unit drawer family starts.
class CPlainState : public CModelDrawerStateLegacy {
public:
	bool CanEnable() const override { return true; }
	void Enable(bool, bool) const override {}
	void Disable(bool) const override {}
	void EnableTextures() const override {}
	void DisableTextures() const override {}
	bool SetTeamColor(int, float) const override { return true; }
	void SetNanoColor(const float4&) const override {}
};

// Sets up what the document's images need: named textures, the Lua texture engine, the name parser
// and the unit drawer. TearDown takes them down again, the pool last.
class DocumentImagesTest : public CUIDocLuaTest {
protected:
	void SetUp() override
	{
		// A pool is made only when none exists yet. Otherwise `pool` stays empty, and its reset in
		// TearDown does nothing.
		if (ITexMemPool::texMemPool == nullptr)
			pool.emplace();
		CUIDocLuaTest::SetUp();
		CNamedTextures::Init();
		LuaMatTextureEngine::Install();
		// the fixture's state belongs to no Lua handle, whose flags a file name would read
		RmlGui::SetTextureNameParser([](lua_State*, RmlGui::LuaTextureRef& out, const std::string& name) {
			return RmlGui::ParseEngineTextureName(nullptr, out, name);
		});
		// This global array now points into the fixture, so TearDown has to clear it before the
		// fixture is destroyed.
		IModelDrawerState::modelDrawerStates[0] = &plainState;
		// The flag is set by hand before InitStatic and cleared only after KillStatic.
		CModelDrawerConcept::initialized = true;
		CUnitDrawer::InitStatic();
	}
	void TearDown() override
	{
		IModelDrawerState::modelDrawerStates = {};
		CUnitDrawer::KillStatic(false);
		CModelDrawerConcept::initialized = false;
		gUnitDefHandler.Kill();
		RmlGui::SetTextureNameParser(nullptr);
		LuaMatTextureEngine::Uninstall();
		LuaOpenGLUtils::ResetState();
		CNamedTextures::Kill(true);
		CUIDocLuaTest::TearDown();
		pool.reset();
	}
	/// A PNG of one colour in the data directory.
	void WritePNG(const std::string& path, int w, int h, std::array<std::uint8_t, 4> c) const
	{
		// The image is encoded into a scratch file by its path, then its bytes are copied through
		// Write to the name that the document uses.
		const std::string scratch = dataDirs.Write(0, "scratch.png");
		// A failed ASSERT leaves only this helper, not the test that called it.
		ASSERT_TRUE(WriteImageFile(scratch, IL_PNG, w, h, 4, IL_RGBA, Solid(w, h, c)));
		Write(path, ReadFileText(scratch));
	}

	std::optional<ScopedTexPool> pool;
	CPlainState plainState;
};
} // namespace

TEST_F(DocumentImagesTest, AFileAndABuildPictureDrawInTheirBoxesAndAMissingFileWarnsOnce)
{
	// Red and blue differ strongly in both pictures, so swapped channels would show: 230, 20, 30
	// would be read back as 30, 20, 230.
	WritePNG("ui/red.png", 8, 8, {230, 20, 30, 255});
	WritePNG("unitpics/tank.png", 8, 8, {20, 40, 220, 255});
	// The first unit definition gets id 1, which the document names as `#1`. Its picture is set
	// through a const_cast because the lookup returns a const definition. `tank.png` is given
	// without the `unitpics/` directory in which the file lies.
	gUnitDefHandler.PushNewUnitDef("tank", LuaTable());
	const_cast<UnitDef*>(gUnitDefHandler.GetUnitDefByID(1))->buildPic = "tank.png";
	Write("ui/images.rml", "<rml><head><style>\n"
	                       "body { position: absolute; left: 0px; top: 0px; width: 64px; height: 64px; }\n"
	                       "img { display: block; position: absolute; width: 16px; height: 16px; }\n"
	                       "#file { left: 4px; top: 4px; } #pic { left: 36px; top: 4px; }\n"
	                       "#gone { left: 4px; top: 36px; }\n"
	                       "</style></head><body>\n"
	                       "<img id=\"file\" src=\"ui/red.png\"/><img id=\"pic\" src=\"#1\"/>\n"
	                       "<img id=\"gone\" src=\"ui/missing.png\"/>\n"
	                       "</body></rml>");
	// The backend learns the screen size from this window event, sent before the context is
	// created.
	SDL_Event resize{};
	resize.type = SDL_WINDOWEVENT;
	resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
	resize.window.data1 = SCREEN_W;
	resize.window.data2 = SCREEN_H;
	RmlGui::ProcessEvent(resize);
	ASSERT_EQ(Run("ctx = RmlUi.CreateContext('images') doc = ctx:LoadDocument('ui/images.rml') doc:Show()"), "");
	// Two frames are drawn so that a warning repeated in each frame would be counted twice at the
	// end.
	for (int frame = 0; frame < 2; ++frame) {
		RmlGui::Update();
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glViewport(0, 0, SCREEN_W, SCREEN_H);
		// Opaque black is the background that the two checks for undrawn places expect.
		glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		RmlGui::RenderFrame();
	}
	// Each probe is the middle of a 16 pixel box: `#file` spans 4 to 20 both ways, giving 12, 12;
	// `#pic` starts at 36, giving 44, 12; `#gone` starts at 36 from the top, giving 12, 44.
	EXPECT_EQ(ScreenPixel(12, 12, SCREEN_H), (std::array<int, 4>{230, 20, 30, 255})) << "the file's colour";
	EXPECT_EQ(ScreenPixel(44, 12, SCREEN_H), (std::array<int, 4>{20, 40, 220, 255})) << "the build picture's colour";
	EXPECT_EQ(ScreenPixel(12, 44, SCREEN_H), (std::array<int, 4>{0, 0, 0, 255})) << "nothing for the missing file";
	// 28 lies midway between the right edge of `#file` at 20 and the left edge of `#pic` at 36.
	EXPECT_EQ(ScreenPixel(28, 12, SCREEN_H), (std::array<int, 4>{0, 0, 0, 255})) << "between the boxes";
	EXPECT_EQ(Count("missing.png"), 1) << "one warning naming the file";
	EXPECT_EQ(Count("red.png"), 0);
}
