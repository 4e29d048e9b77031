// Render buffers, the engine's replacement for immediate-mode drawing: a drawer
// appends vertices of one layout (and indices into them) during a frame; each
// draw uploads only what was appended since the last upload into a stream buffer
// and draws only what was not drawn yet; the end of the frame empties every
// buffer and rotates its streams. Fifteen global buffers, one per layout, serve
// every drawer; drawers may own more. The default programs of eight layouts are
// generated from their attribute tables. GL thread only; the registry of live
// buffers is a plain static that asserts it. Unsynced.
#pragma once

#include "Rendering/GL/StreamBuffer.h"
#include "Rendering/GL/VBO.h"
#include "System/GL/VertexArrayTypes.h"
#include "System/TarnelAssert.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T> class TypedRenderBuffer;
namespace Shader {
class IProgramObject;
}

/// The layouts of the global buffers, in slot order.
using RenderBufferTypes =
    std::tuple<VA_TYPE_0, VA_TYPE_C, VA_TYPE_N, VA_TYPE_T, VA_TYPE_T4, VA_TYPE_TN, VA_TYPE_TC, VA_TYPE_TC3,
               VA_TYPE_PROJ, VA_TYPE_TNT, VA_TYPE_2D0, VA_TYPE_2DC, VA_TYPE_2DT, VA_TYPE_2DTC, VA_TYPE_2DTC3>;

class RenderBuffer {
public:
	static constexpr std::size_t NumTypedBuffers = std::tuple_size_v<RenderBufferTypes>;

	/// Registers the buffer among the live ones; makes no GL object.
	RenderBuffer(std::size_t elems, std::size_t indcs);
	virtual ~RenderBuffer();
	RenderBuffer(const RenderBuffer&) = delete;
	RenderBuffer& operator=(const RenderBuffer&) = delete;

	/// The end-of-frame reset.
	virtual void SwapBuffer() = 0;
	/// The layout's name ("VA_TYPE_C").
	virtual const char* GetBufferName() const = 0;
	/// The reserved sizes of the CPU vertex and index arrays.
	virtual std::pair<std::size_t, std::size_t> GetBuffersCapacity() const = 0;
	virtual std::size_t SumElems() const = 0;
	virtual std::size_t SumIndcs() const = 0;
	virtual std::size_t NumSubmits(bool indexed) const { return numSubmits[indexed ? 1 : 0]; }

	/// Creates the fifteen global buffers; after the context exists.
	static void InitStatic();
	/// Logs each global buffer's sizes and destroys it; while the context exists.
	static void KillStatic();
	/// The global buffer of layout T.
	template <typename T> static TypedRenderBuffer<T>& GetTypedBuffer();
	/// Every live buffer, global or not: in creation order until the first removal.
	static std::vector<RenderBuffer*>& AllRenderBuffers();

	/// Draw calls since the last swap: [0] array draws, [1] indexed draws.
	std::array<std::size_t, 2> numSubmits = {0, 0};
	/// The largest (vertex, index) counts seen at a swap, compared as a pair; never reset.
	std::pair<std::size_t, std::size_t> maxSizes = {0, 0};
	std::pair<std::size_t, std::size_t> initCapacity;

private:
	template <typename T, std::size_t I = 0> static constexpr std::size_t SlotOf()
	{
		if constexpr (std::is_same_v<T, std::tuple_element_t<I, RenderBufferTypes>>)
			return I;
		else
			return SlotOf<T, I + 1>();
	}
	static std::array<std::unique_ptr<RenderBuffer>, NumTypedBuffers>& TypedRenderBuffers();
};

/// The allocator of a render buffer's arrays: growing without a value leaves the new
/// elements unwritten (the vertex layouts are plain aggregates that every writer fills
/// whole), so that room taken for writers elsewhere costs no pass over it.
template <typename E> struct RenderBufferAllocator : std::allocator<E> {
	template <typename U> struct rebind {
		using other = RenderBufferAllocator<U>;
	};
	RenderBufferAllocator() = default;
	template <typename U> RenderBufferAllocator(const RenderBufferAllocator<U>&) noexcept {}
	template <typename U> void construct(U*) noexcept
	{
		static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
	}
	template <typename U, typename... Args> void construct(U* p, Args&&... args)
	{
		::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
	}
};

