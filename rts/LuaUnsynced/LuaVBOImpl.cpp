/*
 * Keeps a GL buffer together with the attribute layout that says how typed values are packed into
 * its elements. Define builds the layout, then checks the size, charges the budget and allocates
 * the GL storage and a zeroed copy in main memory; ModelsVBO borrows an engine model buffer
 * instead and has no copy. Uploads, instance records and projectile matrices all pass through
 * TransformAndWrite, which fills the copy and sends the touched range to GL. Download reads either
 * the copy or a mapping of the GL buffer.
 */
#include "LuaUnsynced/LuaVBOImpl.h"

#include "LuaUnsynced/LuaBoundTypes.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/GL/VBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModelVAO.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using LuaUtils::SolLuaError;

namespace {
bool IsVertexTarget(std::uint32_t target)
{
	return target == GL_ARRAY_BUFFER;
}

bool IsBlockTarget(std::uint32_t target)
{
	return target == GL_UNIFORM_BUFFER || target == GL_SHADER_STORAGE_BUFFER;
}

/// Bytes of one component as the transfers move it; 0 for types they do not move.
std::uint32_t ComponentBytes(std::uint32_t type)
{
	switch (type) {
	case GL_BYTE:
	case GL_UNSIGNED_BYTE:
		return 1;
	case GL_SHORT:
	case GL_UNSIGNED_SHORT:
		return 2;
	case GL_INT:
	case GL_UNSIGNED_INT:
	case GL_FLOAT:
	// Vector and matrix types are moved 32 bits at a time; ComponentsOf supplies how many such
	// pieces they have.
	case GL_FLOAT_VEC4:
	case GL_INT_VEC4:
	case GL_UNSIGNED_INT_VEC4:
	case GL_FLOAT_MAT4:
		return 4;
	default:
		return 0;
	}
}

// An index buffer matches neither group and gets false; its types are checked in
// DefineElementArray.
bool IsTypeValid(std::uint32_t target, std::uint32_t type)
{
	if (IsVertexTarget(target)) {
		switch (type) {
		case GL_BYTE:
		case GL_UNSIGNED_BYTE:
		case GL_SHORT:
		case GL_UNSIGNED_SHORT:
		case GL_INT:
		case GL_UNSIGNED_INT:
		case GL_FLOAT:
			return true;
		default:
			return false;
		}
	}
	if (IsBlockTarget(target))
		return type == GL_FLOAT_VEC4 || type == GL_INT_VEC4 || type == GL_UNSIGNED_INT_VEC4 || type == GL_FLOAT_MAT4;
	return false;
}

// Block types start on 16-byte boundaries, as std140 and std430 require of vec4 and mat4. Plain
// types align to their own component size.
std::uint32_t AlignmentOf(std::uint32_t type)
{
	return (type == GL_FLOAT_VEC4 || type == GL_INT_VEC4 || type == GL_UNSIGNED_INT_VEC4 || type == GL_FLOAT_MAT4)
	           ? 16
	           : ComponentBytes(type);
}

// Bytes of a whole attribute, array length included: a GL_FLOAT of size 3 takes 12, two matrices
// take 128. The size must be positive, since it is cast to unsigned.
std::uint32_t StrideOf(std::uint32_t type, std::int32_t size)
{
	const auto n = static_cast<std::uint32_t>(size);
	switch (type) {
	case GL_FLOAT_VEC4:
	case GL_INT_VEC4:
	case GL_UNSIGNED_INT_VEC4:
		return 16 * n;
	case GL_FLOAT_MAT4:
		// An array of N matrices is N whole matrices in std140 and std430 alike.
		return 64 * n;
	default:
		return ComponentBytes(type) * n;
	}
}

std::uint32_t ComponentsOf(const LuaVBOImpl::BufferAttribDef& def)
{
	if (ComponentBytes(def.type) == 0)
		return 0;
	const auto size = static_cast<std::uint32_t>(def.size);
	// For plain types the size already is the component count. For block types the size is an
	// array length, so a matrix of size 2 has 64 / 4 * 2 = 32 components.
	return def.typeSizeInBytes <= 4 ? size : static_cast<std::uint32_t>(def.typeSizeInBytes) / 4 * size;
}

template <typename T> void Store(std::uint8_t* at, T value)
{
	// Copying bytes avoids any alignment or aliasing demand on the byte storage.
	std::memcpy(at, &value, sizeof(T));
}

template <typename T> T ClampFloatTo(float v)
{
	// A NaN would pass through the clamp, and casting it to an integer is undefined.
	if (std::isnan(v))
		return 0;
	// The bounds are doubles because a float cannot hold 2147483647: it would round up to
	// 2147483648, and the cast could then overflow. For an 8-bit unsigned target 300 becomes 255
	// and -5 becomes 0; fractions are cut toward zero.
	constexpr double Lo = static_cast<double>(std::numeric_limits<T>::min());
	constexpr double Hi = static_cast<double>(std::numeric_limits<T>::max());
	return static_cast<T>(std::clamp(static_cast<double>(v), Lo, Hi));
}

void WriteComponent(std::uint8_t* at, std::uint32_t type, float v)
{
	switch (type) {
	case GL_BYTE:
		Store(at, ClampFloatTo<std::int8_t>(v));
		break;
	case GL_UNSIGNED_BYTE:
		Store(at, ClampFloatTo<std::uint8_t>(v));
		break;
	case GL_SHORT:
		Store(at, ClampFloatTo<std::int16_t>(v));
		break;
	case GL_UNSIGNED_SHORT:
		Store(at, ClampFloatTo<std::uint16_t>(v));
		break;
	case GL_INT:
	case GL_INT_VEC4:
		Store(at, ClampFloatTo<std::int32_t>(v));
		break;
	case GL_UNSIGNED_INT:
	case GL_UNSIGNED_INT_VEC4:
		Store(at, ClampFloatTo<std::uint32_t>(v));
		break;
	default:
		// Raises negative infinity to the lowest finite float. Positive infinity and NaN are
		// stored as they are.
		Store(at, std::max(v, std::numeric_limits<float>::lowest()));
		break;
	}
}

// The overload for unsigned sources needs an upper bound alone, as the value cannot be negative.
// For unsigned 32-bit attributes the bits go through unchanged.
void WriteComponent(std::uint8_t* at, std::uint32_t type, std::uint32_t v)
{
	switch (type) {
	case GL_BYTE:
		Store(at, static_cast<std::int8_t>(std::min<std::uint32_t>(v, 127)));
		break;
	case GL_UNSIGNED_BYTE:
		Store(at, static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255)));
		break;
	case GL_SHORT:
		Store(at, static_cast<std::int16_t>(std::min<std::uint32_t>(v, 32767)));
		break;
	case GL_UNSIGNED_SHORT:
		Store(at, static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535)));
		break;
	case GL_INT:
	case GL_INT_VEC4:
		Store(at, static_cast<std::int32_t>(std::min<std::uint32_t>(v, 2147483647u)));
		break;
	case GL_UNSIGNED_INT:
	case GL_UNSIGNED_INT_VEC4:
		Store(at, v);
		break;
	default:
		Store(at, static_cast<float>(v));
		break;
	}
}

// The result is a float, so 32-bit integers beyond 16777216 may come back rounded.
template <typename T> float Load(const std::uint8_t* at)
{
	T v;
	std::memcpy(&v, at, sizeof(T));
	return static_cast<float>(v);
}

