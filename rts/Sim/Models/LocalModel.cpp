#include "Sim/Models/LocalModel.h"

#include "Sim/Models/3DModel.h"
#include "System/Exceptions.h"
#include "System/HashMap.h"
#include "System/TarnelAssert.h"
#include "System/creg/ISerializer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

CR_BIND(LocalModelPiece)
CR_REG_METADATA(LocalModelPiece,
                (CR_MEMBER(pos), CR_MEMBER(rot), CR_MEMBER(scale), CR_MEMBER(dir), CR_MEMBER(prevModelSpaceTra),
                 CR_MEMBER(pieceSpaceTra), CR_MEMBER(modelSpaceTra), CR_MEMBER(colvol),
                 CR_IGNORED(wasUpdated), CR_MEMBER(noInterpolation), CR_MEMBER(dirty), CR_MEMBER(scriptSetVisible),
                 CR_MEMBER(blockScriptAnims), CR_MEMBER(lmodelPieceIndex), CR_MEMBER(scriptPieceIndex),
                 CR_MEMBER(parent), CR_MEMBER(localModel), CR_IGNORED(original), CR_IGNORED(links),
                 CR_SERIALIZER(SerializeChildren), CR_POSTLOAD(PostLoad)))

CR_BIND(LocalModel)
CR_REG_METADATA(LocalModel, (CR_MEMBER(pieces), CR_MEMBER(boundingVolume), CR_IGNORED(luaMaterialData),
                             CR_MEMBER(needsBoundariesRecalc),
                             CR_IGNORED_ADDED(piecesKept)))

// A frame streams through the pieces of every object: each line more is a third more
// memory traffic, and puts the pieces of 5,000 objects further beyond a last-level cache.
static_assert(sizeof(LocalModelPiece) <= 192, "a local piece takes at most three cache lines");

namespace {
// A piece's collision volume sits where its local piece puts it; the volumes
// cannot see the model library, so it tells them how to find that matrix.
[[maybe_unused]] const bool collisionVolumeHooksInstalled = [] {
	SCollisionVolumeHooks hooks;
	hooks.applyPieceMatrix = [](CMatrix44f& mat, const LocalModelPiece* piece) {
		mat <<= piece->GetModelSpaceMatrix();
	};
	InstallCollisionVolumeHooks(hooks);
	return true;
}();

// Builds a transform where it is kept, not in a temporary copied there: the copy reads the
// callee's stores back in other widths than they were made, which waits for them to land,
// and in a refresh that wait lies on the chain from each parent to its children.
template <typename Make> void BuildInPlace(Transform& dst, Make make)
{
	::new (static_cast<void*>(&dst)) Transform(make());
}

// The place of a piece's parent in a run of pieces that starts at run, or none for a parent
// before the run (the run's subtree ends there). A parent after its child, which Lua's
// re-parenting can make, lies in the run but has not been walked yet: it counts as unchanged.
std::optional<std::size_t> ParentInRun(const LocalModelPiece& p, const LocalModelPiece* run)
{
	const auto parentAt = reinterpret_cast<std::uintptr_t>(p.parent);
	const auto runAt = reinterpret_cast<std::uintptr_t>(run);
	if (p.parent == nullptr || parentAt < runAt)
		return std::nullopt;
	return (parentAt - runAt) / sizeof(LocalModelPiece);
}

// Asks for the three lines of the piece at `at` with intent to write. A prefetch never
// faults, so the address may be a guess.
void PrefetchPiece(std::uintptr_t at)
{
	__builtin_prefetch(reinterpret_cast<const void*>(at), 1);
	__builtin_prefetch(reinterpret_cast<const void*>(at + 64), 1);
	__builtin_prefetch(reinterpret_cast<const void*>(at + 128), 1);
}

constexpr float3 BoundsStartMin = {10000.0f, 10000.0f, 10000.0f};
constexpr float3 BoundsStartMax = {-10000.0f, -10000.0f, -10000.0f};
} // namespace

