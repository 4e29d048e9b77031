// CPU-side vertex buffers that effects and projectiles fill while they are
// drawn: the quads of every effect (one vertex layout with the atlas rectangle
// and the sprite-sheet state) and the minimap's lines and points. The drawer
// uploads and empties them; a locked buffer refuses additions. Main thread only;
// unsynced.
#pragma once

#include "System/Color.h"
#include "System/float3.h"
#include "System/float4.h"

#include <algorithm>
#include <cstddef>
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

/// A growing array whose spare room is always constructed: writers take a run of
/// slots with `Grow` and fill it in place, one capacity test for the whole run,
/// instead of building elements aside and copying them in.
template <typename T> class RenderArray {
public:
	std::size_t size() const { return count; }
	bool empty() const { return count == 0; }
	std::size_t capacity() const { return storage.size(); }
	T* data() { return storage.data(); }
	const T* data() const { return storage.data(); }
	T& operator[](std::size_t i) { return storage[i]; }
	const T& operator[](std::size_t i) const { return storage[i]; }
	T* begin() { return data(); }
	T* end() { return data() + count; }
	const T* begin() const { return data(); }
	const T* end() const { return data() + count; }
	const T& back() const { return storage[count - 1]; }
	void clear() { count = 0; }
	void reserve(std::size_t n)
	{
		if (n > storage.size())
			storage.resize(n);
	}
	void push_back(const T& v) { *Grow(1) = v; }
	/// n more elements at the end, to be overwritten by the caller.
	T* Grow(std::size_t n)
	{
		if (count + n > storage.size())
			storage.resize(std::max({storage.size() * 2, count + n, std::size_t(64)}));
		T* p = storage.data() + count;
		count += n;
		return p;
	}

private:
	std::vector<T> storage;
	std::size_t count = 0;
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
	std::size_t NumVertices() const { return vertices.size(); }
	void Clear()
	{
		vertices.clear();
		indices.clear();
	}

	RenderArray<V> vertices;
	RenderArray<std::uint32_t> indices;

private:
	bool locked = false;
};