float ReadComponent(const std::uint8_t* at, std::uint32_t type)
{
	switch (type) {
	case GL_BYTE:
		return Load<std::int8_t>(at);
	case GL_UNSIGNED_BYTE:
		return Load<std::uint8_t>(at);
	case GL_SHORT:
		return Load<std::int16_t>(at);
	case GL_UNSIGNED_SHORT:
		return Load<std::uint16_t>(at);
	case GL_INT:
	case GL_INT_VEC4:
		return Load<std::int32_t>(at);
	case GL_UNSIGNED_INT:
	case GL_UNSIGNED_INT_VEC4:
		return Load<std::uint32_t>(at);
	default:
		// Mirrors the write side: negative infinity in the buffer is reported as the lowest finite
		// float.
		return std::max(Load<float>(at), std::numeric_limits<float>::lowest());
	}
}

/// A Lua number as the 32-bit float an upload stores: beyond the float range it is an infinity.
float ToFloat(lua_Number v)
{
	// Tested before the cast, as converting a number outside the float range is undefined. A NaN
	// fails both comparisons and stays a NaN.
	if (v > std::numeric_limits<float>::max())
		return std::numeric_limits<float>::infinity();
	if (v < std::numeric_limits<float>::lowest())
		return -std::numeric_limits<float>::infinity();
	return static_cast<float>(v);
}

/// The values of Upload: raw reads of a Lua table between two indices, a chunk at a time
/// so that the write loop runs over plain floats.
struct SLuaTableSource {
	static constexpr std::uint32_t Chunk = 1024;
	lua_State* L;
	// Has to be an absolute stack index, because reading an entry pushes onto the stack.
	int table;
	// Next table index to read; with last it forms an inclusive, one-based range.
	std::uint32_t next;
	std::uint32_t last;
	float values[Chunk] = {};
	// Values from at up to filled have been read from the table but not yet handed out.
	std::uint32_t at = 0;
	std::uint32_t filled = 0;

	bool Empty() const { return at == filled && next > last; }
	// Call it only while Empty is false: with no index left a refill brings nothing and the result
	// would be a stale value.
	float Next()
	{
		if (at == filled)
			Refill();
		return values[at++];
	}
	/// n values in a row when the chunk holds them; null otherwise (then Next serves them).
	const float* Take(std::uint32_t n)
	{
		if (at == filled && next <= last)
			Refill();
		// Null does not mean the table is used up. With 2 values left in the chunk a request for 3
		// is declined, and Next then serves those 2, refills and serves the third.
		if (filled - at < n)
			return nullptr;
		// The pointer is good until the next refill overwrites the chunk.
		const float* run = values + at;
		at += n;
		return run;
	}
	void Refill()
	{
		// The last chunk is shorter: a range of 1 to 2500 is read as 1024, 1024 and 452 values.
		const std::uint32_t n = std::min<std::uint64_t>(Chunk, std::uint64_t(last) - next + 1);
		for (std::uint32_t i = 0; i < n; ++i) {
			lua_rawgeti(L, table, static_cast<int>(next + i));
			values[i] = lua_type(L, -1) == LUA_TNUMBER ? ToFloat(lua_tonumber(L, -1)) : 0.0f;
			lua_pop(L, 1);
		}
		next += n;
		at = 0;
		filled = n;
	}
};

// Has no Take, so TransformAndWrite moves its values one component at a time. T also selects the
// WriteComponent overload, which keeps unsigned values out of float.
template <typename T> struct SArraySource {
	const T* values;
	std::size_t count;
	std::size_t next = 0;
	bool Empty() const { return next >= count; }
	T Next() { return values[next++]; }
};

/// A table's length, through its __len metamethod when it has one.
std::uint32_t TableLength(lua_State* L, int index)
{
	// A found metafield is left on the stack, so the index must be absolute for the push that
	// follows. The call consumes function and argument and leaves one result.
	if (luaL_getmetafield(L, index, "__len") != 0) {
		lua_pushvalue(L, index);
		lua_call(L, 1, 1);
		const lua_Number n = lua_tonumber(L, -1);
		lua_pop(L, 1);
		// Zero, negative, NaN and non-numeric results all count as length 0; larger ones are
		// capped to what 32 bits hold.
		return n > 0 ? static_cast<std::uint32_t>(std::min<lua_Number>(n, 4294967295.0)) : 0;
	}
	return static_cast<std::uint32_t>(lua_objlen(L, index));
}

struct SModelAttrib {
	const char* name;
	std::uint32_t type;
	std::int32_t size;
	std::int32_t pointer;
};
// The position in this array is the attribute id. Offsets are running sums of 4-byte components:
// texCoords starts at 48 and takes 16 bytes, so bonesInfo starts at 64.
constexpr SModelAttrib ModelAttribs[] = {
    {"pos", GL_FLOAT, 3, 0},       {"normal", GL_FLOAT, 3, 12},    {"sTangent", GL_FLOAT, 3, 24},
    {"tTangent", GL_FLOAT, 3, 36}, {"texCoords", GL_FLOAT, 4, 48}, {"bonesInfo", GL_UNSIGNED_INT, 3, 64},
};
} // namespace

// A list of ids takes precedence over the single id, and a negative single id accepts all
// attributes. The list form serves matrices spread over four attributes.
bool LuaVBOImpl::SAttribFilter::Accepts(std::int32_t attrib) const
{
	if (ids != nullptr)
		return std::find(ids->begin(), ids->end(), attrib) != ids->end();
	return id < 0 || id == attrib;
}

// Allocates nothing; storage arrives with Define or ModelsVBO.
LuaVBOImpl::LuaVBOImpl(std::uint32_t target, bool frequentUpdates)
    : bufferTarget(target), frequentUpdates(frequentUpdates)
{
}

LuaVBOImpl::~LuaVBOImpl()
{
	Delete();
}

bool LuaVBOImpl::Supported(std::uint32_t target)
{
	return VBO::IsSupported(target);
}

// Can be called repeatedly, and the destructor relies on that: it runs again after an explicit
// Delete from Lua or from the store's end.
void LuaVBOImpl::Delete()
{
	if (budget != nullptr)
		budget->Release(chargedBytes);
	// Forgotten together with the charge, so a second call cannot return the same bytes twice.
	budget = nullptr;
	chargedBytes = 0;
	// A borrowed model buffer belongs to the engine and is left alone.
	if (ownsBuffer) {
		ownedBuffer.reset();
		buffer = nullptr;
	}
	cpuCopy.reset();
	bufferAttribDefs.clear();
	attribDefsInOrder.clear();
}

void LuaVBOImpl::RequireBuffer(const char* func) const
{
	if (buffer == nullptr)
		SolLuaError("[LuaVBOImpl::%s] Buffer definition is invalid. Did you succesfully call :Define()?", func);
}

// Stricter than RequireBuffer: a borrowed model buffer has GL storage but no copy in main memory,
// so uploads to it and plain downloads from it end here.
void LuaVBOImpl::RequireCpuCopy(const char* func) const
{
	RequireBuffer(func);
	if (cpuCopy == nullptr)
		SolLuaError("[LuaVBOImpl::%s] Buffer definition is invalid. Did you succesfully call :Define()?", func);
}

