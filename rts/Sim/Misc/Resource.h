// A pair of resource amounts, metal first, then energy: a cost, an income or a
// factor that consumers multiply component by component. Plain value; synced
// wherever the simulation holds it.
#pragma once

#include <cstddef>

struct SResourcePack {
	static constexpr size_t MaxResources = 2;

	constexpr SResourcePack() = default;
	constexpr SResourcePack(float metal, float energy) : metal(metal), energy(energy) {}

	/// 0 metal, 1 energy.
	constexpr float operator[](size_t index) const { return (index == 0) ? metal : energy; }
	constexpr SResourcePack operator*(const SResourcePack& other) const
	{
		return {metal * other.metal, energy * other.energy};
	}
	constexpr bool operator==(const SResourcePack&) const = default;

	float metal = 0.0f;
	float energy = 0.0f;
};
