// The camera's sphere test: spheres in front of it and inside its field of
// view (its frustum planes moved out by their radius) are in view, spheres
// behind or beside not.
#include "Game/Camera.h"

#include <gtest/gtest.h>

TEST(CameraView, SpheresReachIntoThePyramidOfTheFieldOfView)
{
	CCamera cam;
	cam.SetVFOV(90.0f);
	cam.aspectRatio = 2.0f;
	// Looking along +z.
	cam.rot = float3(1.5707964f, 3.1415927f, 0.0f);
	cam.UpdateDirsFromRot(cam.rot);
	cam.UpdateFrustum();
	struct Case {
		float3 p;
		float r;
		bool in;
	};
	// Vertical half-angle 45 degrees; horizontally tan = 2.
	const Case cases[] = {
	    {{0, 0, 10}, 1, true},    {{0, 0, -10}, 1, false},  {{0, 0, -0.5f}, 1, true}, {{0, 11, 10}, 1, true},
	    {{0, 12, 10}, 1, false},  {{0, -12, 10}, 1, false}, {{21, 0, 10}, 1, true},   {{23, 0, 10}, 1, false},
	    {{-23, 0, 10}, 1, false}, {{-23, 0, 10}, 3, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(cam.InView(c.p, c.r), c.in) << c.p.x << " " << c.p.y << " " << c.p.z << " r " << c.r;

	cam.pos = float3(100.0f, 0.0f, 0.0f);
	cam.rot = float3(1.5707964f, 1.5707964f, 0.0f);
	cam.UpdateDirsFromRot(cam.rot);
	cam.UpdateFrustum();
	EXPECT_TRUE(cam.InView(float3(150.0f, 0.0f, 0.0f), 1.0f));
	EXPECT_FALSE(cam.InView(float3(50.0f, 0.0f, 0.0f), 1.0f)) << "behind a turned camera";
	cam.SetCamType(CameraSlot::Shadow);
	EXPECT_EQ(cam.GetCamType(), 2u);
}
