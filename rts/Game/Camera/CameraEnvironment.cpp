#include "Game/Camera/CameraEnvironment.h"

#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Misc/TarnelTime.h"

#include <algorithm>

namespace {
// The camera passes synced = false everywhere: it shows what the local player sees
// and must never read (or make anyone read) the synced height map for it.
class CMapGround final : public ICameraGround {
public:
	int MapX() const override { return mapDims.mapx; }
	int MapY() const override { return mapDims.mapy; }
	float HeightReal(float x, float z) const override
	{
		return readMap == nullptr ? 0.0f : ViewGround::GetHeightReal(x, z);
	}
	float3 SmoothNormal(float x, float z) const override
	{
		return readMap == nullptr ? float3(0.0f, 1.0f, 0.0f) : ViewGround::GetSmoothNormal(x, z);
	}
	float LineGroundCol(const float3& from, const float3& to) const override
	{
		return readMap == nullptr ? -1.0f : ViewGround::LineGroundCol(from, to);
	}
	float MinHeight() const override { return readMap == nullptr ? 0.0f : readMap->GetCurrMinHeight(); }
	float MaxHeight() const override { return readMap == nullptr ? 0.0f : readMap->GetCurrMaxHeight(); }
	bool HasSmoothMesh() const override { return modInfo.enableSmoothMesh && smoothGround.IsEnabled(); }
	float SmoothHeight(float x, float z) const override { return smoothGround.GetHeight(x, z); }
};

class CEngineClock final : public ICameraClock {
public:
	double FrameStartMs() const override
	{
		return globalRendering == nullptr ? 0.0 : globalRendering->lastFrameStart.ToNanoSecsi() * 1e-6;
	}
	double SwapEndMs() const override
	{
		return globalRendering == nullptr ? 0.0 : globalRendering->lastSwapBuffersEnd.ToNanoSecsi() * 1e-6;
	}
	float FPS() const override { return globalRendering == nullptr ? 1.0f : globalRendering->FPS; }
	float LastFrameTimeMs() const override
	{
		return globalRendering == nullptr ? 0.0f : globalRendering->lastFrameTime;
	}
	// Doubles, not float milliseconds: after a day and a half of uptime a float
	// millisecond count steps by 8 ms and transitions would stall or jump.
	double NowMs() const override { return (tarnel_clock::GetTicks() - tarnel_time::xs) * 1e-6; }
};

CMapGround mapGround;
CEngineClock engineClock;
ICameraGround* activeGround = &mapGround;
ICameraClock* activeClock = &engineClock;
} // namespace

float ICameraGround::HeightAboveWater(float x, float z) const
{
	return std::max(HeightReal(x, z), 0.0f);
}

namespace CameraEnv {
ICameraGround& Ground()
{
	return *activeGround;
}

ICameraClock& Clock()
{
	return *activeClock;
}

void SetGround(ICameraGround* g)
{
	activeGround = (g == nullptr) ? &mapGround : g;
}

void SetClock(ICameraClock* c)
{
	activeClock = (c == nullptr) ? &engineClock : c;
}
} // namespace CameraEnv