std::uint8_t* LocalModelPiece::SubtreeFlags(std::size_t count)
{
	// one per thread: readers on other threads refresh their own objects' pieces
	thread_local std::vector<std::uint8_t> flags;
	if (flags.size() < count)
		flags.resize(count);
	return flags.data();
}

LocalModelPiece::LocalModelPiece(const S3DModelPiece* piece)
    : pos(piece->offset), scale(piece->scale), original(piece), dir(piece->GetEmitDir())
{
	pieceSpaceTra = piece->ComposeTransform(pos, rot, scale);
	if (!piece->children.empty())
		EditChildren().reserve(piece->children.size());
	colvol = static_cast<CollisionVolume*>(CollisionVolume::creg_class.CreateInstance(sizeof(CollisionVolume)));
	*colvol = piece->colvol;
}

LocalModelPiece::LocalModelPiece(LocalModelPiece&& o) noexcept
{
	*this = std::move(o);
}

LocalModelPiece& LocalModelPiece::operator=(LocalModelPiece&& o) noexcept
{
	if (this == &o)
		return *this;
	ReleaseColVol();
	pieceSpaceTra = o.pieceSpaceTra;
	modelSpaceTra = o.modelSpaceTra;
	pos = o.pos;
	rot = o.rot;
	scale = o.scale;
	noInterpolation = o.noInterpolation;
	dirty = o.dirty;
	prevModelSpaceTra = o.prevModelSpaceTra;
	colvol = std::exchange(o.colvol, nullptr);
	dir = o.dir;
	wasUpdated = o.wasUpdated;
	scriptSetVisible = o.scriptSetVisible;
	blockScriptAnims = o.blockScriptAnims;
	lmodelPieceIndex = o.lmodelPieceIndex;
	scriptPieceIndex = o.scriptPieceIndex;
	links = std::move(o.links);
	parent = o.parent;
	original = o.original;
	localModel = o.localModel;
	return *this;
}

LocalModelPiece::~LocalModelPiece()
{
	ReleaseColVol();
}

void LocalModelPiece::ReleaseColVol()
{
	if (colvol != nullptr)
		CollisionVolume::creg_class.DeleteInstance(colvol);
	colvol = nullptr;
}

int LocalModelPiece::OwnIndex() const
{
	if (localModel == nullptr || localModel->pieces.empty())
		return -1;
	const LocalModelPiece* first = localModel->pieces.data();
	if (this < first || this >= first + localModel->pieces.size())
		return -1;
	return static_cast<int>(this - first);
}

void LocalModelPiece::SetDirty()
{
	// The pieces of a local model lie in pre-order, so a subtree is the run of pieces
	// after its root whose parents lie in the run: walking it in order reads no child
	// list. A piece is marked, as by descending the tree, when every piece between it and
	// this one was clean: a dirty piece's subtree is left alone.
	if (localModel != nullptr)
		localModel->piecesKept = false;
	const int first = OwnIndex();
	if (first < 0) {
		dirty = true;
		for (LocalModelPiece* child : GetChildren()) {
			if (!child->dirty)
				child->SetDirty();
		}
		return;
	}
	auto& all = localModel->pieces;
	LocalModelPiece* const run = all.data() + first;
	const std::size_t count = all.size() - static_cast<std::size_t>(first);
	std::uint8_t* const marked = SubtreeFlags(count);
	marked[0] = 1;
	dirty = true;
	// The frame's work on each marked piece follows: ask for the pieces ahead, the first
	// ones at once (a piece is the first thing of its object a frame reads).
	constexpr std::size_t Ahead = 8;
	const std::size_t ahead = std::min(count, Ahead + 1);
	for (std::size_t j = 1; j < ahead; ++j)
		PrefetchPiece(reinterpret_cast<std::uintptr_t>(run + j));
	for (std::size_t j = 1; j < count; ++j) {
		LocalModelPiece& p = run[j];
		if (j + Ahead < count)
			PrefetchPiece(reinterpret_cast<std::uintptr_t>(run + j + Ahead));
		const std::optional<std::size_t> parentAt = ParentInRun(p, run);
		if (!parentAt)
			break;
		const bool mark = *parentAt < j && marked[*parentAt] != 0 && !p.dirty;
		marked[j] = mark ? 1 : 0;
		if (mark)
			p.dirty = true;
	}
}

