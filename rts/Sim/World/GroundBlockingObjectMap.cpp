/*
 * Lists solid objects in the cells of the squares they cover and takes them out again. An add
 * stores mapPos, clips the footprint to the map and walks its squares; a removal walks the
 * footprint from that stored mapPos, so nothing may change it in between. Both end in
 * CellInsertUnique and CellErase, which keep the rule the readers lean on: a cell has an overflow
 * list only while its eight inline slots are full. After a load, CheckLoaded looks through the
 * cells and PostLoad rebuilds what is not saved.
 */
#include "Sim/World/GroundBlockingObjectMap.h"

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Exceptions.h"
#include "System/TarnelAssert.h"

#include <xxhash.h>

#include <algorithm>

CGroundBlockingObjectMap groundBlockingObjectMap;

void CGroundBlockingObjectMap::ArrayCell::_ConstructInstance(void* memory)
{
	::new (memory) ArrayCell();
}
void CGroundBlockingObjectMap::ArrayCell::_DestructInstance(void* instance)
{
	// Ends the object's lifetime without freeing its memory, the counterpart of the placement new
	// above.
	static_cast<ArrayCell*>(instance)->~ArrayCell();
}
// The saved name is the short one every save of this map has used.
creg::Class CGroundBlockingObjectMap::ArrayCell::creg_class(
    "CGroundBlockingObjectMap::ArrCell", creg::CF_None, nullptr, &CGroundBlockingObjectMap::ArrayCell::_CregRegisterMembers,
    sizeof(CGroundBlockingObjectMap::ArrayCell), alignof(CGroundBlockingObjectMap::ArrayCell), false, true,
    &CGroundBlockingObjectMap::ArrayCell::_ConstructInstance, &CGroundBlockingObjectMap::ArrayCell::_DestructInstance,
    creg::detail::PoolAllocOf<CGroundBlockingObjectMap::ArrayCell>(),
    creg::detail::PoolFreeOf<CGroundBlockingObjectMap::ArrayCell>());
CR_REG_METADATA(CGroundBlockingObjectMap::ArrayCell, (CR_MEMBER(numObjs), CR_MEMBER(vecIndx), CR_MEMBER(arr)))

CR_BIND(CGroundBlockingObjectMap)
CR_REG_METADATA(CGroundBlockingObjectMap, (CR_MEMBER(arrCells), CR_IGNORED(occupied), CR_MEMBER(vecCells),
                                           CR_MEMBER(vecIndcs), CR_LOADCHECK(CheckLoaded), CR_POSTLOAD(PostLoad)))

namespace {
// Seeds the first hash, and is itself the checksum when no cell is occupied.
constexpr uint32_t EmptyChecksum = 666;
constexpr uint8_t StatusBothFlags =
    YardmapStatusEffectsMap::STATUS_EXIT_ONLY | YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED;

// Asks for the state at the square's corner of lowest x and z, not at its centre.
uint8_t StateAtSquare(const CSolidObject* object, int x, int z)
{
	return object->GetGroundBlockingMaskAtPos(
	    float3(static_cast<float>(x * SQUARE_SIZE), 0.0f, static_cast<float>(z * SQUARE_SIZE)));
}
} // namespace

void CGroundBlockingObjectMap::Init(unsigned numSquares)
{
	arrCells.resize(numSquares);
	// Rounds up to whole 64-bit words: 100 squares need (100 + 63) / 64 = 2 words, and the second
	// uses only its low 36 bits.
	occupied.resize((static_cast<std::size_t>(numSquares) + 63) / 64, 0);
	// A shrunk map leaves the bits of dropped cells in the last word.
	if ((numSquares & 63u) != 0)
		occupied.back() &= (uint64_t(1) << (numSquares & 63u)) - 1;
	if (vecCells.capacity() < 32)
		vecCells.reserve(32);
	if (vecIndcs.capacity() < 32)
		vecIndcs.reserve(32);
	// Index 0 means "no overflow list", so list 0 is never handed out.
	if (vecCells.empty())
		vecCells.emplace_back();
}

