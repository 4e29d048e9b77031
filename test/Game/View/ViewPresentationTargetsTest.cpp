// The windowed program's drawing targets of the "Shadows" action: refusals by
// configuration and by missing support come before any reload, and a reload
// with the values in force rebuilds nothing.
#include "Game/View/ViewPresentationTargets.h"

#include "Rendering/RenderingTestEnv.h"
#include "Rendering/ShadowHandler.h"

#include <gtest/gtest.h>

TEST(ViewPresentationTargets, ShadowReloadsAnswerTheConfigurationOrWhyNot)
{
	ScopedConfig config;
	CViewPresentationTargets targets;
	struct SCase {
		int setting;
		bool supported;
		const char* args;
		int expected;
		const char* why;
	};
	const SCase cases[] = {
	    {-1, true, "", -1, "forced off by the configuration"},
	    {2, false, "", -2, "the first start found no support"},
	    {2, true, "2 2048 1 1", 2, "the values in force: nothing to rebuild"},
	};
	const bool savedSupported = CShadowHandler::shadowsSupported;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		shadowHandler.shadowsSetting = c.setting;
		shadowHandler.textureSize = 2048;
		shadowHandler.projectionMode = 1;
		shadowHandler.colorMode = 1;
		CShadowHandler::shadowsSupported = c.supported;
		EXPECT_EQ(targets.ReloadShadows(c.args), c.expected);
		EXPECT_EQ(shadowHandler.shadowsSetting, c.setting) << "no reload changed the handler";
	}
	CShadowHandler::shadowsSupported = savedSupported;
	shadowHandler.shadowsSetting = 0;
}
