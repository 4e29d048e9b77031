/*
 * Gathers interleaved float vertices and the ends of their strips in two growable arrays, then
 * draws them from client memory with glDrawArrays. The DrawArray variants describe a vertex layout
 * and pass it to DrawLayout, which closes the last strip, sets the client array state and clears
 * it afterwards; DrawArrayTNT does the same itself for several texture units. Both end in
 * DrawStrips, which walks the strip ends and cuts long strips into chunks. Drawing leaves the data
 * in place, so Initialize has to be called before unrelated geometry is gathered.
 */
#include "Rendering/GL/VertexArray.h"

#include "System/Platform/ErrorHandler.h"

#include <algorithm>

namespace {
// How a strip may be cut: chunk is the vertex count of one draw call, and overlap is how many
// vertices the next call repeats. With split false the strip is drawn whole.
struct SChunking {
	bool split = false;
	unsigned int chunk = 0;
	unsigned int overlap = 0;
};

// Rounds the vertex limit down to whole primitives: for triangles, a limit of 100 gives chunks of
// 99. A limit below one step gives chunk 0, which DrawStrips takes as no splitting.
SChunking ChunkingOf(unsigned int drawType, unsigned int maxVertices)
{
	const auto granular = [&](unsigned int step, unsigned int overlap) {
		return SChunking{true, maxVertices / step * step, overlap};
	};
	switch (drawType) {
	// These primitives refer back to their first vertex, so a later piece could not be drawn
	// alone.
	case GL_LINE_LOOP:
	case GL_TRIANGLE_FAN:
	case GL_POLYGON:
		return {};
	case GL_LINES:
		return granular(2, 0);
	case GL_LINE_STRIP:
		return granular(1, 1);
	case GL_TRIANGLES:
		return granular(3, 0);
	// Two repeated vertices continue the strip across the cut. Chunk and overlap are both even, so
	// each piece starts on an even vertex and the triangles keep their winding.
	case GL_TRIANGLE_STRIP:
		return granular(2, 2);
	case GL_QUADS:
		return granular(4, 0);
	case GL_QUAD_STRIP:
		return granular(2, 2);
	default:
		return {true, maxVertices, 0};
	}
}
} // namespace

CVertexArray::CVertexArray(unsigned int maxVertices)
    : vertexData(std::make_unique<float[]>(InitialFloats)), vertexDataPos(vertexData.get()),
      vertexDataEnd(vertexData.get() + InitialFloats), stripEnds(std::make_unique<std::uint32_t[]>(InitialStrips)),
      stripEndsPos(stripEnds.get()), stripEndsEnd(stripEnds.get() + InitialStrips), maxChunkVertices(maxVertices)
{
}

CVertexArray::~CVertexArray() = default;

// Rewinds the write positions without freeing anything, so arrays that have grown keep their
// capacity for the next batch.
void CVertexArray::Initialize()
{
	vertexDataPos = vertexData.get();
	stripEndsPos = stripEnds.get();
}

void CVertexArray::CheckInitSize(unsigned int floats, unsigned int strips) const
{
	// Compares with the initial sizes and not the current capacity, so earlier growth does not
	// affect the result.
	if (floats > InitialFloats || strips > InitialStrips)
		ErrorMessageBox("Vertex array initial size is too small", "Rendering error", 5);
}

void CVertexArray::EnlargeArrays(unsigned int vertices, unsigned int strips, unsigned int floatsPerVertex)
{
	// Widened before multiplying, so that large counts do not wrap in 32 bits.
	const std::size_t floats = std::size_t(vertices) * floatsPerVertex;
	// One doubling may not be enough. With 900 of 1000 floats used and 1500 wanted, the block
	// grows to 2000 (1100 free) and then to 4000 (3100 free).
	while (static_cast<std::size_t>(vertexDataEnd - vertexDataPos) < floats)
		EnlargeDrawArray();
	while (static_cast<std::size_t>(stripEndsEnd - stripEndsPos) < strips)
		EnlargeStripArray();
}

void CVertexArray::CheckEnlargeDrawArray(std::size_t bytes)
{
	const auto freeBytes =
	    static_cast<std::size_t>(reinterpret_cast<char*>(vertexDataEnd) - reinterpret_cast<char*>(vertexDataPos));
	// Doubles once, which adds as much room as the whole current block. Larger requests belong in
	// EnlargeArrays, which loops.
	if (freeBytes < bytes)
		EnlargeDrawArray();
}

