// Which solid objects stand on each height-map square: eight inline slots per
// square and pooled overflow lists beyond. Buildings enter the squares their
// yardmap blocks, set the exit-only and no-building status flags of their "e"
// and "u" squares, and report every change to the path manager. One instance,
// `groundBlockingObjectMap`, sized by Init when the map loads. Synced; changed
// on the main thread only, never while other threads read it.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CSolidObject;

class CGroundBlockingObjectMap {
	CR_DECLARE_STRUCT(CGroundBlockingObjectMap)
public:
	static constexpr uint32_t InlineSlots = 8;
	/// Yardmap-state masks: a plain add, an open yard and a closed yard.
	static constexpr uint32_t MaskPlain = 167;
	static constexpr uint32_t MaskYardOpen = 0xFF & ~(4u | 16u | 64u);
	static constexpr uint32_t MaskYardClosed = 4u | 16u | 64u;
	/// Yardmap-state bits that never enter the cells.
	static constexpr uint8_t StateNoBuild = 16;
	static constexpr uint8_t StateExitOnly = 64;

	/// Terrain-change types reported to the path manager.
	static constexpr unsigned TerrainChangeAdd = 3;
	static constexpr unsigned TerrainChangeAddYard = 4;
	static constexpr unsigned TerrainChangeRemove = 5;

	struct ArrayCell {
		CR_DECLARE_STRUCT(ArrayCell)
		uint32_t numObjs = 0;
		/// Index into vecCells of the overflow list; 0 means none.
		uint32_t vecIndx = 0;
		std::array<CSolidObject*, InlineSlots> arr = {};
	};

	/// The objects of one square: the inline entries, then the overflow list.
	struct CellView {
		std::span<CSolidObject* const> inlined;
		std::span<CSolidObject* const> overflow;
	};

	/// numSquares = mapx * mapy; existing cells are kept.
	void Init(unsigned numSquares);
	/// Empties every cell at simulation teardown; overflow lists keep their places.
	void Kill();
	/// After the cells were restored from a save: refuses cells whose counts or
	/// overflow indices do not fit the lists, and rebuilds the occupancy bits.
	/// Refuses a saved map whose cells name lists or slots it does not have.
	void CheckLoaded() const;
	void PostLoad();

	void AddGroundBlockingObject(CSolidObject* object);
	void AddGroundBlockingObject(CSolidObject* object, uint32_t mask);
	void RemoveGroundBlockingObject(CSolidObject* object);
	void OpenBlockingYard(CSolidObject* object);
	void CloseBlockingYard(CSolidObject* object);
	/// True when no footprint square whose state shares a bit with mask is
	/// blocked by another object.
	bool CheckYard(const CSolidObject* object, uint32_t mask) const;

	/// The first object on square (x, z), or null (also outside the map).
	CSolidObject* GroundBlocked(int x, int z) const;
	CSolidObject* GroundBlocked(const float3& pos) const;
	/// True when the square holds any object other than ignore; false outside the map.
	bool GroundBlocked(int x, int z, const CSolidObject* ignore) const;
	bool GroundBlocked(const float3& pos, const CSolidObject* ignore) const;
	/// The objects of the square under pos; pos must be on the map.
	CellView GetCellUnsafeConst(const float3& pos) const;
	/// Whether object is listed on cell index idx; false for an index off the map.
	bool CellHasObject(unsigned idx, const CSolidObject* object) const;

	uint32_t CalcChecksum() const;

	/// Per-cell primitives; the index must be valid.
	bool CellInsertUnique(unsigned idx, CSolidObject* object);
	bool CellErase(unsigned idx, CSolidObject* object);

	const ArrayCell& GetCell(unsigned idx) const { return arrCells[idx]; }
	/// Whether cell idx (valid) holds any object. One bit per cell: searches that sweep
	/// many cells read this small array instead of the cells themselves.
	bool CellOccupied(unsigned idx) const { return ((occupied[idx >> 6] >> (idx & 63u)) & 1u) != 0; }
	/// 0 until Init.
	std::size_t NumCells() const { return arrCells.size(); }
	const std::vector<std::vector<CSolidObject*>>& GetOverflowLists() const { return vecCells; }
	const std::vector<uint32_t>& GetFreeOverflowIndices() const { return vecIndcs; }

private:
	bool OnMap(int x, int z) const;
	CellView GetCellView(unsigned idx) const;
	void ReleaseOverflow(ArrayCell& cell);
	/// Sets the blocking bit, mapPos and groundBlockPos.
	void BeginAdd(CSolidObject* object);
	/// Clipped into the map: a footprint wider than the map never writes outside it.
	struct SquareRange {
		int x0, z0, x1, z1;
	};
	SquareRange FootprintSquares(const CSolidObject* object) const;
	void ReportTerrainChange(const CSolidObject* object, unsigned type) const;

	std::vector<ArrayCell> arrCells;
	/// One bit per cell, set while the cell holds an object; kept by the two cell primitives.
	std::vector<uint64_t> occupied;
	std::vector<std::vector<CSolidObject*>> vecCells;
	std::vector<uint32_t> vecIndcs;
};

extern CGroundBlockingObjectMap groundBlockingObjectMap;
