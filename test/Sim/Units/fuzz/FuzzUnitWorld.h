// The small simulated world the unit fuzz programs share: a flat square map, a
// few teams split over ally teams and the definitions they pass, built once per
// program. Units, features and the other per-input objects are left to each
// program, since what they reset between inputs differs.
#pragma once

#include "World/SimWorld.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct SFuzzUnitWorld {
	int mapSquares = 64;
	int teams = 2;
	int allyTeams = 2; // team t joins ally team t % allyTeams
	int maxUnitsPerTeam = 100;
	const char* defs = nullptr; // a Lua chunk returning WeaponDefs, MoveDefs, FeatureDefs and UnitDefs
};

/// Builds the definitions and everything below the per-input objects; aborts when the definitions fail,
/// since every input would then test nothing.
void BuildFuzzUnitWorld(const SFuzzUnitWorld& spec);

/// The objects an input may create and that are built afresh for each input.
inline SimServiceSet FuzzUnitObjects()
{
	return SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units, ESimService::Features,
	                    ESimService::Projectiles, ESimService::GameHelper});
}

/// The per-input objects of a program whose units and features stay built between inputs:
/// filling the unit and feature handlers' shuffled id pools is what an input would otherwise
/// spend nearly all its time on.
inline SimServiceSet FuzzInputServices()
{
	return SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Projectiles,
	                    ESimService::GameHelper});
}

/// Builds every object of FuzzUnitObjects from the input seed: such a program calls it once
/// after BuildFuzzUnitWorld, and ClearFuzzInput again when a handler could not be emptied in place.
void BuildFuzzHandlers();

/// Ends an input of such a program: kills the shots and delayed damage, deletes every unit
/// and feature, puts every id back in its place and zeroes the team counters the units
/// changed, so that the next input starts from the state this one did.
void ClearFuzzInput();

/// Sets the synced generator to the one seed every input starts from, so that every input
/// meets the same id order and draws: an input a run kept replays alone as it ran.
void SeedFuzzInput();
/// Builds `objects` afresh from that seed.
void RebuildFuzzObjects(SimServiceSet objects);

/// Reads an input front to back; past its end every read gives zero.
class CFuzzReader {
public:
	CFuzzReader(const uint8_t* data, size_t size) : data(data), size(size) {}
	bool More() const { return at < size; }
	uint8_t Byte() { return (at < size) ? data[at++] : 0; }
	uint32_t Word()
	{
		uint32_t bits = 0;
		for (int i = 0; i < 4; ++i)
			bits |= static_cast<uint32_t>(Byte()) << (8 * i);
		return bits;
	}
	float Float()
	{
		const uint32_t bits = Word();
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	}
	float3 Vec()
	{
		const float x = Float();
		const float y = Float();
		const float z = Float();
		return float3(x, y, z);
	}

private:
	const uint8_t* data;
	size_t size;
	size_t at = 0;
};
