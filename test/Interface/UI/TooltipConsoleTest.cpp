/*
 * Checks the tooltip panel's settings and its hit test. For the settings, a fresh panel is built
 * under each config text and its position, size and outline flag are compared. For the hit test,
 * the receiver hooks are swapped for a view of 1000 by 1000 pixels, points are asked about, and
 * the saved hooks are put back. Both tests call CollectGarbage once their panels have gone out of
 * scope.
 */
#include "Interface/UI/TooltipConsole.h"

#include "PanelTestEnv.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct STooltipGeometryCase {
	const char* settings;
	float x, y, w, h;
	bool outline;
	const char* why;
};
} // namespace

TEST(TooltipConsole, GeometryAndOutlineComeFromTheSettings)
{
	const STooltipGeometryCase cases[] = {
	    {"", 0.0f, 0.125f, 0.41f, 0.1f, true, "the defaults"},
	    {"TooltipGeometry = 0.1 0.2 0.3\n", 0.0f, 0.0f, 0.41f, 0.1f, true, "three numbers: y is 0 here"},
	    {"TooltipGeometry = 0.5 0.6 0.2 0.3\nTooltipOutlineFont = 0\n", 0.5f, 0.6f, 0.2f, 0.3f, false, "set"},
	    {"TooltipOutlineFont = yes\n", 0.0f, 0.125f, 0.41f, 0.1f, false, "a word is no number"},
	};
	for (const STooltipGeometryCase& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedConfig config(c.settings);
		CTooltipConsole panel;
		EXPECT_FLOAT_EQ(panel.GetX(), c.x);
		EXPECT_FLOAT_EQ(panel.GetY(), c.y);
		EXPECT_FLOAT_EQ(panel.GetW(), c.w);
		EXPECT_FLOAT_EQ(panel.GetH(), c.h);
		EXPECT_EQ(panel.UsesOutlineFont(), c.outline);
	}
	CInputReceiver::CollectGarbage();
}

TEST(TooltipConsole, IsAboveInsideTheInsetPanelOnlyWhileEnabled)
{
	ScopedConfig config("TooltipGeometry = 0.0 0.125 0.41 0.1\n");
	const SInputReceiverHooks saved = InstalledHooks<SInputReceiverHooks>();
	SInputReceiverHooks hooks = saved;
	hooks.viewGeometry = [] { return SReceiverViewGeometry{0, 0, 1000, 1000}; };
	InstallHooks(hooks);
	{
		CTooltipConsole panel;
		// Mouse y runs down while the panel's y runs up: 1000 - 170 lies 0.17 up, between 0.125
		// and 0.225. 1000 - 130 lies 0.13 up, within the rectangle but still in its inset.
		const struct {
			int x, y;
			bool above;
			const char* why;
		} cases[] = {
		    {200, 1000 - 170, true, "inside"},
		    {5, 1000 - 170, false, "in the left inset"},
		    {200, 1000 - 130, false, "in the bottom inset"},
		    {420, 1000 - 170, false, "right of the panel"},
		    {200, 1000 - 230, false, "above the panel"},
		};
		for (const auto& c : cases) {
			SCOPED_TRACE(c.why);
			EXPECT_EQ(panel.IsAbove(c.x, c.y), c.above);
		}
		EXPECT_EQ(panel.GetTooltip(200, 1000 - 170), "")
		    << "none of its own: the command menu's row behind it keeps its tooltips";
		panel.enabled = false;
		EXPECT_FALSE(panel.IsAbove(200, 1000 - 170));
	}
	InstallHooks(saved);
	CInputReceiver::CollectGarbage();
}
