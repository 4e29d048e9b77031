/*
 * Validates and issues OpenGL draws over up to three attached buffers: vertex, instance and index.
 * DrawArrays and DrawElements pass through DrawCheck, which resolves the optional arguments, tests
 * them against the buffer sizes and has CondInitVAO build the GL vertex array if needed.
 * AddToSubmission uses the same check, then queues one indirect command per model, and Submit
 * draws the queue in a single call. Submit builds nothing itself, so it depends on a vertex array
 * left by an earlier check. The checks count on SolLuaError not returning.
 */
#include "LuaUnsynced/LuaVAOImpl.h"

#include "LuaUnsynced/LuaBoundTypes.h"
#include "LuaUnsynced/LuaVBOImpl.h"
#include "Rendering/GL/VBO.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>
#include <limits>

using LuaUtils::SolLuaError;

namespace {
// Zero stands for no buffer, as GL gives no buffer object that name. CondInitVAO compares these
// names to notice a replaced buffer.
std::uint32_t NameOf(const std::shared_ptr<LuaVBOImpl>& vbo)
{
	return (vbo != nullptr && vbo->buffer != nullptr) ? vbo->buffer->bufferId : 0;
}

/// Sets up the attributes of one buffer; widens [minId, maxId] by the ids met.
void SetupAttribs(const LuaVBOImpl& vbo, GLuint divisor, std::uint32_t& minId, std::uint32_t& maxId)
{
	// The attribute calls record whichever buffer is bound to GL_ARRAY_BUFFER, so the caller must
	// bind this one first.
	for (const auto& [id, def] : vbo.attribDefsInOrder) {
		const auto index = static_cast<GLuint>(id);
		glEnableVertexAttribArray(index);
		// GL takes the byte offset into the bound buffer in the form of a pointer.
		const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(def.pointer));
		if (def.normalized != 0 || def.type == GL_FLOAT)
			glVertexAttribPointer(index, def.size, def.type, def.normalized != 0 ? GL_TRUE : GL_FALSE,
			                      static_cast<GLsizei>(vbo.elementSizeInBytes), pointer);
		else
			glVertexAttribIPointer(index, def.size, def.type, static_cast<GLsizei>(vbo.elementSizeInBytes), pointer);
		// Divisor 0 advances the attribute per vertex, 1 per instance.
		glVertexAttribDivisor(index, divisor);
		minId = std::min<std::uint32_t>(minId, index);
		maxId = std::max<std::uint32_t>(maxId, index);
	}
}

// Accepts 0 to 6 (points to triangle fan) and 10 to 14 (adjacency types and patches). The gap, 7
// to 9, holds the quads and polygons removed from the core profile.
bool IsPrimitiveValid(std::uint32_t mode)
{
	return mode <= GL_TRIANGLE_FAN || (mode >= GL_LINES_ADJACENCY && mode <= GL_PATCHES);
}

// Null covers both a missing object and an object without a model; GetDrawIndices reports the two
// alike.
const S3DModel* ModelOf(LuaVAOImpl::EObjectKind kind, std::int32_t id)
{
	const auto uid = static_cast<std::uint32_t>(id);
	switch (kind) {
	case LuaVAOImpl::EObjectKind::Unit: {
		// As unsigned, a negative id becomes huge (-1 is 4294967295), so one comparison rejects
		// both ends of the range.
		if (uid >= static_cast<std::uint32_t>(unitHandler->MaxUnits()))
			return nullptr;
		const CUnit* unit = unitHandler->GetUnit(id);
		return unit != nullptr ? unit->model : nullptr;
	}
	case LuaVAOImpl::EObjectKind::Feature: {
		const CFeature* feature = id >= 0 ? featureHandler->GetFeature(id) : nullptr;
		return feature != nullptr ? feature->model : nullptr;
	}
	case LuaVAOImpl::EObjectKind::UnitDef: {
		const UnitDef* def = unitDefHandler->GetUnitDefByID(id);
		return def != nullptr ? def->model : nullptr;
	}
	case LuaVAOImpl::EObjectKind::FeatureDef: {
		const FeatureDef* def = featureDefHandler->GetFeatureDefByID(id);
		return def != nullptr ? def->model : nullptr;
	}
	}
	return nullptr;
}

