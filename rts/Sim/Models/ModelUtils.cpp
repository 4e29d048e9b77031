/*
 * Finishes a model after its pieces or meshes have been read. The dimension functions walk the
 * piece tree for offsets and boxes, then let meta-file values override the result, from a filled
 * ModelParams or straight from a Lua table. The normal and tangent functions add per-triangle
 * vectors into the vertices and normalise them at the end. The skinning half sums bone weights,
 * picks one piece per triangle or per mesh, appends the vertices there without duplicates and,
 * once all are placed, moves each piece from model space into its own.
 */
#include "Sim/Models/ModelUtils.h"

#include "LuaHosting/LuaTable.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

LOG_REGISTER_SECTION_GLOBAL("Model")
LOG_REGISTER_SECTION_GLOBAL("Piece")

namespace {
bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Whether the triangle at k names three vertices of the list; 0xFFFFFFFF and
/// any other index past the end skip it, so no pass reads or writes outside.
bool IsValidTriangle(const std::vector<std::uint32_t>& indices, std::size_t k, std::size_t numVerts)
{
	// The caller must ensure that k + 2 is inside the index list; only the vertex numbers are
	// tested here.
	return indices[k] < numVerts && indices[k + 1] < numVerts && indices[k + 2] < numVerts;
}
} // namespace

void SVertexData::TransformBy(const Transform& transform)
{
	pos = transform * pos;
	// The w of 0 keeps the translation out of directions, while pos above does take it. The
	// results are not normalised again here.
	const auto dir = [&transform](const float3& v) {
		const float4 r = transform * float4(v, 0.0f);
		return float3(r.x, r.y, r.z);
	};
	normal = dir(normal);
	sTangent = dir(sTangent);
	tTangent = dir(tTangent);
}

void ModelUtils::GetModelParams(const LuaTable& table, ModelParams& params)
{
	// Each key is tested first, so an absent one leaves its field as it was, and
	// ApplyModelProperties can tell "not given" from a given 0 or false.
	if (table.KeyExists("tex1"))
		params.tex1 = table.Get("tex1", std::string());
	if (table.KeyExists("tex2"))
		params.tex2 = table.Get("tex2", std::string());
	if (table.KeyExists("mins"))
		params.mins = table.Get("mins", ZeroVector);
	if (table.KeyExists("maxs"))
		params.maxs = table.Get("maxs", ZeroVector);
	if (table.KeyExists("midpos"))
		params.relMidPos = table.Get("midpos", ZeroVector);
	if (table.KeyExists("radius"))
		params.radius = table.Get("radius", 0.0f);
	if (table.KeyExists("height"))
		params.height = table.Get("height", 0.0f);
	if (table.KeyExists("fliptextures"))
		params.flipTextures = table.Get("fliptextures", false);
	if (table.KeyExists("invertteamcolor"))
		params.invertTeamColor = table.Get("invertteamcolor", false);
	if (table.KeyExists("q3ocompat"))
		params.q3oCompat = table.Get("q3ocompat", false);
}

void ModelUtils::CalculateModelDimensions(S3DModel& model, S3DModelPiece* piece)
{
	// Iterative pre-order: parents get their model-space offset before their
	// children read it, and no input tree can exhaust the stack.
	std::vector<S3DModelPiece*> stack;
	if (piece != nullptr)
		stack.push_back(piece);
	while (!stack.empty()) {
		// Taking from the back makes this depth-first: a piece is finished before the children it
		// pushes below are popped, so p->parent->goffset is already final. When the walk starts at
		// a piece that has a parent, that parent's goffset must have been set before the call.
		S3DModelPiece* p = stack.back();
		stack.pop_back();
		const float3 own = p->ComposeTransform(ZeroVector, ZeroVector, p->scale) * p->offset;
		// Offsets add up along the parent chain. With a parent goffset of (0, 10, 0) and an own
		// offset of (0, 5, 0) the piece lies at (0, 15, 0), and if its maxs.y is 2, the model's
		// maxs.y becomes at least 17.
		p->goffset = own + ((p->parent != nullptr) ? p->parent->goffset : ZeroVector);
		// The model's box is only widened, never reset, so whatever it held before the call stays
		// part of the result.
		model.mins = float3::min(model.mins, p->goffset + p->mins);
		model.maxs = float3::max(model.maxs, p->goffset + p->maxs);
		// The volume is in the piece's own space: full extents as its size and the middle of the
		// box as its centre, without goffset.
		p->colvol = CollisionVolume('b', 'z', p->maxs - p->mins, (p->maxs + p->mins) * 0.5f);
		// Pushed in reverse so that the first child is popped first and siblings are visited in
		// their listed order.
		for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
			stack.push_back(*it);
	}
}

