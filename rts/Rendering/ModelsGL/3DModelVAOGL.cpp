/*
 * Keeps model geometry, instance records and draw commands in GL buffers and draws them with
 * indirect multi-draws. Models reach the screen in two ways: AddToSubmission collects instances
 * that Submit later draws together and clears, while SubmitImmediately draws one instance at once.
 * Both share the instance buffer, with the immediate records placed behind those of the batch. A
 * draw reads its geometry through the VAO, which the caller must have bound when it passes bindVAO
 * as false.
 */
#include "Rendering/ModelsGL/3DModelVAOGL.h"

#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

namespace {
constexpr GLsizei VertexStride = sizeof(SVertexData);
constexpr GLsizei InstanceStride = sizeof(SInstanceData);
constexpr GLsizei CommandStride = sizeof(SDrawElementsIndirectCommand);

/// One attribute of the vertex record: components, offset, integer.
struct SVertexAttrib {
	GLint size;
	std::size_t offset;
	bool integer;
};
// The position in the table is the attribute location. Offsets must follow the layout of
// SVertexData, at four bytes per component: 36 + 3 * 4 = 48, then 48 + 4 * 4 = 64 for the
// integers.
constexpr SVertexAttrib VertexAttribs[] = {
    {3, 0, false}, {3, 12, false}, {3, 24, false}, {3, 36, false}, {4, 48, false}, {3, 64, true},
};
// Follows directly on the six vertex attributes; DisableAttribs relies on it being the highest
// location.
constexpr GLuint InstanceAttrib = 6;

std::uint32_t Offset32(std::uint64_t v)
{
	// Saturates instead of cutting off the high bits, which would turn 2^32 + 5 into the plausible
	// offset 5.
	return v >= S3DModelVAO::NoOffset ? S3DModelVAO::NoOffset : static_cast<std::uint32_t>(v);
}
} // namespace

CModelVAOBuffers::CModelVAOBuffers()
{
	// Vertex and index buffers get only a name here, as their size is known at the first upload.
	// The instance and immediate command buffers have a fixed size and are allocated at once, each
	// while bound.
	vertexVBO.Generate();
	indexVBO.Generate();
	instanceVBO.Bind();
	instanceVBO.New(static_cast<GLsizeiptr>(InstanceBufferBytes), GL_STREAM_DRAW);
	instanceVBO.Unbind();
	immediateCommandVBO.Bind();
	immediateCommandVBO.New(GLsizeiptr(S3DModelVAO::ImmediateRingRecords) * CommandStride, GL_STREAM_DRAW);
	immediateCommandVBO.Unbind();
}

CModelVAOBuffers::~CModelVAOBuffers()
{
	// Deleting GL objects needs the context to be current, so the owner must destroy this object
	// before the context goes.
	modelVAO.Delete();
	vertexVBO.Delete();
	indexVBO.Delete();
	instanceVBO.Delete();
	submitCommandVBO.Delete();
	immediateCommandVBO.Delete();
}

// Expects buf to be bound, never shrinks it, and returns whether the storage changed. A buffer
// with contents is resized rather than made anew, because the uploads write only their new range
// and rely on the earlier elements staying.
bool CModelVAOBuffers::GrowTo(VBO& buf, std::size_t bytes, GLenum usage)
{
	if (static_cast<std::size_t>(buf.byteSize) >= bytes)
		return false;
	if (buf.byteSize == 0)
		buf.New(static_cast<GLsizeiptr>(bytes), usage);
	else
		buf.Resize(static_cast<GLsizeiptr>(bytes), usage);
	return true;
}

// Positions and counts are in elements, and total is what the buffer must hold afterwards. Growing
// comes before the write, which would otherwise run past the end.
bool CModelVAOBuffers::UploadVertices(const SVertexData* data, std::size_t at, std::size_t count, std::size_t total)
{
	vertexVBO.Bind();
	const bool grew =
	    GrowTo(vertexVBO, S3DModelVAO::BufferBytes(total, S3DModelVAO::VertexBufferElems, sizeof(SVertexData)),
	           GL_STATIC_DRAW);
	vertexVBO.SetBufferSubData(static_cast<GLintptr>(at * sizeof(SVertexData)),
	                           static_cast<GLsizeiptr>(count * sizeof(SVertexData)), data);
	vertexVBO.Unbind();
	return grew;
}