void LuaVBOImpl::Define(lua_State* L, std::int32_t count, int defsIndex)
{
	// Also true after ModelsVBO, so a borrowed buffer cannot be redefined.
	if (buffer != nullptr)
		SolLuaError("[LuaVBOImpl::%s] Attempt to call %s() multiple times. VBO definition is immutable.", "Define",
		            "Define");
	if (count < 1)
		SolLuaError("[LuaVBOImpl::%s] Elements count cannot be <= 0", "Define");
	// Set before the layout is built, because FillAttribsNumberImpl multiplies by it to test the
	// size.
	elementsCount = static_cast<std::uint32_t>(count);
	const int type = lua_type(L, defsIndex);
	if (IsVertexTarget(bufferTarget) || IsBlockTarget(bufferTarget)) {
		if (type == LUA_TNONE || type == LUA_TNIL)
			SolLuaError("[LuaVBOImpl::%s] Function has to contain non-empty second argument", "Define");
		if (type == LUA_TTABLE) {
			if (!FillAttribsTableImpl(L, defsIndex))
				SolLuaError("[LuaVBOImpl::%s] Error in definition. See infolog for possible reasons", "Define");
		} else if (type == LUA_TNUMBER) {
			// A plain number asks for that many vec4 attributes.
			FillAttribsNumberImpl(static_cast<std::int32_t>(LuaBinding::Round(lua_tonumber(L, defsIndex))));
		} else {
			SolLuaError("[LuaVBOImpl::%s] Invalid argument object type [%d]. Must be a number or table", "operator()",
			            type);
		}
	} else if (bufferTarget == GL_ELEMENT_ARRAY_BUFFER) {
		DefineElementArray(L, defsIndex);
	} else {
		SolLuaError("[LuaVBOImpl::%s] Invalid buffer target [%u]", "Define", bufferTarget);
	}
	// Keeps the map's iteration order, the same one in which GetTypePtr assigned the offsets;
	// transfers walk this list.
	attribDefsInOrder.assign(bufferAttribDefs.begin(), bufferAttribDefs.end());
	// Multiplied in 64 bits, as two 32-bit factors could wrap to a small size that passes the
	// check.
	const std::uint64_t bytes = std::uint64_t(elementsCount) * elementSizeInBytes;
	// Comes before the charge, so a refused size costs the budget nothing.
	CheckAllocSize(bytes);
	// The GL buffer and its copy in main memory, against the environment's budget.
	if (CLuaGLStores* stores = CLuaGLStores::Of(L)) {
		stores->budget.Charge(L, "VBO:Define", 2 * bytes);
		// Remembered only once the charge has gone through; otherwise Delete would release bytes
		// that were never charged. 1000 elements of 32 bytes charge 64000.
		budget = &stores->budget;
		chargedBytes = 2 * bytes;
	}
	AllocGLBuffer(bytes);
}

// Returns false when there are too many attributes or no usable entry, and Define turns that into
// an error. An entry that is malformed is skipped while the others still count.
bool LuaVBOImpl::FillAttribsTableImpl(lua_State* L, int index)
{
	const bool vertex = IsVertexTarget(bufferTarget);
	const std::uint32_t maxAttribs = vertex ? 16 : 4294967295u;
	const std::uint32_t defaultType = vertex ? GL_FLOAT : GL_FLOAT_VEC4;
	const std::int32_t defaultSize = vertex ? 4 : 1;
	const std::int32_t maxSize = vertex ? 4 : 4096;
	// The absolute index of the copy pushed next; lua_next needs it while keys and values come and
	// go above it.
	const int table = lua_gettop(L) + 1;
	lua_pushvalue(L, index);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (attribCount >= maxAttribs) {
			// Removes value, key and the table copy, leaving the stack as it was found.
			lua_pop(L, 3);
			return false;
		}
		if (lua_type(L, -2) != LUA_TNUMBER || !lua_istable(L, -1))
			continue;
		const int entry = lua_gettop(L);
		// Reads one numeric field of the entry, rounded; a missing or non-numeric field gives no
		// value, so the caller's default applies.
		const auto number = [L, entry](const char* key) -> std::optional<std::int64_t> {
			lua_getfield(L, entry, key);
			std::optional<std::int64_t> v;
			if (lua_type(L, -1) == LUA_TNUMBER)
				v = LuaBinding::Round(lua_tonumber(L, -1));
			lua_pop(L, 1);
			return v;
		};
		// Without an id the entry takes the number of attributes accepted so far: three such
		// entries become 0, 1 and 2.
		const std::int64_t id = number("id").value_or(attribCount);
		// For a repeated id the entry visited first stays.
		if (id < 0 || id > static_cast<std::int64_t>(maxAttribs) || bufferAttribDefs.contains(static_cast<int>(id)))
			continue;
		const auto type = static_cast<std::uint32_t>(number("type").value_or(defaultType));
		if (!IsTypeValid(bufferTarget, type)) {
			LOG_L(L_ERROR, "[LuaVBOImpl::%s] Invalid attribute type [%u] for selected buffer type [%u]",
			      "FillAttribsTableImpl", type, bufferTarget);
			continue;
		}
		BufferAttribDef def;
		def.type = type;
		lua_getfield(L, entry, "normalized");
		def.normalized = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0;
		lua_pop(L, 1);
		// For a vertex attribute the size is a component count, so 6 becomes 4. For a block
		// attribute it is an array length of up to 4096.
		def.size =
		    static_cast<std::int32_t>(std::clamp<std::int64_t>(number("size").value_or(defaultSize), 1, maxSize));
		lua_getfield(L, entry, "name");
		// The text is copied into the definition before the pop, after which Lua may free its
		// string.
		def.name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : fmt::format("attr{}", id);
		lua_pop(L, 1);
		bufferAttribDefs[static_cast<std::int32_t>(id)] = std::move(def);
		++attribCount;
	}
	lua_pop(L, 1);
	if (bufferAttribDefs.empty())
		return false;
	// Offsets can be assigned only now, because entries may bring their ids in any order.
	GetTypePtr();
	return true;
}

void LuaVBOImpl::FillAttribsNumberImpl(std::int32_t n)
{
	const bool vertex = IsVertexTarget(bufferTarget);
	// The unsigned cast makes a negative count fail as well, since -1 turns into 4294967295.
	if (vertex && static_cast<std::uint32_t>(n) > 16)
		SolLuaError("[LuaVBOImpl::%s] Invalid number of vec4 arguments [%d], exceeded maximum of [%u]",
		            "FillAttribsNumberImpl", n, 16u);
	// Reached with 0 for either kind of target, and with negative counts for block buffers.
	// Elements then have no bytes, and TransformAndWrite returns 0 for any write.
	if (n <= 0) {
		elementSizeInBytes = 0;
		return;
	}
	// Refused before a record per attribute is made: a block buffer has no attribute limit of its own.
	CheckAllocSize(std::uint64_t(elementsCount) * 16u * static_cast<std::uint32_t>(n));
	// Vertex buffers spell a vec4 as four floats, block buffers as one GL_FLOAT_VEC4; both take 16
	// bytes. With n = 3 the offsets become 0, 16 and 32 and an element takes 48 bytes.
	for (std::int32_t i = 0; i < n; ++i) {
		BufferAttribDef def;
		def.type = vertex ? GL_FLOAT : GL_FLOAT_VEC4;
		def.size = vertex ? 4 : 1;
		def.name = fmt::format("attr{}", i);
		bufferAttribDefs[i] = std::move(def);
	}
	GetTypePtr();
}

