// The GL half of the model geometry store: the vertex, index and instance
// buffers with the VAO over them, and the indirect command buffers the
// multi-draws read. Made by whoever builds the S3DModelVAO store, wherever a
// context with vertex array objects is current, and handed to it. GL thread
// only. Unsynced.
#pragma once

#include "Rendering/GL/VBO.h"
#include "Sim/Models/3DModelVAO.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CModelVAOBuffers : public IModelVAOBuffers {
public:
	static constexpr std::size_t InstanceBufferBytes =
	    std::size_t(S3DModelVAO::InstanceSubmitRecords + S3DModelVAO::ImmediateRingRecords) * sizeof(SInstanceData);

	CModelVAOBuffers();
	~CModelVAOBuffers() override;
	CModelVAOBuffers(const CModelVAOBuffers&) = delete;
	CModelVAOBuffers& operator=(const CModelVAOBuffers&) = delete;

	bool UploadVertices(const SVertexData* data, std::size_t at, std::size_t count, std::size_t total) override;
	bool UploadIndices(const std::uint32_t* data, std::size_t at, std::size_t count, std::size_t total) override;
	bool HasVAO() const override { return modelVAO.vaoId != 0; }
	void CreateVAO() override;

	void EnableAttribs(bool instanced) const;
	static void DisableAttribs();
	/// Writes count records at record position first of the instance buffer.
	void WriteInstances(std::size_t first, const SInstanceData* data, std::size_t count);
	/// One glMultiDrawElementsIndirect over count commands read from a draw-indirect buffer.
	void MultiDraw(std::uint32_t mode, const SDrawElementsIndirectCommand* cmds, std::size_t count);
	/// The same for the one command of an immediate draw in ring slot slot.
	void DrawImmediate(std::uint32_t mode, const SDrawElementsIndirectCommand& cmd, std::uint32_t slot);

	VBO vertexVBO{GL_ARRAY_BUFFER};
	VBO indexVBO{GL_ELEMENT_ARRAY_BUFFER};
	VBO instanceVBO{GL_ARRAY_BUFFER};
	VAO modelVAO;
	/// The commands of Submit, grown as needed; one slot per ring record for immediate draws.
	VBO submitCommandVBO{GL_ARRAY_BUFFER};
	VBO immediateCommandVBO{GL_ARRAY_BUFFER};
	/// How often the VAO was (re)built.
	std::uint32_t vaoBuilds = 0;

private:
	/// Grows buf (bound) to bytes, keeping its contents; true when it grew.
	static bool GrowTo(VBO& buf, std::size_t bytes, GLenum usage);
	void DrawIndirect(std::uint32_t mode, VBO& commands, std::size_t offset, std::size_t count);
};

class CUnit;
class CFeature;
struct UnitDef;

/// What the drawers do with the store's buffers: its VAO, the legacy client
/// arrays, and the draws of what it collected. Nothing without buffers.
namespace model_vao_gl {
void Bind(const S3DModelVAO& vao);
void Unbind(const S3DModelVAO& vao);
void BindLegacyVertexAttribsAndVBOs(const S3DModelVAO& vao);
void UnbindLegacyVertexAttribsAndVBOs(const S3DModelVAO& vao);

/// Adds one instance to the next Submit, with the offsets from the transform
/// uploader and the uniform store; false (nothing added) without them.
bool AddToSubmission(S3DModelVAO& vao, const CUnit* unit);
bool AddToSubmission(S3DModelVAO& vao, const CFeature* feature);
bool AddToSubmission(S3DModelVAO& vao, const S3DModel* model, std::uint32_t teamIndex);
bool AddToSubmission(S3DModelVAO& vao, const UnitDef* unitDef, std::uint32_t teamIndex);
/// Draws and clears everything collected: one multi-draw.
void Submit(S3DModelVAO& vao, std::uint32_t mode, bool bindVAO);
/// One instance at once from the immediate ring; false without a transform block.
bool SubmitImmediately(S3DModelVAO& vao, const S3DModel* model, std::uint32_t teamIndex,
                       std::uint32_t mode = GL_TRIANGLES, bool bindVAO = true);
bool SubmitImmediately(S3DModelVAO& vao, const CUnit* unit, std::uint32_t mode = GL_TRIANGLES, bool bindVAO = true);
bool SubmitImmediately(S3DModelVAO& vao, const CFeature* feature, std::uint32_t mode = GL_TRIANGLES,
                       bool bindVAO = true);
bool SubmitImmediately(S3DModelVAO& vao, const UnitDef* unitDef, std::uint32_t teamIndex,
                       std::uint32_t mode = GL_TRIANGLES, bool bindVAO = true);
} // namespace model_vao_gl

/// Buffers for a new store; null where the current context has no vertex array objects.
std::unique_ptr<IModelVAOBuffers> CreateModelVAOBuffers();
/// The GL half of the global store, or null (no store, or no GL).
CModelVAOBuffers* GetModelVAOBuffers();
