// The Assimp scene's node tree as the model's piece tree: names made unique,
// parents from the meta-file's nesting or "parent" keys, transforms split into
// offset, scale and baked rotation, rigid geometry in node space.
#include "LuaHosting/LuaTable.h"
#include "Sim/Models/AssParser.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <set>

using AssPieces::MakeVertex;

namespace {
constexpr float DegToRad = 0.017453292f;
/// Nesting of piece tables deeper than this is not a piece hierarchy anyone writes.
constexpr int MaxPieceTableDepth = 64;

bool IsNaN3(const aiVector3D& v)
{
	return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

float3 ToFloat3(const aiVector3D& v)
{
	return {v.x, v.y, v.z};
}

// The root sits at pieceObjects[0] from the moment LoadPiece allocates it; while the list is empty
// the answer is false.
bool IsRootPiece(const SAssLoadState& state, const S3DModelPiece* piece)
{
	return !state.model.pieceObjects.empty() && state.model.pieceObjects[0] == piece;
}

// A name already in pieceMap gets the first free number as a suffix: with "arm" taken the next
// becomes "arm00", and after that "arm01". An unnamed root turns into "$$root$$" at once, while
// other unnamed nodes share the base "$$piece$$" and go through the suffix step. pieceMap is read
// here but not written; LoadPiece adds the finished name.
void SetPieceName(SAssLoadState& state, S3DModelPiece* piece, const aiNode* node)
{
	std::string name = node->mName.C_Str();
	if (name.empty()) {
		if (IsRootPiece(state, piece)) {
			piece->name = "$$root$$";
			return;
		}
		name = "$$piece$$";
	}
	if (state.pieceMap.find(name) != state.pieceMap.end()) {
		char suffix[16];
		for (int i = 0;; ++i) {
			// Two digits are a minimum, so the count runs on from "99" to "100"; sixteen bytes
			// hold even the largest int with its terminator.
			std::snprintf(suffix, sizeof(suffix), "%02i", i);
			if (state.pieceMap.find(name + suffix) == state.pieceMap.end()) {
				name += suffix;
				break;
			}
		}
	}
	piece->name = name;
}

/// Depth-first: the piece's own entry at this level, then each sub-table in
/// ascending key order. Tables already on the path are not entered again, so a
/// meta-file whose tables refer to themselves ends the search.
LuaTable GetPieceTableRecursively(const LuaTable& table, const std::string& name, const std::string& containerKey,
                                  CAssParser::ParentNameMap& parentMap, std::set<const void*>& visited, int depth)
{
	LuaTable entry = table.SubTable(name);
	if (entry.IsValid()) {
		// A piece found at the outermost level has no container, so no parent is recorded and
		// SetPieceParentName decides later. With pieces = { body = { arm = {} } } the search for
		// "arm" stores "body" as its parent.
		if (!containerKey.empty())
			parentMap[name] = containerKey;
		return entry;
	}
	// Addresses stay in visited after the call returns, so a table shared by two containers is
	// searched through the first one alone.
	if (depth >= MaxPieceTableDepth || !visited.insert(table.GetAddress()).second)
		return {};
	std::vector<std::string> keys;
	table.GetKeys(keys);
	for (const std::string& key : keys) {
		const LuaTable sub = table.SubTable(key);
		if (!sub.IsValid())
			continue;
		LuaTable found = GetPieceTableRecursively(sub, name, key, parentMap, visited, depth + 1);
		if (found.IsValid())
			return found;
	}
	return {};
}

// Parent names are settled in a fixed order: an entry already in parentMap, as nesting in the
// meta-file leaves one, then the table's "parent" key, then the node's own parent. It therefore
// has to run after the table search. The names are not checked here; BuildPieceHierarchy resolves
// them.
void SetPieceParentName(SAssLoadState& state, const S3DModelPiece* piece, const aiNode* node,
                        const LuaTable& pieceTable)
{
	if (state.parentMap.find(piece->name) != state.parentMap.end())
		return;
	if (pieceTable.KeyExists("parent")) {
		state.parentMap[piece->name] = pieceTable.Get("parent", std::string());
		return;
	}
	if (node->mParent == nullptr)
		return;
	// The root piece may bear another name than its node, such as "$$root$$", so its name is taken
	// from the piece and not from the node.
	if (node->mParent == state.scene.mRootNode)
		state.parentMap[piece->name] = state.model.pieceObjects[0]->name;
	else
		state.parentMap[piece->name] = node->mParent->mName.C_Str();
}

} // namespace

// Shared by rigid pieces and skinned meshes. Fields for which the mesh has no data, and a normal
// with a NaN in it, keep the defaults of SVertexData. The three name parameters serve the log
// messages alone.
SVertexData AssPieces::MakeVertex(const aiMesh& mesh, unsigned v, const char* modelName, const char* ownerKey,
                                  const std::string& owner)
{
	SVertexData out;
	out.pos = ToFloat3(mesh.mVertices[v]);
	if (mesh.HasNormals() && !IsNaN3(mesh.mNormals[v]))
		out.normal = ToFloat3(mesh.mNormals[v]).SafeNormalized();
	if (mesh.HasTangentsAndBitangents()) {
		const aiVector3D& t = mesh.mTangents[v];
		const aiVector3D& b = mesh.mBitangents[v];
		if (IsNaN3(t)) {
			out.sTangent = float3(1.0f, 0.0f, 0.0f);
			LOG_SL("Piece", L_INFO, "Malformed tangent (model->name=\"%s\" %s=\"%s\" vertexIndex=%d x=%f y=%f z=%f)",
			       modelName, ownerKey, owner.c_str(), int(v), t.x, t.y, t.z);
		} else {
			out.sTangent = ToFloat3(t).SafeNormalized();
		}
		// tTangent is the bitangent with its sign turned, and the fallback keeps that sign: for
		// sTangent +X and normal +Z the cross product gives -Y. It reads both fields, so they must
		// be set before this step.
		if (IsNaN3(b)) {
			out.tTangent = out.sTangent.cross(out.normal);
			LOG_SL("Piece", L_INFO, "Malformed bitangent (model->name=\"%s\" %s=\"%s\" vertexIndex=%d x=%f y=%f z=%f)",
			       modelName, ownerKey, owner.c_str(), int(v), b.x, b.y, b.z);
		} else {
			out.tTangent = -ToFloat3(b).SafeNormalized();
		}
	}
	if (mesh.HasTextureCoords(0)) {
		out.texCoords[0] = float2(mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y);
		if (mesh.HasTextureCoords(1))
			out.texCoords[1] = float2(mesh.mTextureCoords[1][v].x, mesh.mTextureCoords[1][v].y);
	}
	return out;
}

namespace {
void LoadPieceGeometry(const SAssLoadState& state, S3DModelPiece* piece, const aiNode* node)
{
	for (unsigned m = 0; m < node->mNumMeshes; ++m) {
		if (node->mMeshes[m] >= state.scene.mNumMeshes)
			continue;
		const aiMesh& mesh = *state.scene.mMeshes[node->mMeshes[m]];
		// Face indices count from their own mesh's first vertex, while all meshes of the node
		// share the piece's arrays. After a mesh of 8 vertices, the face 0, 1, 2 of the next one
		// is stored as 8, 9, 10.
		const std::size_t first = piece->vertices.size();
		piece->vertices.reserve(first + mesh.mNumVertices);
		piece->indices.reserve(piece->indices.size() + std::size_t(mesh.mNumFaces) * 3);
		for (unsigned v = 0; v < mesh.mNumVertices; ++v)
			piece->vertices.push_back(MakeVertex(mesh, v, state.model.name.c_str(), "piece->name", piece->name));
		for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
			const aiFace& face = mesh.mFaces[f];
			// Points, lines and larger polygons are left out, so the index array stays a list of
			// whole triangles.
			if (face.mNumIndices != 3)
				continue;
			// the validation step is not run: a face past the mesh's vertices is dropped
			if (face.mIndices[0] >= mesh.mNumVertices || face.mIndices[1] >= mesh.mNumVertices ||
			    face.mIndices[2] >= mesh.mNumVertices)
				continue;
			for (int k = 0; k < 3; ++k)
				piece->indices.push_back(static_cast<std::uint32_t>(first + face.mIndices[k]));
		}
	}
}
} // namespace