void CGroundBlockingObjectMap::Kill()
{
	// Cells lose their overflow index here as well, but the array keeps its size, so lookups on
	// the emptied map stay in range and find nothing.
	std::fill(arrCells.begin(), arrCells.end(), ArrayCell{});
	std::fill(occupied.begin(), occupied.end(), 0);
	for (auto& list : vecCells)
		list.clear();
	vecIndcs.clear();
}

void CGroundBlockingObjectMap::CheckLoaded() const
{
	// A saved map whose cells point past its lists would make every later read stray.
	// No lists at all stand for the empty list 0, which the post-load step adds.
	const std::size_t lists = std::max<std::size_t>(vecCells.size(), 1);
	for (std::size_t i = 0; i < arrCells.size(); ++i) {
		const ArrayCell& cell = arrCells[i];
		const bool overflowOk = cell.vecIndx < lists;
		// The index is tested before it is used, so a cell naming a list that does not exist is
		// reported below instead of being followed.
		const std::size_t room = InlineSlots + (overflowOk && cell.vecIndx != 0 ? vecCells[cell.vecIndx].size() : 0);
		if (!overflowOk || cell.numObjs > room)
			throw content_error("[GroundBlockingObjectMap] saved cell " + std::to_string(i) + " lists " +
			                    std::to_string(cell.numObjs) + " objects with overflow list " +
			                    std::to_string(cell.vecIndx) + " of " + std::to_string(lists));
	}
	for (const uint32_t index : vecIndcs) {
		// Index 0 is refused too: CellInsertUnique would hand it to a full cell, which would then
		// read as having no overflow list.
		if (index == 0 || index >= lists)
			throw content_error("[GroundBlockingObjectMap] saved free overflow index " + std::to_string(index) +
			                    " of " + std::to_string(lists));
	}
}

void CGroundBlockingObjectMap::PostLoad()
{
	if (vecCells.empty())
		vecCells.emplace_back();
	occupied.assign((arrCells.size() + 63) / 64, 0);
	for (std::size_t i = 0; i < arrCells.size(); ++i) {
		// numObjs alone decides, since objects overflow only from a full cell. Cell 70 sets bit 6
		// of word 1 (70 >> 6 = 1, 70 & 63 = 6).
		if (arrCells[i].numObjs != 0)
			occupied[i >> 6] |= uint64_t(1) << (i & 63u);
	}
}

// Upper bounds are exclusive, and mapPos.y holds the z square. With mapPos.x = -2 and xsize = 4 on
// a wide map the range is 0 to 2, squares 0 and 1. A footprint wholly off the map gives an upper
// bound at or below the lower one, so the loops over it do nothing.
CGroundBlockingObjectMap::SquareRange CGroundBlockingObjectMap::FootprintSquares(const CSolidObject* object) const
{
	SquareRange r;
	r.x0 = std::max(object->mapPos.x, 0);
	r.z0 = std::max(object->mapPos.y, 0);
	r.x1 = std::min(object->mapPos.x + object->xsize, mapDims.mapx);
	r.z1 = std::min(object->mapPos.y + object->zsize, mapDims.mapy);
	return r;
}

void CGroundBlockingObjectMap::ReportTerrainChange(const CSolidObject* object, unsigned type) const
{
	// Objects with a moveDef enter and leave cells without the path manager being told.
	if (object->moveDef != nullptr)
		return;
	const SquareRange r = FootprintSquares(object);
	if (r.x1 <= r.x0 || r.z1 <= r.z0)
		return;
	pathManager->TerrainChange(r.x0, r.z0, r.x1, r.z1, type);
}

void CGroundBlockingObjectMap::BeginAdd(CSolidObject* object)
{
	object->SetPhysicalStateBits(CSolidObject::PHYS_BLOCKING);
	// Must precede FootprintSquares, which reads mapPos and not pos.
	object->mapPos = CSolidObject::GetMapPosStatic(object->pos, object->xsize, object->zsize);
	object->groundBlockPos = object->pos;
}