void LuaVBOImpl::DefineElementArray(lua_State* L, int index)
{
	// Used when the definition argument is absent or nil.
	std::uint32_t type = GL_UNSIGNED_SHORT;
	const int luaType = lua_type(L, index);
	if (luaType == LUA_TNUMBER)
		type = static_cast<std::uint32_t>(LuaBinding::Round(lua_tonumber(L, index)));
	else if (luaType != LUA_TNONE && luaType != LUA_TNIL)
		SolLuaError("[LuaVBOImpl::%s] Invalid argument object type [%d]. Must be a valid GL type constant",
		            "DefineElementArray", luaType);
	switch (type) {
	case GL_UNSIGNED_BYTE:
		elementSizeInBytes = 1;
		restartIndex = 0xFF;
		break;
	case GL_UNSIGNED_SHORT:
		elementSizeInBytes = 2;
		restartIndex = 0xFFFF;
		break;
	case GL_UNSIGNED_INT:
		elementSizeInBytes = 4;
		restartIndex = 0xFFFFFF;
		break;
	default:
		// Whatever an earlier failed definition left, an index type that is none never defines a buffer.
		SolLuaError("[LuaVBOImpl::%s] Invalid GL type constant [%d]", "DefineElementArray",
		            static_cast<std::int32_t>(type));
	}
	// Describing an index as a single one-component attribute lets index buffers use the same read
	// and write loops. GetTypePtr is not run on this path, so the sizes are filled in by hand.
	BufferAttribDef def;
	def.type = type;
	def.size = 1;
	def.name = "index";
	def.typeSizeInBytes = static_cast<std::int32_t>(elementSizeInBytes);
	def.strideSizeInBytes = static_cast<std::int32_t>(elementSizeInBytes);
	bufferAttribDefs[0] = std::move(def);
	attribCount = 1;
}

// Lays the attributes out one after another and sets the element size to the end of the last,
// without padding after it. Three unsigned bytes followed by two floats give offsets 0 and 4 and
// an element of 12 bytes.
void LuaVBOImpl::GetTypePtr()
{
	std::uint32_t offset = 0;
	for (auto& [id, def] : bufferAttribDefs) {
		// At least 1, so that a type without a known size cannot cause a division by zero.
		const std::uint32_t align = std::max<std::uint32_t>(AlignmentOf(def.type), 1);
		// Rounds up to the next multiple of the alignment: offset 3 with alignment 4 becomes 4,
		// and 4 stays 4.
		offset = (offset + align - 1) / align * align;
		def.pointer = static_cast<std::int32_t>(offset);
		def.strideSizeInBytes = static_cast<std::int32_t>(StrideOf(def.type, def.size));
		// Bytes of one array item, such as 64 for a matrix, or of one component for plain types.
		// ComponentsOf tells the two cases apart by this value.
		def.typeSizeInBytes = def.strideSizeInBytes / def.size;
		offset += static_cast<std::uint32_t>(def.strideSizeInBytes);
	}
	elementSizeInBytes = offset;
}

// Takes 64 bits so that an oversized product arrives unwrapped. A size exactly at a limit passes.
// The sizes in the messages are capped because they are printed as 32-bit numbers.
void LuaVBOImpl::CheckAllocSize(std::uint64_t bytes) const
{
	if (bufferTarget == GL_UNIFORM_BUFFER && bytes > UBO_SAFE_SIZE_BYTES)
		SolLuaError("[LuaVBOImpl::%s] Exceeded [%u] safe UBO buffer size limit of [%u] bytes", "AllocGLBuffer",
		            static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)), UBO_SAFE_SIZE_BYTES);
	if (bytes > BUFFER_SANE_LIMIT_BYTES)
		SolLuaError("[LuaVBOImpl::%s] Exceeded [%u] sane buffer size limit of [%u] bytes", "AllocGLBuffer",
		            static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)), BUFFER_SANE_LIMIT_BYTES);
}

void LuaVBOImpl::AllocGLBuffer(std::uint64_t bytes)
{
	CheckAllocSize(bytes);
	// The cast relies on the limit just checked lying below 4 GiB.
	requestedSizeInBytes = static_cast<std::uint32_t>(bytes);
	ownedBuffer = std::make_unique<VBO>(bufferTarget, false, false);
	buffer = ownedBuffer.get();
	buffer->Bind(bufferTarget);
	// A null source reserves the storage without filling it; the usage hint tells the driver
	// whether frequent rewrites are expected.
	buffer->New(static_cast<GLsizeiptr>(bytes), frequentUpdates ? GL_STREAM_DRAW : GL_STATIC_DRAW, nullptr);
	buffer->Unbind();
	// Zeroed, so that a read before any upload gives zeros rather than old heap bytes.
	cpuCopy = std::make_unique<std::uint8_t[]>(std::max<std::uint64_t>(bytes, 1));
	// From here on Delete frees the GL buffer instead of merely leaving it.
	ownsBuffer = true;
}

std::uint32_t LuaVBOImpl::ModelsVBO()
{
	CModelVAOBuffers* models = GetModelVAOBuffers();
	if (models == nullptr)
		SolLuaError("[LuaVBOImpl::%s] No ModelsVBO is available. Probably due to no GL4 support", "ModelsVBO");
	// Tests the owned storage, not the buffer pointer, so calling this again on a borrowed buffer
	// is allowed and refreshes its counts.
	if (ownedBuffer != nullptr)
		// Its own storage would be left behind, still reachable through the attached vertex arrays.
		SolLuaError("[LuaVBOImpl::%s] Attempt to call %s() multiple times. VBO definition is immutable.", "ModelsVBO",
		            "ModelsVBO");
	const S3DModelVAO& store = S3DModelVAO::GetInstance();
	if (bufferTarget == GL_ARRAY_BUFFER) {
		// A plain pointer into the engine's buffers: nothing here keeps them alive or frees them.
		buffer = &models->vertexVBO;
		for (std::int32_t id = 0; id < 6; ++id) {
			const SModelAttrib& a = ModelAttribs[id];
			BufferAttribDef def;
			def.type = a.type;
			def.size = a.size;
			def.name = a.name;
			def.pointer = a.pointer;
			def.typeSizeInBytes = 4;
			// All six attributes have 4-byte components, so the stride is simply four times the
			// size.
			def.strideSizeInBytes = 4 * a.size;
			bufferAttribDefs[id] = std::move(def);
		}
		attribCount = 6;
		elementSizeInBytes = sizeof(SVertexData);
		elementsCount = static_cast<std::uint32_t>(store.vertsUploaded);
	} else if (bufferTarget == GL_ELEMENT_ARRAY_BUFFER) {
		buffer = &models->indexVBO;
		BufferAttribDef def;
		def.type = GL_UNSIGNED_INT;
		def.size = 1;
		def.name = "index";
		def.typeSizeInBytes = 4;
		def.strideSizeInBytes = 4;
		bufferAttribDefs[0] = std::move(def);
		attribCount = 1;
		elementSizeInBytes = 4;
		elementsCount = static_cast<std::uint32_t>(store.indicesUploaded);
		restartIndex = 0xFFFFFF;
	} else {
		SolLuaError("[LuaVBOImpl::%s] Invalid buffer target [%u]", "ModelsVBOImpl", bufferTarget);
	}
	requestedSizeInBytes = static_cast<std::uint32_t>(buffer->byteSize);
	attribDefsInOrder.assign(bufferAttribDefs.begin(), bufferAttribDefs.end());
	ownsBuffer = false;
	return requestedSizeInBytes;
}

