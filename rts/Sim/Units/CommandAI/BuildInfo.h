// One build order decoded: what to build, where and facing which way, and its
// encoding as a command (minus the definition id, then x, y, z and facing). A
// value type without a saved form. Synced.
#pragma once

#include "System/float3.h"

#include <string>

class Command;
struct UnitDef;

struct BuildInfo {
	BuildInfo() = default;
	/// The facing is folded to 0..3 by its absolute value.
	BuildInfo(const UnitDef* def, const float3& p, int facing);
	/// The definition is looked up by name, ignoring case; null when none has it.
	BuildInfo(const std::string& name, const float3& p, int facing);

	/// 0 south, 1 east, 2 north, 3 west: the lowest two bits of |facing|, taken in 64 bits.
	static int NormalizeFacing(int64_t facing) { return static_cast<int>((facing < 0 ? -facing : facing) & 3); }

	/// Minus the definition's id; requires a definition.
	int CreateCommandID() const;
	/// Appends x, y, z and the facing; the caller sets the id.
	void AddCommandParams(Command& c) const;
	/// Decodes a build command; false (and pos possibly set) for anything else.
	bool Parse(const Command& c);

	/// Footprint in height-map squares for the facing (swapped for odd facings); require a definition.
	int GetXSize() const;
	int GetZSize() const;

	const UnitDef* def = nullptr;
	float3 pos;
	int buildFacing = 0;
};