void CGroundBlockingObjectMap::AddGroundBlockingObject(CSolidObject* object)
{
	// Without a block map the whole footprint is listed below; with one, each square's state
	// decides.
	if (object->GetBlockMap() != nullptr) {
		AddGroundBlockingObject(object, MaskPlain);
		return;
	}
	BeginAdd(object);
	const SquareRange r = FootprintSquares(object);
	for (int z = r.z0; z < r.z1; ++z) {
		for (int x = r.x0; x < r.x1; ++x)
			CellInsertUnique(x + z * mapDims.mapx, object);
	}
	ReportTerrainChange(object, TerrainChangeAdd);
}

void CGroundBlockingObjectMap::AddGroundBlockingObject(CSolidObject* object, uint32_t mask)
{
	BeginAdd(object);
	const SquareRange r = FootprintSquares(object);
	for (int z = r.z0; z < r.z1; ++z) {
		for (int x = r.x0; x < r.x1; ++x) {
			// The order of the tests gives exit-only priority over no-building, and both over the
			// cells. A state of 80 (64 + 16) sets both status flags and does not list the object,
			// whatever the mask.
			const uint8_t s = StateAtSquare(object, x, z);
			if ((s & StateExitOnly) != 0)
				yardmapStatusEffectsMap.SetMaskFlag(x, z, StatusBothFlags);
			else if ((s & StateNoBuild) != 0)
				yardmapStatusEffectsMap.SetMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED);
			else if ((s & mask) != 0)
				CellInsertUnique(x + z * mapDims.mapx, object);
		}
	}
	ReportTerrainChange(object, TerrainChangeAddYard);
}

void CGroundBlockingObjectMap::RemoveGroundBlockingObject(CSolidObject* object)
{
	object->ClearPhysicalStateBits(CSolidObject::PHYS_BLOCKING);
	// The stored mapPos says where the object was listed; its position may have moved since.
	const SquareRange r = FootprintSquares(object);
	for (int z = r.z0; z < r.z1; ++z) {
		for (int x = r.x0; x < r.x1; ++x) {
			const uint8_t s = StateAtSquare(object, x, z);
			if ((s & StateExitOnly) != 0) {
				yardmapStatusEffectsMap.ClearMaskFlag(x, z, StatusBothFlags);
			} else if ((s & StateNoBuild) != 0) {
				yardmapStatusEffectsMap.ClearMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED);
			} else {
				if ((s & (4 | 8)) != 0)
					yardmapStatusEffectsMap.ClearMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED);
				// The mask of the earlier add does not matter here: CellErase returns false on a
				// square where the object was not listed, so open and closed yards are taken out
				// by the same walk.
				CellErase(x + z * mapDims.mapx, object);
			}
		}
	}
	ReportTerrainChange(object, TerrainChangeRemove);
}

// Removal comes first because an add only inserts: squares listed under the old mask would
// otherwise stay blocked. The open mask is 171 and the closed one 84, with no bit in common, so a
// square of state 4 is listed while the yard is closed and free while it is open. The add also
// takes mapPos afresh from pos.
void CGroundBlockingObjectMap::OpenBlockingYard(CSolidObject* object)
{
	RemoveGroundBlockingObject(object);
	AddGroundBlockingObject(object, MaskYardOpen);
	object->yardOpen = true;
}

void CGroundBlockingObjectMap::CloseBlockingYard(CSolidObject* object)
{
	RemoveGroundBlockingObject(object);
	AddGroundBlockingObject(object, MaskYardClosed);
	object->yardOpen = false;
}

bool CGroundBlockingObjectMap::CheckYard(const CSolidObject* object, uint32_t mask) const
{
	const SquareRange r = FootprintSquares(object);
	for (int z = r.z0; z < r.z1; ++z) {
		for (int x = r.x0; x < r.x1; ++x) {
			// Squares outside the mask may be occupied by others without failing the check.
			if ((StateAtSquare(object, x, z) & mask) != 0 && GroundBlocked(x, z, object))
				return false;
		}
	}
	// Also the answer for a footprint wholly off the map, which has no squares to test.
	return true;
}

