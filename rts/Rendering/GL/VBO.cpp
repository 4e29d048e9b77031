/*
 * Holds a block of bytes either in a GL buffer object or, where support is missing or an
 * allocation fails, in client memory, behind one set of operations. The glBacked flag picks the
 * path, and FallBackToClientMemory switches a buffer from the first to the second. GL calls here
 * mostly act on whatever is bound at boundTarget, so allocating, resizing and mapping expect a
 * Bind beforehand. Resizing fills a temporary buffer and move-assigns it, so that the old storage
 * is freed by the temporary's destructor. A thin wrapper around vertex array objects follows at
 * the end.
 */
#include "Rendering/GL/VBO.h"

#include "Rendering/GL/DebugOutput.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Buffer objects are always used where the driver has them; the old switches stay known.
CONFIG(bool, UseVBO).deprecated(true);
CONFIG(bool, UsePBO).deprecated(true);

namespace {
// Without the global rendering state (tools, a bare test context) no vendor
// quirk applies and no binding point is known.
bool HaveAMD()
{
	return globalRendering != nullptr && globalRendering->haveAMD;
}
bool DebugErrors()
{
	return globalRendering != nullptr && globalRendering->glDebugErrors;
}

// Asks the driver about the buffer bound at the target instead of relying on byteSize. GL writes
// nothing when the query fails, so the initial 0 comes back and CopyTo then refuses the copy.
GLint BoundBufferSize(GLenum target)
{
	GLint size = 0;
	glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
	return size;
}

// Translates the access enums of glMapBuffer into the bit mask that glMapBufferRange takes.
GLbitfield MapRangeFlags(GLbitfield access, bool immutable, GLbitfield unsynced, bool wholeBuffer)
{
	switch (access) {
	case GL_WRITE_ONLY:
		// These bits must also be in the flags the storage was created with in New, or GL refuses
		// the mapping.
		if (immutable)
			return GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
		// Mapping the whole buffer for writing lets the driver drop the old contents, so the
		// caller must write every byte it needs afterwards. A partial map leaves the bytes outside
		// its range alone. With the unsynchronized bit GL does not wait for pending draws, so the
		// caller must not overwrite data still in use.
		return GL_MAP_WRITE_BIT | unsynced | (wholeBuffer ? GL_MAP_INVALIDATE_RANGE_BIT : 0);
	case GL_READ_WRITE:
		return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
	case GL_READ_ONLY:
		return GL_MAP_READ_BIT;
	default:
		// Any other value is passed on as ready-made GL_MAP bits.
		return access;
	}
}
} // namespace

// Creates no GL object yet: the name is generated by the first Bind.
VBO::VBO(GLenum target, bool immutable, bool readable)
    : immutableStorage(immutable), readableStorage(readable), boundTarget(target), glBacked(IsSupported(target))
{
	// Mutable storage cannot be mapped persistently, so without the extension the buffer goes to
	// client memory and not to an ordinary GL buffer.
	if (immutableStorage && !GL::ext.ARB_buffer_storage) {
		LOG_L(L_ERROR, "VBO: cannot create immutable storage, gpu drivers missing support for it!");
		immutableStorage = false;
		glBacked = false;
	}
}

VBO::~VBO()
{
	// glUnmapBuffer works on the bound buffer, hence the Bind before it. This has to happen before
	// Delete gives up the name.
	if (isMapped) {
		Bind(boundTarget);
		UnmapBuffer();
		Unbind();
	}
	Delete();
}

// Swapping keeps a single owner for each GL name. A field added to the class has to be swapped
// here too, or the state and the buffer it describes drift apart after a Resize.
VBO& VBO::operator=(VBO&& other) noexcept
{
	std::swap(immutableStorage, other.immutableStorage);
	std::swap(readableStorage, other.readableStorage);
	std::swap(unsyncedMapBit, other.unsyncedMapBit);
	std::swap(isBound, other.isBound);
	std::swap(isMapped, other.isMapped);
	std::swap(bufferId, other.bufferId);
	std::swap(byteSize, other.byteSize);
	std::swap(clientCapacity, other.clientCapacity);
	std::swap(boundTarget, other.boundTarget);
	std::swap(usageHint, other.usageHint);
	std::swap(glBacked, other.glBacked);
	std::swap(zeroSizeMapped, other.zeroSizeMapped);
	boundRanges.swap(other.boundRanges);
	std::swap(clientData, other.clientData);
	return *this;
}