// A borrowed buffer can grow as the engine uploads more models, which makes the counts taken by
// ModelsVBO stale. Owned buffers have a fixed size and return early.
void LuaVBOImpl::UpdateModelsVBOElementCount()
{
	if (ownsBuffer || buffer == nullptr || !S3DModelVAO::HasInstance())
		return;
	// Reached only when the instance exists, so asking for it here does not depend on GetInstance
	// making one.
	const S3DModelVAO& store = S3DModelVAO::GetInstance();
	requestedSizeInBytes = static_cast<std::uint32_t>(buffer->byteSize);
	elementsCount =
	    static_cast<std::uint32_t>(bufferTarget == GL_ARRAY_BUFFER ? store.vertsUploaded : store.indicesUploaded);
}

void LuaVBOImpl::DumpDefinition()
{
	RequireBuffer("DumpDefinition");
	// Makes sure the GL name exists before it is printed.
	buffer->Generate();
	std::string text = fmt::format("Definition information on LuaVBOs. OpenGL Buffer ID={}:\n", buffer->bufferId);
	for (const auto& [id, def] : attribDefsInOrder)
		text += fmt::format("\tid={} name={} type={} size={} normalized={} pointer={} typeSizeInBytes={} "
		                    "strideSizeInBytes={}\n",
		                    id, def.name, def.type, def.size, def.normalized != 0 ? 1 : 0, def.pointer,
		                    def.typeSizeInBytes, def.strideSizeInBytes);
	text += fmt::format("Count of elements={}\nSize of one element={}\nTotal buffer size={}", elementsCount,
	                    elementSizeInBytes, buffer->byteSize);
	// Logged through "%s" because attribute names come from Lua and may contain percent signs.
	LOG_L(L_NOTICE, "%s", text.c_str());
}

void LuaVBOImpl::Clear()
{
	RequireBuffer("Clear");
	buffer->Bind(bufferTarget);
	const std::uint8_t zero = 0;
	// Clearing by single bytes works for any buffer size, whereas a wider format would need the
	// size to be a multiple of its width.
	glClearBufferData(bufferTarget, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, &zero);
	buffer->Unbind();
}

bool LuaVBOImpl::CopyTo(LuaVBOImpl& dst, std::int32_t bytes)
{
	if (buffer == nullptr || dst.buffer == nullptr)
		SolLuaError("[LuaVBOImpl::%s] Buffer definition is invalid. Did you succesfully call :Define()?", "CopyTo");
	// A buffer that is already bound is copied without touching the binding, so whoever bound it
	// still finds it bound afterwards.
	if (buffer->isBound)
		return buffer->CopyTo(*dst.buffer, bytes);
	buffer->Bind(bufferTarget);
	const bool copied = buffer->CopyTo(*dst.buffer, bytes);
	buffer->Unbind();
	return copied;
}

std::uint32_t LuaVBOImpl::GetID()
{
	RequireBuffer("GetID");
	buffer->Generate();
	return buffer->bufferId;
}

std::array<std::uint32_t, 3> LuaVBOImpl::GetBufferSize() const
{
	return {elementsCount, requestedSizeInBytes, buffer != nullptr ? static_cast<std::uint32_t>(buffer->byteSize) : 0};
}

// Spreads a run of values over the attributes the filter accepts, element by element, then sends
// the covered range in one call and returns its bytes. With two 16-byte float attributes, a filter
// on the second, first element 2 and 8 values, four values land at byte 16 and four at byte 48
// past offset 64, and 64 bytes are sent. Values that do not fit are logged and dropped, not
// thrown.
template <typename Source>
std::size_t LuaVBOImpl::TransformAndWrite(Source& source, std::uint32_t firstElem, SAttribFilter filter)
{
	// No attribute could take a value: the element loop would never consume one.
	if (source.Empty() || attribDefsInOrder.empty() || elementSizeInBytes == 0 || cpuCopy == nullptr)
		return 0;
	const std::uint64_t byteOffset = std::uint64_t(firstElem) * elementSizeInBytes;
	// Zero when the first element lies at or past the end, so the unsigned subtraction cannot
	// wrap.
	const std::uint64_t room = byteOffset < requestedSizeInBytes ? requestedSizeInBytes - byteOffset : 0;
	// Capped at one past the end of the copy, beyond which even forming the pointer is undefined.
	std::uint8_t* base = cpuCopy.get() + std::min<std::uint64_t>(byteOffset, requestedSizeInBytes);
	// End of the last completed attribute, counted from the first element; this becomes the length
	// of the transfer.
	std::uint64_t done = 0;
	// Attributes sit where the definition laid them out, so a layout with gaps is written
	// where the vertex array reads it.
	for (std::uint64_t elem = 0; !source.Empty(); ++elem) {
		for (const auto& [id, def] : attribDefsInOrder) {
			const std::uint32_t n = ComponentsOf(def);
			const std::uint32_t c = ComponentBytes(def.type);
			const std::uint64_t at = elem * elementSizeInBytes + static_cast<std::uint32_t>(def.pointer);
			// Tested for the whole attribute before a byte of it is written, so nothing is stored
			// past the end.
			if (at + std::uint64_t(n) * c > room) {
				LOG_L(L_ERROR, "[LuaVBOImpl::%s] Upload array contains too much data", "TransformAndWrite");
				// Leaves both loops at once, and what was completed before is still sent.
				goto send;
			}
			if (!filter.Accepts(id)) {
				// A skipped attribute consumes no value, yet its bytes lie inside the single range
				// sent. They come from the copy and so repeat what the copy already holds.
				done = at + std::uint64_t(n) * c;
				continue;
			}
			// Compiled in only for sources that offer Take, which here is the Lua table source.
			if constexpr (requires { source.Take(n); }) {
				// Floats into a float attribute, the common case, without a conversion per component.
				if (def.type == GL_FLOAT) {
					// A null run, as at a chunk border, falls through to the loop below, which
					// refills midway.
					if (const float* run = source.Take(n)) {
						for (std::uint32_t k = 0; k < n; ++k)
							Store(base + at + std::uint64_t(k) * 4,
							      std::max(run[k], std::numeric_limits<float>::lowest()));
						done = at + std::uint64_t(n) * c;
						continue;
					}
				}
			}
			for (std::uint32_t k = 0; k < n; ++k) {
				if (source.Empty()) {
					LOG_L(L_ERROR, "[LuaVBOImpl::%s] Upload array contains too few data to fill the attribute",
					      "TransformAndWrite");
					// The end mark still points behind the previous attribute, so the half-filled
					// one is not sent.
					goto send;
				}
				WriteComponent(base + at + std::uint64_t(k) * c, def.type, source.Next());
			}
			done = at + std::uint64_t(n) * c;
		}
	}
send:
	if (done == 0)
		return 0;
	buffer->Bind(bufferTarget);
	// The base pointer already includes the byte offset; the offset argument places the data
	// inside the GL buffer.
	buffer->SetBufferSubData(static_cast<GLintptr>(byteOffset), static_cast<GLsizeiptr>(done), base);
	buffer->Unbind();
	return static_cast<std::size_t>(done);
}