const char* KindName(LuaVAOImpl::EObjectKind kind)
{
	switch (kind) {
	case LuaVAOImpl::EObjectKind::Unit:
		return "UnitID";
	case LuaVAOImpl::EObjectKind::Feature:
		return "FeatureID";
	case LuaVAOImpl::EObjectKind::UnitDef:
		return "UnitDefID";
	case LuaVAOImpl::EObjectKind::FeatureDef:
		return "FeatureDefID";
	}
	return "";
}

/// Enables primitive restart for a draw and disables it on every way out.
class CScopedRestart {
public:
	explicit CScopedRestart(std::uint32_t index)
	{
		glEnable(GL_PRIMITIVE_RESTART);
		glPrimitiveRestartIndex(index);
	}
	~CScopedRestart() { glDisable(GL_PRIMITIVE_RESTART); }
	// A copy's destructor would switch restart off while the first object still needs it.
	CScopedRestart(const CScopedRestart&) = delete;
	CScopedRestart& operator=(const CScopedRestart&) = delete;
};
} // namespace

LuaVAOImpl::LuaVAOImpl() = default;

LuaVAOImpl::~LuaVAOImpl()
{
	Delete();
}

bool LuaVAOImpl::Supported()
{
	// Worked out on the first call and then kept, so GL::ext must be filled in before that call.
	static const bool supported = VBO::IsSupported(GL_ARRAY_BUFFER) && VAO::IsSupported() &&
	                              GL::ext.ARB_instanced_arrays && GL::ext.ARB_draw_elements_base_vertex &&
	                              GL::ext.ARB_multi_draw_indirect;
	return supported;
}

// May be called repeatedly, since emptied pointers are skipped. Afterwards the slots accept
// buffers again and the next check builds a new vertex array. Queued commands are not touched.
void LuaVAOImpl::Delete()
{
	vertexBuffer.reset();
	instanceBuffer.reset();
	indexBuffer.reset();
	if (glVertexArray != nullptr)
		glVertexArray->Delete();
	glVertexArray.reset();
}

// A slot takes one buffer and stays taken until Delete. The buffer must have the slot's target and
// already be defined.
void LuaVAOImpl::AttachBufferImpl(const std::shared_ptr<LuaVBOImpl>& vbo, std::shared_ptr<LuaVBOImpl>& slot,
                                  std::uint32_t target)
{
	if (slot != nullptr)
		SolLuaError("[LuaVAOImpl::%s] LuaVBO already attached", "AttachBufferImpl");
	if (vbo->bufferTarget != target)
		SolLuaError("[LuaVAOImpl::%s] LuaVBO should have been created with [%u] target, got [%u] target instead",
		            "AttachBufferImpl", target, vbo->bufferTarget);
	if (vbo->buffer == nullptr)
		SolLuaError("[LuaVAOImpl::%s] LuaVBO is invalid. Did you sucessfully call vbo:Define()?", "AttachBufferImpl");
	slot = vbo;
	// Attribute ids can clash only once both buffers are present, so the test runs with whichever
	// comes second and the order of attaching doesn't matter. Vertex ids 0 and 1 with instance ids
	// 1 and 2 fail on 1.
	if (vertexBuffer == nullptr || instanceBuffer == nullptr)
		return;
	for (const auto& [id, def] : vertexBuffer->attribDefsInOrder)
		if (instanceBuffer->bufferAttribDefs.contains(id))
			SolLuaError("[LuaVAOImpl::%s] Vertex and Instance LuaVBO have defined a duplicate attribute [%d]",
			            "AttachBufferImpl", id);
}

void LuaVAOImpl::AttachVertexBuffer(const std::shared_ptr<LuaVBOImpl>& vbo)
{
	AttachBufferImpl(vbo, vertexBuffer, GL_ARRAY_BUFFER);
}

