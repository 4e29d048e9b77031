// The graphics half of the Platform table, which the windowed program adds: the
// driver's texts and numbers, the video modes, and the loader's version under
// both of its names.
#include "LuaUnsynced/LuaConstPlatform.h"
#include "Lua/LuaHostTestUtil.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LuaConstPlatformGraphics, WindowedProgramAddsDriverFactsAndIsNotHeadless)
{
	const GlobalRenderingInfo saved = globalRenderingInfo;
	globalRenderingInfo.gpuName = "Test GPU";
	globalRenderingInfo.gladVersion = "2.0.4";
	globalRenderingInfo.glVersion = nullptr; // no context yet: an empty text, never a crash
	std::strcpy(globalRenderingInfo.glVersionShort, "4.5");
	globalRenderingInfo.glVersionNum = 450;
	globalRenderingInfo.sdlVersionLinked = {2, 26, 5};
	globalRenderingInfo.availableVideoModes = {{"Screen", 1, 1024, 768, 24, 60}, {"Screen", 1, 800, 600, 24, 75}};

	CEngineLuaState L;
	lua_newtable(L);
	EXPECT_TRUE(LuaConstPlatform::PushEntries(L));
	lua_setglobal(L, "Platform");
	globalRenderingInfo = saved;

	const std::pair<const char*, const char*> cases[] = {
	    {"return Platform.isHeadless, Platform.gpu, Platform.glVersion", "false\tTest GPU\t"},
	    {"return Platform.glewVersion == Platform.gladVersion, Platform.gladVersion", "true\t2.0.4"},
	    {"return Platform.glVersionShort, Platform.glVersionNum, Platform.sdlVersionLinkedMinor", "4.5\t450\t26"},
	    {"local m = Platform.availableVideoModes; return #m, m[2].w, m[2].hz, m[1].displayName", "2\t800\t75\tScreen"},
	    {"return Platform.osFamily, Platform.hasSyncChecksums", "Linux\ttrue"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(EvalLua(L, code), expected) << code;
}