namespace AssPieces {
// The tolerance is absolute while both values lie within -1 to 1 and grows with the larger
// magnitude beyond that. The first test also lets two equal infinities match, whose difference
// would be NaN.
bool EpsCmp(float a, float b, float eps)
{
	return a == b || std::fabs(a - b) <= eps * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// Meta-file values replace the node's offset and scale, but its angles are added on top of the
// node's rotation. A table without these keys thus leaves the node's own transform in force.
SPieceTransform LoadPieceTransformations(const SAssLoadState& state, const std::string& pieceName, const aiNode* node,
                                         const LuaTable& table, const std::optional<CQuaternion>& extraRotation)
{
	aiVector3D s, p;
	aiQuaternion q;
	node->mTransformation.Decompose(s, q, p);

	float3 scale = table.Get("scale", float3(s.x, s.y, s.z));
	// The value so far is the default for the next lookup, so a single-axis key overrides one
	// component: scale (2,2,2) with scalex = 3 gives (3,2,2).
	scale.x = table.Get("scalex", scale.x);
	scale.y = table.Get("scaley", scale.y);
	scale.z = table.Get("scalez", scale.z);
	// The tolerance is scaled here and once more inside EpsCmp: near 10 it is about 0.001 * 10 =
	// 0.01, so 10 and 10.005 still pass as equal.
	const auto unequal = [](float a, float b) { return !EpsCmp(a, b, 1e-4f * std::max(a, b)); };
	if (unequal(scale.x, scale.y) || unequal(scale.y, scale.z) || unequal(scale.z, scale.x))
		LOG_SL("Model", L_WARNING, "Quenor doesn't support non-uniform scaling");

	SPieceTransform out;
	// A piece has one scale factor. When the axes differ, x is used and the other two have no
	// effect beyond the warning.
	out.scale = scale.x;
	out.offset = table.Get("offset", float3(p.x, p.y, p.z));
	out.offset.x = table.Get("offsetx", out.offset.x);
	out.offset.y = table.Get("offsety", out.offset.y);
	out.offset.z = table.Get("offsetz", out.offset.z);
	float3 angles = table.Get("rotate", float3());
	angles.x = table.Get("rotatex", angles.x);
	angles.y = table.Get("rotatey", angles.y);
	angles.z = table.Get("rotatez", angles.z);

	const int n = state.model.numPieces;
	LOG_SL("Piece", L_INFO, "(%d:%s) Assimp offset (%f,%f,%f), rotate (%f,%f,%f,%f), scale (%f,%f,%f)", n,
	       pieceName.c_str(), p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z);
	// The meta-file gives degrees and FromEulerYPR is fed radians: 90 becomes about 1.5708.
	angles *= DegToRad;
	LOG_SL("Piece", L_INFO, "(%d:%s) Relative offset (%f,%f,%f), rotate (%f,%f,%f), scale (%f)", n, pieceName.c_str(),
	       out.offset.x, out.offset.y, out.offset.z, angles.x, angles.y, angles.z, out.scale);

	CQuaternion rotation(q.x, q.y, q.z, q.w);
	if (extraRotation)
		rotation = *extraRotation * rotation;
	// Offset and scale travel in their own fields, so the baked transform holds the rotation
	// alone. An identity rotation leaves it empty, which LoadPiece turns into hasBakedMat = false.
	const Transform baked(CQuaternion::FromEulerYPR(angles) * rotation, float3(), 1.0f);
	if (!baked.IsIdentity())
		out.baked = baked;
	return out;
}

// Converts a node and its subtree, parents before children. The pieces are not linked here: names
// and parent names are collected, and BuildPieceHierarchy joins them once all are known.
S3DModelPiece* LoadPiece(SAssLoadState& state, const aiNode* node, const std::optional<CQuaternion>& extraRotation)
{
	const std::string nodeName = node->mName.C_Str();
	// A node named after an entry of meshNames is dropped together with everything below it;
	// GetMeshBoneTransforms looks such nodes up again to place their meshes.
	if (std::find(state.meshNames.begin(), state.meshNames.end(), nodeName) != state.meshNames.end())
		return nullptr;
	state.model.numPieces += 1;
	S3DModelPiece* piece = state.parser.AllocPiece();
	// This has to come before SetPieceName, which recognises the root by its place in
	// pieceObjects.
	if (node->mParent == nullptr)
		state.model.pieceObjects.push_back(piece);
	SetPieceName(state, piece, node);
	piece->model = &state.model;
	LOG_SL("Piece", L_INFO, "Converting node '%s' to piece '%s' (%d meshes).", nodeName.c_str(), piece->name.c_str(),
	       int(node->mNumMeshes));

	std::set<const void*> visited;
	const LuaTable pieceTable =
	    GetPieceTableRecursively(state.modelTable.SubTable("pieces"), piece->name, "", state.parentMap, visited, 0);
	if (pieceTable.IsValid())
		LOG_SL("Piece", L_INFO, "Found metadata for piece '%s'", piece->name.c_str());

	const SPieceTransform t = LoadPieceTransformations(state, piece->name, node, pieceTable, extraRotation);
	piece->offset = t.offset;
	piece->scale = t.scale;
	piece->hasBakedMat = t.baked.has_value();
	if (t.baked)
		piece->bakedTransform = *t.baked;
	LoadPieceGeometry(state, piece, node);
	SetPieceParentName(state, piece, node, pieceTable);

	const auto parent = state.parentMap.find(piece->name);
	LOG_SL("Piece", L_INFO, "Loaded model piece: %s with %d meshes", piece->name.c_str(), int(node->mNumMeshes));
	LOG_SL("Piece", L_INFO, "piece->name: %s", piece->name.c_str());
	LOG_SL("Piece", L_INFO, "piece->parent: %s", parent != state.parentMap.end() ? parent->second.c_str() : "[null]");

	// The depth is checked before going down, which bounds the recursion: a leaf on the last
	// permitted level is accepted, a node there with children is not.
	if (node->mNumChildren > 0 && state.depth + 1 >= ModelRead::MaxPieceDepth)
		throw content_error("An assimp model's node tree is deeper than " + std::to_string(ModelRead::MaxPieceDepth) +
		                    " levels");
	++state.depth;
	// The extra rotation belongs to the node the caller started with; children inherit it through
	// the piece tree, so passing it on would apply it twice.
	for (unsigned c = 0; c < node->mNumChildren; ++c)
		LoadPiece(state, node->mChildren[c], std::nullopt);
	--state.depth;
	state.pieceMap[piece->name] = piece;
	return piece;
}

// Runs after the whole tree is loaded, because a meta-file may name a parent that is converted
// later than its child.
void BuildPieceHierarchy(SAssLoadState& state)
{
	S3DModelPiece* root = state.model.pieceObjects.empty() ? nullptr : state.model.pieceObjects[0];
	for (const auto& [name, piece] : state.pieceMap) {
		// The root is passed over even if the meta-file names a parent for it, so it stays the top
		// of the tree.
		if (piece == root)
			continue;
		const auto parentName = state.parentMap.find(name);
		if (parentName != state.parentMap.end()) {
			const auto parent = state.pieceMap.find(parentName->second);
			// a piece cannot hang below itself: that would make a cycle no walk ends
			if (parent == state.pieceMap.end() || parent->second == piece) {
				LOG_SL("Piece", L_ERROR, "Missing piece '%s' declared as parent of '%s'.", parentName->second.c_str(),
				       name.c_str());
				// The piece stays without a parent and enters no children list; it is not moved to
				// the root as an orphan without a parent name is.
				continue;
			}
			piece->parent = parent->second;
			parent->second->children.push_back(piece);
			continue;
		}
		if (root == nullptr) {
			LOG_SL("Piece", L_ERROR, "Missing root piece (parent of orphan '%s')", name.c_str());
			continue;
		}
		piece->parent = root;
		root->children.push_back(piece);
	}
	state.model.FlattenPieceTree(root);
}
} // namespace AssPieces