void LuaVAOImpl::AttachInstanceBuffer(const std::shared_ptr<LuaVBOImpl>& vbo)
{
	AttachBufferImpl(vbo, instanceBuffer, GL_ARRAY_BUFFER);
}

void LuaVAOImpl::AttachIndexBuffer(const std::shared_ptr<LuaVBOImpl>& vbo)
{
	AttachBufferImpl(vbo, indexBuffer, GL_ELEMENT_ARRAY_BUFFER);
}

// The slots share the LuaVBOImpl, not the GL buffer inside it, which can be gone by the time of a
// draw. Hence the repeat of the test made on attaching. Empty slots pass.
void LuaVAOImpl::CheckAttachedBuffersValid() const
{
	for (const std::shared_ptr<LuaVBOImpl>* slot : {&vertexBuffer, &instanceBuffer, &indexBuffer})
		if (*slot != nullptr && (*slot)->buffer == nullptr)
			SolLuaError("[LuaVAOImpl::%s] LuaVBO is invalid. Did you sucessfully call vbo:Define()?", "DrawCheck");
}

// Keeps the built array only if all three slots are filled and their buffer names match those it
// was built from. With a slot empty it rebuilds on each call.
void LuaVAOImpl::CondInitVAO()
{
	if (glVertexArray != nullptr && vertexBuffer != nullptr && instanceBuffer != nullptr && indexBuffer != nullptr &&
	    NameOf(vertexBuffer) == builtVertexName && NameOf(instanceBuffer) == builtInstanceName &&
	    NameOf(indexBuffer) == builtIndexName)
		return;
	if (glVertexArray != nullptr)
		glVertexArray->Delete();
	glVertexArray = std::make_unique<VAO>();
	glVertexArray->Bind();
	if (vertexBuffer != nullptr) {
		vertexBuffer->buffer->Bind(GL_ARRAY_BUFFER);
		builtVertexName = NameOf(vertexBuffer);
	}
	if (indexBuffer != nullptr) {
		// The element buffer binding is part of the vertex array's state, so it must be made while
		// the array is bound.
		indexBuffer->buffer->Bind(GL_ELEMENT_ARRAY_BUFFER);
		builtIndexName = NameOf(indexBuffer);
	}
	// The range starts inverted so that the first id met sets both ends. With no attributes it
	// stays inverted and the loop at the end does nothing.
	std::uint32_t minId = std::numeric_limits<std::uint32_t>::max();
	std::uint32_t maxId = 0;
	if (vertexBuffer != nullptr)
		SetupAttribs(*vertexBuffer, 0, minId, maxId);
	if (instanceBuffer != nullptr) {
		// The vertex attributes have already recorded their buffer, so unbinding it here doesn't
		// affect them.
		if (vertexBuffer != nullptr)
			vertexBuffer->buffer->Unbind();
		instanceBuffer->buffer->Bind(GL_ARRAY_BUFFER);
		builtInstanceName = NameOf(instanceBuffer);
		SetupAttribs(*instanceBuffer, 1, minId, maxId);
	}
	// The vertex array is unbound before the buffers; the other way round, unbinding the index
	// buffer would remove it from the array.
	glVertexArray->Unbind();
	for (const std::shared_ptr<LuaVBOImpl>* slot : {&vertexBuffer, &instanceBuffer, &indexBuffer})
		if (*slot != nullptr && (*slot)->buffer->isBound)
			(*slot)->buffer->Unbind();
	// Resets the attribute state outside the array for the whole range: ids 0 and 3 also cover 1
	// and 2. The 64-bit counter can pass the largest 32-bit id, so the loop ends.
	for (std::uint64_t id = minId; id <= maxId; ++id) {
		glVertexAttribDivisor(static_cast<GLuint>(id), 0);
		glDisableVertexAttribArray(static_cast<GLuint>(id));
	}
}

