// The crater-making terrain-damage handler: explosions queue per-corner height
// deltas from a crater profile and the terrain hardness; ten frames apply them
// and the last one recomputes the derived data once. The static instance
// lives for the process; Init prepares it for a game. Synced; main thread.
#pragma once

#include "Map/MapDamage.h"

#include <array>
#include <cstdint>
#include <vector>

class CBasicMapDamage : public IMapDamage {
public:
	static constexpr uint32_t RingSize = 4194304;
	static constexpr int CraterFrames = 10;
	static constexpr int ProfileEntries = 201;

	struct CraterBuilding {
		int unitId = -1;
		/// Per-frame height change of the whole footprint.
		float heightDelta = 0.0f;
		int tx1 = 0;
		int tx2 = 0;
		int tz1 = 0;
		int tz2 = 0;
	};
	struct QueuedCrater {
		float3 pos;
		float strength = 0.0f;
		float radius = 0.0f;
		int ttl = CraterFrames;
		/// Inclusive corner bounds.
		int x1 = 0;
		int x2 = 0;
		int z1 = 0;
		int z2 = 0;
		uint32_t ringStart = 0;
		std::vector<CraterBuilding> buildings;
	};

	void Explosion(const float3& pos, float strength, float radius, float& maxHeightChange) override;
	void RecalcArea(int x1, int x2, int z1, int z2) override;
	void TerrainTypeHardnessChanged(int terrainType) override;
	void TerrainTypeSpeedModChanged(int terrainType) override;
	void Init() override;
	void Update() override;
	bool Disabled() const override { return false; }
	void Serialize(creg::ISerializer* s) override;

	const std::array<float, ProfileEntries>& GetCraterProfile() const { return craterProfile; }
	const std::vector<QueuedCrater>& GetCraters() const { return craters; }
	/// The queued per-frame delta of corner (x, z) of crater c.
	float GetCraterDelta(const QueuedCrater& c, int x, int z) const;

private:
	/// The per-frame delta of corner (x, z) before damping, with the given inverse hardness.
	float BaseDelta(const float3& pos, float base, float invRadius, int x, int z, float invHardness) const;
	/// Damps a delta that pushes the ground further the way it already moved.
	static float DampRepeated(float d, int x, int z);
	float WeightedHardness(int x, int z) const;
	void AddCraterBuildings(QueuedCrater& crater, float base, float invRadius);

	std::vector<float> deltaRing;
	std::vector<QueuedCrater> craters;
	uint32_t ringPos = 0;
	uint32_t firstActive = 0;
	std::array<float, ProfileEntries> craterProfile = {};
	std::array<float, 256> typeHardness = {};
	std::array<float, 256> typeInvHardness = {};
	float hardnessWeights[3][3] = {};
};
