// CPU-side vertex buffers that effects and projectiles fill while they are
// drawn: the quads of every effect (one vertex layout with the atlas rectangle
// and the sprite-sheet state) and the minimap's lines and points. The drawer
// uploads and empties them; a locked buffer refuses additions. Main thread, or the
// one thread a buffer is lent to; unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

/// The CPU side of the effects' and the minimap's vertices until their drawer
/// streams them through the GL render buffers.
template <typename V> class CpuRenderBuffer {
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