// The casts fold the test for negatives into the upper bound: -1 becomes 4294967295 and fails.
bool CGroundBlockingObjectMap::OnMap(int x, int z) const
{
	// A map that was never sized (no game loaded) holds nothing anywhere.
	return static_cast<unsigned>(x) < static_cast<unsigned>(mapDims.mapx) &&
	       static_cast<unsigned>(z) < static_cast<unsigned>(mapDims.mapy) &&
	       static_cast<std::size_t>(x) + static_cast<std::size_t>(z) * mapDims.mapx < arrCells.size();
}

CSolidObject* CGroundBlockingObjectMap::GroundBlocked(int x, int z) const
{
	if (!OnMap(x, z))
		return nullptr;
	const ArrayCell& c = arrCells[x + z * mapDims.mapx];
	// Slot 0 is not always the object listed longest, since CellErase moves the last inline entry
	// into the gap it makes.
	return c.numObjs == 0 ? nullptr : c.arr[0];
}

CSolidObject* CGroundBlockingObjectMap::GroundBlocked(const float3& pos) const
{
	// The factor fixes a square's edge at 8 world units: x = 20 gives 2.5, so square 2.
	return GroundBlocked(static_cast<int>(pos.x * 0.125f), static_cast<int>(pos.z * 0.125f));
}

bool CGroundBlockingObjectMap::GroundBlocked(int x, int z, const CSolidObject* ignore) const
{
	if (!OnMap(x, z))
		return false;
	// An object is listed once per cell, so the walk is settled by the second entry at the latest.
	const CellView v = GetCellView(x + z * mapDims.mapx);
	for (const CSolidObject* o : v.inlined) {
		if (o != ignore)
			return true;
	}
	for (const CSolidObject* o : v.overflow) {
		if (o != ignore)
			return true;
	}
	return false;
}

bool CGroundBlockingObjectMap::GroundBlocked(const float3& pos, const CSolidObject* ignore) const
{
	return GroundBlocked(static_cast<int>(pos.x * 0.125f), static_cast<int>(pos.z * 0.125f), ignore);
}

// The spans point into the cell and its list, without copying. An insert or erase on that cell can
// make a view taken earlier stale, so changes must not be made while walking one.
CGroundBlockingObjectMap::CellView CGroundBlockingObjectMap::GetCellView(unsigned idx) const
{
	const ArrayCell& c = arrCells[idx];
	CellView v;
	v.inlined = std::span<CSolidObject* const>(c.arr.data(), c.numObjs);
	if (c.vecIndx != 0)
		v.overflow = std::span<CSolidObject* const>(vecCells[c.vecIndx]);
	return v;
}

CGroundBlockingObjectMap::CellView CGroundBlockingObjectMap::GetCellUnsafeConst(const float3& pos) const
{
	const int x = static_cast<int>(pos.x * 0.125f);
	const int z = static_cast<int>(pos.z * 0.125f);
	return GetCellView(x + z * mapDims.mapx);
}

bool CGroundBlockingObjectMap::CellHasObject(unsigned idx, const CSolidObject* object) const
{
	// Also covers the time before Init, when there are no cells.
	if (idx >= arrCells.size())
		return false;
	const CellView v = GetCellView(idx);
	return std::find(v.inlined.begin(), v.inlined.end(), object) != v.inlined.end() ||
	       std::find(v.overflow.begin(), v.overflow.end(), object) != v.overflow.end();
}

