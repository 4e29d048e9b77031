// One GL buffer object of any target (vertex, index, pixel transfer, uniform,
// storage, copy): lazy name, binding, mutable or immutable storage, mapping,
// resizing with its contents, copying, invalidation and indexed range bindings
// that are released with the buffer. Where the driver lacks the target, or after
// a failed allocation, the contents live in client memory and pointers into it
// are handed out instead, so callers written against buffer offsets keep
// working. Owned by its creator; GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"
#include "System/HashMap.h"

#include <cstdint>
#include <memory>

class VBO {
public:
	struct BoundBufferRangeIndex {
		GLuint target = 0;
		GLuint index = 0;
		bool operator==(const BoundBufferRangeIndex&) const = default;
	};
	struct BoundBufferRangeIndexHash {
		std::size_t operator()(const BoundBufferRangeIndex& i) const { return i.target ^ i.index; }
	};
	/// The smallest offset and the largest size bound at one binding point.
	struct BoundBufferRangeData {
		GLuint offset = 0xFFFFFFFF;
		GLsizeiptr size = 0;
	};

	explicit VBO(GLenum target = GL_ARRAY_BUFFER, bool immutableStorage = false, bool readableStorage = false);
	virtual ~VBO();
	VBO(const VBO&) = delete;
	VBO& operator=(const VBO&) = delete;
	/// Exchanges everything with `other`, which frees what this held when it goes.
	VBO& operator=(VBO&& other) noexcept;

	/// Whether buffers of this target live in GL (false: client memory).
	static bool IsSupported(GLenum target);
	bool IsSupported() const { return IsSupported(boundTarget); }

	/// A GL name, unless the buffer has one already.
	void Generate() const;
	/// Releases the bound ranges, the GL name and the client copy.
	void Delete();

	/// Binds at `target` (remembered as the buffer's target on the GL path).
	bool Bind(GLenum target) const;
	bool Bind() const { return Bind(boundTarget); }
	void Unbind() const;

	/// Null for an empty map, and past the end of client storage. Bind first.
	GLubyte* MapBuffer(GLintptr offset, GLsizeiptr size, GLbitfield access = GL_WRITE_ONLY);
	GLubyte* MapBuffer(GLbitfield access = GL_WRITE_ONLY) { return MapBuffer(0, byteSize, access); }
	void UnmapBuffer();
	/// Writes bytes at an offset; bind first. Client storage is written within its size.
	void SetBufferSubData(GLintptr offset, GLsizeiptr size, const void* data);
	/// A pointer for attribute and index pointers: the offset itself on the GL path.
	const GLvoid* GetPtr(GLintptr offset = 0) const;

	static GLuint GetOffsetAlignment(GLenum target);
	/// The size rounded up to the target's offset alignment.
	static std::size_t GetAlignedSize(GLenum target, std::size_t size);

	void Invalidate() const;
	/// (Re)allocates the target's aligned size; data, when given, holds `size` bytes. Bind first.
	void New(GLsizeiptr size, GLenum usage = GL_STREAM_DRAW, const void* data = nullptr);
	/// Reallocates keeping as many bytes as both sizes have. Bind first.
	void Resize(GLsizeiptr size, GLenum usage = GL_STREAM_DRAW);
	/// Copies the first `size` bytes into `dst`; false (nothing copied) when this is
	/// not bound or mapped, or either buffer is smaller.
	[[nodiscard]] bool CopyTo(VBO& dst, GLsizeiptr size);
	/// Binds (bufferName = bufferId) or unbinds (0) a range at an indexed uniform or
	/// storage binding point; false after one log line when the target, index or
	/// alignment is wrong, or the buffer lives in client memory.
	bool BindBufferRangeImpl(GLenum target, GLuint index, GLuint bufferName, GLuint offset, GLsizeiptr size) const;

	bool immutableStorage = false;
	bool readableStorage = false;
	GLbitfield unsyncedMapBit = 0;
	mutable bool isBound = false;
	bool isMapped = false;
	mutable GLuint bufferId = 0;
	GLsizeiptr byteSize = 0;
	GLsizeiptr clientCapacity = 0;
	mutable GLenum boundTarget = GL_ARRAY_BUFFER;
	GLenum usageHint = GL_STREAM_DRAW;
	bool glBacked = false;
	bool zeroSizeMapped = false;
	mutable emilib::HashMap<BoundBufferRangeIndex, BoundBufferRangeData, BoundBufferRangeIndexHash> boundRanges;
	std::unique_ptr<GLubyte[]> clientData;

private:
	void FallBackToClientMemory();
	void ResizeByCopy(GLsizeiptr copyBytes);
	void ResizeByMapping(GLsizeiptr copyBytes);
	bool CopyByMapping(VBO& dst, GLsizeiptr size);
};

/// One vertex array object; the owner calls Delete.
class VAO {
public:
	static bool IsSupported();
	void Generate() const;
	void Delete();
	void Bind() const;
	void Unbind() const;

	mutable GLuint vaoId = 0;
};
