// The arithmetic of unit icons: world icon sizes by distance and icon type,
// the fade of screen icons over drawn models, dimming of remembered icons and
// the minimap's turns.
#include "Rendering/Units/UnitIconGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UnitIconGeometry, WorldIconsGrowWithDistanceUpToTheCap)
{
	struct SCase {
		float dist, size;
		bool radiusAdjust, isDefault;
		float radius, expected;
		const char* why;
	};
	const SCase cases[] = {
	    {400, 1, false, false, 30, 8.0f, "the square root of the distance"},
	    {8000, 1, false, false, 30, 35.777088f, "the cap"},
	    {20000, 1, false, false, 30, 35.777088f, "past the cap it grows no more"},
	    {400, 1.5f, true, false, 60, 24.0f, "a radius-adjusted icon scales by radius / 30"},
	    {400, 1.5f, true, true, 60, 12.0f, "the radar dot never scales"},
	    {0, 1, false, false, 30, 0.0f, "at the camera"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_NEAR(WorldIconHalfSize(c.dist, c.size, c.radiusAdjust, c.isDefault, c.radius), c.expected, 1e-4f);
	}
}

TEST(UnitIconGeometry, ScreenIconsOverModelsFadeInBetweenVanishAndStart)
{
	struct SCase {
		float q;
		bool shown;
		int alpha;
	};
	const SCase cases[] = {{999, false, 0}, {1000, true, 64}, {2000, true, 159}, {2999, true, 254}, {3000, true, 200}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.q);
		const std::optional<std::uint8_t> a = ScreenIconAlpha(c.q, 1000, 3000, 200);
		ASSERT_EQ(a.has_value(), c.shown);
		if (c.shown) {
			EXPECT_EQ(int(*a), c.alpha);
		}
	}
	// a start below the vanish distance never fades
	EXPECT_EQ(int(*ScreenIconAlpha(1500, 1000, 500, 77)), 77);
}

TEST(UnitIconGeometry, DimmingScalesTheColourButNotItsAlpha)
{
	SColor c;
	c.r = 200;
	c.g = 100;
	c.b = 255;
	c.a = 90;
	const SColor d = DimIconColor(c, 0.8f);
	EXPECT_EQ(int(d.r), 160);
	EXPECT_EQ(int(d.g), 80);
	EXPECT_EQ(int(d.b), 204);
	EXPECT_EQ(int(d.a), 90);
	EXPECT_EQ(int(DimIconColor(c, 0.0f).r), 0);
}

TEST(UnitIconGeometry, MiniMapTurnsByQuarterTurns)
{
	// a 64 by 32 square map: 512 by 256 world units
	struct SCase {
		int rotation;
		float x, z;
	};
	const SCase cases[] = {{0, 100, 40}, {1, 80, 206}, {2, 412, 216}, {3, 432, 50}, {4, 100, 40}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.rotation);
		const SMiniMapIconPos p = TurnForMiniMap(100, 40, c.rotation, 64, 32);
		EXPECT_NEAR(p.x, c.x, 1e-3f);
		EXPECT_NEAR(p.z, c.z, 1e-3f);
	}
}