bool VBO::IsSupported(GLenum target)
{
	// MapBuffer relies on glMapBufferRange, so without it no target is GL backed, whatever else
	// the driver offers.
	if (!GL::ext.ARB_map_buffer_range)
		return false;
	switch (target) {
	case GL_ARRAY_BUFFER:
	case GL_ELEMENT_ARRAY_BUFFER:
		return GL::ext.ARB_vertex_buffer_object;
	case GL_PIXEL_PACK_BUFFER:
	case GL_PIXEL_UNPACK_BUFFER:
		return GL::ext.EXT_pixel_buffer_object;
	case GL_UNIFORM_BUFFER:
		return GL::ext.ARB_uniform_buffer_object;
	case GL_COPY_READ_BUFFER:
	case GL_COPY_WRITE_BUFFER:
		return GL::ext.ARB_copy_buffer;
	case GL_SHADER_STORAGE_BUFFER:
		return GL::ext.ARB_shader_storage_buffer_object;
	default:
		LOG_L(L_ERROR, "[VBO:%s]: wrong target [%u] is specified", "IsSupported", target);
		return false;
	}
}

void VBO::Generate() const
{
	// A second name would leak the first: the buffer keeps the one it has.
	if (bufferId == 0)
		glGenBuffers(1, &bufferId);
}

void VBO::Delete()
{
	// Clears the indexed binding points recorded by BindBufferRangeImpl while the buffer still
	// exists.
	for (const auto& [key, range] : boundRanges)
		glBindBufferRange(key.target, key.index, 0, range.offset, range.size);
	boundRanges.clear();
	// Tests the name and not glBacked, because a buffer that fell back to client memory can still
	// own a GL name.
	if (GL::ext.ARB_vertex_buffer_object && bufferId != 0)
		glDeleteBuffers(1, &bufferId);
	bufferId = 0;
	clientData.reset();
	clientCapacity = 0;
}

bool VBO::Bind(GLenum target) const
{
	if (glBacked) {
		// Unbind, mapping and uploads take no target of their own and use the one remembered here.
		boundTarget = target;
		Generate();
		glBindBuffer(target, bufferId);
	}
	isBound = true;
	return true;
}

void VBO::Unbind() const
{
	if (glBacked)
		glBindBuffer(boundTarget, 0);
	isBound = false;
}

GLubyte* VBO::MapBuffer(GLintptr offset, GLsizeiptr size, GLbitfield access)
{
	// Set even if null is returned, so a caller pairs the call with UnmapBuffer whatever came
	// back.
	isMapped = true;
	const bool whole = offset == 0 && size == byteSize;
	const GLbitfield flags = MapRangeFlags(access, immutableStorage, unsyncedMapBit, whole);
	// GL reports an error for a mapping of length zero. The flag tells UnmapBuffer that there is
	// no driver mapping to end.
	if (size == 0) {
		zeroSizeMapped = true;
		return nullptr;
	}
	if (glBacked)
		return static_cast<GLubyte*>(glMapBufferRange(boundTarget, offset, size, flags));
	// The driver refuses a range past the storage; client memory must too.
	if (clientData == nullptr || offset < 0 || size < 0 || offset > byteSize || size > byteSize - offset)
		return nullptr;
	return clientData.get() + offset;
}

void VBO::UnmapBuffer()
{
	if (zeroSizeMapped)
		zeroSizeMapped = false;
	else if (glBacked)
		glUnmapBuffer(boundTarget);
	isMapped = false;
}

