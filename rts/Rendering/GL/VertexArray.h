// The legacy client-side vertex array, for drawers that still use the
// compatibility profile's fixed-function client arrays: interleaved floats in
// CPU memory, filled vertex by vertex, divided into strips and drawn with client
// pointers (no buffer objects), long strips in chunks. A drawer owns one, or
// borrows one of the two shared arrays (GetVertexArray in myGL.h). GL thread
// only for drawing; no locks. Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"
#include "System/float3.h"

#include <cstdint>
#include <cstring>
#include <memory>

class CVertexArray {
public:
	/// maxVertices: the most vertices one draw call of a split strip takes.
	explicit CVertexArray(unsigned int maxVertices);
	virtual ~CVertexArray();
	CVertexArray(const CVertexArray&) = delete;
	CVertexArray& operator=(const CVertexArray&) = delete;

	/// Empties both arrays, keeping their allocations; before each batch.
	void Initialize();
	bool IsReady() const { return true; }
	/// Fatal (the error box) when the initial sizes cannot hold floats or strips.
	void CheckInitSize(unsigned int floats, unsigned int strips) const;
	/// Room for `vertices` more vertices of floatsPerVertex floats and `strips` more strip ends, for Q appends.
	void EnlargeArrays(unsigned int vertices, unsigned int strips, unsigned int floatsPerVertex);
	/// Doubles the vertex data once when fewer than `bytes` are free.
	void CheckEnlargeDrawArray(std::size_t bytes);
	void EnlargeDrawArray();
	void EnlargeStripArray();
	/// Ends the current strip at the current position.
	void EndStrip();
	/// EndStrip unless the last strip already ends here; every draw does it first.
	void CheckEndStrip();

	// Appends: the growing forms make room first, the Q forms trust an earlier EnlargeArrays.
	void AddVertex0(const float3& p)
	{
		Grow(12);
		AddVertexQ0(p);
	}
	void AddVertex0(float x, float y, float z)
	{
		Grow(12);
		AddVertexQ0(x, y, z);
	}
	void AddVertexN(const float3& p, const float3& n)
	{
		Grow(24);
		AddVertexQN(p, n);
	}
	void AddVertexC(const float3& p, const unsigned char* c)
	{
		Grow(16);
		AddVertexQC(p, c);
	}
	void AddVertexT(const float3& p, float s, float t)
	{
		Grow(20);
		AddVertexQT(p, s, t);
	}
	void AddVertexTN(const float3& p, float s, float t, const float3& n)
	{
		Grow(32);
		AddVertexQTN(p, s, t, n);
	}
	void AddVertexTNT(const float3& p, float s, float t, const float3& n, const float3& c5, const float3& c6)
	{
		Grow(56);
		AddVertexQTNT(p, s, t, n, c5, c6);
	}
	void AddVertexTC(const float3& p, float s, float t, const unsigned char* c)
	{
		Grow(24);
		AddVertexQTC(p, s, t, c);
	}
	void AddVertex2d0(float x, float y)
	{
		Grow(8);
		AddVertexQ2d0(x, y);
	}
	void AddVertex2dT(float x, float y, float s, float t)
	{
		Grow(16);
		AddVertexQ2dT(x, y, s, t);
	}
	void AddVertex2dTC(float x, float y, float s, float t, const unsigned char* c)
	{
		Grow(20);
		AddVertexQ2dTC(x, y, s, t, c);
	}

	void AddVertexQ0(const float3& p) { Put(p); }
	void AddVertexQ0(float x, float y, float z) { Put(x, y, z); }
	void AddVertexQN(const float3& p, const float3& n)
	{
		Put(p);
		Put(n);
	}
	void AddVertexQC(const float3& p, const unsigned char* c)
	{
		Put(p);
		PutColor(c);
	}
	void AddVertexQT(const float3& p, float s, float t)
	{
		Put(p);
		Put(s, t);
	}
	void AddVertexQTN(const float3& p, float s, float t, const float3& n)
	{
		Put(p);
		Put(s, t);
		Put(n);
	}
	void AddVertexQTNT(const float3& p, float s, float t, const float3& n, const float3& c5, const float3& c6)
	{
		Put(p);
		Put(s, t);
		Put(n);
		Put(c5);
		Put(c6);
	}
	void AddVertexQTC(const float3& p, float s, float t, const unsigned char* c)
	{
		Put(p);
		Put(s, t);
		PutColor(c);
	}
	void AddVertexQ2d0(float x, float y) { Put(x, y); }
	void AddVertexQ2dT(float x, float y, float s, float t)
	{
		Put(x, y);
		Put(s, t);
	}
	void AddVertexQ2dTC(float x, float y, float s, float t, const unsigned char* c)
	{
		Put(x, y);
		Put(s, t);
		PutColor(c);
	}