// Turns the optional arguments into final draw values or raises an error. CondInitVAO comes last,
// so a refused request doesn't rebuild the vertex array.
LuaVAOImpl::DrawValues LuaVAOImpl::DrawCheck(std::uint32_t mode, const DrawCheckType& p, bool indexed)
{
	CheckAttachedBuffersValid();
	DrawValues v;
	if (vertexBuffer != nullptr)
		vertexBuffer->UpdateModelsVBOElementCount();
	v.first = std::max(p.first.value_or(0), 0);
	if (indexed) {
		if (indexBuffer == nullptr)
			SolLuaError("[LuaVAOImpl::%s]: No index buffer is attached. Did you succesfully call "
			            "vao:AttachIndexBuffer()?",
			            "DrawCheck");
		indexBuffer->UpdateModelsVBOElementCount();
		v.baseVertex = std::max(p.baseVertex.value_or(0), 0);
		const std::uint32_t elements = indexBuffer->elementsCount;
		// Without a drawCount the draw runs from first to the end: 100 elements with first 30 give
		// 70. In 64 bits, first 120 gives -20 and is refused below instead of wrapping round.
		const std::int64_t count =
		    p.drawCount ? std::int64_t(*p.drawCount) : std::int64_t(elements) - std::int64_t(v.first);
		if (count <= 0)
			SolLuaError("[LuaVAOImpl::%s]: Non-positive number of draw elements %d is requested", "DrawCheck",
			            static_cast<std::int32_t>(count - (p.drawCount ? v.first : 0)));
		v.drawCount = static_cast<std::int32_t>(count);
		// Testing first beforehand keeps the subtraction from wrapping, and no sum can overflow.
		// With 100 elements and first 30, a count of 71 exceeds 70 and fails.
		if (static_cast<std::uint32_t>(v.first) > elements ||
		    static_cast<std::uint32_t>(v.drawCount) > elements - static_cast<std::uint32_t>(v.first))
			SolLuaError("[LuaVAOImpl::%s]: Requested number of elements %d with offset %d exceeds buffer size %u",
			            "DrawCheck", v.drawCount, v.first, elements);
	} else if (vertexBuffer != nullptr) {
		const std::uint32_t elements = vertexBuffer->elementsCount;
		// The default may wrap when first lies past the end, but the next test refuses that case.
		// It also refuses a negative drawCount, which is huge as unsigned. Zero is accepted here,
		// unlike in an indexed draw.
		v.drawCount = p.drawCount.value_or(static_cast<std::int32_t>(elements - static_cast<std::uint32_t>(v.first)));
		if (static_cast<std::uint32_t>(v.first) > elements ||
		    static_cast<std::uint32_t>(v.drawCount) > elements - static_cast<std::uint32_t>(v.first))
			SolLuaError("[LuaVAOImpl::%s]: Requested number of vertices %d with offset %d exceeds buffer size %u",
			            "DrawCheck", v.drawCount, v.first, elements);
	} else {
		// With no vertex buffer there is no size to derive a count from.
		if (!p.drawCount)
			SolLuaError("[LuaVAOImpl::%s]: In case vertex buffer is not attached, the drawCount param should be set "
			            "explicitly",
			            "DrawCheck");
		v.drawCount = *p.drawCount;
	}
	// Reads instanceBuffer, so it may be called only where that is known to be set, as both uses
	// below ensure.
	const auto instancesError = [this](std::int32_t count, std::int32_t base) {
		SolLuaError("[LuaVAOImpl::%s]: Requested number of instances %d with offset %d exceeds buffer size %u",
		            "DrawCheck", count, base, instanceBuffer->elementsCount);
	};
	// A positive base needs a positive instance count. With 10 instance elements and base 4, a
	// count of 7 exceeds the 6 left and fails. Without an instance buffer there is no upper limit.
	if (p.baseInstance) {
		v.baseInstance = std::max(*p.baseInstance, 0);
		v.instanceCount = std::max(p.instanceCount.value_or(0), 0);
		if (p.instanceCount.value_or(0) > 0) {
			const std::uint32_t elements = instanceBuffer != nullptr ? instanceBuffer->elementsCount : 0;
			if (instanceBuffer != nullptr &&
			    (static_cast<std::uint32_t>(v.baseInstance) > elements ||
			     static_cast<std::uint32_t>(v.instanceCount) > elements - static_cast<std::uint32_t>(v.baseInstance)))
				instancesError(v.instanceCount, v.baseInstance);
		} else if (*p.baseInstance > 0) {
			SolLuaError("[LuaVAOImpl::%s]: Requested baseInstance [%d] and but zero instance count", "DrawCheck",
			            *p.baseInstance);
		}
	} else if (p.instanceCount) {
		v.instanceCount = std::max(*p.instanceCount, 0);
		if (v.instanceCount > 0 && instanceBuffer != nullptr &&
		    static_cast<std::uint32_t>(v.instanceCount) > instanceBuffer->elementsCount)
			instancesError(v.instanceCount, 0);
	}
	if (!IsPrimitiveValid(mode))
		SolLuaError("[LuaVAOImpl::%s]: Using deprecated or incorrect primitive type (%d)", "CheckDrawPrimitiveType",
		            static_cast<std::int32_t>(mode));
	CondInitVAO();
	return v;
}