void VBO::SetBufferSubData(GLintptr offset, GLsizeiptr size, const void* data)
{
	if (glBacked) {
		glBufferSubData(boundTarget, offset, size, data);
		return;
	}
	// Comparing size with byteSize - offset avoids the overflow that offset + size could have.
	// With byteSize 256 and offset 192, a size of 64 passes and 65 is dropped without writing.
	if (clientData == nullptr || offset < 0 || size < 0 || offset > byteSize || size > byteSize - offset)
		return;
	std::memcpy(clientData.get() + offset, data, static_cast<std::size_t>(size));
}

const GLvoid* VBO::GetPtr(GLintptr offset) const
{
	// With a buffer bound, GL reads attribute and index pointers as byte offsets, so offset 64
	// becomes the pointer value 64. The client path returns a real address 64 bytes into the
	// block, which goes stale once New or Resize replaces that block.
	if (glBacked)
		return reinterpret_cast<const GLvoid*>(offset);
	return clientData == nullptr ? nullptr : clientData.get() + offset;
}

GLuint VBO::GetOffsetAlignment(GLenum target)
{
	GL::SContextRecord& record = GL::ContextRecord();
	// Both limits are queried together and stored per context, so the uniform value alone shows
	// whether the record is filled. A failed query leaves 0, which GetAlignedSize treats as no
	// alignment.
	if (!record.uniformOffsetAlignment) {
		GLint ubo = 0;
		GLint ssbo = 0;
		glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ubo);
		glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &ssbo);
		record.uniformOffsetAlignment = static_cast<std::uint32_t>(std::max(ubo, 0));
		record.storageOffsetAlignment = static_cast<std::uint32_t>(std::max(ssbo, 0));
	}
	switch (target) {
	case GL_UNIFORM_BUFFER:
		return *record.uniformOffsetAlignment;
	case GL_SHADER_STORAGE_BUFFER:
		return *record.storageOffsetAlignment;
	default:
		return 1;
	}
}

std::size_t VBO::GetAlignedSize(GLenum target, std::size_t size)
{
	const std::size_t a = GetOffsetAlignment(target);
	if (a <= 1)
		return size;
	// The outer modulo keeps sizes that already fit: with an alignment of 256, 1000 gives 1000 +
	// 24 = 1024, while 1024 gives 1024 + (256 % 256) = 1024.
	return size + ((a - size % a) % a);
}

void VBO::Invalidate() const
{
	if (!glBacked)
		return;
	// This call goes by name and needs no binding. The glBufferData route below acts on
	// boundTarget, so there the buffer must be bound.
	if (GL::ext.ARB_invalidate_subdata) {
		Generate();
		glInvalidateBufferData(bufferId);
		return;
	}
	// Immutable storage cannot be re-specified; its contents simply stay.
	if (!immutableStorage)
		glBufferData(boundTarget, static_cast<GLsizeiptr>(GetAlignedSize(boundTarget, byteSize)), nullptr, usageHint);
}

void VBO::FallBackToClientMemory()
{
	// Client addresses from GetPtr would be read as offsets if a buffer stayed bound here.
	glBindBuffer(boundTarget, 0);
	immutableStorage = false;
	glBacked = false;
	// The caller bound the buffer before allocating, so it still counts as bound and the matching
	// Unbind stays valid.
	isBound = true;
}