void ModelUtils::ApplyModelProperties(S3DModel& model, const ModelParams& params)
{
	// This has to precede the walk, which reads the mins and maxs of each piece.
	model.UpdatePiecesMinMaxExtents();
	CalculateModelDimensions(model, model.GetRootPiece());
	// The overrides of the box come first because the defaults below are derived from it. With
	// mins.y given as 0, maxs.y as 30 and no height, the height becomes 30 whatever the pieces
	// measure.
	model.mins = params.mins.value_or(model.mins);
	model.maxs = params.maxs.value_or(model.maxs);
	model.relMidPos = params.relMidPos.value_or((model.mins + model.maxs) * 0.5f);
	model.radius = params.radius.value_or(0.5f * (model.maxs - model.mins).Length());
	model.height = params.height.value_or(model.maxs.y - model.mins.y);
}

void ModelUtils::CalculateModelProperties(S3DModel& model, const LuaTable& table)
{
	// Takes the same steps as ApplyModelProperties, but the table supplies the overrides and each
	// computed value is passed as its default. Here too mins and maxs must be settled before
	// radius, height and middle are derived from them.
	model.UpdatePiecesMinMaxExtents();
	CalculateModelDimensions(model, model.GetRootPiece());
	model.mins = table.GetFloat3("mins", model.mins);
	model.maxs = table.GetFloat3("maxs", model.maxs);
	model.radius = table.Get("radius", 0.5f * (model.maxs - model.mins).Length());
	model.height = table.Get("height", model.maxs.y - model.mins.y);
	model.relMidPos = table.GetFloat3("midpos", (model.mins + model.maxs) * 0.5f);
}

void ModelUtils::CalculateNormals(std::vector<SVertexData>& verts, const std::vector<std::uint32_t>& indices)
{
	if (indices.size() < 3)
		return;
	// One or two indices left over at the end are ignored: with 7 indices the loop runs for k = 0
	// and 3 and stops at 6.
	for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
		if (!IsValidTriangle(indices, k, verts.size()))
			continue;
		SVertexData& v0 = verts[indices[k]];
		SVertexData& v1 = verts[indices[k + 1]];
		SVertexData& v2 = verts[indices[k + 2]];
		// The cross product is as long as twice the triangle's area, so leaving it unnormalised
		// weights the sum by area. A right triangle with legs 2 and 3 adds a vector of length 6,
		// one with legs 1 and 1 a vector of length 1.
		const float3 n = (v1.pos - v0.pos).cross(v2.pos - v0.pos);
		// The face normal is added to what the vertex already holds, so normals must be zero on
		// entry for a result that comes from the faces alone.
		v0.normal += n;
		v1.normal += n;
		v2.normal += n;
	}
	for (SVertexData& v : verts) {
		// The negated comparison also sends a NaN length to the fallback. The limit of 1e-12 is on
		// the squared length, so sums up to about 1e-6 long count as zero.
		if (!IsFinite(v.normal) || !(v.normal.SqLength() > 1e-12f))
			v.normal = UpVector;
		else
			v.normal.SafeNormalize();
	}
}

void ModelUtils::CalculateTangents(std::vector<SVertexData>& verts, const std::vector<std::uint32_t>& indices)
{
	if (indices.size() < 3)
		return;
	for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
		if (!IsValidTriangle(indices, k, verts.size()))
			continue;
		SVertexData& v0 = verts[indices[k]];
		SVertexData& v1 = verts[indices[k + 1]];
		SVertexData& v2 = verts[indices[k + 2]];
		const float3 e1 = v1.pos - v0.pos;
		const float3 e2 = v2.pos - v0.pos;
		const float du1 = v1.texCoords[0].x - v0.texCoords[0].x;
		const float dv1 = v1.texCoords[0].y - v0.texCoords[0].y;
		const float du2 = v2.texCoords[0].x - v0.texCoords[0].x;
		const float dv2 = v2.texCoords[0].y - v0.texCoords[0].y;
		// Twice the signed area of the triangle in texture space. Near zero the texture directions
		// cannot be solved for, so the triangle adds nothing; the negated test below also skips a
		// NaN.
		const float det = du1 * dv2 - du2 * dv1;
		if (!(std::fabs(det) >= 1e-9f))
			continue;
		const float r = 1.0f / det;
		// Solves e1 = sdir * du1 + tdir * dv1 and e2 = sdir * du2 + tdir * dv2, which gives the
		// model-space directions in which the two texture coordinates grow.
		const float3 sdir = (e1 * dv2 - e2 * dv1) * r;
		const float3 tdir = (e2 * du1 - e1 * du2) * r;
		for (SVertexData* v : {&v0, &v1, &v2}) {
			v->sTangent += sdir;
			v->tTangent += tdir;
		}
	}
	for (SVertexData& v : verts) {
		// SafeNormalize changes the vector in place, so the vertex normal is normalised here too,
		// and t below is already of unit length when b is built from it.
		const float3 n = v.normal.SafeNormalize();
		// Removes the part of the summed tangent that runs along the normal, which leaves it
		// perpendicular to n.
		float3 t = v.sTangent - n * n.dot(v.sTangent);
		v.sTangent = t.SafeNormalize();
		float3 b = n.cross(t);
		// The cross product fixes the axis of b but not its sign, so b is turned towards the
		// summed tTangent. This keeps mirrored texture mappings mirrored. A zero or NaN product
		// also flips it.
		if (!(b.dot(v.tTangent) > 0.0f))
			b = -b;
		v.tTangent = b.SafeNormalize();
	}
}

