#include "Rendering/Env/Particles/Draw/FlyingPieceDraw.h"

#include "Sim/Models/3DModel.h"
#include "Sim/Projectiles/FlyingPiece.h"

namespace FlyingPieceDraw {
namespace {
	void ChangeDrawState(IFlyingPieceDrawer& drawer, const FlyingPiece& fp, const FlyingPiece* prev)
	{
		if (prev == nullptr || prev->team != fp.team)
			drawer.SetTeamColor(fp.team, 1.0f);
		if (fp.texType != -1 && (prev == nullptr || prev->texType != fp.texType)) {
			const int modelType = (fp.piece->model != nullptr) ? fp.piece->model->modelType : 0;
			drawer.BindModelTypeTexture(modelType, fp.texType);
		}
	}
} // namespace

void BeginBatch(IFlyingPieceDrawer& drawer)
{
	drawer.SetBatchState(true);
}

void DrawPiece(IFlyingPieceDrawer& drawer, const FlyingPiece& fp, const FlyingPiece* prev)
{
	ChangeDrawState(drawer, fp, prev);
	const float3 f = fp.GetDragFactors();
	// the shatter indices of all pieces follow the whole model's main range, so
	// only the piece's own record of where its ones went finds them
	const std::uint32_t base = fp.piece->shatterIndxStart;
	if (base == S3DModelPiece::NoIndex)
		return;
	for (const FlyingPiece::SplitterData& part : fp.splitterParts)
		drawer.DrawShard(fp.GetMatrixOf(part, f), base + part.indexStart, part.indexCount);
}

void EndBatch(IFlyingPieceDrawer& drawer)
{
	drawer.SetBatchState(false);
	drawer.UnbindModelTypeTexture(1);
}
} // namespace FlyingPieceDraw