void VBO::New(GLsizeiptr size, GLenum usage, const void* data)
{
	const auto aligned = static_cast<GLsizeiptr>(GetAlignedSize(boundTarget, static_cast<std::size_t>(size)));
	unsyncedMapBit = HaveAMD() ? 0 : GL_MAP_UNSYNCHRONIZED_BIT;
	// A request that changes nothing keeps the storage and its contents; nothing is cleared.
	if (data == nullptr && aligned == byteSize && usage == usageHint)
		return;
	// Immutable storage can be allocated once per buffer name, so a second allocation is refused
	// and the first one stays in use.
	if (immutableStorage && byteSize != 0) {
		LOG_L(L_ERROR,
		      "[VBO::%s({cur,new}size={%llu,%llu},{cur,new}usage={0x%x,0x%x},data=%p)] cannot recreate persistent "
		      "storage buffer",
		      "New", static_cast<unsigned long long>(byteSize), static_cast<unsigned long long>(aligned), usageHint,
		      usage, data);
		return;
	}
	// The caller's block holds `size` bytes: the aligned tail is allocated but
	// never read from it.
	const bool padded = data != nullptr && aligned != size;
	if (glBacked) {
		// Drops errors left by earlier calls, so that the glGetError below speaks for this
		// allocation.
		glClearErrors("VBO", "New", DebugErrors());
		if (immutableStorage) {
			// GL_DYNAMIC_STORAGE_BIT is what permits glBufferSubData on immutable storage, both
			// for the padded upload below and for SetBufferSubData.
			const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT |
			                         GL_DYNAMIC_STORAGE_BIT | (readableStorage ? GL_MAP_READ_BIT : 0);
			glBufferStorage(boundTarget, aligned, padded ? nullptr : data, flags);
		} else {
			glBufferData(boundTarget, aligned, padded ? nullptr : data, usage);
		}
		if (padded)
			glBufferSubData(boundTarget, 0, size, data);
		if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
			LOG_L(L_ERROR, "[VBO::%s(size=%lu,usage=0x%x,data=%p)] id=%u tgt=0x%x err=0x%x", "New",
			      static_cast<unsigned long>(byteSize), usageHint, data, bufferId, boundTarget, err);
			FallBackToClientMemory();
			// glBacked and immutableStorage are false by now, so the second pass takes the client
			// branch and cannot recurse again.
			New(size, usage, data);
			return;
		}
		byteSize = aligned;
		usageHint = usage;
		return;
	}
	byteSize = aligned;
	usageHint = usage;
	// A block that is large enough is reused: with a capacity of 4096, a request for 1024 keeps
	// the block and byteSize becomes 1024. Zeroing it matches the zero-filled block that
	// make_unique returns.
	if (clientCapacity >= aligned) {
		std::memset(clientData.get(), 0, static_cast<std::size_t>(clientCapacity));
	} else {
		clientData = std::make_unique<GLubyte[]>(static_cast<std::size_t>(aligned));
		clientCapacity = aligned;
	}
	if (data != nullptr)
		std::memcpy(clientData.get(), data, static_cast<std::size_t>(size));
}

void VBO::Resize(GLsizeiptr size, GLenum usage)
{
	if (size == byteSize && usage == usageHint)
		return;
	const auto aligned = static_cast<GLsizeiptr>(GetAlignedSize(boundTarget, static_cast<std::size_t>(size)));
	// There are no contents to carry over, so this is a plain allocation.
	if (byteSize == 0) {
		New(aligned, usage, nullptr);
		return;
	}
	const GLsizeiptr oldSize = byteSize;
	// Shrinking keeps what fits: copying the old size would run past the new storage.
	const GLsizeiptr copyBytes = std::min(oldSize, aligned);
	// Set before the helpers run, because they size the temporary buffer from byteSize. The old
	// extent reaches them through copyBytes.
	byteSize = aligned;
	usageHint = usage;

	if (!glBacked) {
		// Shrinking keeps the larger block and just lowers byteSize, which is the limit that the
		// range checks use.
		if (clientCapacity < aligned) {
			auto block = std::make_unique<GLubyte[]>(static_cast<std::size_t>(aligned));
			if (clientData != nullptr)
				std::memcpy(block.get(), clientData.get(), static_cast<std::size_t>(copyBytes));
			clientData = std::move(block);
			clientCapacity = aligned;
		}
		return;
	}

	glClearErrors("VBO", "Resize", DebugErrors());
	const GLint readGLSize = BoundBufferSize(boundTarget);
	GLint writeGLSize = 0;
	if (GL::ext.ARB_copy_buffer) {
		ResizeByCopy(copyBytes);
		writeGLSize = BoundBufferSize(boundTarget);
	} else {
		ResizeByMapping(copyBytes);
	}
	if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
		LOG_L(L_ERROR, "[VBO::%s(rbsize=%u,wbsize=%u,rbglsize=%u,wbglsize=%u,usage=%u)] id=%u tgt=0x%x err=0x%x",
		      "Resize", static_cast<unsigned>(oldSize), static_cast<unsigned>(aligned),
		      static_cast<unsigned>(readGLSize), static_cast<unsigned>(writeGLSize), usageHint, bufferId, boundTarget,
		      err);
		FallBackToClientMemory();
		clientData = std::make_unique<GLubyte[]>(static_cast<std::size_t>(aligned));
		clientCapacity = aligned;
	}
}

