// Test doubles for the camera: a settings handler over a temporary file, the
// window geometry, grounds (flat, ramp, hill) with a marching ray test, a
// stepped clock, and a fixture that brings up the camera slots and the handler
// over them. Everything is put back when the fixture goes. Test thread only.
#pragma once

#include "Game/Camera.h"
#include "Game/Camera/CameraEnvironment.h"
#include "Game/CameraHandler.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;
constexpr float TwoPi = 6.2831855f;

/// A ground of mapX by mapY squares with heights from a function of (x, z).
class CTestGround final : public ICameraGround {
public:
	using HeightFunc = std::function<float(float, float)>;

	CTestGround(int mapX, int mapY, HeightFunc height) : mapX(mapX), mapY(mapY), height(std::move(height)) {}

	static CTestGround Flat(int mapX, int mapY, float h = 0.0f)
	{
		return CTestGround(mapX, mapY, [h](float, float) { return h; });
	}
	/// Rises by `slope` per world unit along x.
	static CTestGround Ramp(int mapX, int mapY, float slope)
	{
		return CTestGround(mapX, mapY, [slope](float x, float) { return x * slope; });
	}
	/// A round hill of the given peak in the middle of the map.
	static CTestGround Hill(int mapX, int mapY, float peak)
	{
		const float cx = mapX * 4.0f, cz = mapY * 4.0f, r = std::min(cx, cz);
		return CTestGround(mapX, mapY, [=](float x, float z) {
			const float d = std::sqrt((x - cx) * (x - cx) + (z - cz) * (z - cz)) / r;
			return peak * std::max(0.0f, 1.0f - d * d);
		});
	}

	int MapX() const override { return mapX; }
	int MapY() const override { return mapY; }
	float HeightReal(float x, float z) const override
	{
		return height(std::clamp(x, 0.0f, mapX * 8.0f), std::clamp(z, 0.0f, mapY * 8.0f));
	}
	float3 SmoothNormal(float x, float z) const override
	{
		const float e = 4.0f;
		const float dx = HeightReal(x + e, z) - HeightReal(x - e, z);
		const float dz = HeightReal(x, z + e) - HeightReal(x, z - e);
		return float3(-dx, 2.0f * e, -dz).SafeNormalize();
	}
	/// Marches the part of the segment over the map, then halves the last step.
	float LineGroundCol(const float3& from, const float3& to) const override
	{
		const float3 d = to - from;
		const float len = d.Length();
		if (!(len > 0.0f) || !std::isfinite(len))
			return -1.0f;
		float t0 = 0.0f, t1 = 1.0f;
		if (!Clip(from.x, d.x, mapX * 8.0f, t0, t1) || !Clip(from.z, d.z, mapY * 8.0f, t0, t1))
			return -1.0f;
		const auto above = [&](float t) {
			const float3 p = from + d * t;
			return p.y - HeightReal(p.x, p.z);
		};
		const float step = std::max(2.0f / len, 1e-6f);
		if (above(t0) <= 0.0f)
			return t0 * len;
		for (float t = t0; t < t1;) {
			const float n = std::min(t + step, t1);
			if (above(n) <= 0.0f) {
				float lo = t, hi = n;
				for (int i = 0; i < 30; ++i) {
					const float m = 0.5f * (lo + hi);
					(above(m) > 0.0f ? lo : hi) = m;
				}
				return hi * len;
			}
			t = n;
		}
		return -1.0f;
	}
	float MinHeight() const override { return 0.0f; }
	float MaxHeight() const override { return 0.0f; }
	bool HasSmoothMesh() const override { return smoothMesh; }
	float SmoothHeight(float x, float z) const override { return HeightReal(x, z); }

	bool smoothMesh = false;

private:
	static bool Clip(float p, float d, float hi, float& t0, float& t1)
	{
		if (d == 0.0f)
			return p >= 0.0f && p <= hi;
		float a = (0.0f - p) / d, b = (hi - p) / d;
		if (a > b)
			std::swap(a, b);
		t0 = std::max(t0, a);
		t1 = std::min(t1, b);
		return t0 <= t1;
	}

	int mapX;
	int mapY;
	HeightFunc height;
};

/// A clock moved by hand; both the frame and the wall clock read it.
class CSteppedClock final : public ICameraClock {
public:
	double FrameStartMs() const override { return frameStart; }
	double SwapEndMs() const override { return swapEnd; }
	float FPS() const override { return fps; }
	float LastFrameTimeMs() const override { return frameTime; }
	double NowMs() const override { return now; }

	/// Moves every reading forward by ms.
	void Advance(double ms)
	{
		now += ms;
		frameStart += ms;
		swapEnd += ms;
	}

	double frameStart = 1000.0;
	double swapEnd = 1000.0;
	double now = 1000.0;
	float fps = 60.0f;
	float frameTime = 16.0f;
};

/// Settings, window geometry, ground, clock and the camera slots with the
/// handler (its controllers too when `withControllers`).
class CCameraWorld {
public:
	explicit CCameraWorld(CTestGround g = CTestGround::Flat(64, 64), const std::string& settings = "",
	                      bool clipControl = false)
	    : ground(std::move(g))
	{
		WriteFileText(dir.Path("tarnelsettings.cfg"), settings);
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		CGlobalRendering::InitStatic();
		SetView(1600, 900);
		globalRendering->supportClipSpaceControl = clipControl;
		globalRendering->active = true;
		CameraEnv::SetGround(&ground);
		CameraEnv::SetClock(&clock);
		CCameraHandler::InitStatic();
		// The slots are static: keys an earlier case held would still be down.
		for (int s = 0; s < CCamera::MoveStateCount; ++s)
			Cam().SetMovState(static_cast<CCamera::MoveState>(s), false);
	}
	~CCameraWorld()
	{
		if (camHandler != nullptr)
			camHandler->Kill();
		CCameraHandler::KillStatic();
		CameraEnv::SetGround(nullptr);
		CameraEnv::SetClock(nullptr);
		CGlobalRendering::KillStatic();
		ConfigHandler::Deallocate();
	}
	CCameraWorld(const CCameraWorld&) = delete;
	CCameraWorld& operator=(const CCameraWorld&) = delete;

	static void SetView(int w, int h)
	{
		globalRendering->viewPosX = 0;
		globalRendering->viewPosY = 0;
		globalRendering->viewSizeX = w;
		globalRendering->viewSizeY = h;
		globalRendering->winSizeX = w;
		globalRendering->pixelY = 1.0f / static_cast<float>(h);
		globalRendering->aspectRatio = static_cast<float>(w) / static_cast<float>(h);
		globalRendering->minViewRange = 0.1f;
		globalRendering->maxViewRange = 65536.0f;
	}

	CCamera& Cam() { return *CCamera::GetActive(); }
	/// Delivers queued settings changes to their observers.
	static void Set(const std::string& key, const std::string& value)
	{
		configHandler->SetString(key, value, true);
		configHandler->Update();
	}

	CTempDir dir;
	CTestGround ground;
	CSteppedClock clock;
};
