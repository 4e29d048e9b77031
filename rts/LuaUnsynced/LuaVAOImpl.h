// The vertex array object Lua holds as a "VAO": up to three attached buffer
// objects (vertex, instance, index), the GL vertex array built from their
// attribute layouts, the checks made before every draw, and the submission list
// of engine models drawn with one indirect multi-draw. Held by its Lua value
// alone; the environment's store keeps a weak reference. Errors are thrown as
// LuaUtils::SolLuaError texts. Main (GL) thread only; unsynced.
#pragma once

#include "Sim/Models/3DModelVAO.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LuaVBOImpl;
class VAO;

class LuaVAOImpl {
public:
	struct DrawCheckType {
		std::optional<std::int32_t> drawCount;
		std::optional<std::int32_t> baseVertex;
		std::optional<std::int32_t> first;
		std::optional<std::int32_t> instanceCount;
		std::optional<std::int32_t> baseInstance;
	};
	struct DrawValues {
		std::int32_t drawCount = 0;
		std::int32_t baseVertex = 0;
		std::int32_t first = 0;
		std::int32_t instanceCount = 0;
		std::int32_t baseInstance = 0;
	};
	/// Where a model lies in the shared index buffer, by the kind of object asked for.
	enum class EObjectKind { Unit, Feature, UnitDef, FeatureDef };

	LuaVAOImpl();
	~LuaVAOImpl();
	LuaVAOImpl(const LuaVAOImpl&) = delete;
	LuaVAOImpl& operator=(const LuaVAOImpl&) = delete;

	static bool Supported();

	/// Releases the buffers and the GL vertex array; the submission list stays.
	void Delete();
	void AttachVertexBuffer(const std::shared_ptr<LuaVBOImpl>& vbo);
	void AttachInstanceBuffer(const std::shared_ptr<LuaVBOImpl>& vbo);
	void AttachIndexBuffer(const std::shared_ptr<LuaVBOImpl>& vbo);

	void DrawArrays(std::uint32_t mode, const DrawCheckType& params);
	void DrawElements(std::uint32_t mode, const DrawCheckType& params);

	void ClearSubmission();
	/// Adds the objects' models in order; the position of the first command added.
	std::size_t AddToSubmission(EObjectKind kind, const std::vector<std::int32_t>& ids);
	void RemoveFromSubmission(std::int32_t position);
	void Submit();

	DrawValues DrawCheck(std::uint32_t mode, const DrawCheckType& params, bool indexed);
	const std::vector<SDrawElementsIndirectCommand>& GetSubmitCommands() const { return submitCmds; }

	/// The model's range of an object id of a kind; throws the "Non-existing" error.
	static SIndexAndCount GetDrawIndices(EObjectKind kind, std::int32_t id);

private:
	void AttachBufferImpl(const std::shared_ptr<LuaVBOImpl>& vbo, std::shared_ptr<LuaVBOImpl>& slot,
	                      std::uint32_t target);
	/// A deleted buffer still sits in its slot: drawing from it would read what is gone.
	void CheckAttachedBuffersValid() const;
	void CondInitVAO();

	std::unique_ptr<VAO> glVertexArray;
	std::shared_ptr<LuaVBOImpl> vertexBuffer;
	std::shared_ptr<LuaVBOImpl> instanceBuffer;
	std::shared_ptr<LuaVBOImpl> indexBuffer;
	std::uint32_t builtVertexName = 0;
	std::uint32_t builtInstanceName = 0;
	std::uint32_t builtIndexName = 0;
	std::uint32_t nextBaseInstance = 0;
	std::vector<SDrawElementsIndirectCommand> submitCmds;
};