template <typename T> class TypedRenderBuffer final : public RenderBuffer {
public:
	using VertexArray = std::vector<T, RenderBufferAllocator<T>>;
	using IndexArray = std::vector<std::uint32_t, RenderBufferAllocator<std::uint32_t>>;

	TypedRenderBuffer(std::size_t elemCount, std::size_t indexCount,
	                  IStreamBufferConcept::Types type = IStreamBufferConcept::SB_BUFFERSUBDATA, bool stream = true)
	    : RenderBuffer(elemCount, indexCount), elemsCapacity(elemCount), indcsCapacity(indexCount), bufferType(type),
	      streaming(stream)
	{
		verts.reserve(elemCount);
		indcs.reserve(indexCount);
	}
	~TypedRenderBuffer() override
	{
		elemsBuffer.reset();
		indcsBuffer.reset();
		vao.Delete();
	}

	void SwapBuffer() override;
	const char* GetBufferName() const override { return T::Name(); }
	std::pair<std::size_t, std::size_t> GetBuffersCapacity() const override
	{
		return {verts.capacity(), indcs.capacity()};
	}
	std::size_t SumElems() const override { return verts.size(); }
	std::size_t SumIndcs() const override { return indcs.size(); }

	// Appending: a frozen buffer ignores all of it.
	void AddVertex(const T& v)
	{
		if (!frozen)
			verts.push_back(v);
	}
	void AddVertices(const T* first, std::size_t count)
	{
		if (!frozen)
			verts.insert(verts.end(), first, first + count);
	}
	void AddVertices(std::initializer_list<T> vs) { AddVertices(vs.begin(), vs.size()); }
	/// Indices are positions in this frame's vertices, counted from the first.
	void AddIndices(const std::uint32_t* first, std::size_t count)
	{
		if (!frozen)
			indcs.insert(indcs.end(), first, first + count);
	}
	void AddIndices(std::initializer_list<std::uint32_t> is) { AddIndices(is.begin(), is.size()); }
	/// Room for n more vertices and m more indices at the end, unwritten, for the caller to
	/// fill whole in place (from any thread) before the next append or draw; null pointers
	/// while frozen.
	std::pair<T*, std::uint32_t*> AppendRoom(std::size_t n, std::size_t m)
	{
		if (frozen)
			return {nullptr, nullptr};
		const std::size_t v = verts.size();
		const std::size_t i = indcs.size();
		verts.resize(v + n);
		indcs.resize(i + m);
		return {verts.data() + v, indcs.data() + i};
	}
	/// Two triangles sharing the diagonal c3 to c1.
	void AddQuadTrianglesImpl(const T& c0, const T& c1, const T& c2, const T& c3);
	/// The outline as four line segments.
	void AddQuadLinesImpl(const T& c0, const T& c1, const T& c2, const T& c3);
	/// A grid of (xDiv + 1) x (yDiv + 1) vertices over the quad c0 (first row,
	/// first column), c1, c2, c3 (last row, first column), two triangles a cell.
	void MakeQuadsTrianglesImpl(const T& c0, const T& c1, const T& c2, const T& c3, int xDiv, int yDiv);

	/// Upload the pending vertices / indices (public for a drawer about to freeze the buffer).
	void UploadVBO();
	void UploadEBO();
	/// Draws the undrawn vertices; consume false leaves them pending for the next draw.
	void DrawArrays(GLenum mode, bool consume = true);
	/// Draws the undrawn indices; all vertices count as drawn afterwards.
	void DrawElements(GLenum mode, bool consume = true);
	/// The indexed part, then the non-indexed rest, both consumed.
	void Submit(GLenum mode);
	/// Creates the streams and the vertex array object on first need.
	void CondInit();

	const VertexArray& Vertices() const { return verts; }
	const IndexArray& Indices() const { return indcs; }

	std::size_t elemsCapacity;
	std::size_t indcsCapacity;
	IStreamBufferConcept::Types bufferType;
	std::unique_ptr<IStreamBuffer<T>> elemsBuffer;
	std::unique_ptr<IStreamBuffer<std::uint32_t>> indcsBuffer;
	VAO vao;
	std::size_t elemsDrawn = 0;
	std::size_t indcsDrawn = 0;
	std::size_t elemsUploaded = 0;
	std::size_t indcsUploaded = 0;
	/// Set once by a drawer whose contents stay: appends and swaps are ignored, draws never consume.
	bool frozen = false;
	bool streaming;

private:
	template <typename E> std::unique_ptr<IStreamBuffer<E>> MakeStream(GLenum target, std::size_t count) const;
	/// Points the vertex array object at the current streams; again after a stream was rebuilt.
	void SetupVAO();
	void DrawArraysPart(GLenum mode, bool consume);
	void DrawElementsPart(GLenum mode, bool consume);
	static T Lerp(const T& a, const T& b, float t);

	VertexArray verts;
	IndexArray indcs;
};

