// Terrain damage: the handler that turns explosions into craters and keeps
// everything derived from heights in step after any height change. One
// handler serves the game through `mapDamage`; it points at the no-op handler
// until InitMapDamage and again after FreeMapDamage. Synced; loading thread
// for InitMapDamage, main thread for the rest.
#pragma once

#include "System/Rectangle.h"
#include "System/float3.h"

namespace creg {
class ISerializer;
}

/// What a height change asks of line of sight, which sits above the map library:
/// the sight handler installs it (CLosHandler::InitStatic) and resets it when it
/// goes (KillStatic); without it no sensor raster hears of the change.
struct SMapDamageHooks {
	/// The heights of the square rectangle changed (x1, z1, x2, z2 as corners).
	void (*losTerrainChanged)(SRectangle rect) = [](SRectangle) {};
};
/// Null members take the defaults.
void InstallMapDamageHooks(const SMapDamageHooks& hooks);
inline void ResetMapDamageHooks()
{
	InstallMapDamageHooks({});
}
/// The installed hooks.
const SMapDamageHooks& MapDamageHooks();

class IMapDamage {
public:
	/// The handler for the game: the no-op one when the map is not deformable or the
	/// setup disables map damage, else the crater handler. Both are Init-ed here.
	static IMapDamage* InitMapDamage();
	/// Points `mapDamage` at the no-op handler; nothing is deleted.
	static void FreeMapDamage(IMapDamage* p);

	virtual ~IMapDamage() = default;
	/// Queues a crater; writes maxHeightChange only when one is queued.
	virtual void Explosion(const float3& pos, float strength, float radius, float& maxHeightChange) = 0;
	/// Recomputes what derives from the heights of the corner rectangle (both x bounds first).
	virtual void RecalcArea(int x1, int x2, int z1, int z2) = 0;
	virtual void TerrainTypeHardnessChanged(int terrainType) { (void)terrainType; }
	virtual void TerrainTypeSpeedModChanged(int terrainType) { (void)terrainType; }
	virtual void Init() = 0;
	/// Applies one frame of the queued craters.
	virtual void Update() = 0;
	virtual bool Disabled() const = 0;
	/// Writes or reads the craters still being dug (a saved game); throws content_error for
	/// damaged ones. The no-op handler keeps nothing.
	virtual void Serialize(creg::ISerializer* s) { (void)s; }

	/// Map hardness of the crater handler; 0 for the no-op one.
	float mapHardness = 0.0f;
};

class CDummyMapDamage : public IMapDamage {
public:
	void Explosion(const float3&, float, float, float&) override {}
	void RecalcArea(int, int, int, int) override {}
	void Init() override { mapHardness = 0.0f; }
	void Update() override {}
	bool Disabled() const override { return true; }
};

/// The no-op handler that `mapDamage` points at while no crater handler serves.
extern CDummyMapDamage dummyMapDamage;
extern IMapDamage* mapDamage;