void CVertexArray::EnlargeDrawArray()
{
	// The count is taken before the block is replaced, because the write position has to be
	// rebuilt inside the new one. Pointers into the old block that a caller kept are invalid after
	// this.
	const std::size_t used = NumFloats();
	const auto size = static_cast<std::size_t>(vertexDataEnd - vertexData.get());
	auto grown = std::make_unique<float[]>(size * 2);
	std::copy_n(vertexData.get(), size, grown.get());
	vertexData = std::move(grown);
	vertexDataPos = vertexData.get() + used;
	vertexDataEnd = vertexData.get() + size * 2;
}

void CVertexArray::EnlargeStripArray()
{
	const std::size_t used = NumStrips();
	const auto size = static_cast<std::size_t>(stripEndsEnd - stripEnds.get());
	auto grown = std::make_unique<std::uint32_t[]>(size * 2);
	std::copy_n(stripEnds.get(), size, grown.get());
	stripEnds = std::move(grown);
	stripEndsPos = stripEnds.get() + used;
	stripEndsEnd = stripEnds.get() + size * 2;
}

void CVertexArray::EndStrip()
{
	// Grows while a few slots are still free, so the write below has room.
	if (stripEndsEnd - stripEndsPos < 4)
		EnlargeStripArray();
	*stripEndsPos++ = CurrentOffset();
}

void CVertexArray::CheckEndStrip()
{
	// Closes the open strip unless the last recorded end is already here, so calling it twice adds
	// no empty strip. The first test also keeps the [-1] from reading before the array when no
	// strip exists.
	if (stripEndsPos == stripEnds.get() || stripEndsPos[-1] != CurrentOffset())
		EndStrip();
}

void CVertexArray::DrawArrays(unsigned int drawType, unsigned int stride)
{
	DrawStrips(drawType, stride, nullptr, nullptr);
}

void CVertexArray::DrawArraysCallback(unsigned int drawType, unsigned int stride, void (*callback)(void*), void* data)
{
	DrawStrips(drawType, stride, callback, data);
}

void CVertexArray::DrawStrips(unsigned int drawType, unsigned int stride, void (*callback)(void*), void* data)
{
	SChunking c = ChunkingOf(drawType, maxChunkVertices);
	// A chunk no longer than its overlap would never advance.
	c.split = c.split && c.chunk > c.overlap && stride != 0;
	// The callback's caller splits earlier: it binds per strip, so a chunk costs it less.
	const float factor = callback != nullptr ? 1.25f : 1.5f;
	// The position of start carries over from strip to strip: a strip begins where the one before
	// it ended.
	const GLenum mode = drawType;
	unsigned int start = 0;
	for (const std::uint32_t* s = stripEnds.get(); s < stripEndsPos; ++s) {
		// Strip ends are byte offsets, so dividing by the byte stride gives a vertex index: 240
		// with a stride of 20 is vertex 12. A stride of 0 gives empty strips and avoids the
		// division.
		const unsigned int end = stride != 0 ? *s / stride : 0;
		const unsigned int count = end - start;
		if (callback != nullptr)
			callback(data);
		// A strip slightly over the chunk size is still drawn in one call, which avoids a tiny
		// second one. For a triangle strip of 250 vertices with chunk 100 and overlap 2, n is 2:
		// the calls start at 0 and 98, and the rest runs from 196 to 250.
		if (c.split && static_cast<float>(count) > factor * static_cast<float>(c.chunk)) {
			const unsigned int n = count / c.chunk;
			for (unsigned int i = 0; i < n; i++)
				glDrawArrays(mode, static_cast<GLint>(start + i * (c.chunk - c.overlap)),
				             static_cast<GLsizei>(c.chunk));
			const unsigned int rest = start + n * (c.chunk - c.overlap);
			// Skips the last call when the chunks end exactly at the strip's end.
			if (rest < end)
				glDrawArrays(mode, static_cast<GLint>(rest), static_cast<GLsizei>(end - rest));
		} else {
			glDrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(count));
		}
		start = end;
	}
}

namespace {
const char* At(const float* base, unsigned int byteOffset)
{
	return reinterpret_cast<const char*>(base) + byteOffset;
}
} // namespace

