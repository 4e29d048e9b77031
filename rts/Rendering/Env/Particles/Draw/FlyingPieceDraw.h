// The drawing of flying pieces: a batch sets the model drawing state once, each
// piece changes the team colour and model texture only where they differ from
// the piece drawn before it, then draws its shards of the model index buffer.
// The calls go to the drawer's implementation of the GL side, so a test can
// record them. Main thread; unsynced.
#pragma once

#include "System/Matrix44f.h"

#include <cstdint>

class FlyingPiece;

/// The drawing calls of flying pieces; the projectile drawer implements them with GL.
class IFlyingPieceDrawer {
public:
	virtual ~IFlyingPieceDrawer() = default;
	/// Face culling off, the model vertex array bound (true); and the reverse (false).
	virtual void SetBatchState(bool begin) = 0;
	virtual void SetTeamColor(int team, float alpha) = 0;
	virtual void BindModelTypeTexture(int modelType, int texType) = 0;
	virtual void UnbindModelTypeTexture(int modelType) = 0;
	/// Draws indices [first, first + count) of the model index buffer under the matrix.
	virtual void DrawShard(const CMatrix44f& matrix, std::uint32_t first, std::uint32_t count) = 0;
};

namespace FlyingPieceDraw {
void BeginBatch(IFlyingPieceDrawer& drawer);
/// prev: the piece drawn just before in the batch, or null.
void DrawPiece(IFlyingPieceDrawer& drawer, const FlyingPiece& piece, const FlyingPiece* prev);
void EndBatch(IFlyingPieceDrawer& drawer);
} // namespace FlyingPieceDraw