void VBO::ResizeByCopy(GLsizeiptr copyBytes)
{
	// Saved because the move-assignment exchanges boundTarget as well and leaves
	// GL_COPY_WRITE_BUFFER in it. The final Bind restores the original target.
	const GLenum target = boundTarget;
	VBO temp(GL_COPY_WRITE_BUFFER, immutableStorage, false);
	temp.Bind(GL_COPY_WRITE_BUFFER);
	temp.New(byteSize, usageHint, nullptr);
	glCopyBufferSubData(target, GL_COPY_WRITE_BUFFER, 0, 0, copyBytes);
	temp.Unbind();
	Unbind();
	*this = std::move(temp);
	Bind(target);
	// temp now holds the old storage and deletes it.
}

void VBO::ResizeByMapping(GLsizeiptr copyBytes)
{
	const GLenum target = boundTarget;
	// A mapping belongs to the buffer and not to the binding point, so src stays readable after
	// Unbind frees the target for temp.
	const void* src = glMapBufferRange(target, 0, copyBytes, GL_MAP_READ_BIT);
	Unbind();
	VBO temp(target, immutableStorage, false);
	temp.Bind(target);
	temp.New(byteSize, GL_STREAM_DRAW, nullptr);
	if (GLubyte* dst = temp.MapBuffer(0, temp.byteSize, GL_WRITE_ONLY); dst != nullptr && src != nullptr)
		std::memcpy(dst, src, static_cast<std::size_t>(copyBytes));
	temp.UnmapBuffer();
	temp.Unbind();
	// The old buffer has to be bound again, since glUnmapBuffer finds it through the target.
	Bind(target);
	glUnmapBuffer(target);
	Unbind();
	*this = std::move(temp);
	Bind(target);
}

bool VBO::CopyTo(VBO& dst, GLsizeiptr size)
{
	if (!isBound || size <= 0 || isMapped)
		return false;
	const GLsizeiptr ownSize = glBacked ? BoundBufferSize(boundTarget) : byteSize;
	if (ownSize < size)
		return false;
	// The driver copies between two GL buffers only.
	if (!GL::ext.ARB_copy_buffer || !glBacked || !dst.glBacked)
		return CopyByMapping(dst, size);

	// Binding dst for the copy overwrites its remembered target, so both exits below put this
	// value back.
	const GLenum dstTarget = dst.boundTarget;
	dst.Bind(GL_COPY_WRITE_BUFFER);
	if (BoundBufferSize(GL_COPY_WRITE_BUFFER) < size) {
		dst.Unbind();
		dst.boundTarget = dstTarget;
		return false;
	}
	glCopyBufferSubData(boundTarget, GL_COPY_WRITE_BUFFER, 0, 0, size);
	dst.Unbind();
	dst.boundTarget = dstTarget;
	Unbind();
	Bind(boundTarget);
	return true;
}

