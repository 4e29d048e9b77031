// The per-object Lua material data that each local model carries: its level of
// detail (LOD) count, lengths and current pick, and per material type the LOD
// slots, each with its display lists and a counted reference to a material bin.
// The bins' materials belong to the Lua material layer, which sits above the
// models; a reference counts a bin and fills its object lists here, and frees it
// through the function the bin's maker gave it. Main thread; not synced, not saved.
#pragma once

#include "System/InstalledHooks.h"

#include <array>
#include <cstdint>
#include <vector>

class CSolidObject;
class LuaMatBin;

enum LuaMatType : std::int32_t {
	LUAMAT_ALPHA = 0,
	LUAMAT_OPAQUE = 1,
	LUAMAT_ALPHA_REFLECT = 2,
	LUAMAT_OPAQUE_REFLECT = 3,
	LUAMAT_SHADOW = 4,
	LUAMAT_TYPE_COUNT = 5
};

enum LuaObjType : std::int32_t { LUAOBJ_UNIT = 0, LUAOBJ_FEATURE = 1, LUAOBJ_TYPE_COUNT = 2 };

/// What a reference needs of a bin: its count and its per-pass object lists. The
/// material part of the bin lives with the Lua materials; the handler that makes a
/// bin hands it the function that frees it at its last reference.
class LuaMatBinBase {
public:
	void AddObject(const CSolidObject* obj, LuaObjType objType)
	{
		if (objType == LUAOBJ_UNIT)
			units.push_back(obj);
		else if (objType == LUAOBJ_FEATURE)
			features.push_back(obj);
	}
	/// Empties the kind's list, keeping its room.
	void ClearObjects(int objType)
	{
		if (objType == LUAOBJ_UNIT)
			units.clear();
		else if (objType == LUAOBJ_FEATURE)
			features.clear();
	}
	/// Units for 0, features for 1, an empty list otherwise.
	const std::vector<const CSolidObject*>& GetObjects(int objType) const
	{
		static const std::vector<const CSolidObject*> none;
		return (objType == LUAOBJ_UNIT) ? units : ((objType == LUAOBJ_FEATURE) ? features : none);
	}
	void Ref() { ++refCount; }
	/// Frees the bin at zero.
	void UnRef();
	int GetRefCount() const { return refCount; }

protected:
	using FreeFunc = void (*)(LuaMatBinBase* bin);
	explicit LuaMatBinBase(FreeFunc free) : freeBin(free) {}
	~LuaMatBinBase() = default;
	LuaMatBinBase(const LuaMatBinBase&) = default;
	LuaMatBinBase& operator=(const LuaMatBinBase&) = default;

private:
	/// Null: a bin no handler owns is never freed by its references.
	FreeFunc freeBin = nullptr;
	std::int32_t refCount = 0;
	std::vector<const CSolidObject*> units;
	std::vector<const CSolidObject*> features;
};

inline void LuaMatBinBase::UnRef()
{
	if (--refCount <= 0 && freeBin != nullptr)
		freeBin(this);
}

class LuaMatRef {
public:
	LuaMatRef() = default;
	explicit LuaMatRef(LuaMatBinBase* b) : bin(b) { Ref(); }
	LuaMatRef(const LuaMatRef& other) : bin(other.bin) { Ref(); }
	LuaMatRef& operator=(const LuaMatRef& other)
	{
		// the new bin is counted first, so assigning a reference to its own bin never frees it
		LuaMatBinBase* old = bin;
		bin = other.bin;
		Ref();
		if (old != nullptr)
			old->UnRef();
		return *this;
	}
	~LuaMatRef()
	{
		if (bin != nullptr)
			bin->UnRef();
	}

	void Reset()
	{
		LuaMatBinBase* old = bin;
		bin = nullptr;
		if (old != nullptr)
			old->UnRef();
	}
	void AddUnit(const CSolidObject* obj) const
	{
		if (bin != nullptr)
			bin->AddObject(obj, LUAOBJ_UNIT);
	}
	void AddFeature(const CSolidObject* obj) const
	{
		if (bin != nullptr)
			bin->AddObject(obj, LUAOBJ_FEATURE);
	}

	/// The bin with its material; defined with the materials (LuaUnsynced/LuaMaterial.h).
	LuaMatBin* GetBin() const;
	LuaMatBinBase* GetBinBase() const { return bin; }
	bool IsActive() const { return bin != nullptr; }

private:
	void Ref() const
	{
		if (bin != nullptr)
			bin->Ref();
	}

