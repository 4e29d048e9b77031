// The fixed-function draws of model records and per-object pieces: index
// ranges of the global model buffers under the GL matrix stack of the
// compatibility profile. GL thread only.
#include "Rendering/GL/myGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/LocalModel.h"

namespace {
void MultTransform(const Transform& tra)
{
	const CMatrix44f m = tra.ToMatrix();
	glMultMatrixf(m.m);
}
} // namespace

void S3DModelHelpers::BindLegacyAttrVBOs()
{
	if (S3DModelVAO::HasInstance())
		S3DModelVAO::GetInstance().BindLegacyVertexAttribsAndVBOs();
}

void S3DModelHelpers::UnbindLegacyAttrVBOs()
{
	if (S3DModelVAO::HasInstance())
		S3DModelVAO::GetInstance().UnbindLegacyVertexAttribsAndVBOs();
}

void S3DModelPiece::DrawElements(std::uint32_t prim) const
{
	// NoIndex: the buffers never took the piece
	if (indxCount == 0 || indxCount == NoIndex || !S3DModelVAO::HasInstance())
		return;
	S3DModelVAO::GetInstance().DrawElements(prim, indxStart, indxCount);
}

void S3DModelPiece::DrawShatterElements(std::uint32_t first, std::uint32_t count, std::uint32_t prim)
{
	if (count == 0 || !S3DModelVAO::HasInstance())
		return;
	S3DModelVAO::GetInstance().DrawElements(prim, first, count);
}

void S3DModelPiece::DrawStaticLegacy(bool bind, bool applyRestPose) const
{
	if (!HasGeometry())
		return;
	if (bind)
		S3DModelHelpers::BindLegacyAttrVBOs();
	if (applyRestPose) {
		glPushMatrix();
		MultTransform(bposeTransform);
		DrawElements(GL_TRIANGLES);
		glPopMatrix();
	} else {
		DrawElements(GL_TRIANGLES);
	}
	if (bind)
		S3DModelHelpers::UnbindLegacyAttrVBOs();
}

void S3DModelPiece::DrawStaticLegacyRec() const
{
	S3DModelHelpers::BindLegacyAttrVBOs();
	const float3 reference = bposeTransform.t;
	const auto drawRec = [&reference](const auto& self, const S3DModelPiece* piece) -> void {
		Transform tra = piece->bposeTransform;
		tra.t -= reference;
		glPushMatrix();
		MultTransform(tra);
		if (piece->HasGeometry())
			piece->DrawElements(GL_TRIANGLES);
		glPopMatrix();
		for (const S3DModelPiece* child : piece->children)
			self(self, child);
	};
	drawRec(drawRec, this);
	S3DModelHelpers::UnbindLegacyAttrVBOs();
}

void S3DModel::DrawStatic() const
{
	S3DModelHelpers::BindLegacyAttrVBOs();
	for (const S3DModelPiece* piece : pieceObjects)
		piece->DrawStaticLegacy(false, true);
	S3DModelHelpers::UnbindLegacyAttrVBOs();
}

void LocalModelPiece::Draw() const
{
	if (!scriptSetVisible || !HasGeometry())
		return;
	S3DModelHelpers::BindLegacyAttrVBOs();
	DrawBound();
	S3DModelHelpers::UnbindLegacyAttrVBOs();
}

void LocalModelPiece::DrawBound() const
{
	if (!scriptSetVisible || !HasGeometry())
		return;
	glPushMatrix();
	glMultMatrixf(GetModelSpaceMatrix().m);
	original->DrawElements(GL_TRIANGLES);
	glPopMatrix();
}

void LocalModelPiece::DrawLOD(unsigned lod) const
{
	if (!scriptSetVisible || !HasGeometry())
		return;
	const std::vector<unsigned>& lists = GetLODDispLists();
	const unsigned list = (lod < lists.size()) ? lists[lod] : 0;
	glPushMatrix();
	glMultMatrixf(GetModelSpaceMatrix().m);
	if (list != 0) {
		glCallList(list);
	} else {
		S3DModelHelpers::BindLegacyAttrVBOs();
		original->DrawElements(GL_TRIANGLES);
		S3DModelHelpers::UnbindLegacyAttrVBOs();
	}
	glPopMatrix();
}

void LocalModel::DrawPieces() const
{
	// one bind for the whole model: a software renderer validates every array
	// pointer again after each bind, which cost more than the pieces' draws
	bool any = false;
	for (const LocalModelPiece& piece : pieces)
		any = any || (piece.scriptSetVisible && piece.HasGeometry());
	if (!any)
		return;
	S3DModelHelpers::BindLegacyAttrVBOs();
	for (const LocalModelPiece& piece : pieces)
		piece.DrawBound();
	S3DModelHelpers::UnbindLegacyAttrVBOs();
}

void LocalModel::DrawPiecesLOD(unsigned lod) const
{
	if (lod >= luaMaterialData.GetLODCount())
		return;
	for (const LocalModelPiece& piece : pieces)
		piece.DrawLOD(lod);
}
