// A world object's own instance of a shared model: one LocalModelPiece per
// model piece, holding the animated position, rotation, scale and visibility
// and the piece- and model-space transforms derived from them, refreshed
// lazily from dirty flags. Owned by its object; written on the simulation
// thread, read by one thread at a time (readers refresh in place). Saved.
#pragma once

#include "LuaHosting/LuaObjectMaterial.h"
#include "Sim/Models/PieceArena.h"
#include "Sim/World/CollisionVolume.h"
#include "System/Matrix44f.h"
#include "System/Transform.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct S3DModel;
struct S3DModelPiece;
class LocalModel;
struct LocalModelPiece;

/// What a piece keeps out of its own cache lines: only re-parenting, unit scripts, saves and
/// the drawers' level-of-detail setup reach it, never a frame's refresh.
struct SLocalModelPieceLinks {
	std::vector<LocalModelPiece*> children;
	std::vector<unsigned> lodDispLists;
};

// Three cache lines a piece, the first two and a half holding all that a frame reads and writes.
struct alignas(64) LocalModelPiece {
	CR_DECLARE_STRUCT(LocalModelPiece)

	/// Rotation, translation, scale: the order of the noInterpolation flags.
	enum InterpolationComponent { NoInterpRot = 0, NoInterpTra = 1, NoInterpScale = 2 };

	/// An empty piece, as the save loader builds it before reading its members.
	LocalModelPiece() = default;
	/// A detached piece (no parent, no local model, both indices -1).
	explicit LocalModelPiece(const S3DModelPiece* piece);
	LocalModelPiece(LocalModelPiece&& o) noexcept;
	LocalModelPiece& operator=(LocalModelPiece&& o) noexcept;
	LocalModelPiece(const LocalModelPiece&) = delete;
	LocalModelPiece& operator=(const LocalModelPiece&) = delete;
	~LocalModelPiece();

	/// The setters of pos and rot (scripts pass the member as dst): mark the
	/// subtree dirty when the value changes; nothing while blockScriptAnims is set.
	/// Inline, as the getters below: scripts and drawers call them for every piece
	/// of every object each frame, and the call would cost more than the work.
	void SetFloat3(const float3& src, float3& dst)
	{
		if (blockScriptAnims)
			return;
		if (!dirty && !(src.x == dst.x && src.y == dst.y && src.z == dst.z))
			MarkChanged();
		dst = src;
	}
	/// The setter of scale, as SetFloat3; a NaN counts as a change.
	void SetFloat(float src, float& dst)
	{
		if (blockScriptAnims)
			return;
		if (!dirty && !(src == dst))
			MarkChanged();
		dst = src;
	}
	void SetPosition(const float3& p) { SetFloat3(p, pos); }
	void SetRotation(const float3& r) { SetFloat3(r, rot); }
	void SetScale(float s) { SetFloat(s, scale); }

	/// Marks this piece and its whole subtree dirty.
	void SetDirty();
	void SetScriptVisible(bool b);
	/// A rotation or rotation-and-translation matrix blocks script animation and
	/// becomes the piece-space transform; any other matrix unblocks the piece.
	/// The caller marks the piece dirty afterwards when it is blocked.
	void SetPieceSpaceMatrix(const CMatrix44f& mat);

	Transform CalcPieceSpaceTransform(const float3& p, const float3& r, float s) const;
	Transform CalcPieceSpaceTransformOrig(const float3& p, const float3& r, float s) const;
	void UpdatePieceSpaceTransform() const;
	void UpdateModelSpaceTransform(const Transform& parentTra) const;
	/// With a null parent the model-space transform is the piece-space one.
	void UpdateModelSpaceTransform(const LocalModelPiece* parentPiece) const;
	/// Refreshes dirty subtrees (and with true every model-space transform).
	void UpdateChildTransformRec(bool updateChildMatrices) const;
	/// Refreshes the chain from the topmost dirty ancestor down to this piece.
	void UpdateParentMatricesRec() const;

	const Transform& GetModelSpaceTransform() const
	{
		if (dirty)
			UpdateParentMatricesRec();
		return modelSpaceTra;
	}
	/// Made from the model-space transform on each call: most transforms of a frame are
	/// never read as matrices, and a stored one would cost every piece a cache line.
	CMatrix44f GetModelSpaceMatrix() const;
	const Transform& GetPieceSpaceTransform() const { return pieceSpaceTra; }
	/// The last transform computed, dirty or not: refreshing here would compute the
	/// piece (and its dirty ancestors) a second time in a frame whose writes have
	/// begun, and would mix this frame's parents into the previous transform. A
	/// whole object refreshes its dirty pieces first (CSolidObject::UpdatePrevFrameTransform).
	void SavePrevModelSpaceTransform() { prevModelSpaceTra = modelSpaceTra; }
	/// The previous-frame transform handed to drawing (noInterpolation applied).
	Transform GetEffectivePrevModelSpaceTransform() const
	{
		if (!noInterpolation[NoInterpRot] && !noInterpolation[NoInterpTra] && !noInterpolation[NoInterpScale])
			return prevModelSpaceTra;
		return MixedPrevModelSpaceTransform();
	}
	void ResetWasUpdated() const
	{
		wasUpdated[1] = wasUpdated[0];
		wasUpdated[0] = false;
		noInterpolation = {false, false, false};
	}

