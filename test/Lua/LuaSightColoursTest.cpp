// The sight view draws with the colours Lua sets: SetLosViewColors stores them in the
// ground drawer, the view's shader file reads them back through its Tarnel table, and
// the combined info texture shows them; and the info views' texture names follow the
// handler that answers them. On a real map on Mesa's software renderer.
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaMatTextureEngine.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Map/ReadMap.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/InfoTexture.h"
#include "System/InstalledHooks.h"
#include "lib/lua/LuaTestUtil.h"

#include "../Rendering/Map/InfoTexture/InfoTextureTestEnv.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
class LuaSightColoursTest : public CInfoTextureTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		LoadInfoMap(128, 128);
		CMapRenderer::Get()->InitGroundDrawer();
		MakeSight(1);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, [](lua_State* L) {
			lua_newtable(L);
			LuaUnsyncedCtrl::PushEntries(L);
			LuaUnsyncedRead::PushEntries(L);
			lua_setglobal(L, "Tarnel");
		});
		IInfoTextureHandler::Create();
	}
	void TearDown() override
	{
		handle.reset();
		infoTextureHandler.reset();
		if (readMap != nullptr)
			CMapRenderer::Get()->KillGroundDrawer();
	}
	/// The sight view at square (x, z) after two updates (the first draws the sight textures).
	std::vector<float> ViewAt(int x, int z)
	{
		infoTextureHandler->Update({0, false});
		infoTextureHandler->Update({0, false});
		CInfoTexture* combined = infoTextureHandler->GetInfoTexture("info");
		const int2 size = combined->GetTexSize();
		const std::vector<float> px = ReadRGBA(combined->GetTexture(), size.x, size.y);
		const size_t i = (size_t(x) + size_t(z) * size_t(size.x)) * 4;
		return {px[i], px[i + 1], px[i + 2]};
	}

	std::unique_ptr<CScriptHandle> handle;
};

void ExpectColour(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
	for (size_t c = 0; c < 3; ++c)
		EXPECT_NEAR(got[c], want[c], 0.01f) << what << " channel " << c;
}
} // namespace

TEST_F(LuaSightColoursTest, TheSightViewDrawsWithTheColoursLuaSets)
{
	SetCell(sight->los, 0, 40, 40, 1);
	infoTextureHandler->SetMode("los");
	ExpectColour(ViewAt(10, 10), {0.2f, 0.2f, 0.2f}, "out of sight: the default always colour");
	ExpectColour(ViewAt(40, 40), {0.5f, 0.5f, 0.5f}, "in sight: always and los");

	ASSERT_EQ(EvalLua(handle->State(),
	                  "Tarnel.SetLosViewColors({0.4, 0.1, 0}, {0, 0.2, 0.3}, {0, 0, 1}, {0.1, 0, 0}, {0, 1, 0})"),
	          "");
	ExpectColour(ViewAt(10, 10), {0.4f, 0.1f, 0.0f}, "out of sight: the new always colour");
	ExpectColour(ViewAt(40, 40), {0.4f, 0.3f, 0.3f}, "in sight: the new always and los colours");
	EXPECT_EQ(EvalLua(handle->State(), "local a, l = Tarnel.GetLosViewColors() return math.floor(a[1] * 1000 + 0.5), "
	                                   "math.floor(l[3] * 1000 + 0.5)"),
	          "400\t300");
}

TEST_F(LuaSightColoursTest, InfoTextureNamesFollowTheHandlerThatAnswersThem)
{
	LuaMatTextureEngine::Install();
	LuaMatTexture los;
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(nullptr, los, "$info:los"));
	EXPECT_EQ(los.GetTextureID(), infoTextureHandler->GetInfoTexture("los")->GetTexture());
	EXPECT_NE(los.GetTextureID(), 0u);
	LuaMatTexture active;
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(nullptr, active, "$info"));
	EXPECT_EQ(active.GetTextureID(), infoTextureHandler->GetCurrentInfoTexture()) << "the combined view";
	EXPECT_NE(active.GetTextureID(), los.GetTextureID());

	// a handler made anew (perhaps where the old one was): names are looked up in it
	IInfoTextureHandler::Create();
	LuaMatTexture again;
	ASSERT_TRUE(LuaOpenGLUtils::ParseTextureImage(nullptr, again, "$info:los"));
	EXPECT_EQ(again.GetTextureID(), infoTextureHandler->GetInfoTexture("los")->GetTexture());
	// and with none, what was parsed answers nothing instead of reading the old one
	infoTextureHandler.reset();
	EXPECT_EQ(again.GetTextureID(), 0u);
	EXPECT_EQ(again.GetSize(), (std::array<int, 3>{0, 0, 0}));
	LuaMatTextureEngine::Uninstall();
	InstallHooks(SLuaOpenGLWorldHooks{});
	LuaOpenGLUtils::ResetState();
}