void LocalModelPiece::MarkChanged()
{
	SetDirty();
	if (localModel != nullptr)
		localModel->needsBoundariesRecalc = true;
}

void LocalModelPiece::SetScriptVisible(bool b)
{
	scriptSetVisible = b;
	wasUpdated[0] = true;
}

void LocalModelPiece::SetPieceSpaceMatrix(const CMatrix44f& mat)
{
	blockScriptAnims = mat.IsRotOrRotTranMatrix();
	// Keep what Lua set: while blocked, refreshes return the stored piece-space
	// transform, so dropping the matrix here would freeze the old pose instead.
	if (blockScriptAnims)
		pieceSpaceTra = Transform::FromMatrix(mat);
}

Transform LocalModelPiece::CalcPieceSpaceTransform(const float3& p, const float3& r, float s) const
{
	if (blockScriptAnims)
		return pieceSpaceTra;
	return CalcPieceSpaceTransformOrig(p, r, s);
}

Transform LocalModelPiece::CalcPieceSpaceTransformOrig(const float3& p, const float3& r, float s) const
{
	return original->ComposeTransform(p, r, s);
}

void LocalModelPiece::UpdatePieceSpaceTransform() const
{
	pieceSpaceTra = CalcPieceSpaceTransform(pos, rot, scale);
}

void LocalModelPiece::UpdateModelSpaceTransform(const Transform& parentTra) const
{
	if (localModel != nullptr)
		localModel->piecesKept = false;
	modelSpaceTra = parentTra * pieceSpaceTra;
}

void LocalModelPiece::UpdateModelSpaceTransform(const LocalModelPiece* parentPiece) const
{
	if (localModel != nullptr)
		localModel->piecesKept = false;
	modelSpaceTra = (parentPiece != nullptr) ? parentPiece->modelSpaceTra * pieceSpaceTra : pieceSpaceTra;
}

void LocalModelPiece::RefreshSelf() const
{
	dirty = false;
	wasUpdated[0] = true;
	UpdatePieceSpaceTransform();
}

void LocalModelPiece::UpdateChildTransformRec(bool updateChildMatrices) const
{
	const int first = OwnIndex();
	if (first < 0) {
		if (dirty) {
			RefreshSelf();
			updateChildMatrices = true;
		}
		if (updateChildMatrices)
			UpdateModelSpaceTransform(parent);
		for (const LocalModelPiece* child : GetChildren())
			child->UpdateChildTransformRec(updateChildMatrices);
		return;
	}
	// The subtree in pre-order, parents before children, as the descent visits it: a
	// piece is refreshed when dirty and recomposed when it or an ancestor in the walk was.
	const auto& all = localModel->pieces;
	const LocalModelPiece* const run = all.data() + first;
	const std::size_t count = all.size() - static_cast<std::size_t>(first);
	std::uint8_t* const recompose = SubtreeFlags(count);
	// Past the end of the list lie, mostly, the pieces of the object made next, which a
	// frame reaches next: every object is refreshed each frame, dirty or not. Asking for one
	// of them with each piece walked hides that object's first touch. Asked for all at once
	// instead, the requests queue for the few miss buffers and hold up this object's work.
	const std::uintptr_t after =
	    (first == 0) ? reinterpret_cast<std::uintptr_t>(all.data() + all.capacity()) : std::uintptr_t(0);
	for (std::size_t j = 0; j < count; ++j) {
		const LocalModelPiece& p = run[j];
		if (after != 0)
			PrefetchPiece(after + j * sizeof(LocalModelPiece));
		bool update = updateChildMatrices;
		if (j != 0) {
			const std::optional<std::size_t> parentAt = ParentInRun(p, run);
			if (!parentAt)
				break;
			update = *parentAt < j && recompose[*parentAt] != 0;
		}
		recompose[j] = (update || p.dirty) ? 1 : 0;
		if (p.dirty) {
			p.dirty = false;
			p.wasUpdated[0] = true;
			if (!p.blockScriptAnims)
				BuildInPlace(p.pieceSpaceTra, [&p] { return p.original->ComposeTransform(p.pos, p.rot, p.scale); });
			update = true;
		}
		if (!update)
			continue;
		if (p.localModel != nullptr)
			p.localModel->piecesKept = false;
		if (p.parent != nullptr)
			BuildInPlace(p.modelSpaceTra, [&p] { return p.parent->modelSpaceTra * p.pieceSpaceTra; });
		else
			p.modelSpaceTra = p.pieceSpaceTra;
	}
}