void ModelLog::LogModelProperties(const S3DModel& model)
{
	LOG_SL("Model", L_INFO, "Model %s Imported.", model.name.c_str());
}

std::uint16_t Skinning::GetBoneID(const SVertexData& v, int slot)
{
	// The ID is split over two byte arrays: low 44 and high 1 give 44 + 256 = 300, and 255 in both
	// gives NoBone.
	return static_cast<std::uint16_t>(v.boneIDsLow[slot] | (v.boneIDsHigh[slot] << 8));
}

namespace {
using Skinning::NoBone;

struct BoneWeight {
	std::uint16_t bone;
	std::uint32_t sum;
};

// Adds the vertex's four influences to a running list with one entry per bone. The list is not
// cleared here, so callers can gather a triangle or a whole mesh. A named bone of weight 0 still
// gets an entry.
void AddBoneWeights(const SVertexData& v, std::vector<BoneWeight>& weights)
{
	for (int s = 0; s < 4; ++s) {
		const std::uint16_t bone = Skinning::GetBoneID(v, s);
		if (bone == NoBone)
			continue;
		const auto it =
		    std::find_if(weights.begin(), weights.end(), [bone](const BoneWeight& w) { return w.bone == bone; });
		if (it != weights.end())
			it->sum += v.boneWeights[s];
		else
			weights.push_back({bone, v.boneWeights[s]});
	}
}

/// Heaviest first; equal sums keep the order in which they were met.
void SortBoneWeights(std::vector<BoneWeight>& weights)
{
	// Stability makes the choice between equally heavy bones depend only on the order of vertices
	// and slots, so the same input gives the same pieces.
	std::stable_sort(weights.begin(), weights.end(),
	                 [](const BoneWeight& a, const BoneWeight& b) { return a.sum > b.sum; });
}

// Looks only at the IDs; a slot of weight 0 counts as listing the bone.
bool ListsBone(const SVertexData& v, std::uint16_t bone)
{
	for (int s = 0; s < 4; ++s) {
		if (Skinning::GetBoneID(v, s) == bone)
			return true;
	}
	return false;
}

/// A bone that names no piece, and no bone at all, mean the root.
std::uint16_t PieceBone(std::uint32_t bone, const S3DModel& model)
{
	return (bone < model.pieceObjects.size()) ? static_cast<std::uint16_t>(bone) : 0;
}

/// The vertex with bone in its first influence slot.
SVertexData WithBoneFirst(const SVertexData& v, std::uint16_t bone)
{
	SVertexData c = v;
	int slot = -1;
	for (int s = 0; s < 4 && slot < 0; ++s) {
		if (Skinning::GetBoneID(c, s) == bone)
			slot = s;
	}
	if (slot == 0)
		return c;
	if (slot > 0) {
		std::swap(c.boneIDsLow[0], c.boneIDsLow[slot]);
		std::swap(c.boneIDsHigh[0], c.boneIDsHigh[slot]);
		std::swap(c.boneWeights[0], c.boneWeights[slot]);
		return c;
	}
	// The bone is not among the influences: it takes slot 0 with weight 0, and the old first
	// influence moves to slot 3, overwriting what was there. For example, bones 7, 2, 9, 4 with
	// bone 300 become 300, 2, 9, 7.
	c.boneIDsLow[3] = c.boneIDsLow[0];
	c.boneIDsHigh[3] = c.boneIDsHigh[0];
	c.boneWeights[3] = c.boneWeights[0];
	c.boneIDsLow[0] = static_cast<std::uint8_t>(bone & 0xFF);
	c.boneIDsHigh[0] = static_cast<std::uint8_t>(bone >> 8);
	c.boneWeights[0] = 0;
	return c;
}

bool SameSkinnedVertex(const SVertexData& a, const SVertexData& b)
{
	// Position and normal may differ by the tolerance, but bone bytes and weights must be equal.
	// That is why Key can hash the bone data directly while positions need a search of
	// neighbouring cells.
	const float3 eps(0.0001f, 0.0001f, 0.0001f);
	return a.pos.equals(b.pos, eps) && a.normal.equals(b.normal, eps) && a.boneIDsLow == b.boneIDsLow &&
	       a.boneIDsHigh == b.boneIDsHigh && a.boneWeights == b.boneWeights;
}

/// Finds the first vertex of a piece that matches a new one, without scanning
/// them all: vertices are filed under a cell of their position and their bone
/// bytes. The cells are twice the match tolerance wide in a space that grows
/// logarithmically past 1 (the tolerance is relative there), so a match lies
/// in the same or a neighbouring cell; candidates are then compared exactly.
class CVertexDeduper {
public:
	explicit CVertexDeduper(const std::vector<SVertexData>& verts)
	{
		for (std::uint32_t i = 0; i < verts.size(); ++i)
			Add(verts[i], i);
	}

