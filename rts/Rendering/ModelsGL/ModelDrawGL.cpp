// The fixed-function draws of model records and per-object pieces. GL thread only.
#include "Rendering/ModelsGL/ModelDrawGL.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/LocalModel.h"

#include <cstddef>
#include <vector>

namespace {
// Multiplies onto whichever GL matrix is current, so callers wrap it in a push and pop or the
// transform would carry over into the next draw.
void MultTransform(const Transform& tra)
{
	const CMatrix44f m = tra.ToMatrix();
	glMultMatrixf(m.m);
}
} // namespace

namespace model_draw_gl {
// Without a global store both this and the unbind do nothing, so a pair of calls stays balanced as
// long as the store is not created or destroyed in between.
void BindLegacyAttrVBOs()
{
	if (S3DModelVAO::HasInstance())
		model_vao_gl::BindLegacyVertexAttribsAndVBOs(S3DModelVAO::GetInstance());
}

void UnbindLegacyAttrVBOs()
{
	if (S3DModelVAO::HasInstance())
		model_vao_gl::UnbindLegacyVertexAttribsAndVBOs(S3DModelVAO::GetInstance());
}

// Binds nothing itself: the index and vertex buffers must already be bound through
// BindLegacyAttrVBOs.
void DrawIndexRange(std::uint32_t first, std::uint32_t count, std::uint32_t prim)
{
	const CModelVAOBuffers* buffers = GetModelVAOBuffers();
	if (count == 0 || buffers == nullptr)
		return;
	// With an index buffer bound, GL takes the pointer argument as a byte offset: first = 300
	// starts at byte 1200. Widening first before the multiplication keeps large offsets from
	// wrapping at 32 bits.
	glDrawElements(prim, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
	               buffers->indexVBO.GetPtr(static_cast<GLintptr>(std::size_t(first) * sizeof(std::uint32_t))));
}

void DrawPieceElements(const S3DModelPiece& piece, std::uint32_t prim)
{
	// NoIndex: the buffers never took the piece
	if (piece.indxCount == S3DModelPiece::NoIndex)
		return;
	DrawIndexRange(piece.indxStart, piece.indxCount, prim);
}

// With bind false the caller owns the binding, as DrawModelStatic does to share one bind between
// all its pieces.
void DrawPieceStatic(const S3DModelPiece& piece, bool bind, bool applyRestPose)
{
	if (!piece.HasGeometry())
		return;
	if (bind)
		BindLegacyAttrVBOs();
	if (applyRestPose) {
		glPushMatrix();
		MultTransform(piece.bposeTransform);
		DrawPieceElements(piece, GL_TRIANGLES);
		glPopMatrix();
	} else {
		DrawPieceElements(piece, GL_TRIANGLES);
	}
	if (bind)
		UnbindLegacyAttrVBOs();
}

void DrawPieceTreeStatic(const S3DModelPiece& root)
{
	BindLegacyAttrVBOs();
	const float3 reference = root.bposeTransform.t;
	// Each matrix is popped before the children are visited, so transforms do not nest: every
	// piece uses its own bposeTransform less the root's translation. With the root at height 10
	// and a child at 25, the child is drawn at 15. Only the translation is removed; the root's
	// rotation stays.
	const auto drawRec = [&reference](const auto& self, const S3DModelPiece* piece) -> void {
		Transform tra = piece->bposeTransform;
		tra.t -= reference;
		glPushMatrix();
		MultTransform(tra);
		// A piece without geometry draws nothing, yet its children are still visited below.
		if (piece->HasGeometry())
			DrawPieceElements(*piece, GL_TRIANGLES);
		glPopMatrix();
		for (const S3DModelPiece* child : piece->children)
			self(self, child);
	};
	drawRec(drawRec, &root);
	UnbindLegacyAttrVBOs();
}

void DrawModelStatic(const S3DModel& model)
{
	BindLegacyAttrVBOs();
	for (const S3DModelPiece* piece : model.pieceObjects)
		DrawPieceStatic(*piece, false, true);
	UnbindLegacyAttrVBOs();
}

void DrawLocalPiece(const LocalModelPiece& piece)
{
	// The same test runs again in DrawLocalPieceBound; making it here first spares a hidden or
	// empty piece the bind and unbind.
	if (!piece.scriptSetVisible || !piece.HasGeometry())
		return;
	BindLegacyAttrVBOs();
	DrawLocalPieceBound(piece);
	UnbindLegacyAttrVBOs();
}

void DrawLocalPieceBound(const LocalModelPiece& piece)
{
	if (!piece.scriptSetVisible || !piece.HasGeometry())
		return;
	glPushMatrix();
	glMultMatrixf(piece.GetModelSpaceMatrix().m);
	DrawPieceElements(*piece.original, GL_TRIANGLES);
	glPopMatrix();
}

void DrawLocalPieceLOD(const LocalModelPiece& piece, unsigned lod)
{
	if (!piece.scriptSetVisible || !piece.HasGeometry())
		return;
	const std::vector<unsigned>& lists = piece.GetLODDispLists();
	// A level past the end of the piece's lists counts as 0, which is never a valid display list
	// name, and so falls back to the index range.
	const unsigned list = (lod < lists.size()) ? lists[lod] : 0;
	glPushMatrix();
	glMultMatrixf(piece.GetModelSpaceMatrix().m);
	// A display list is called without binding the model buffers; only the fallback binds them,
	// separately for each piece.
	if (list != 0) {
		glCallList(list);
	} else {
		BindLegacyAttrVBOs();
		DrawPieceElements(*piece.original, GL_TRIANGLES);
		UnbindLegacyAttrVBOs();
	}
	glPopMatrix();
}

void DrawLocalModel(const LocalModel& model)
{
	// one bind for the whole model: a software renderer validates every array
	// pointer again after each bind, which cost more than the pieces' draws
	bool any = false;
	for (const LocalModelPiece& piece : model.pieces)
		any = any || (piece.scriptSetVisible && piece.HasGeometry());
	if (!any)
		return;
	BindLegacyAttrVBOs();
	for (const LocalModelPiece& piece : model.pieces)
		DrawLocalPieceBound(piece);
	UnbindLegacyAttrVBOs();
}

void DrawLocalModelLOD(const LocalModel& model, unsigned lod)
{
	// Levels count from 0, so with 3 levels lod may be 0 to 2, and 3 draws nothing.
	if (lod >= model.luaMaterialData.GetLODCount())
		return;
	for (const LocalModelPiece& piece : model.pieces)
		DrawLocalPieceLOD(piece, lod);
}
} // namespace model_draw_gl