bool CModelVAOBuffers::UploadIndices(const std::uint32_t* data, std::size_t at, std::size_t count, std::size_t total)
{
	indexVBO.Bind();
	const bool grew =
	    GrowTo(indexVBO, S3DModelVAO::BufferBytes(total, S3DModelVAO::IndexBufferElems, sizeof(std::uint32_t)),
	           GL_STATIC_DRAW);
	// Element numbers become bytes here: 60 indices at position 300 are 240 bytes written at byte
	// 1200.
	indexVBO.SetBufferSubData(static_cast<GLintptr>(at * sizeof(std::uint32_t)),
	                          static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)), data);
	indexVBO.Unbind();
	return grew;
}

void CModelVAOBuffers::CreateVAO()
{
	modelVAO.Delete();
	modelVAO.Generate();
	modelVAO.Bind();
	vertexVBO.Bind(GL_ARRAY_BUFFER);
	indexVBO.Bind(GL_ELEMENT_ARRAY_BUFFER);
	EnableAttribs(false);
	// The attribute pointers have already captured the vertex buffer, so the binding point is free
	// for the instance buffer.
	vertexVBO.Unbind();
	instanceVBO.Bind(GL_ARRAY_BUFFER);
	EnableAttribs(true);
	// The VAO records the element buffer binding, so it must be unbound before indexVBO is; the
	// other way round, the VAO would lose its index buffer.
	modelVAO.Unbind();
	// the state outside the VAO stays plain
	DisableAttribs();
	indexVBO.Unbind();
	instanceVBO.Unbind();
	++vaoBuilds;
}

// The matching buffer must be bound to GL_ARRAY_BUFFER, since the pointer calls capture whichever
// buffer is bound there.
void CModelVAOBuffers::EnableAttribs(bool instanced) const
{
	if (instanced) {
		glEnableVertexAttribArray(InstanceAttrib);
		// A divisor of 1 advances the attribute once per instance, starting at the baseInstance of
		// the draw command.
		glVertexAttribDivisor(InstanceAttrib, 1);
		// The record is read as four unsigned words, with the team index and piece count packed
		// into one of them. The integer form of the call keeps the bits from being converted to
		// float.
		glVertexAttribIPointer(InstanceAttrib, 4, GL_UNSIGNED_INT, InstanceStride, instanceVBO.GetPtr(0));
		return;
	}
	for (GLuint i = 0; i < std::size(VertexAttribs); ++i) {
		const SVertexAttrib& a = VertexAttribs[i];
		glEnableVertexAttribArray(i);
		glVertexAttribDivisor(i, 0);
		if (a.integer)
			glVertexAttribIPointer(i, a.size, GL_UNSIGNED_INT, VertexStride,
			                       vertexVBO.GetPtr(static_cast<GLintptr>(a.offset)));
		else
			glVertexAttribPointer(i, a.size, GL_FLOAT, GL_FALSE, VertexStride,
			                      vertexVBO.GetPtr(static_cast<GLintptr>(a.offset)));
	}
}

void CModelVAOBuffers::DisableAttribs()
{
	for (GLuint i = 0; i <= InstanceAttrib; ++i) {
		glDisableVertexAttribArray(i);
		glVertexAttribDivisor(i, 0);
	}
}

// first counts records, not bytes, and the range must fit the fixed size given in the constructor.
void CModelVAOBuffers::WriteInstances(std::size_t first, const SInstanceData* data, std::size_t count)
{
	instanceVBO.Bind();
	instanceVBO.SetBufferSubData(static_cast<GLintptr>(first * sizeof(SInstanceData)),
	                             static_cast<GLsizeiptr>(count * sizeof(SInstanceData)), data);
	instanceVBO.Unbind();
}