// Chains a hash over the indices of occupied cells in ascending order, each result seeding the
// next. It tells which squares are occupied, not by what or by how many: swapping one object for
// another leaves it unchanged.
uint32_t CGroundBlockingObjectMap::CalcChecksum() const
{
	uint32_t c = EmptyChecksum;
	for (uint32_t j = 0; j < arrCells.size(); ++j) {
		if (arrCells[j].numObjs == 0)
			continue;
		// Written out low byte first, so the hashed bytes do not depend on the machine's byte
		// order: cell 258 gives 2, 1, 0, 0.
		const uint8_t bytes[4] = {static_cast<uint8_t>(j), static_cast<uint8_t>(j >> 8), static_cast<uint8_t>(j >> 16),
		                          static_cast<uint8_t>(j >> 24)};
		c = static_cast<uint32_t>(XXH3_64bits_withSeed(bytes, sizeof(bytes), c));
	}
	return c;
}

// Fills the inline slots first and then the overflow list, and returns false if the object is
// already in either. While a slot is free there is no overflow list, so searching the inline part
// is enough; the ninth object is the first to go into a list.
bool CGroundBlockingObjectMap::CellInsertUnique(unsigned idx, CSolidObject* object)
{
	ArrayCell& c = arrCells[idx];
	const auto inl = c.arr.begin() + c.numObjs;
	if (std::find(c.arr.begin(), inl, object) != inl)
		return false;
	occupied[idx >> 6] |= uint64_t(1) << (idx & 63u);
	if (c.numObjs < InlineSlots) {
		c.arr[c.numObjs++] = object;
		return true;
	}
	// Freed lists are reused before a new one is added. With only the placeholder list 0 present,
	// the first overflow gets index 1.
	if (c.vecIndx == 0) {
		if (!vecIndcs.empty()) {
			c.vecIndx = vecIndcs.back();
			vecIndcs.pop_back();
		} else {
			c.vecIndx = static_cast<uint32_t>(vecCells.size());
			vecCells.emplace_back();
		}
	}
	// Taken only after the possible emplace_back, which may move the lists and would leave an
	// earlier reference dangling.
	auto& list = vecCells[c.vecIndx];
	if (std::find(list.begin(), list.end(), object) != list.end())
		return false;
	list.push_back(object);
	return true;
}

// Hands an emptied list back for reuse by another cell, and does nothing while it still holds
// objects. Callers shrink the list first.
void CGroundBlockingObjectMap::ReleaseOverflow(ArrayCell& cell)
{
	if (cell.vecIndx == 0 || !vecCells[cell.vecIndx].empty())
		return;
	vecIndcs.push_back(cell.vecIndx);
	cell.vecIndx = 0;
}

// Takes the object out by moving a last entry into its place, so the order within a cell is not
// kept. Returns false if the object was not listed.
bool CGroundBlockingObjectMap::CellErase(unsigned idx, CSolidObject* object)
{
	ArrayCell& c = arrCells[idx];
	const auto inl = c.arr.begin() + c.numObjs;
	const auto it = std::find(c.arr.begin(), inl, object);
	if (it != inl) {
		--c.numObjs;
		*it = c.arr[c.numObjs];
		// If the object was the last inline entry, the line above copied it onto itself, and this
		// clears it.
		c.arr[c.numObjs] = nullptr;
		if (c.vecIndx != 0) {
			// Refill the inline array from the overflow list: it stays full while a list exists.
			auto& list = vecCells[c.vecIndx];
			// The list cannot be empty here, because ReleaseOverflow drops the index with the last
			// entry. With 8 inline and 1 overflowing, erasing an inline object takes numObjs to 7
			// and back to 8, and the list is then released.
			c.arr[c.numObjs++] = list.back();
			list.pop_back();
			ReleaseOverflow(c);
		}
		if (c.numObjs == 0)
			occupied[idx >> 6] &= ~(uint64_t(1) << (idx & 63u));
		return true;
	}
	// With a free inline slot or no list there is nowhere else to look.
	if (c.numObjs < InlineSlots || c.vecIndx == 0)
		return false;
	auto& list = vecCells[c.vecIndx];
	const auto lit = std::find(list.begin(), list.end(), object);
	if (lit == list.end())
		return false;
	*lit = list.back();
	list.pop_back();
	// The inline slots are still full on this path, so the occupancy bit stays set.
	ReleaseOverflow(c);
	return true;
}
