// The per-object Lua material data that each local model carries: its level of
// detail (LOD) count and lengths and one material per material type. This form
// holds only the LOD bookkeeping that local models set; the materials' draw
// data arrive with the Lua rendering API. Main thread; not synced, not saved.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

enum LuaMatType {
	LUAMAT_ALPHA = 0,
	LUAMAT_OPAQUE = 1,
	LUAMAT_ALPHA_REFLECT = 2,
	LUAMAT_OPAQUE_REFLECT = 3,
	LUAMAT_SHADOW = 4,
	LUAMAT_TYPE_COUNT = 5
};

class LuaObjectMaterial {
public:
	void SetLODCount(unsigned count)
	{
		lodCount = count;
		if (lastLOD >= count)
			lastLOD = (count > 0) ? count - 1 : 0;
	}
	unsigned GetLODCount() const { return lodCount; }
	unsigned GetLastLOD() const { return lastLOD; }

private:
	unsigned lodCount = 0;
	unsigned lastLOD = 0;
};

class LuaObjectMaterialData {
public:
	unsigned GetLODCount() const { return lodCount; }
	unsigned GetCurrentLOD() const { return currentLOD; }
	const std::vector<float>& GetLODLengths() const { return lodLengths; }
	const LuaObjectMaterial& GetMaterial(LuaMatType type) const { return materials[type]; }

	/// Sets the count; new LOD lengths are -1 (not set); every material follows.
	void SetLODCount(unsigned count)
	{
		const unsigned oldCount = lodCount;
		lodCount = count;
		lodLengths.resize(count);
		for (unsigned i = oldCount; i < count; ++i)
			lodLengths[i] = -1.0f;
		for (LuaObjectMaterial& m : materials)
			m.SetLODCount(count);
		if (currentLOD >= count)
			currentLOD = 0;
	}

private:
	unsigned lodCount = 0;
	unsigned currentLOD = 0;
	std::vector<float> lodLengths;
	std::array<LuaObjectMaterial, LUAMAT_TYPE_COUNT> materials;
};
