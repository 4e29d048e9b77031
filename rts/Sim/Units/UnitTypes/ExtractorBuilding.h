// A building that extracts metal from the metal-map squares within its range.
// Extraction is a claim on a depth per square: the metal map keeps the deepest
// claim, and each extractor holds only the depth no earlier claim covered.
// Extractors whose circles overlap know each other as neighbours, so that the
// depth one frees is taken over by the others. Synced; main thread only.
#pragma once

#include "Sim/Units/UnitTypes/Building.h"

#include <vector>

class CExtractorBuilding : public CBuilding {
	CR_DECLARE_DERIVED(CExtractorBuilding)
public:
	static constexpr float MinExtractionRange = 0.001f;

	/// One claimed metal-map square and the depth this extractor holds on it (may be 0).
	struct MetalSquareOfControl {
		CR_DECLARE_STRUCT(MetalSquareOfControl)
		int x = 0;
		int z = 0;
		float extractionDepth = 0.0f;
	};

	CExtractorBuilding() = default;
	/// Releases the squares first, handing the depth to the neighbours.
	~CExtractorBuilding() override;

	void PreInit(const UnitLoadParams& params) override;
	/// Claims the squares (once: nothing when already active).
	void Activate() override;
	/// Releases them (nothing when not active).
	void Deactivate() override;

	/// Sets range (at least MinExtractionRange) and depth (at least 0; non-finite values
	/// become these minimums), links the neighbours and, when active, claims the squares.
	/// The squares must have been released before (ResetExtraction).
	void SetExtractionRangeAndDepth(float range, float depth);
	/// Gives back every claimed square; the neighbours, in list order, claim what was freed.
	void ResetExtraction();
	/// Gives back and claims again every square of control; recomputes `metalExtract`.
	void ReCalculateMetalExtraction();

	/// The circles overlap: horizontal distance below the sum of the two ranges.
	bool IsNeighbour(const CExtractorBuilding* other) const;
	void AddNeighbour(CExtractorBuilding* other);
	void RemoveNeighbour(CExtractorBuilding* other);

	/// The largest range of this game; reset when a game starts, raised again while a saved
	/// game's extractors load (it is not saved).
	static void ResetMaxExtractionRange() { maxExtractionRange = 0.0f; }
	static float GetMaxExtractionRange() { return maxExtractionRange; }

	/// After loading a saved game: the game's largest range again.
	void PostLoad();

	float extractionRange = 0.0f;
	float extractionDepth = 0.0f;
	/// The squares claimed while active, in claim order.
	std::vector<MetalSquareOfControl> metalAreaOfControl;
	/// Extractors whose circles overlap this one's; each lists this one too.
	std::vector<CExtractorBuilding*> neighbours;

private:
	void FindNeighbours();
	void ClaimSquares();

	static inline float maxExtractionRange = 0.0f;
};
