// An immobile unit with a yard map: it blocks the ground squares its yard map
// names, may level the ground it stands on, and stays at a snapped build
// position when moved outright. Factories and extractors derive from it.
// Allocated in the unit pool like every unit. Synced; main thread only.
#pragma once

#include "Sim/Units/Unit.h"

#include <cstdint>

class CBuilding : public CUnit {
	CR_DECLARE_DERIVED(CBuilding)
public:
	CBuilding() = default;
	/// Leaves the ground blocking map while the yard map is still the building's own.
	~CBuilding() override;

	const uint8_t* GetBlockMap() const override { return blockMap; }
	/// Faces the build facing again, snaps to the build grid and levels the ground there.
	void ForcedMove(const float3& newPos) override;
	void PreInit(const UnitLoadParams& params) override;
	/// "cantBeTransported" makes the building too heavy to lift.
	void PostInit(const CUnit* builder) override;
	/// Finishing gives the definition's mass; "cantBeTransported" keeps the building too heavy.
	void FinishedBuilding(bool postInit) override;

	/// After loading a saved game: the yard map again (it is not saved).
	void PostLoad();

	/// The definition's yard map; owned by the definition.
	const uint8_t* blockMap = nullptr;
};