template <typename T> TypedRenderBuffer<T>& RenderBuffer::GetTypedBuffer()
{
	std::unique_ptr<RenderBuffer>& slot = TypedRenderBuffers()[SlotOf<T>()];
	TARNEL_ASSERT(slot != nullptr);
	return static_cast<TypedRenderBuffer<T>&>(*slot);
}

template <typename T>
template <typename E>
std::unique_ptr<IStreamBuffer<E>> TypedRenderBuffer<T>::MakeStream(GLenum target, std::size_t count) const
{
	IStreamBufferConcept::StreamBufferCreationParams p;
	p.target = target;
	p.numElems = static_cast<std::uint32_t>(count);
	p.name = T::Name();
	p.type = bufferType;
	p.numBuffers = 3;
	p.preferBufferSubData = false;
	p.coherent = false;
	p.streaming = streaming;
	return IStreamBuffer<E>::CreateInstance(p);
}

template <typename T> void TypedRenderBuffer<T>::CondInit()
{
	if (vao.vaoId != 0)
		return;
	// A buffer built without room gets its streams at the first upload rather
	// than being unusable.
	elemsCapacity = std::max(elemsCapacity, verts.capacity());
	if (elemsCapacity != 0)
		elemsBuffer = MakeStream<T>(GL_ARRAY_BUFFER, elemsCapacity);
	if (indcsCapacity != 0)
		indcsBuffer = MakeStream<std::uint32_t>(GL_ELEMENT_ARRAY_BUFFER, indcsCapacity);
	SetupVAO();
}

template <typename T> void TypedRenderBuffer<T>::SetupVAO()
{
	vao.Bind();
	if (elemsBuffer != nullptr)
		elemsBuffer->Bind();
	if (indcsBuffer != nullptr)
		indcsBuffer->Bind();
	for (const AttributeDef& a : T::attributeDefs) {
		glEnableVertexAttribArray(a.index);
		glVertexAttribDivisor(a.index, 0);
		glVertexAttribPointer(a.index, static_cast<GLint>(a.count), a.type, a.normalize, static_cast<GLsizei>(a.stride),
		                      a.OffsetPointer());
	}
	vao.Unbind();
	if (elemsBuffer != nullptr)
		elemsBuffer->Unbind();
	if (indcsBuffer != nullptr)
		indcsBuffer->Unbind();
	for (const AttributeDef& a : T::attributeDefs)
		glDisableVertexAttribArray(a.index);
}

template <typename T> void TypedRenderBuffer<T>::UploadVBO()
{
	const std::size_t n = verts.size();
	if (n == elemsUploaded)
		return;
	CondInit();
	if (elemsCapacity < n) {
		elemsCapacity = verts.capacity();
		elemsBuffer->Resize(static_cast<std::uint32_t>(elemsCapacity));
		// The rebuilt stream holds nothing: what was uploaded before goes again,
		// since undrawn indices may still point at it.
		elemsUploaded = 0;
		SetupVAO();
	}
	T* dst = elemsBuffer->Map(verts.data(), static_cast<std::uint32_t>(elemsUploaded),
	                          static_cast<std::uint32_t>(n - elemsUploaded));
	if (!elemsBuffer->HasClientPtr() && dst != nullptr)
		std::memcpy(static_cast<void*>(dst), verts.data() + elemsUploaded, (n - elemsUploaded) * sizeof(T));
	elemsBuffer->Unmap();
	elemsUploaded = n;
}