std::size_t LuaVBOImpl::UploadImpl(const float* values, std::size_t count, std::uint32_t firstElem,
                                   SAttribFilter filter)
{
	SArraySource<float> source{values, count};
	return TransformAndWrite(source, firstElem, filter);
}

// Separate from the float version so that 32-bit offsets stay exact: 16777217 would come out of a
// float as 16777216.
std::size_t LuaVBOImpl::UploadImpl(const std::uint32_t* values, std::size_t count, std::uint32_t firstElem,
                                   SAttribFilter filter)
{
	SArraySource<std::uint32_t> source{values, count};
	return TransformAndWrite(source, firstElem, filter);
}

std::size_t LuaVBOImpl::Upload(lua_State* L)
{
	luaL_checktype(L, 2, LUA_TTABLE);
	const std::optional<std::int32_t> attribIdx = LuaBinding::OptInt(L, 3);
	const std::optional<std::int32_t> elemOffsetArg = LuaBinding::OptInt(L, 4);
	const std::optional<std::int32_t> startArg = LuaBinding::OptInt(L, 5);
	const std::optional<std::int32_t> finishArg = LuaBinding::OptInt(L, 6);
	RequireCpuCopy("Upload");
	// A negative offset is treated as 0.
	const auto elemOffset = static_cast<std::uint32_t>(std::max(elemOffsetArg.value_or(0), 0));
	if (elemOffset >= elementsCount)
		SolLuaError("[LuaVBOImpl::%s] Invalid elemOffset [%u] >= elementsCount [%u]", "Upload", elemOffset,
		            elementsCount);
	const std::int32_t attrib = attribIdx.value_or(-1);
	// A negative attribute index, the default, means all attributes, so only indices from 0 up are
	// looked up.
	if (attrib >= 0 && !bufferAttribDefs.contains(attrib))
		SolLuaError("[LuaVBOImpl::%s] attribIdx is not found in bufferAttribDefs", "Upload");
	const std::uint32_t length = TableLength(L, 2);
	const auto start = static_cast<std::uint32_t>(std::max(startArg.value_or(1), 1));
	const auto finish = finishArg ? static_cast<std::uint32_t>(*finishArg > 0 ? *finishArg : 1) : length;
	// With the start at least 1, this also rejects an empty table.
	if (length < start)
		SolLuaError("[LuaVBOImpl::%s] Invalid luaStartIndex [%u] exceeds table size [%u]", "Upload", start, length);
	if (length < finish)
		SolLuaError("[LuaVBOImpl::%s] Invalid luaFinishIndex [%u] exceeds table size [%u]", "Upload", finish, length);
	if (finish < start)
		SolLuaError("[LuaVBOImpl::%s] Invalid luaStartIndex [%u] is greater than luaFinishIndex [%u]", "Upload", start,
		            finish);
	// The checks above guarantee 1 <= start <= finish <= length, so the source holds at least one
	// value.
	SLuaTableSource source{L, 2, start, finish};
	return TransformAndWrite(source, elemOffset, SAttribFilter{attrib, nullptr});
}

void LuaVBOImpl::Download(lua_State* L)
{
	const std::optional<std::int32_t> attribIdx = LuaBinding::OptInt(L, 2);
	const std::optional<std::int32_t> elemOffsetArg = LuaBinding::OptInt(L, 3);
	const std::optional<std::int32_t> elemCountArg = LuaBinding::OptInt(L, 4);
	const bool fromGPU = LuaBinding::OptBool(L, 5).value_or(false);
	// Reading from GL needs no copy in main memory, which makes it the way to read a borrowed
	// model buffer.
	if (fromGPU)
		RequireBuffer("Download");
	else
		RequireCpuCopy("Download");
	const auto elemOffset = static_cast<std::uint32_t>(std::max(elemOffsetArg.value_or(0), 0));
	std::uint32_t elemCount = elemCountArg ? static_cast<std::uint32_t>(std::max(*elemCountArg, 1)) : elementsCount;
	// The count is capped to the buffer before the offset is added, so 500 asked of 100 elements
	// means 100. An offset above 0 therefore needs a count that leaves room for it.
	elemCount = std::min(std::max(elemCount, 1u), elementsCount);
	if (std::uint64_t(elementsCount) < std::uint64_t(elemOffset) + elemCount)
		SolLuaError("[LuaVBOImpl::%s] Invalid elemOffset [%u] + elemCount [%u] >= elementsCount [%u]", "Download",
		            elemOffset, elemCount, elementsCount);
	const std::int32_t attrib = attribIdx.value_or(-1);
	if (attrib >= 0 && !bufferAttribDefs.contains(attrib))
		SolLuaError("[LuaVBOImpl::%s] attribIdx is not found in bufferAttribDefs", "Download");
	const std::uint64_t byteOffset = std::uint64_t(elemOffset) * elementSizeInBytes;
	const std::uint64_t room = byteOffset < requestedSizeInBytes ? requestedSizeInBytes - byteOffset : 0;

	// A mapping is closed on every way out, a Lua error while the table grows included.
	struct SMapping {
		// Stays null while the copy in main memory is read, and the destructor then does nothing.
		VBO* buffer = nullptr;
		~SMapping()
		{
			if (buffer == nullptr)
				return;
			buffer->UnmapBuffer();
			buffer->Unbind();
		}
	} mapping;
	const std::uint8_t* source = nullptr;
	if (fromGPU) {
		buffer->Bind(bufferTarget);
		// Mapped from the first wanted element, so both branches leave the source at the same
		// logical place and the loop needs no further offset.
		source = buffer->MapBuffer(static_cast<GLintptr>(byteOffset), static_cast<GLsizeiptr>(room), GL_READ_ONLY);
		mapping.buffer = buffer;
	} else {
		source = cpuCopy.get() + byteOffset;
	}
	const SAttribFilter filter{attrib, nullptr};
	std::uint64_t perElement = 0;
	for (const auto& [id, def] : attribDefsInOrder)
		perElement += filter.Accepts(id) ? ComponentsOf(def) : 0;
	// Sized for the numbers expected, to avoid regrowth; the cap bounds the reservation, not the
	// result.
	lua_createtable(L, static_cast<int>(std::min<std::uint64_t>(perElement * elemCount, 1u << 26)), 0);
	int pushed = 0;
	// A failed mapping gives an empty table instead of a read through null.
	for (std::uint64_t elem = 0; source != nullptr && elem < elemCount; ++elem) {
		for (const auto& [id, def] : attribDefsInOrder) {
			const std::uint32_t n = ComponentsOf(def);
			const std::uint32_t c = ComponentBytes(def.type);
			const std::uint64_t at = elem * elementSizeInBytes + static_cast<std::uint32_t>(def.pointer);
			if (at + std::uint64_t(n) * c > room) {
				LOG_L(L_ERROR, "[LuaVBOImpl::%s] Trying to read beyond the mapped buffer boundaries",
				      "TransformAndRead");
				// The break leaves the inner loop only; moving the counter to the end stops the
				// outer one too.
				elem = elemCount;
				break;
			}
			if (!filter.Accepts(id))
				continue;
			for (std::uint32_t k = 0; k < n; ++k) {
				lua_pushnumber(L, ReadComponent(source + at + std::uint64_t(k) * c, def.type));
				// Pops the value into one flat, one-based list: for an attribute of size 3 the
				// second element starts at index 4.
				lua_rawseti(L, -2, ++pushed);
			}
		}
	}
}

