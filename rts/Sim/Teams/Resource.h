// The economy's small records: a pair of resource amounts (metal first, then
// energy), a unit's combined take-and-give request, and the description of one
// resource type. Plain values owned by whoever holds them; synced wherever the
// simulation holds them; main thread only.
#pragma once

#include "System/creg/Creg.h"

#include <cstddef>
#include <limits>
#include <string>

struct SResourcePack {
	CR_DECLARE_STRUCT(SResourcePack)

	static constexpr size_t MaxResources = 2;

	constexpr SResourcePack() = default;
	constexpr SResourcePack(float metal, float energy) : metal(metal), energy(energy) {}

	/// 0 metal, 1 energy; any other index reads energy.
	constexpr float operator[](size_t index) const { return (index == 0) ? metal : energy; }
	constexpr float& operator[](size_t index) { return (index == 0) ? metal : energy; }

	constexpr SResourcePack operator+(const SResourcePack& o) const { return {metal + o.metal, energy + o.energy}; }
	constexpr SResourcePack operator-(const SResourcePack& o) const { return {metal - o.metal, energy - o.energy}; }
	/// Component by component.
	constexpr SResourcePack operator*(const SResourcePack& o) const { return {metal * o.metal, energy * o.energy}; }
	constexpr SResourcePack operator*(float f) const { return {metal * f, energy * f}; }
	constexpr SResourcePack& operator+=(const SResourcePack& o) { return *this = *this + o; }
	constexpr SResourcePack& operator-=(const SResourcePack& o) { return *this = *this - o; }
	constexpr SResourcePack& operator*=(float f) { return *this = *this * f; }
	constexpr bool operator==(const SResourcePack&) const = default;

	/// Saved as one two-float member "res".
	float metal = 0.0f;
	float energy = 0.0f;
};

/// A unit's request to take `use` from its team's stock and give `add` to it in one step.
struct SResourceOrder {
	CR_DECLARE_STRUCT(SResourceOrder)

	SResourcePack use;
	SResourcePack add;
	/// All or nothing: an order that cannot be carried out fully is not carried out.
	bool quantum = false;
	/// Carried out fully once `use` is available, even when `add` goes beyond storage.
	bool overflow = false;
	/// Metal and energy are scaled down each by its own fraction instead of both by the smaller.
	bool separate = false;
	/// `add` is multiplied by the team's income multiplier.
	bool useIncomeMultiplier = true;
};

class CResourceDescription {
public:
	CR_DECLARE_STRUCT(CResourceDescription)

	/// The key of name lookups, compared exactly.
	std::string name = "UNNAMED_RESOURCE";
	std::string description;
	float optimum = std::numeric_limits<float>::max();
	/// World units within which an extractor collects this resource.
	float extractorRadius = 0.0f;
	/// The value scale of the resource (for metal the map's maximum metal).
	float maxWorth = 0.0f;
};