template <typename T> void TypedRenderBuffer<T>::UploadEBO()
{
	const std::size_t n = indcs.size();
	if (n == indcsUploaded)
		return;
	CondInit();
	if (indcsBuffer == nullptr || indcsCapacity < n) {
		indcsCapacity = indcs.capacity();
		if (indcsBuffer == nullptr)
			indcsBuffer = MakeStream<std::uint32_t>(GL_ELEMENT_ARRAY_BUFFER, indcsCapacity);
		else
			indcsBuffer->Resize(static_cast<std::uint32_t>(indcsCapacity));
		indcsUploaded = 0;
		SetupVAO();
	}
	std::uint32_t* dst = indcsBuffer->Map(indcs.data(), static_cast<std::uint32_t>(indcsUploaded),
	                                      static_cast<std::uint32_t>(n - indcsUploaded));
	if (!indcsBuffer->HasClientPtr() && dst != nullptr)
		std::memcpy(dst, indcs.data() + indcsUploaded, (n - indcsUploaded) * sizeof(std::uint32_t));
	indcsBuffer->Unmap();
	indcsUploaded = n;
}

template <typename T> void TypedRenderBuffer<T>::DrawArraysPart(GLenum mode, bool consume)
{
	const std::size_t n = verts.size();
	if (n == elemsDrawn)
		return;
	vao.Bind();
	glDrawArrays(mode, static_cast<GLint>(elemsBuffer->BufferElemOffset() + elemsDrawn),
	             static_cast<GLsizei>(n - elemsDrawn));
	vao.Unbind();
	if (consume && !frozen)
		elemsDrawn = n;
	numSubmits[0] += 1;
}

template <typename T> void TypedRenderBuffer<T>::DrawElementsPart(GLenum mode, bool consume)
{
	const std::size_t n = indcs.size();
	if (n == indcsDrawn)
		return;
	// Indices count from the frame's first vertex; a ring stream keeps this
	// frame's vertices in its current copy, which the base vertex points at.
	const auto baseVertex = static_cast<GLint>(elemsBuffer != nullptr ? elemsBuffer->BufferElemOffset() : 0);
	const std::uintptr_t offset = sizeof(std::uint32_t) * (indcsDrawn + indcsBuffer->BufferElemOffset());
	vao.Bind();
	glDrawElementsBaseVertex(mode, static_cast<GLsizei>(n - indcsDrawn), GL_UNSIGNED_INT,
	                         reinterpret_cast<const void*>(offset), baseVertex);
	vao.Unbind();
	if (consume && !frozen)
		indcsDrawn = n;
	elemsDrawn = verts.size();
	numSubmits[1] += 1;
}

template <typename T> void TypedRenderBuffer<T>::DrawArrays(GLenum mode, bool consume)
{
	UploadVBO();
	DrawArraysPart(mode, consume);
}

template <typename T> void TypedRenderBuffer<T>::DrawElements(GLenum mode, bool consume)
{
	UploadVBO();
	UploadEBO();
	DrawElementsPart(mode, consume);
}

template <typename T> void TypedRenderBuffer<T>::Submit(GLenum mode)
{
	UploadVBO();
	UploadEBO();
	DrawElementsPart(mode, true);
	UploadVBO();
	DrawArraysPart(mode, true);
}

template <typename T> void TypedRenderBuffer<T>::SwapBuffer()
{
	if (frozen)
		return;
	if (elemsBuffer != nullptr)
		elemsBuffer->SwapBuffer();
	if (indcsBuffer != nullptr)
		indcsBuffer->SwapBuffer();
	const std::pair<std::size_t, std::size_t> sizes(verts.size(), indcs.size());
	if (sizes > maxSizes)
		maxSizes = sizes;
	verts.clear();
	indcs.clear();
	numSubmits = {0, 0};
	elemsDrawn = indcsDrawn = 0;
	elemsUploaded = indcsUploaded = 0;
}

template <typename T>
void TypedRenderBuffer<T>::AddQuadTrianglesImpl(const T& c0, const T& c1, const T& c2, const T& c3)
{
	if (frozen)
		return;
	const auto base = static_cast<std::uint32_t>(verts.size());
	AddVertices({c0, c1, c2, c3});
	AddIndices({base + 3, base + 0, base + 1, base + 3, base + 1, base + 2});
}