std::uint32_t LuaVBOImpl::BindBufferRange(std::uint32_t index, std::optional<std::int32_t> elemOffsetArg,
                                          std::optional<std::int32_t> elemCountArg, std::optional<std::uint32_t> target,
                                          bool bind)
{
	RequireBuffer("BindBufferRangeImpl");
	const auto elemOffset = static_cast<std::uint32_t>(std::max(elemOffsetArg.value_or(0), 0));
	std::uint32_t elemCount = elemCountArg ? static_cast<std::uint32_t>(std::max(*elemCountArg, 1)) : elementsCount;
	elemCount = std::min(elemCount, elementsCount);
	if (std::uint64_t(elementsCount) < std::uint64_t(elemOffset) + elemCount)
		SolLuaError("[LuaVBOImpl::%s] Invalid elemOffset [%u] + elemCount [%u] > elementsCount [%u]",
		            "BindBufferRangeImpl", elemOffset, elemCount, elementsCount);
	// The caller may name another target, so a buffer made for vertices can be bound as shader
	// storage.
	const std::uint32_t bindTarget = target.value_or(bufferTarget);
	if (!IsBlockTarget(bindTarget))
		SolLuaError("[LuaVBOImpl::%s] (Un)binding target can only be equal to [%u] or [%u]", "BindBufferRangeImpl",
		            static_cast<std::uint32_t>(GL_UNIFORM_BUFFER),
		            static_cast<std::uint32_t>(GL_SHADER_STORAGE_BUFFER));
	bufferTarget = bindTarget;
	const bool uniform = bindTarget == GL_UNIFORM_BUFFER;
	const std::uint32_t lowest = uniform ? uboMinIndex : ssboMinIndex;
	// Without global rendering data the limit is 0, which makes every index invalid.
	const int bindings = globalRendering == nullptr ? 0
	                                                : (uniform ? globalRendering->glslMaxUniformBufferBindings
	                                                           : globalRendering->glslMaxStorageBufferBindings);
	if (index < lowest || static_cast<std::int64_t>(index) >= bindings)
		SolLuaError("[LuaVBOImpl::%s] Invalid (Un)binding index [%u]. Index must be within [%u : %d)",
		            "BindBufferRangeImpl", index, lowest, bindings);
	const std::uint64_t byteOffset = std::uint64_t(elemOffset) * elementSizeInBytes;
	// The buffer name is read below, so it has to exist by now.
	buffer->Generate();
	const std::int64_t size = static_cast<std::int64_t>(buffer->byteSize) - static_cast<std::int64_t>(byteOffset);
	// Unbinding is the same call with buffer name 0. The offset is tested first because it is
	// narrowed to 32 bits in the call.
	const bool ok = byteOffset <= 0xFFFFFFFFu &&
	                buffer->BindBufferRangeImpl(bindTarget, index, bind ? buffer->bufferId : 0,
	                                            static_cast<GLuint>(byteOffset), static_cast<GLsizeiptr>(size));
	if (!ok)
		SolLuaError("[LuaVBOImpl::%s] Error (un)binding. See infolog for possible reasons", "BindBufferRangeImpl");
	return index;
}

// An instance record is four unsigned 32-bit words, so the target attribute must be exactly that.
// The name argument puts the calling method into the messages.
void LuaVBOImpl::InstanceBufferCheckAndFormatCheck(std::int32_t attribIdx, const char* name) const
{
	RequireBuffer(name);
	const auto it = bufferAttribDefs.find(attribIdx);
	if (it == bufferAttribDefs.end())
		SolLuaError("[LuaVBOImpl::%s] No instance attribute definition %d found", name, attribIdx);
	if (it->second.type != GL_UNSIGNED_INT)
		SolLuaError("[LuaVBOImpl::%s] Instance VBO attribute %d must have a type of GL_UNSIGNED_INT", name, attribIdx);
	if (it->second.size != 4)
		SolLuaError("[LuaVBOImpl::%s] Instance VBO attribute %d must have a size of 4", name, attribIdx);
}

namespace {
[[noreturn]] void NonExisting(const char* kind, std::int32_t id)
{
	SolLuaError("[LuaUtils::%s] Non-existing %s (%d) is supplied", "InstanceDataFromGetData", kind, id);
}

std::uint32_t CheckedTransformOffset(std::uint64_t offset)
{
	// Tested in 64 bits because the cast would drop the upper half; the largest offset let through
	// is 0xFFFFFFFE.
	if (offset >= 0xFFFFFFFFu)
		SolLuaError("[LuaVBOImpl::%s] Invalid data supplied. See infolog for details", "InstanceDataFromGetData");
	return static_cast<std::uint32_t>(offset);
}

/// One record; no widget learns of a unit its state may not see.
SInstanceData InstanceDataFromGetData(lua_State* L, LuaVBOImpl::EInstanceKind kind, std::int32_t id, std::uint16_t team)
{
	using K = LuaVBOImpl::EInstanceKind;
	// As unsigned, a negative id becomes a huge one and fails the upper bound in the unit case.
	const auto uid = static_cast<std::uint32_t>(id);
	SInstanceData data;
	switch (kind) {
	case K::Unit: {
		const CUnit* unit =
		    uid < static_cast<std::uint32_t>(unitHandler->MaxUnits()) ? unitHandler->GetUnit(id) : nullptr;
		// A missing unit and one out of sight raise the same text, so the error does not reveal
		// which it was.
		if (unit == nullptr || !LuaUtils::IsUnitInLos(L, unit))
			NonExisting("UnitID", id);
		data.transformOffset = CheckedTransformOffset(transformsUploader.GetElemOffset(unit));
		data.uniformOffset = static_cast<std::uint32_t>(modelUniformsUploader.GetElemOffset(unit));
		data.teamIndex = static_cast<std::uint16_t>(unit->team & 0xFFFF);
		data.pieceCount = static_cast<std::uint16_t>(unit->model != nullptr ? unit->model->numPieces : 0);
		data.bindPoseOffset = static_cast<std::uint32_t>(transformsUploader.GetElemOffset(unit->model));
		return data;
	}
	case K::Feature: {
		const CFeature* feature = id >= 0 ? featureHandler->GetFeature(id) : nullptr;
		if (feature == nullptr)
			NonExisting("FeatureID", id);
		data.transformOffset = CheckedTransformOffset(transformsUploader.GetElemOffset(feature));
		data.uniformOffset = static_cast<std::uint32_t>(modelUniformsUploader.GetElemOffset(feature));
		data.teamIndex = static_cast<std::uint16_t>(feature->team & 0xFFFF);
		data.pieceCount = static_cast<std::uint16_t>(feature->model != nullptr ? feature->model->numPieces : 0);
		data.bindPoseOffset = static_cast<std::uint32_t>(transformsUploader.GetElemOffset(feature->model));
		return data;
	}
	case K::UnitDef:
	case K::FeatureDef: {
		const SolidObjectDef* def = nullptr;
		std::uint64_t offset = 0;
		if (kind == K::UnitDef) {
			const UnitDef* ud = unitDefHandler->GetUnitDefByID(id);
			if (ud == nullptr)
				NonExisting("UnitDefID", id);
			offset = transformsUploader.GetElemOffset(ud);
			def = ud;
		} else {
			const FeatureDef* fd = featureDefHandler->GetFeatureDefByID(id);
			if (fd == nullptr)
				NonExisting("FeatureDefID", id);
			offset = transformsUploader.GetElemOffset(fd);
			def = fd;
		}
		data.transformOffset = CheckedTransformOffset(offset);
		// A definition has no team of its own, so the caller's is used.
		data.teamIndex = team;
		data.pieceCount = static_cast<std::uint16_t>(def->model != nullptr ? def->model->numPieces : 0);
		// A definition has no live pose: its transforms are the bind pose, and both offsets name
		// the same place.
		data.bindPoseOffset = data.transformOffset;
		return data;
	}
	}
	return data;
}
} // namespace