void CModelVAOBuffers::DrawIndirect(std::uint32_t mode, VBO& commands, std::size_t offset, std::size_t count)
{
	// the commands come from a buffer: client memory is not allowed for them
	// outside compatibility contexts
	glBindBuffer(GL_DRAW_INDIRECT_BUFFER, commands.glBacked ? commands.bufferId : 0);
	// offset is in bytes from the start of the command buffer. Indices and attributes come from
	// the VAO bound at this moment.
	glMultiDrawElementsIndirect(mode, GL_UNSIGNED_INT, commands.GetPtr(static_cast<GLintptr>(offset)),
	                            static_cast<GLsizei>(count), CommandStride);
	glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

void CModelVAOBuffers::MultiDraw(std::uint32_t mode, const SDrawElementsIndirectCommand* cmds, std::size_t count)
{
	submitCommandVBO.Bind();
	const std::size_t bytes = count * sizeof(SDrawElementsIndirectCommand);
	// Doubling leaves room for later batches: at 20 bytes a command, 100 commands allocate the
	// minimum of 4096 bytes and 300 commands allocate 12000. The old contents may go, as the whole
	// list is written again from the start.
	if (static_cast<std::size_t>(submitCommandVBO.byteSize) < bytes)
		submitCommandVBO.New(static_cast<GLsizeiptr>(std::max<std::size_t>(bytes * 2, 4096)), GL_STREAM_DRAW);
	submitCommandVBO.SetBufferSubData(0, static_cast<GLsizeiptr>(bytes), cmds);
	submitCommandVBO.Unbind();
	DrawIndirect(mode, submitCommandVBO, 0, count);
}

void CModelVAOBuffers::DrawImmediate(std::uint32_t mode, const SDrawElementsIndirectCommand& cmd, std::uint32_t slot)
{
	// Each slot has its own command record, so slot 3 writes at byte 60 and leaves the commands of
	// other slots alone. The slot must be below ImmediateRingRecords.
	const std::size_t offset = std::size_t(slot) * sizeof(SDrawElementsIndirectCommand);
	immediateCommandVBO.Bind();
	immediateCommandVBO.SetBufferSubData(static_cast<GLintptr>(offset), CommandStride, &cmd);
	immediateCommandVBO.Unbind();
	DrawIndirect(mode, immediateCommandVBO, offset, 1);
}

std::unique_ptr<IModelVAOBuffers> CreateModelVAOBuffers()
{
	// Null means that this GL cannot hold the geometry; the drawing functions below test for it
	// and then draw nothing.
	if (!VAO::IsSupported() || !VBO::IsSupported(GL_ARRAY_BUFFER))
		return nullptr;
	return std::make_unique<CModelVAOBuffers>();
}

CModelVAOBuffers* GetModelVAOBuffers()
{
	if (!S3DModelVAO::HasInstance())
		return nullptr;
	// The downcast holds only while the instance's buffers come from CreateModelVAOBuffers. A null
	// pointer passes through it as null.
	return static_cast<CModelVAOBuffers*>(S3DModelVAO::GetInstance().GetBuffers());
}

namespace model_vao_gl {
void Bind(const S3DModelVAO& vao)
{
	if (const IModelVAOBuffers* buffers = vao.GetBuffers(); buffers != nullptr)
		static_cast<const CModelVAOBuffers&>(*buffers).modelVAO.Bind();
}

void Unbind(const S3DModelVAO& vao)
{
	if (const IModelVAOBuffers* buffers = vao.GetBuffers(); buffers != nullptr)
		static_cast<const CModelVAOBuffers&>(*buffers).modelVAO.Unbind();
}

void BindLegacyVertexAttribsAndVBOs(const S3DModelVAO& vao)
{
	const IModelVAOBuffers* buffers = vao.GetBuffers();
	if (buffers == nullptr)
		return;
	const auto& b = static_cast<const CModelVAOBuffers&>(*buffers);
	// Bound before the pointer calls, which capture the vertex buffer. The offsets repeat those of
	// VertexAttribs and must change along with them.
	b.vertexVBO.Bind(GL_ARRAY_BUFFER);
	b.indexVBO.Bind(GL_ELEMENT_ARRAY_BUFFER);
	glEnableClientState(GL_VERTEX_ARRAY);
	glVertexPointer(3, GL_FLOAT, VertexStride, b.vertexVBO.GetPtr(0));
	glEnableClientState(GL_NORMAL_ARRAY);
	glNormalPointer(GL_FLOAT, VertexStride, b.vertexVBO.GetPtr(12));
	// both coordinate pairs, then the tangents
	struct SUnitArray {
		GLenum unit;
		GLint size;
		GLintptr offset;
	};
	// The four-component attribute at 48 is split into two pairs, the second at 48 + 2 * 4 = 56.
	// The client unit is selected first, because the texture coordinate calls act on the active
	// one.
	for (const SUnitArray& u : {SUnitArray{GL_TEXTURE0, 2, 48}, SUnitArray{GL_TEXTURE1, 2, 56},
	                            SUnitArray{GL_TEXTURE5, 3, 24}, SUnitArray{GL_TEXTURE6, 3, 36}}) {
		glClientActiveTexture(u.unit);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glTexCoordPointer(u.size, GL_FLOAT, VertexStride, b.vertexVBO.GetPtr(u.offset));
	}
}

void UnbindLegacyVertexAttribsAndVBOs(const S3DModelVAO& vao)
{
	const IModelVAOBuffers* buffers = vao.GetBuffers();
	if (buffers == nullptr)
		return;
	const auto& b = static_cast<const CModelVAOBuffers&>(*buffers);
	// Going backwards leaves GL_TEXTURE0 as the active client unit, which is the GL default.
	for (const GLenum unit : {GL_TEXTURE6, GL_TEXTURE5, GL_TEXTURE1, GL_TEXTURE0}) {
		glClientActiveTexture(unit);
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	}
	glDisableClientState(GL_VERTEX_ARRAY);
	glDisableClientState(GL_NORMAL_ARRAY);
	b.indexVBO.Unbind();
	b.vertexVBO.Unbind();
}

bool AddToSubmission(S3DModelVAO& vao, const CUnit* unit)
{
	if (unit == nullptr || unit->model == nullptr)
		return false;
	const S3DModel* m = unit->model;
	// The model must have passed ProcessIndicies: an indxStart still at -1 would convert to
	// 4294967295. Two transform offsets are passed, the unit's own pose and the bind pose of its
	// model.
	return vao.EmplaceInstance(static_cast<std::uint32_t>(m->indxStart), static_cast<std::uint32_t>(m->indxCount),
	                           transformsUploader.GetElemOffset(unit), static_cast<std::uint32_t>(unit->team),
	                           static_cast<std::uint32_t>(m->numPieces), modelUniformsStorage.GetObjOffset(unit),
	                           transformsUploader.GetElemOffset(m));
}

bool AddToSubmission(S3DModelVAO& vao, const CFeature* feature)
{
	if (feature == nullptr || feature->model == nullptr)
		return false;
	// Works as for units, with the pose, team and uniforms taken from the feature.
	const S3DModel* m = feature->model;
	return vao.EmplaceInstance(static_cast<std::uint32_t>(m->indxStart), static_cast<std::uint32_t>(m->indxCount),
	                           transformsUploader.GetElemOffset(feature), static_cast<std::uint32_t>(feature->team),
	                           static_cast<std::uint32_t>(m->numPieces), modelUniformsStorage.GetObjOffset(feature),
	                           transformsUploader.GetElemOffset(m));
}

bool AddToSubmission(S3DModelVAO& vao, const S3DModel* model, std::uint32_t teamIndex)
{
	if (model == nullptr)
		return false;
	// Without an object there is no separate pose, so the model's own transforms serve as both
	// pose and bind pose, and the uniform offset is 0.
	const std::uint64_t offset = transformsUploader.GetElemOffset(model);
	return vao.EmplaceInstance(static_cast<std::uint32_t>(model->indxStart),
	                           static_cast<std::uint32_t>(model->indxCount), offset, teamIndex,
	                           static_cast<std::uint32_t>(model->numPieces), 0, offset);
}

bool AddToSubmission(S3DModelVAO& vao, const UnitDef* unitDef, std::uint32_t teamIndex)
{
	// LoadModel is asked on each call, and a null definition is treated like one without a model.
	const S3DModel* model = (unitDef != nullptr) ? unitDef->LoadModel() : nullptr;
	if (model == nullptr)
		return false;
	return vao.EmplaceInstance(static_cast<std::uint32_t>(model->indxStart),
	                           static_cast<std::uint32_t>(model->indxCount), transformsUploader.GetElemOffset(unitDef),
	                           teamIndex, static_cast<std::uint32_t>(model->numPieces), 0,
	                           transformsUploader.GetElemOffset(model));
}

void Submit(S3DModelVAO& vao, std::uint32_t mode, bool bindVAO)
{
	// Has to run before the commands and instances are read, as it is what prepares them.
	vao.BuildSubmission();
	auto* b = static_cast<CModelVAOBuffers*>(vao.GetBuffers());
	const std::vector<SDrawElementsIndirectCommand>& commands = vao.GetSubmitCommands();
	if (b != nullptr && !commands.empty()) {
		const std::vector<SInstanceData>& instances = vao.GetSubmitInstances();
		// Batch instances start at record 0, and all of them must be written before the draw that
		// reads them.
		b->WriteInstances(0, instances.data(), instances.size());
		if (bindVAO)
			Bind(vao);
		b->MultiDraw(mode, commands.data(), commands.size());
		if (bindVAO)
			Unbind(vao);
	}
	// Runs even when nothing could be drawn, so that instances do not pile up from one submission
	// to the next.
	vao.ClearSubmission();
}

} // namespace model_vao_gl

namespace {
/// The one draw of SubmitImmediately once the instance is known.
bool DrawOneInstance(S3DModelVAO& vao, const S3DModel* model, std::uint64_t transformOffset,
                     std::uint64_t uniformOffset, std::uint32_t teamIndex, std::uint32_t mode, bool bindVAO)
{
	// An instance without a transform offset is refused, as the draw would have no valid pose to
	// read.
	if (model == nullptr || transformOffset >= S3DModelVAO::NoOffset)
		return false;
	// Team index and piece count keep only their low 16 bits, so a team index of 65537 would be
	// stored as 1.
	const SInstanceData instance{
	    .transformOffset = Offset32(transformOffset),
	    .uniformOffset = static_cast<std::uint32_t>(uniformOffset),
	    .teamIndex = static_cast<std::uint16_t>(teamIndex & 0xFFFFu),
	    .pieceCount = static_cast<std::uint16_t>(std::uint32_t(model->numPieces) & 0xFFFFu),
	    .bindPoseOffset = Offset32(transformsUploader.GetElemOffset(model)),
	};
	// The slot is taken before the buffers are tested, so it is used up even without them; the
	// call then returns true although nothing is drawn.
	const std::uint32_t slot = vao.TakeImmediateSlot();
	auto* b = static_cast<CModelVAOBuffers*>(vao.GetBuffers());
	if (b == nullptr)
		return true;
	// Immediate records lie behind the InstanceSubmitRecords reserved for Submit, so a single draw
	// does not overwrite a batch.
	const std::uint32_t record = S3DModelVAO::InstanceSubmitRecords + slot;
	b->WriteInstances(record, &instance, 1);
	// baseInstance makes the instance attribute read the record just written. baseVertex stays 0
	// because the stored indices are already absolute.
	const SDrawElementsIndirectCommand cmd{
	    .count = static_cast<std::uint32_t>(model->indxCount),
	    .instanceCount = 1,
	    .firstIndex = static_cast<std::uint32_t>(model->indxStart),
	    .baseVertex = 0,
	    .baseInstance = record,
	};
	if (bindVAO)
		model_vao_gl::Bind(vao);
	b->DrawImmediate(mode, cmd, slot);
	if (bindVAO)
		model_vao_gl::Unbind(vao);
	return true;
}
} // namespace

namespace model_vao_gl {
bool SubmitImmediately(S3DModelVAO& vao, const S3DModel* model, std::uint32_t teamIndex, std::uint32_t mode,
                       bool bindVAO)
{
	// Tested here as well as in DrawOneInstance, because the transform offset is looked up from
	// the model before that call begins.
	if (model == nullptr)
		return false;
	return DrawOneInstance(vao, model, transformsUploader.GetElemOffset(model), 0, teamIndex, mode, bindVAO);
}

bool SubmitImmediately(S3DModelVAO& vao, const CUnit* unit, std::uint32_t mode, bool bindVAO)
{
	if (unit == nullptr || unit->model == nullptr)
		return false;
	// Unlike a bare model, a unit has uniforms of its own, so their offset goes along with its
	// pose and team.
	return DrawOneInstance(vao, unit->model, transformsUploader.GetElemOffset(unit),
	                       modelUniformsStorage.GetObjOffset(unit), static_cast<std::uint32_t>(unit->team), mode,
	                       bindVAO);
}

bool SubmitImmediately(S3DModelVAO& vao, const CFeature* feature, std::uint32_t mode, bool bindVAO)
{
	if (feature == nullptr || feature->model == nullptr)
		return false;
	return DrawOneInstance(vao, feature->model, transformsUploader.GetElemOffset(feature),
	                       modelUniformsStorage.GetObjOffset(feature), static_cast<std::uint32_t>(feature->team), mode,
	                       bindVAO);
}

bool SubmitImmediately(S3DModelVAO& vao, const UnitDef* unitDef, std::uint32_t teamIndex, std::uint32_t mode,
                       bool bindVAO)
{
	const S3DModel* model = (unitDef != nullptr) ? unitDef->LoadModel() : nullptr;
	if (model == nullptr)
		return false;
	// The pose comes from the definition, while DrawOneInstance looks up the bind pose from the
	// model. A definition has no uniforms here, hence the 0.
	return DrawOneInstance(vao, model, transformsUploader.GetElemOffset(unitDef), 0, teamIndex, mode, bindVAO);
}
} // namespace model_vao_gl