void CVertexArray::DrawLayout(int drawType, unsigned int stride, const SClientLayout& layout,
                              void (*callback)(void*), void* data)
{
	// Leaves GL state untouched and does not run the callback when there is nothing to draw.
	if (IsEmpty())
		return;
	CheckEndStrip();
	const auto s = static_cast<GLsizei>(stride);
	// An offset below zero marks an attribute as absent, so its array is neither enabled nor given
	// a pointer.
	const bool tex = layout.texCoordOffset >= 0;
	const bool color = layout.colorOffset >= 0;
	const bool normal = layout.normalOffset >= 0;
	if (tex)
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glEnableClientState(GL_VERTEX_ARRAY);
	if (color)
		glEnableClientState(GL_COLOR_ARRAY);
	if (normal)
		glEnableClientState(GL_NORMAL_ARRAY);
	// The pointers are set after CheckEndStrip and right before drawing, since growing the vertex
	// array moves the block they refer to.
	glVertexPointer(layout.positionSize, GL_FLOAT, s, vertexData.get());
	if (tex)
		glTexCoordPointer(2, GL_FLOAT, s, At(vertexData.get(), static_cast<unsigned int>(layout.texCoordOffset)));
	if (color)
		glColorPointer(4, GL_UNSIGNED_BYTE, s, At(vertexData.get(), static_cast<unsigned int>(layout.colorOffset)));
	if (normal)
		glNormalPointer(GL_FLOAT, s, At(vertexData.get(), static_cast<unsigned int>(layout.normalOffset)));
	if (callback != nullptr)
		DrawArraysCallback(static_cast<unsigned int>(drawType), stride, callback, data);
	else
		DrawArrays(static_cast<unsigned int>(drawType), stride);
	if (normal)
		glDisableClientState(GL_NORMAL_ARRAY);
	if (color)
		glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	if (tex)
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void CVertexArray::DrawArray0(int drawType, unsigned int stride) { DrawLayout(drawType, stride, {3}); }
void CVertexArray::DrawArray2d0(int drawType, unsigned int stride) { DrawLayout(drawType, stride, {2}); }
void CVertexArray::DrawArrayN(int drawType, unsigned int stride)
{
	DrawLayout(drawType, stride, {.positionSize = 3, .normalOffset = 12});
}
void CVertexArray::DrawArrayC(int drawType, unsigned int stride)
{
	DrawLayout(drawType, stride, {.positionSize = 3, .colorOffset = 12});
}
void CVertexArray::DrawArrayT(int drawType, unsigned int stride)
{
	DrawLayout(drawType, stride, {.positionSize = 3, .texCoordOffset = 12});
}
void CVertexArray::DrawArray2dT(int drawType, unsigned int stride)
{
	DrawArray2dT(drawType, nullptr, nullptr, stride);
}
void CVertexArray::DrawArray2dT(int drawType, void (*callback)(void*), void* data, unsigned int stride)
{
	DrawLayout(drawType, stride, {.positionSize = 2, .texCoordOffset = 8}, callback, data);
}
void CVertexArray::DrawArray2dTC(int drawType, unsigned int stride)
{
	// Offsets are in bytes: two position floats take 8, two texture floats another 8, so the four
	// colour bytes start at 16.
	DrawLayout(drawType, stride, {.positionSize = 2, .texCoordOffset = 8, .colorOffset = 16});
}
void CVertexArray::DrawArrayTN(int drawType, unsigned int stride)
{
	DrawLayout(drawType, stride, {.positionSize = 3, .texCoordOffset = 12, .normalOffset = 20});
}
void CVertexArray::DrawArrayTC(int drawType, unsigned int stride)
{
	// The colour fills a single float slot after three position and two texture floats, at 12 + 8
	// = 20.
	DrawLayout(drawType, stride, {.positionSize = 3, .texCoordOffset = 12, .colorOffset = 20});
}

void CVertexArray::DrawArrayTNT(int drawType, unsigned int stride)
{
	if (IsEmpty())
		return;
	CheckEndStrip();
	const auto s = static_cast<GLsizei>(stride);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	glVertexPointer(3, GL_FLOAT, s, vertexData.get());
	glNormalPointer(GL_FLOAT, s, At(vertexData.get(), 20));
	struct SUnit {
		GLenum unit;
		GLint size;
		unsigned int offset;
	};
	// Units 0 and 1 read the same coordinates at byte 12. Units 5 and 6 read three floats each
	// from 32 and 44, after the normal at 20, so one vertex spans 56 bytes.
	constexpr SUnit units[] = {{GL_TEXTURE0, 2, 12}, {GL_TEXTURE1, 2, 12}, {GL_TEXTURE5, 3, 32}, {GL_TEXTURE6, 3, 44}};
	for (const SUnit& u : units) {
		// The enable and the pointer below apply to the client-active unit, so the unit must be
		// selected first.
		glClientActiveTexture(u.unit);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glTexCoordPointer(u.size, GL_FLOAT, s, At(vertexData.get(), u.offset));
	}
	DrawArrays(static_cast<unsigned int>(drawType), stride);
	// In reverse, so that unit 0 is the client-active one afterwards.
	for (auto it = std::rbegin(units); it != std::rend(units); ++it) {
		glClientActiveTexture(it->unit);
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	}
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}