std::size_t LuaVBOImpl::InstanceDataFromImpl(lua_State* L, EInstanceKind kind, const std::vector<std::int32_t>& ids,
                                             bool list, std::int32_t attribIdx, std::int32_t elemOffset,
                                             std::uint16_t team)
{
	constexpr const char* Name = "InstanceDataFromImpl";
	InstanceBufferCheckAndFormatCheck(attribIdx, Name);
	// A single id needs its element to exist. For a list only the sign is checked here, and the
	// room is checked together with the length below.
	if (elemOffset < 0 || (!list && static_cast<std::uint32_t>(elemOffset) >= elementsCount))
		SolLuaError("[LuaVBOImpl::%s] Element offset (%u) is too big or negative", Name,
		            static_cast<std::uint32_t>(elemOffset));
	if (list && ids.empty())
		return 0;
	// With 100 elements and offset 98 there is room for 2, so 3 ids are refused. The cap on the
	// offset keeps the subtraction from wrapping below zero.
	if (list && ids.size() > std::uint64_t(elementsCount) - std::min<std::uint32_t>(elemOffset, elementsCount))
		SolLuaError("[LuaVBOImpl::%s] Too many elements in Lua table", Name);
	// Kept between calls: lists of similar size need no allocation.
	static std::vector<std::uint32_t> records;
	// Needed on entry: the vector is shared by all buffers, and a call ended by a bad id leaves
	// its partial records behind.
	records.clear();
	records.reserve(ids.size() * 4);
	// All records are gathered before anything is written, so one bad id leaves the buffer
	// unchanged.
	for (const std::int32_t id : ids) {
		const SInstanceData d = InstanceDataFromGetData(L, kind, id, team);
		// The third word packs the team into the low half and the piece count into the high half:
		// team 3 with 5 pieces gives 327683.
		records.insert(records.end(),
		               {d.transformOffset, d.uniformOffset,
		                std::uint32_t(d.teamIndex) | (std::uint32_t(d.pieceCount) << 16), d.bindPoseOffset});
	}
	return UploadImpl(records.data(), records.size(), static_cast<std::uint32_t>(elemOffset),
	                  SAttribFilter{attribIdx, nullptr});
}

std::size_t LuaVBOImpl::MatrixDataFromProjectileIDs(lua_State* L, const std::vector<std::int32_t>& ids, bool list,
                                                    std::int32_t attribIdx, std::int32_t elemOffset)
{
	constexpr const char* Name = "MatrixDataFromProjectileIDs";
	// An empty list returns before the checks, so it raises no error even on an undefined buffer.
	if (list && ids.empty())
		return 0;
	RequireBuffer(Name);
	const auto it = bufferAttribDefs.find(attribIdx);
	if (it == bufferAttribDefs.end())
		SolLuaError("[LuaVBOImpl::%s] No instance attribute definition %d found", Name, attribIdx);
	std::vector<std::int32_t> filterIds{attribIdx};
	std::int32_t bytes = it->second.strideSizeInBytes;
	const std::uint32_t type = it->second.type;
	if (type == GL_FLOAT) {
		// Vertex attributes hold at most four floats, so a matrix takes four of them with
		// consecutive ids, each a GL_FLOAT.
		for (std::int32_t id = attribIdx + 1; id <= attribIdx + 3; ++id) {
			const auto next = bufferAttribDefs.find(id);
			if (next == bufferAttribDefs.end())
				SolLuaError("[LuaVBOImpl::%s] No instance attribute definition %d found", Name, id);
			if (next->second.type != GL_FLOAT)
				SolLuaError("[LuaVBOImpl::%s] Buffer attribute %d is of GL_FLOAT type, but attribute %d is not, got %u "
				            "type instead",
				            Name, attribIdx, id, next->second.type);
			bytes += next->second.strideSizeInBytes;
			filterIds.push_back(id);
		}
	} else if (type != GL_FLOAT_VEC4 && type != GL_FLOAT_MAT4) {
		SolLuaError("[LuaVBOImpl::%s] Buffer attribute %d must have floating type, got (%u) type instead", Name,
		            attribIdx, type);
	}
	// 64 bytes are 16 floats. Four float attributes of size 4, one GL_FLOAT_MAT4 of size 1 and one
	// GL_FLOAT_VEC4 of size 4 all reach it.
	if (bytes != 64)
		SolLuaError("[LuaVBOImpl::%s] Attributes starting from (%d), don't define matrix. Size mismatch (%d != 64).",
		            Name, attribIdx, bytes);
	// A negative offset would reach the write routine as a huge element number.
	if (elemOffset < 0)
		SolLuaError("[LuaVBOImpl::%s] Element offset (%u) is too big or negative", Name,
		            static_cast<std::uint32_t>(elemOffset));
	const auto offset = static_cast<std::uint32_t>(elemOffset);
	if (offset == elementsCount ||
	    (list && ids.size() > std::uint64_t(elementsCount) - std::min(offset, elementsCount)))
		SolLuaError("[LuaVBOImpl::%s] Too many elements in Lua table", Name);

	// The missile type draws its model ahead of its position.
	constexpr int MissileProjectileType = 512;
	static std::vector<float> matrices;
	matrices.clear();
	matrices.reserve(ids.size() * 16);
	for (const std::int32_t id : ids) {
		const CProjectile* p = projectileHandler.GetProjectile(id, true);
		// Only weapon projectiles qualify; model pieces and other projectiles are reported as if
		// they did not exist.
		if (p == nullptr || !p->weapon || p->piece)
			SolLuaError("[LuaUtils::%s] Non-existing %s (%d) is supplied", "MatrixDataFromProjectileIDsImpl",
			            "ProjectileID", id);
		CMatrix44f m;
		// A projectile the caller may not see keeps this all-zero matrix instead of raising an
		// error, so later ids still land in their own elements.
		std::fill(std::begin(m.m), std::end(m.m), 0.0f);
		if (LuaUtils::IsProjectileVisible(L, p))
			m = p->GetTransformMatrix(p->pos, p->projectileType == MissileProjectileType);
		matrices.insert(matrices.end(), std::begin(m.m), std::end(m.m));
	}
	// The four-attribute form needs the id list, while a single block attribute is named directly.
	// The list is local and outlives the upload that reads it.
	const SAttribFilter filter = type == GL_FLOAT ? SAttribFilter{-1, &filterIds} : SAttribFilter{attribIdx, nullptr};
	return UploadImpl(matrices.data(), matrices.size(), offset, filter);
}