void LuaVAOImpl::DrawArrays(std::uint32_t mode, const DrawCheckType& params)
{
	const DrawValues v = DrawCheck(mode, params, false);
	glVertexArray->Bind();
	// An instance count of zero selects the plain, non-instanced call; it doesn't mean that
	// nothing is drawn.
	if (v.instanceCount == 0)
		glDrawArrays(mode, v.first, v.drawCount);
	else if (v.baseInstance < 1)
		glDrawArraysInstanced(mode, v.first, v.drawCount, v.instanceCount);
	else
		glDrawArraysInstancedBaseInstance(mode, v.first, v.drawCount, v.instanceCount,
		                                  static_cast<GLuint>(v.baseInstance));
	glVertexArray->Unbind();
}

void LuaVAOImpl::DrawElements(std::uint32_t mode, const DrawCheckType& params)
{
	const DrawValues v = DrawCheck(mode, params, true);
	// The index type is that of the index buffer's first attribute, or unsigned short if it
	// defines none.
	const GLenum type =
	    indexBuffer->attribDefsInOrder.empty() ? GL_UNSIGNED_SHORT : indexBuffer->attribDefsInOrder.front().second.type;
	// GL wants a byte offset: first 30 with 2-byte indices becomes 60.
	const void* offset =
	    reinterpret_cast<const void*>(static_cast<std::uintptr_t>(v.first) * indexBuffer->elementSizeInBytes);
	// Declared before the draw calls, so restart stays enabled through them and ends with the
	// function.
	const CScopedRestart restart(indexBuffer->restartIndex);
	glVertexArray->Bind();
	if (v.instanceCount == 0) {
		if (v.baseVertex == 0)
			glDrawElements(mode, v.drawCount, type, offset);
		else
			glDrawElementsBaseVertex(mode, v.drawCount, type, offset, v.baseVertex);
	} else if (v.baseInstance <= 0) {
		if (v.baseVertex == 0)
			glDrawElementsInstanced(mode, v.drawCount, type, offset, v.instanceCount);
		else
			glDrawElementsInstancedBaseVertex(mode, v.drawCount, type, offset, v.instanceCount, v.baseVertex);
	} else {
		glDrawElementsInstancedBaseVertexBaseInstance(mode, v.drawCount, type, offset, v.instanceCount, v.baseVertex,
		                                              static_cast<GLuint>(v.baseInstance));
	}
	glVertexArray->Unbind();
}