	// Gives the lowest index among the matching candidates, or NoIndex. The list passed in must be
	// the one whose vertices were added, because the cells hold only indices into it.
	std::uint32_t Find(const std::vector<SVertexData>& verts, const SVertexData& v) const
	{
		const Cell c = CellOf(v.pos);
		std::uint32_t best = S3DModelPiece::NoIndex;
		for (int dx = -1; dx <= 1; ++dx) {
			for (int dy = -1; dy <= 1; ++dy) {
				for (int dz = -1; dz <= 1; ++dz) {
					const auto it = cells.find(Key({c.x + dx, c.y + dy, c.z + dz}, v));
					if (it == cells.end())
						continue;
					for (const std::uint32_t i : it->second) {
						// Each cell's indices are in rising order, because vertices are added in
						// list order, so nothing later in this cell can beat best. Starting from
						// NoIndex relies on it being greater than any real index.
						if (i >= best)
							break;
						// Different cells can share a hash key, so a hit in the map is only a
						// candidate until the vertices themselves are compared.
						if (SameSkinnedVertex(verts[i], v))
							best = i;
					}
				}
			}
		}
		return best;
	}

	void Add(const SVertexData& v, std::uint32_t index) { cells[Key(CellOf(v.pos), v)].push_back(index); }

private:
	struct Cell {
		std::int64_t x, y, z;
	};

	static std::int64_t CellOf(float f)
	{
		// Finite floats stay below cell 360,000 in size, since the logarithm of the largest is
		// under 89, so this value cannot meet a real cell.
		if (!std::isfinite(f))
			return std::int64_t(1) << 40; // never matches anything anyway
		const double a = std::fabs(double(f));
		// Both branches give 1 with the same slope at a = 1, so cell widths do not jump there.
		const double g = (a < 1.0) ? a : 1.0 + std::log(a);
		// Rounding down splits close values at a cell border: 0.50004 falls in cell 2000 and
		// 0.49998 in cell 1999, though they are only 0.00006 apart. Find therefore looks one cell
		// to either side on each axis.
		return static_cast<std::int64_t>(std::floor(std::copysign(g, double(f)) / 2.5e-4));
	}
	static Cell CellOf(const float3& p) { return {CellOf(p.x), CellOf(p.y), CellOf(p.z)}; }

	static std::uint64_t Key(const Cell& c, const SVertexData& v)
	{
		std::uint64_t h = 1469598103934665603ull;
		const auto mix = [&h](std::uint64_t x) {
			h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
			h *= 1099511628211ull;
		};
		mix(static_cast<std::uint64_t>(c.x));
		mix(static_cast<std::uint64_t>(c.y));
		mix(static_cast<std::uint64_t>(c.z));
		for (int s = 0; s < 4; ++s)
			mix(v.boneIDsLow[s] | (v.boneIDsHigh[s] << 8) | (v.boneWeights[s] << 16));
		return h;
	}