	// Draws: each sets the client states of one interleaved layout, draws every
	// strip and disables the states again; nothing at all for empty data.
	void DrawArray0(int drawType, unsigned int stride = 12);
	void DrawArray2d0(int drawType, unsigned int stride = 8);
	void DrawArrayN(int drawType, unsigned int stride = 24);
	void DrawArrayC(int drawType, unsigned int stride = 16);
	void DrawArrayT(int drawType, unsigned int stride = 20);
	void DrawArray2dT(int drawType, unsigned int stride = 16);
	/// The 2dT layout with callback(data) before each strip.
	void DrawArray2dT(int drawType, void (*callback)(void*), void* data, unsigned int stride = 16);
	void DrawArray2dTC(int drawType, unsigned int stride = 20);
	void DrawArrayTN(int drawType, unsigned int stride = 32);
	void DrawArrayTC(int drawType, unsigned int stride = 24);
	void DrawArrayTNT(int drawType, unsigned int stride = 56);

	/// Every strip as one glDrawArrays, long ones split into chunks.
	void DrawArrays(unsigned int drawType, unsigned int stride);
	/// As DrawArrays, with callback(data) once before each strip.
	void DrawArraysCallback(unsigned int drawType, unsigned int stride, void (*callback)(void*), void* data);

	static constexpr unsigned int InitialFloats = 1000;
	static constexpr unsigned int InitialStrips = 100;

	/// Floats written so far and strip ends recorded.
	std::size_t NumFloats() const { return static_cast<std::size_t>(vertexDataPos - vertexData.get()); }
	std::size_t NumStrips() const { return static_cast<std::size_t>(stripEndsPos - stripEnds.get()); }
	const std::uint32_t* StripEnds() const { return stripEnds.get(); }

private:
	void Grow(std::size_t bytes) { CheckEnlargeDrawArray(bytes); }
	void Put(const float3& v) { Put(v.x, v.y, v.z); }
	void Put(float a, float b)
	{
		vertexDataPos[0] = a;
		vertexDataPos[1] = b;
		vertexDataPos += 2;
	}
	void Put(float a, float b, float c)
	{
		vertexDataPos[0] = a;
		vertexDataPos[1] = b;
		vertexDataPos[2] = c;
		vertexDataPos += 3;
	}
	void PutColor(const unsigned char* c)
	{
		std::memcpy(vertexDataPos, c, 4);
		vertexDataPos += 1;
	}
	std::uint32_t CurrentOffset() const
	{
		return static_cast<std::uint32_t>(reinterpret_cast<const char*>(vertexDataPos) -
		                                  reinterpret_cast<const char*>(vertexData.get()));
	}
	bool IsEmpty() const { return vertexDataPos == vertexData.get(); }
	/// One interleaved layout: the position's component count, then the byte
	/// offsets of the optional attributes (-1 where the layout has none).
	struct SClientLayout {
		int positionSize;
		int texCoordOffset = -1;
		int colorOffset = -1;
		int normalOffset = -1;
	};
	void DrawLayout(int drawType, unsigned int stride, const SClientLayout& layout,
	                void (*callback)(void*) = nullptr, void* data = nullptr);
	void DrawStrips(unsigned int drawType, unsigned int stride, void (*callback)(void*), void* data);

	std::unique_ptr<float[]> vertexData;
	float* vertexDataPos;
	float* vertexDataEnd;
	std::unique_ptr<std::uint32_t[]> stripEnds;
	std::uint32_t* stripEndsPos;
	std::uint32_t* stripEndsEnd;
	unsigned int maxChunkVertices;
};
