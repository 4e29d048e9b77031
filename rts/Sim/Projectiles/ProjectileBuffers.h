// CPU-side vertex buffers that effects and projectiles fill while they are
// drawn: the quads of every effect (one vertex layout with the atlas rectangle
// and the sprite-sheet state) and the minimap's lines and points. The drawer
// uploads and empties them; a locked buffer refuses additions. Main thread only;
// unsynced.
#pragma once

#include "System/Color.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <vector>

/// A textured, coloured vertex as effects build their quads.
struct VA_TYPE_TC {
	float3 pos;
	float u = 0.0f;
	float v = 0.0f;
	SColor c;
};

/// A vertex of the effects buffer: texture coordinates with the atlas page as third
/// component, the quad's atlas rectangle (u, v, width, height) and its sprite sheet.
struct VA_TYPE_PROJ {
	float3 pos;
	float3 uvw;
	float4 uvInfo;
	float3 aparams;
	SColor c;
};

/// A position with an 8-bit RGBA colour, for the minimap.
struct VA_TYPE_C {
	float3 pos;
	SColor c;
};

template <typename V> class TypedRenderBuffer {
public:
	bool IsLocked() const { return locked; }
	void SetLocked(bool l) { locked = l; }
	/// False (and nothing added) while locked.
	bool AddVertex(const V& v)
	{
		if (locked)
			return false;
		vertices.push_back(v);
		return true;
	}
	void AddIndex(std::uint32_t i) { indices.push_back(i); }
	std::size_t NumVertices() const { return vertices.size(); }
	void Clear()
	{
		vertices.clear();
		indices.clear();
	}

	std::vector<V> vertices;
	std::vector<std::uint32_t> indices;

private:
	bool locked = false;
};