bool VBO::CopyByMapping(VBO& dst, GLsizeiptr size)
{
	if (dst.byteSize < size)
		return false;
	const void* src = glBacked ? glMapBufferRange(boundTarget, 0, byteSize, GL_MAP_READ_BIT) : clientData.get();
	// Both buffers may share a target, so this one steps aside while dst is bound and mapped. Its
	// own mapping stays valid.
	Unbind();
	dst.Bind(dst.boundTarget);
	GLubyte* out = dst.MapBuffer(0, dst.byteSize, GL_WRITE_ONLY);
	const bool copied = src != nullptr && out != nullptr;
	if (copied)
		std::memcpy(out, src, static_cast<std::size_t>(size));
	// Both mappings go on failure too: a buffer left mapped cannot be drawn from.
	dst.UnmapBuffer();
	dst.Unbind();
	Bind(boundTarget);
	if (glBacked && src != nullptr)
		glUnmapBuffer(boundTarget);
	Unbind();
	return copied;
}

bool VBO::BindBufferRangeImpl(GLenum target, GLuint index, GLuint bufferName, GLuint offset, GLsizeiptr size) const
{
	if (!glBacked)
		return false;
	if (target != GL_UNIFORM_BUFFER && target != GL_SHADER_STORAGE_BUFFER) {
		LOG_L(L_ERROR, "[VBO::%s]: attempt to bind wrong target [%u]", "BindBufferRangeImpl", target);
		return false;
	}
	// Without the global rendering state the limits are 0, so any index is refused.
	const int uboBindings = globalRendering != nullptr ? globalRendering->glslMaxUniformBufferBindings : 0;
	const int ssboBindings = globalRendering != nullptr ? globalRendering->glslMaxStorageBufferBindings : 0;
	if (target == GL_UNIFORM_BUFFER && static_cast<GLint>(index) >= uboBindings) {
		LOG_L(L_ERROR, "[VBO::%s]: attempt to bind UBO with invalid index [%u]", "BindBufferRangeImpl", index);
		return false;
	}
	if (target == GL_SHADER_STORAGE_BUFFER && static_cast<GLint>(index) >= ssboBindings) {
		LOG_L(L_ERROR, "[VBO::%s]: attempt to bind SSBO with invalid index [%u]", "BindBufferRangeImpl", index);
		return false;
	}
	// The lower bound of 1 keeps the modulo below from dividing by zero. With an alignment of 256,
	// offset 512 and size 256 pass, while size 100 is refused; GetAlignedSize would have made it
	// 256.
	const GLuint a = std::max(GetOffsetAlignment(target), 1u);
	if (offset % a != 0 || static_cast<GLuint>(size) % a != 0) {
		LOG_L(L_ERROR, "[VBO::%s]: attempt to bind with wrong offset [%u] or size [%d]. Needed alignment [%u]",
		      "BindBufferRangeImpl", offset, static_cast<int>(size), a);
		return false;
	}
	glBindBufferRange(target, index, bufferName, offset, size);

	const BoundBufferRangeIndex key{target, index};
	// Binding widens the record: offset 512 with size 256, then offset 256 with size 1024, leaves
	// 256 and 1024. Unbinding removes the record when offset and size both match it; otherwise it
	// stays for Delete to release.
	if (bufferName != 0) {
		BoundBufferRangeData& range = boundRanges[key];
		range.offset = std::min(range.offset, offset);
		range.size = std::max(range.size, size);
	} else if (const BoundBufferRangeData* range = boundRanges.try_get(key);
	           range != nullptr && range->offset == offset && range->size == size) {
		boundRanges.erase(key);
	}
	return true;
}

bool VAO::IsSupported()
{
	return GL::ext.ARB_vertex_array_object;
}

void VAO::Generate() const
{
	if (vaoId == 0)
		glGenVertexArrays(1, &vaoId);
}

// Zeroing the name makes a repeated call harmless and lets a later Bind create a new object.
void VAO::Delete()
{
	if (vaoId == 0)
		return;
	glDeleteVertexArrays(1, &vaoId);
	vaoId = 0;
}

void VAO::Bind() const
{
	Generate();
	glBindVertexArray(vaoId);
}

void VAO::Unbind() const
{
	glBindVertexArray(0);
}