template <typename T> void TypedRenderBuffer<T>::AddQuadLinesImpl(const T& c0, const T& c1, const T& c2, const T& c3)
{
	if (frozen)
		return;
	const auto base = static_cast<std::uint32_t>(verts.size());
	AddVertices({c0, c1, c2, c3});
	AddIndices({base + 0, base + 1, base + 1, base + 2, base + 2, base + 3, base + 3, base + 0});
}

template <typename T>
void TypedRenderBuffer<T>::MakeQuadsTrianglesImpl(const T& c0, const T& c1, const T& c2, const T& c3, int xDiv,
                                                  int yDiv)
{
	if (frozen || yDiv < 0 || xDiv < 0)
		return;
	const auto base = static_cast<std::uint32_t>(verts.size());
	// Without divisions a side has one row or column: its parameter stays 0
	// rather than becoming 0 / 0.
	for (int r = 0; r <= yDiv; r++) {
		const float t = yDiv == 0 ? 0.0f : static_cast<float>(r) / static_cast<float>(yDiv);
		const T left = Lerp(c0, c3, t);
		const T right = Lerp(c1, c2, t);
		for (int c = 0; c <= xDiv; c++)
			verts.push_back(Lerp(left, right, xDiv == 0 ? 0.0f : static_cast<float>(c) / static_cast<float>(xDiv)));
	}
	const auto w = static_cast<std::uint32_t>(xDiv + 1);
	for (std::uint32_t r = 1; r <= static_cast<std::uint32_t>(yDiv); r++) {
		for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(xDiv); c++) {
			const std::uint32_t tl = base + (r - 1) * w + c;
			const std::uint32_t bl = base + r * w + c;
			AddIndices({tl, bl, tl + 1, tl + 1, bl, bl + 1});
		}
	}
}

template <typename T> T TypedRenderBuffer<T>::Lerp(const T& a, const T& b, float t)
{
	// Member by member from the attribute table: floats and colour bytes alike.
	T out = a;
	for (const AttributeDef& d : T::attributeDefs) {
		for (std::uint32_t k = 0; k < d.count; k++) {
			if (d.type == VertexLayout::Float) {
				float fa = 0.0f;
				float fb = 0.0f;
				std::memcpy(&fa, reinterpret_cast<const char*>(&a) + d.offset + 4 * k, 4);
				std::memcpy(&fb, reinterpret_cast<const char*>(&b) + d.offset + 4 * k, 4);
				const float f = fa + (fb - fa) * t;
				std::memcpy(reinterpret_cast<char*>(&out) + d.offset + 4 * k, &f, 4);
			} else {
				const auto ba = static_cast<float>(reinterpret_cast<const std::uint8_t*>(&a)[d.offset + k]);
				const auto bb = static_cast<float>(reinterpret_cast<const std::uint8_t*>(&b)[d.offset + k]);
				reinterpret_cast<std::uint8_t*>(&out)[d.offset + k] =
				    static_cast<std::uint8_t>(std::lround(ba + (bb - ba) * t));
			}
		}
	}
	return out;
}

/// The default programs' sources of one of eight layouts (the position-only,
/// coloured, textured and textured-coloured ones, 3D and 2D).
template <typename T> class RenderBufferShader {
public:
	/// The linked default program of T, registered under "[RenderBufferShader]"; built on
	/// first use and again after a reload of every shader from disk.
	static Shader::IProgramObject* GetShader();
	/// The GLSL type of one attribute ("vec3", "float", "uvec4").
	static std::string TypeToString(const AttributeDef& def);
	/// The vertex inputs, varyings, assignments and position expression of T.
	static void GetAttributesStrings(std::string& vsInputs, std::string& varyings, std::string& vsAssignments,
	                                 std::string& position, bool explicitLocations);
	/// With explicit locations, inputs carry layout qualifiers; otherwise the
	/// caller binds each "a" + name to its index before linking.
	static std::string MakeVertexSource(bool explicitLocations);
	static std::string MakeFragmentSource();
	static const char* ColorLine();
};