void LocalModelPiece::UpdateParentMatricesRec() const
{
	if (parent != nullptr && parent->dirty)
		parent->UpdateParentMatricesRec();
	RefreshSelf();
	UpdateModelSpaceTransform(parent);
}

CMatrix44f LocalModelPiece::GetModelSpaceMatrix() const
{
	return GetModelSpaceTransform().ToMatrix();
}

Transform LocalModelPiece::MixedPrevModelSpaceTransform() const
{
	const Transform& cur = GetModelSpaceTransform();
	Transform result = prevModelSpaceTra;
	if (noInterpolation[NoInterpRot])
		result.r = cur.r;
	if (noInterpolation[NoInterpTra])
		result.t = cur.t;
	if (noInterpolation[NoInterpScale])
		result.s = cur.s;
	return result;
}

bool LocalModelPiece::GetEmitDirPos(float3& outEmitPos, float3& outEmitDir) const
{
	if (original == nullptr)
		return false;
	// model space to the object's space mirrors x
	const float3 mirror(-1.0f, 1.0f, 1.0f);
	const Transform& tra = GetModelSpaceTransform();
	outEmitPos = (tra * original->GetEmitPos()) * mirror;
	outEmitDir = (tra * float4(original->GetEmitDir(), 0.0f)).xyz() * mirror;
	return true;
}

void LocalModelPiece::SetLODCount(unsigned count)
{
	EditLinks().lodDispLists.resize(count, 0);
	for (LocalModelPiece* child : GetChildren())
		child->SetLODCount(count);
}

const std::vector<LocalModelPiece*>& LocalModelPiece::GetChildren() const
{
	static const std::vector<LocalModelPiece*> none;
	return (links != nullptr) ? links->children : none;
}

std::vector<LocalModelPiece*>& LocalModelPiece::EditChildren()
{
	return EditLinks().children;
}

const std::vector<unsigned>& LocalModelPiece::GetLODDispLists() const
{
	static const std::vector<unsigned> none;
	return (links != nullptr) ? links->lodDispLists : none;
}

bool LocalModelPiece::SetLODDispList(unsigned lod, unsigned dispList)
{
	if (links == nullptr || lod >= links->lodDispLists.size())
		return false;
	links->lodDispLists[lod] = dispList;
	return true;
}

SLocalModelPieceLinks& LocalModelPiece::EditLinks()
{
	if (links == nullptr)
		links = std::make_unique<SLocalModelPieceLinks>();
	return *links;
}

void LocalModelPiece::SerializeChildren(creg::ISerializer* s)
{
	static const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<LocalModelPiece*>>::Get();
	if (s->IsWriting() && links == nullptr) {
		std::vector<LocalModelPiece*> none;
		type->Serialize(s, &none);
		return;
	}
	type->Serialize(s, &EditChildren());
}

bool LocalModelPiece::HasGeometry() const
{
	return original != nullptr && original->HasGeometry();
}

void LocalModelPiece::PostLoad()
{
	wasUpdated = {true, false};
}

