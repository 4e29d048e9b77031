// The buffer object Lua holds as a "VBO": its attribute layout (defined once),
// its GL storage with a zeroed CPU copy that transfers go through, views of the
// engine's shared model buffers, and the transfers and range bindings. Shared by
// its Lua value and the vertex arrays that attach it; the environment's store
// keeps weak references. Errors are thrown as LuaUtils::SolLuaError texts. Main
// (GL) thread only; unsynced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
class VBO;
class CLuaGLBudget;

class LuaVBOImpl {
public:
	struct BufferAttribDef {
		std::uint32_t type = 0;
		std::int32_t size = 0;
		std::uint8_t normalized = 0;
		std::string name;
		std::int32_t pointer = 0;
		std::int32_t typeSizeInBytes = 0;
		std::int32_t strideSizeInBytes = 0;
	};
	using AttribList = std::vector<std::pair<std::int32_t, BufferAttribDef>>;

	static constexpr std::uint32_t UBO_SAFE_SIZE_BYTES = 16384;
	static constexpr std::uint32_t BUFFER_SANE_LIMIT_BYTES = 16777216;
	static constexpr std::uint32_t uboMinIndex = 6;
	static constexpr std::uint32_t ssboMinIndex = 4;

	LuaVBOImpl(std::uint32_t target, bool frequentUpdates);
	~LuaVBOImpl();
	LuaVBOImpl(const LuaVBOImpl&) = delete;
	LuaVBOImpl& operator=(const LuaVBOImpl&) = delete;

	static bool Supported(std::uint32_t target);

	/// Releases an owned buffer and the CPU copy and forgets the attributes.
	void Delete();
	/// Lua: elementsCount, then the definitions (argument index of the second).
	void Define(lua_State* L, std::int32_t elementsCount, int defsIndex);
	/// The engine's model vertex or index buffer; its size in bytes.
	std::uint32_t ModelsVBO();
	/// Refreshes a models view's counts from the engine; nothing for an owned buffer.
	void UpdateModelsVBOElementCount();
	void DumpDefinition();
	void Clear();
	bool CopyTo(LuaVBOImpl& dst, std::int32_t bytes);
	std::uint32_t GetID();
	/// elementsCount, requestedSizeInBytes and the GL buffer's size.
	std::array<std::uint32_t, 3> GetBufferSize() const;

	/// Upload's Lua arguments from index 2 on, the values table at 2; bytes sent.
	std::size_t Upload(lua_State* L);
	/// Pushes the table Download makes from Lua arguments at 2 on.
	void Download(lua_State* L);
	std::uint32_t BindBufferRange(std::uint32_t index, std::optional<std::int32_t> elemOffset,
	                              std::optional<std::int32_t> elemCount, std::optional<std::uint32_t> target,
	                              bool bind);

	/// The kinds of engine objects whose instance records the buffer takes.
	enum class EInstanceKind { Unit, Feature, UnitDef, FeatureDef };
	/// Writes one 16-byte record per id into attribute attribIdx from element elemOffset
	/// on; `list` selects the table form's checks. Units the state may not see count as
	/// missing. Bytes sent.
	std::size_t InstanceDataFromImpl(lua_State* L, EInstanceKind kind, const std::vector<std::int32_t>& ids, bool list,
	                                 std::int32_t attribIdx, std::int32_t elemOffset, std::uint16_t team);

	/// Writes each projectile's 4x4 transform (zero for one the state may not see) into
	/// attribute attribIdx (a 64-byte one) or attribIdx to attribIdx + 3 (four floats). Bytes sent.
	std::size_t MatrixDataFromProjectileIDs(lua_State* L, const std::vector<std::int32_t>& ids, bool list,
	                                        std::int32_t attribIdx, std::int32_t elemOffset);

	/// Which attributes a write touches: one id (-1 for all) or a set of ids.
	struct SAttribFilter {
		std::int32_t id = -1;
		const std::vector<std::int32_t>* ids = nullptr;
		bool Accepts(std::int32_t attrib) const;
	};
	/// Writes values (floats, or unsigned integers) from element firstElem on; bytes sent.
	std::size_t UploadImpl(const float* values, std::size_t count, std::uint32_t firstElem, SAttribFilter filter);
	std::size_t UploadImpl(const std::uint32_t* values, std::size_t count, std::uint32_t firstElem,
	                       SAttribFilter filter);

	std::uint32_t bufferTarget;
	bool frequentUpdates;
	std::uint32_t attribCount = 0;
	std::uint32_t elementsCount = 0;
	std::uint32_t elementSizeInBytes = 0;
	std::uint32_t requestedSizeInBytes = 0;
	VBO* buffer = nullptr;
	bool ownsBuffer = true;
	std::unique_ptr<std::uint8_t[]> cpuCopy;
	std::uint32_t restartIndex = ~0u;
	/// The environment's GL budget that Define charged (it outlives every buffer of the
	/// environment), and what it charged; null and 0 before Define and after Delete.
	CLuaGLBudget* budget = nullptr;
	std::uint64_t chargedBytes = 0;
	AttribList attribDefsInOrder;
	std::map<std::int32_t, BufferAttribDef> bufferAttribDefs;

private:
	void InstanceBufferCheckAndFormatCheck(std::int32_t attribIdx, const char* name) const;
	bool FillAttribsTableImpl(lua_State* L, int index);
	void FillAttribsNumberImpl(std::int32_t n);
	void DefineElementArray(lua_State* L, int index);
	/// Lays the definitions out in id order; the element size.
	void GetTypePtr();
	/// Throws the size-limit error of the target for a buffer of that size.
	void CheckAllocSize(std::uint64_t bytes) const;
	void AllocGLBuffer(std::uint64_t bytes);
	void RequireBuffer(const char* func) const;
	/// Models views have no CPU copy to transfer through.
	void RequireCpuCopy(const char* func) const;
	template <typename Source>
	std::size_t TransformAndWrite(Source& source, std::uint32_t firstElem, SAttribFilter filter);

	std::unique_ptr<VBO> ownedBuffer;
};