// Finds the range a model occupies in the shared index buffer. If that buffer exists, the range
// must end within the uploaded part: start 900 and count 200 fail with 1000 indices uploaded.
SIndexAndCount LuaVAOImpl::GetDrawIndices(EObjectKind kind, std::int32_t id)
{
	const S3DModel* model = ModelOf(kind, id);
	// A model whose indices never reached the shared buffer would point the draw outside it.
	const bool uploaded = model != nullptr && model->indxStart >= 0 &&
	                      (!S3DModelVAO::HasInstance() ||
	                       std::uint64_t(model->indxStart) + std::uint64_t(std::max(model->indxCount, 0)) <=
	                           S3DModelVAO::GetInstance().indicesUploaded);
	if (!uploaded)
		SolLuaError("[LuaUtils::%s] Non-existing %s (%d) is supplied", "GetDrawIndicesImpl", KindName(kind), id);
	return SIndexAndCount{static_cast<std::uint32_t>(model->indxStart), static_cast<std::uint32_t>(model->indxCount)};
}

std::size_t LuaVAOImpl::AddToSubmission(EObjectKind kind, const std::vector<std::int32_t>& ids)
{
	DrawCheckType params;
	// Each command reads its own instance element, so an attached instance buffer must hold the
	// old and new commands together: 3 queued and 2 added need 5.
	params.instanceCount = static_cast<std::int32_t>(submitCmds.size() + ids.size());
	// Also ensures that an index buffer is attached and builds the vertex array that Submit will
	// use.
	DrawCheck(GL_TRIANGLES, params, true);
	for (const std::int32_t id : ids) {
		const SIndexAndCount where = GetDrawIndices(kind, id);
		// One instance per command, with a base instance equal to the command's position, so
		// command 3 reads instance element 3.
		submitCmds.push_back(SDrawElementsIndirectCommand{where.indxCount, 1, where.indxStart, 0, nextBaseInstance++});
	}
	return submitCmds.size() - ids.size();
}

// Fills the gap with the last command, so order isn't kept: removing position 1 from A, B, C, D
// leaves A, D, C. D then reads instance element 1, and a script must move its instance data to
// match.
void LuaVAOImpl::RemoveFromSubmission(std::int32_t position)
{
	if (position < 0 || static_cast<std::size_t>(position) >= submitCmds.size())
		SolLuaError("[LuaVAOImpl::%s] wrong submitCmds index [%d]", "RemoveFromSubmission", position);
	submitCmds[static_cast<std::size_t>(position)] = submitCmds.back();
	submitCmds.pop_back();
	for (std::size_t i = 0; i < submitCmds.size(); ++i)
		submitCmds[i].baseInstance = static_cast<std::uint32_t>(i);
	// Keeps the rule that the next base instance equals the queue's length.
	nextBaseInstance = static_cast<std::uint32_t>(submitCmds.size());
}

void LuaVAOImpl::ClearSubmission()
{
	submitCmds.clear();
	nextBaseInstance = 0;
}

// The queue is kept after drawing, so the same batch can be submitted again until it is changed or
// cleared.
void LuaVAOImpl::Submit()
{
	// Without an index buffer or a built vertex array the commands would index nothing GL holds.
	CheckAttachedBuffersValid();
	if (indexBuffer == nullptr)
		SolLuaError("[LuaVAOImpl::%s]: No index buffer is attached. Did you succesfully call vao:AttachIndexBuffer()?",
		            "DrawCheck");
	// An empty queue, or no vertex array built yet, is not an error; nothing is drawn.
	if (glVertexArray == nullptr || submitCmds.empty())
		return;
	// The commands are read from client memory: a draw-indirect buffer left bound would turn
	// their address into an offset into that buffer.
	GLint indirect = 0;
	glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &indirect);
	if (indirect != 0)
		glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
	const CScopedRestart restart(indexBuffer->restartIndex);
	glVertexArray->Bind();
	// Indices are read as 32-bit values, and the commands' start counts indices, not bytes.
	glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, submitCmds.data(),
	                            static_cast<GLsizei>(submitCmds.size()), sizeof(SDrawElementsIndirectCommand));
	glVertexArray->Unbind();
	// Puts back the caller's indirect buffer, so that state outside this draw is unchanged.
	if (indirect != 0)
		glBindBuffer(GL_DRAW_INDIRECT_BUFFER, static_cast<GLuint>(indirect));
}