	LuaMatBinBase* bin = nullptr;
};

struct LuaObjectLODMaterial {
	std::uint32_t preList = 0;
	std::uint32_t postList = 0;
	LuaMatRef materialRef;
};

class LuaObjectMaterial {
public:
	/// The slots follow the count; removed slots release their material. lastLOD
	/// becomes count - 1 (all bits set for 0).
	bool SetLODCount(unsigned count)
	{
		lodCount = count;
		lastLOD = count - 1u;
		lodMaterials.resize(count);
		return true;
	}
	/// Kept below the LOD count; without LODs the index stands.
	bool SetLastLOD(unsigned lod)
	{
		lastLOD = (lodCount == 0) ? lod : ((lod < lodCount - 1u) ? lod : lodCount - 1u);
		return true;
	}
	unsigned GetLODCount() const { return lodCount; }
	unsigned GetLastLOD() const { return lastLOD; }
	/// Null past the slots.
	LuaObjectLODMaterial* GetMaterial(unsigned lod) { return lod < lodMaterials.size() ? &lodMaterials[lod] : nullptr; }
	const LuaObjectLODMaterial* GetMaterial(unsigned lod) const
	{
		return lod < lodMaterials.size() ? &lodMaterials[lod] : nullptr;
	}
	std::size_t GetMaterialCount() const { return lodMaterials.size(); }

private:
	unsigned lodCount = 0;
	unsigned lastLOD = ~0u;
	std::vector<LuaObjectLODMaterial> lodMaterials;
};

class LuaObjectMaterialData {
public:
	unsigned GetLODCount() const { return lodCount; }
	unsigned GetCurrentLOD() const { return currentLOD; }
	void SetCurrentLOD(unsigned lod) { currentLOD = lod; }
	const std::vector<float>& GetLODLengths() const { return lodLengths; }
	float GetLODLength(unsigned lod) const { return lod < lodLengths.size() ? lodLengths[lod] : -1.0f; }
	/// False past the LOD count.
	bool SetLODLength(unsigned lod, float length)
	{
		if (lod >= lodCount || lod >= lodLengths.size())
			return false;
		lodLengths[lod] = length;
		return true;
	}
	const LuaObjectMaterial& GetMaterial(LuaMatType type) const { return materials[type]; }
	LuaObjectMaterial& GetMaterial(LuaMatType type) { return materials[type]; }

	/// Sets the count; new LOD lengths are -1 (not set); every material follows.
	void SetLODCount(unsigned count)
	{
		const unsigned oldCount = static_cast<unsigned>(lodLengths.size());
		lodCount = count;
		lodLengths.resize(count);
		for (unsigned i = oldCount; i < count; ++i)
			lodLengths[i] = -1.0f;
		for (LuaObjectMaterial& m : materials)
			m.SetLODCount(count);
		if (currentLOD >= count)
			currentLOD = 0;
	}

	/// Hides the Lua material for one draw: the count reads as `count` until the
	/// matching pop; slots and lengths stay as they are.
	void PushLODCount(unsigned count)
	{
		lodCountStack.push_back(lodCount);
		lodCount = count;
	}
	void PopLODCount()
	{
		if (lodCountStack.empty())
			return;
		lodCount = lodCountStack.back();
		lodCountStack.pop_back();
	}

	/// The LOD chosen for a material type's pass from the object's distance along
	/// the camera's forward axis (already scaled by the pass's LOD factor). With a
	/// last LOD of 0 or at or past the count, LOD 0; otherwise the highest LOD from
	/// the last one down to 1 whose length the distance passes (a length that is
	/// not a number always passes).
	unsigned PickLOD(LuaMatType type, float distance) const
	{
		const unsigned last = materials[type].GetLastLOD();
		if (last == 0 || last >= lodCount)
			return 0;
		for (unsigned lod = last; lod >= 1; --lod) {
			const float len = GetLODLength(lod);
			// a NaN length compares false both ways: it counts as passed
			if (!(distance <= len))
				return lod;
		}
		return 0;
	}

	/// The pass's LOD factor by object type, written by the Lua object drawer.
	static inline float GLOBAL_LOD_FACTORS[LUAOBJ_TYPE_COUNT] = {1.0f, 1.0f};

private:
	unsigned lodCount = 0;
	unsigned currentLOD = 0;
	std::vector<float> lodLengths;
	std::array<LuaObjectMaterial, LUAMAT_TYPE_COUNT> materials;
	std::vector<unsigned> lodCountStack;
};