	/// Emit position and direction in object space; false without a model piece.
	bool GetEmitDirPos(float3& outEmitPos, float3& outEmitDir) const;
	void SetLODCount(unsigned count);
	bool HasGeometry() const;

	/// Empty for a piece that never had children.
	const std::vector<LocalModelPiece*>& GetChildren() const;
	/// The child list to change (re-parenting, fixtures); the caller keeps parent pointers matching.
	std::vector<LocalModelPiece*>& EditChildren();
	/// One zero per level of detail after SetLODCount; empty before.
	const std::vector<unsigned>& GetLODDispLists() const;
	/// The display list drawn instead of the piece at that level; false past the levels.
	bool SetLODDispList(unsigned lod, unsigned dispList);

	/// Every piece is uploaded again after a load.
	void PostLoad();

	// What every frame reads and writes comes first, so that a frame over many objects
	// touches few cache lines of each piece.
	mutable Transform pieceSpaceTra;
	mutable Transform modelSpaceTra;
	Transform prevModelSpaceTra;

	float3 pos;
	float3 rot;
	float scale = 1.0f;
	int lmodelPieceIndex = -1;

	// The flags share the third line with the parent: marking a subtree dirty reads
	// only that line of each piece.
	mutable bool dirty = true;
	bool blockScriptAnims = false;
	mutable std::array<bool, 2> wasUpdated = {true, false};
	mutable std::array<bool, 3> noInterpolation = {false, false, false};
	bool scriptSetVisible = true;
	LocalModelPiece* parent = nullptr;
	const S3DModelPiece* original = nullptr;
	LocalModel* localModel = nullptr;

	/// Owned; made and freed through the class registry, as saves make it.
	CollisionVolume* colvol = nullptr;
	float3 dir;
	int scriptPieceIndex = -1;

private:
	/// Made on first use: leaves without a level-of-detail setup never need one.
	std::unique_ptr<SLocalModelPieceLinks> links;

	SLocalModelPieceLinks& EditLinks();
	/// Saves the child list where a member of the piece would be: a count and the pointers.
	void SerializeChildren(creg::ISerializer* s);
	/// A setter's value differs: marks the subtree dirty and the bounds stale.
	void MarkChanged();
	/// The previous transform with the current one's components where noInterpolation asks.
	Transform MixedPrevModelSpaceTransform() const;
	void RefreshSelf() const;
	void ReleaseColVol();
	/// The place of this piece in its local model's list, or -1 for a detached piece.
	int OwnIndex() const;
	/// Scratch of the subtree walks: at least count flags, one per piece of the walked run.
	static std::uint8_t* SubtreeFlags(std::size_t count);
};

class LocalModel {
	CR_DECLARE_STRUCT(LocalModel)

	LocalModel() = default;
	LocalModel(const LocalModel&) = delete;
	LocalModel& operator=(const LocalModel&) = delete;

	/// initialize: build the pieces from the model; otherwise re-bind pieces
	/// restored from a save, which throws content_error when they do not mirror
	/// the model's piece tree.
	void SetModel(const S3DModel* model, bool initialize = true);
	LocalModelPiece* CreateLocalModelPieces(const S3DModelPiece* mp);
	void UpdateBoundingVolume();
	void SetLODCount(unsigned count);

	LocalModelPiece* GetRoot() { return pieces.empty() ? nullptr : &pieces[0]; }
	const LocalModelPiece* GetRoot() const { return pieces.empty() ? nullptr : &pieces[0]; }
	LocalModelPiece* GetPiece(std::size_t i) { return &pieces[i]; }
	const LocalModelPiece* GetPiece(std::size_t i) const { return &pieces[i]; }
	std::size_t GetPieceCount() const { return pieces.size(); }
	bool HasPiece(std::size_t i) const { return i < pieces.size(); }

	/// In pre-order; from the piece arena, so that the pieces of objects made one
	/// after another lie one after another.
	std::vector<LocalModelPiece, PieceArenaAllocator<LocalModelPiece>> pieces;
	CollisionVolume boundingVolume;
	LuaObjectMaterialData luaMaterialData;
	bool needsBoundariesRecalc = true;
	/// Set by the owner's store of the previous-frame transforms once no piece is dirty
	/// (each piece's previous transform is then its current one); dropped by every mark of
	/// a dirty piece and every write of a model-space transform, so while it holds that
	/// store would change nothing. Not saved: a loaded model stores again.
	mutable bool piecesKept = false;

private:
	void CheckRestoredPieces(const S3DModel* model) const;
};