void LocalModel::CheckRestoredPieces(const S3DModel* model) const
{
	// The saved pieces are re-bound by index and then walked through their
	// saved parent and child pointers: another count would read past one of the
	// two lists, and pointers that do not mirror the model's tree (a damaged
	// save) could lead outside the pieces or round in a cycle.
	const std::size_t count = model->pieceObjects.size();
	if (pieces.size() != count) {
		throw content_error("saved local model has " + std::to_string(pieces.size()) + " pieces, model \"" +
		                    model->name + "\" has " + std::to_string(count));
	}
	emilib::HashMap<const S3DModelPiece*, std::size_t> indexOf;
	indexOf.reserve(count);
	for (std::size_t i = 0; i < count; ++i)
		indexOf.insert(model->pieceObjects[i], i);
	const auto localOf = [&](const S3DModelPiece* mp) -> const LocalModelPiece* {
		const auto it = (mp == nullptr) ? indexOf.end() : indexOf.find(mp);
		return (it == indexOf.end()) ? nullptr : &pieces[it->second];
	};
	for (std::size_t i = 0; i < count; ++i) {
		const LocalModelPiece& lmp = pieces[i];
		const S3DModelPiece* mp = model->pieceObjects[i];
		bool same = lmp.localModel == this && lmp.colvol != nullptr && lmp.parent == localOf(mp->parent) &&
		            lmp.GetChildren().size() == mp->children.size();
		for (std::size_t k = 0; same && k < mp->children.size(); ++k)
			same = lmp.GetChildren()[k] == localOf(mp->children[k]);
		if (!same) {
			throw content_error("saved local model piece " + std::to_string(i) + " does not match piece \"" + mp->name +
			                    "\" of model \"" + model->name + "\"");
		}
	}
}

void LocalModel::SetModel(const S3DModel* model, bool initialize)
{
	piecesKept = false;
	if (!initialize) {
		CheckRestoredPieces(model);
		for (std::size_t i = 0; i < pieces.size(); ++i)
			pieces[i].original = model->pieceObjects[i];
		if (!pieces.empty())
			pieces[0].UpdateChildTransformRec(true);
		UpdateBoundingVolume();
		return;
	}

	pieces.clear();
	// the list is reserved for the whole tree, so pieces never move and their
	// parent, child and owner pointers stay valid
	pieces.reserve(model->pieceObjects.size());
	if (!model->pieceObjects.empty()) {
		CreateLocalModelPieces(model->pieceObjects[0]);
		pieces[0].UpdateChildTransformRec(false);
	}
	for (LocalModelPiece& lmp : pieces)
		lmp.SavePrevModelSpaceTransform();
	UpdateBoundingVolume();
}

LocalModelPiece* LocalModel::CreateLocalModelPieces(const S3DModelPiece* mp)
{
	TARNEL_ASSERT(pieces.size() < pieces.capacity());
	LocalModelPiece* lmp = &pieces.emplace_back(mp);
	lmp->lmodelPieceIndex = static_cast<int>(pieces.size() - 1);
	lmp->scriptPieceIndex = lmp->lmodelPieceIndex;
	lmp->localModel = this;
	for (const S3DModelPiece* childMP : mp->children) {
		LocalModelPiece* child = CreateLocalModelPieces(childMP);
		child->parent = lmp;
		lmp->EditChildren().push_back(child);
	}
	return lmp;
}

void LocalModel::UpdateBoundingVolume()
{
	float3 bbMin = BoundsStartMin;
	float3 bbMax = BoundsStartMax;
	for (const LocalModelPiece& lmp : pieces) {
		const Transform& tra = lmp.GetModelSpaceTransform();
		if (!lmp.HasGeometry())
			continue;
		const float3& mins = lmp.original->mins;
		const float3& maxs = lmp.original->maxs;
		for (int corner = 0; corner < 8; ++corner) {
			const float3 c((corner & 1) ? maxs.x : mins.x, (corner & 2) ? maxs.y : mins.y,
			               (corner & 4) ? maxs.z : mins.z);
			const float3 p = tra * c;
			bbMin = float3::min(bbMin, p);
			bbMax = float3::max(bbMax, p);
		}
	}
	boundingVolume.InitShape(bbMax - bbMin, (bbMax + bbMin) * 0.5f, CollisionVolume::COLVOL_TYPE_BOX,
	                         CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
	needsBoundariesRecalc = false;
}

void LocalModel::SetLODCount(unsigned count)
{
	luaMaterialData.SetLODCount(count);
	if (!pieces.empty())
		pieces[0].SetLODCount(count);
}