	std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
};

/// Adds vertices to pieces with de-duplication; one filter per piece, built on
/// the piece's first use from the vertices it already holds.
class CPieceFiller {
public:
	// While a filler lives, vertices must enter its pieces through AddVertex alone; others would
	// be unknown to the filters.
	explicit CPieceFiller(S3DModel& m) : model(m) {}

	void AddVertex(std::uint16_t bone, const SVertexData& v)
	{
		S3DModelPiece* piece = model.pieceObjects[bone];
		auto it = filters.find(piece);
		if (it == filters.end())
			it = filters.emplace(piece, CVertexDeduper(piece->vertices)).first;
		// The bone is moved to the front before the search, because the stored vertices have that
		// slot order and the comparison goes slot by slot.
		const SVertexData c = WithBoneFirst(v, bone);
		std::uint32_t index = it->second.Find(piece->vertices, c);
		if (index == S3DModelPiece::NoIndex) {
			index = static_cast<std::uint32_t>(piece->vertices.size());
			piece->vertices.push_back(c);
			it->second.Add(c, index);
		}
		piece->indices.push_back(index);
	}

private:
	S3DModel& model;
	std::unordered_map<S3DModelPiece*, CVertexDeduper> filters;
};

void MovePiecesIntoOwnSpace(S3DModel& model)
{
	for (S3DModelPiece* piece : model.pieceObjects) {
		// Pieces without a whole triangle, or whose bposeTransform is the identity, have nothing
		// to move.
		if (piece->indices.size() <= 2 || piece->bposeTransform.IsIdentity())
			continue;
		const Transform inv = piece->bposeTransform.InvertAffineNormalized();
		for (SVertexData& v : piece->vertices)
			v.TransformBy(inv);
	}
}
} // namespace

void Skinning::ReparentMeshesTrianglesToBones(S3DModel& model, const std::vector<SkinnedMesh>& meshes)
{
	// Without pieces there is no root for PieceBone to fall back on.
	if (model.pieceObjects.empty())
		return;
	// One filler serves all meshes, so equal vertices of different meshes are shared when they
	// land in the same piece.
	CPieceFiller filler(model);
	std::vector<BoneWeight> weights;
	// Three vertices with four slots each name at most 12 different bones.
	weights.reserve(12);
	for (const SkinnedMesh& mesh : meshes) {
		for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
			if (!IsValidTriangle(mesh.indices, k, mesh.verts.size()))
				continue;
			const SVertexData* tri[3] = {&mesh.verts[mesh.indices[k]], &mesh.verts[mesh.indices[k + 1]],
			                             &mesh.verts[mesh.indices[k + 2]]};
			weights.clear();
			for (const SVertexData* v : tri)
				AddBoneWeights(*v, weights);
			SortBoneWeights(weights);

			std::uint32_t chosen = weights.empty() ? 0 : weights.front().bone;
			// Prefers the heaviest bone that all three vertices list, else keeps the heaviest
			// overall. If two vertices hold bone 3 at 200 and bone 5 at 55, and the third holds
			// only bone 5 at 255, the sums are 400 and 365, yet bone 5 wins because the third
			// vertex does not list bone 3.
			for (const BoneWeight& w : weights) {
				if (ListsBone(*tri[0], w.bone) && ListsBone(*tri[1], w.bone) && ListsBone(*tri[2], w.bone)) {
					chosen = w.bone;
					break;
				}
			}
			const std::uint16_t bone = PieceBone(chosen, model);
			for (const SVertexData* v : tri)
				filler.AddVertex(bone, *v);
		}
	}
	// Must wait until every mesh is placed: the filters compare model-space positions, and a piece
	// moved twice would end up in the wrong space.
	MovePiecesIntoOwnSpace(model);
}

void Skinning::ReparentCompleteMeshesToBones(S3DModel& model, const std::vector<SkinnedMesh>& meshes)
{
	if (model.pieceObjects.empty())
		return;
	CPieceFiller filler(model);
	std::vector<BoneWeight> weights;
	for (const SkinnedMesh& mesh : meshes) {
		weights.clear();
		// Each vertex counts once, however many triangles use it, even if none does.
		for (const SVertexData& v : mesh.verts)
			AddBoneWeights(v, weights);
		SortBoneWeights(weights);
		const std::uint16_t bone = PieceBone(weights.empty() ? 0 : weights.front().bone, model);

		for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
			if (!IsValidTriangle(mesh.indices, k, mesh.verts.size()))
				continue;
			for (std::size_t j = 0; j < 3; ++j)
				filler.AddVertex(bone, mesh.verts[mesh.indices[k + j]]);
		}
	}
	MovePiecesIntoOwnSpace(model);
}
