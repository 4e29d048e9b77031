// The fixed-function draws of model records and per-object pieces: index
// ranges of the global model buffers under the GL matrix stack of the
// compatibility profile. The models hold only their pieces and transforms; the
// drawers and Lua's unsynced calls hand them to these. GL thread only. Unsynced.
#pragma once

#include <cstdint>

struct S3DModel;
struct S3DModelPiece;
struct LocalModelPiece;
class LocalModel;

namespace model_draw_gl {
/// The primitive modes are GL's (4: triangles).
inline constexpr std::uint32_t Triangles = 0x0004;

/// The fixed-function binding of the global model buffers; nothing without them.
void BindLegacyAttrVBOs();
void UnbindLegacyAttrVBOs();

/// [first, first + count) of the global index buffer, when count is not 0.
void DrawIndexRange(std::uint32_t first, std::uint32_t count, std::uint32_t prim = Triangles);
/// The piece's index range, when the buffers took it.
void DrawPieceElements(const S3DModelPiece& piece, std::uint32_t prim = Triangles);
/// The piece alone: the legacy buffers bound around it when bind is set, under
/// its rest pose when applyRestPose is set.
void DrawPieceStatic(const S3DModelPiece& piece, bool bind, bool applyRestPose);
/// The piece and its subtree, with the piece's origin at the GL origin.
void DrawPieceTreeStatic(const S3DModelPiece& piece);
/// Every piece of the model under its rest pose.
void DrawModelStatic(const S3DModel& model);

/// The piece under its model-space matrix; nothing when hidden or empty.
void DrawLocalPiece(const LocalModelPiece& piece);
/// The same without binding the model buffers: the caller has bound them for all pieces.
void DrawLocalPieceBound(const LocalModelPiece& piece);
/// The same, calling the level's display list instead where the piece has one.
void DrawLocalPieceLOD(const LocalModelPiece& piece, unsigned lod);
/// Every piece in array order, under one bind of the buffers.
void DrawLocalModel(const LocalModel& model);
/// Every piece at that level; nothing for a level past the model's level count.
void DrawLocalModelLOD(const LocalModel& model, unsigned lod);
} // namespace model_draw_gl
