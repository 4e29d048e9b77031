// Skinned meshes of an Assimp scene: every mesh brought into model space with
// its four heaviest bone influences, then moved onto the bone pieces by the
// shared skinning routines.
#include "LuaHosting/LuaTable.h"
#include "Sim/Models/AssParser.h"
#include "Sim/Models/ModelUtils.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>

namespace {
// Marks an influence slot that refers to no piece. Being the largest 16-bit value, it also comes
// first among equal weights in the sort.
constexpr std::uint16_t NoSkinBone = 0xFFFF;
using SInfluence = std::pair<std::uint16_t, float>;

/// A mesh's node as a piece that never becomes part of the model: it only
/// places the mesh under its parent piece.
struct SPseudoAssPiece {
	std::string name;
	const S3DModelPiece* parent = nullptr;
	Transform modelSpace;
	std::optional<Transform> baked;
	float3 offset;
	float scale = 1.0f;

	void SetPieceTransform(const Transform& parentTransform)
	{
		// The parent's transform stands on the left, so the mesh is scaled and shifted in its
		// parent's space first and then carried into model space.
		modelSpace = parentTransform * Transform(CQuaternion(), offset, scale);
	}
};

// Depth-first search for an exact name. When several nodes share it, the first in child order
// wins; null means that none has it.
const aiNode* FindNode(const aiNode* node, const std::string& name)
{
	if (node == nullptr)
		return nullptr;
	if (name == node->mName.C_Str())
		return node;
	for (unsigned c = 0; c < node->mNumChildren; ++c) {
		if (const aiNode* found = FindNode(node->mChildren[c], name))
			return found;
	}
	return nullptr;
}

// Picks the first direct child of the root that has no children itself, or null if there is none.
// It goes by shape alone, hence the caller's warning that the match may be wrong.
const aiNode* FindFallbackNode(const aiScene& scene)
{
	for (unsigned c = 0; c < scene.mRootNode->mNumChildren; ++c) {
		if (scene.mRootNode->mChildren[c]->mNumChildren == 0)
			return scene.mRootNode->mChildren[c];
	}
	return nullptr;
}

// Gives one transform for each entry of meshNames, in the same order. GetModelSpaceMeshes pairs
// them with the scene's meshes by position, so a name that cannot be found must not simply be
// skipped: it gets a substitute node or ends the load.
std::vector<Transform> GetMeshBoneTransforms(SAssLoadState& state)
{
	std::vector<Transform> transforms;
	for (const std::string& meshName : state.meshNames) {
		SPseudoAssPiece pseudo;
		pseudo.name = meshName;
		const aiNode* node = FindNode(state.scene.mRootNode, meshName);
		if (node == nullptr) {
			LOG_SL("Model", L_ERROR,
			       "An assimp model has invalid pieces hierarchy. Missing a mesh named: \"%s\" in model[\"%s\"] path: "
			       "%s. Looking for a likely candidate",
			       meshName.c_str(), state.baseName.c_str(), state.modelDir.c_str());
			node = FindFallbackNode(state.scene);
			if (node == nullptr)
				throw content_error(
				    "An assimp model has invalid pieces hierarchy. Failed to find suitable replacement.");
			LOG_SL("Model", L_WARNING,
			       "Found a likely replacement candidate for mesh \"%s\" - node \"%s\". It might be incorrect!",
			       meshName.c_str(), node->mName.C_Str());
		}
		if (node->mParent != nullptr)
			pseudo.parent = state.model.FindPiece(node->mParent->mName.C_Str());
		// The table passed is the model's own top level and not an entry of "pieces", so an
		// "offset" written there takes the place of the node's offset for all these meshes.
		const AssPieces::SPieceTransform t =
		    AssPieces::LoadPieceTransformations(state, pseudo.name, node, state.modelTable, std::nullopt);
		pseudo.offset = t.offset;
		pseudo.scale = t.scale;
		pseudo.baked = t.baked;
		if (pseudo.parent == nullptr) {
			// the mesh hangs from the scene's root node or from a node whose piece
			// was renamed or left out: place it in model space as it is
			LOG_SL("Model", L_WARNING,
			       "Mesh \"%s\" of model \"%s\" has no parent piece; its node's place is used as is", meshName.c_str(),
			       state.model.name.c_str());
		}
		// Reads the parent's bposeTransform, which is why ReparentSkinnedMeshes sets the piece
		// matrices before it calls this function.
		pseudo.SetPieceTransform(pseudo.parent != nullptr ? pseudo.parent->bposeTransform : Transform());
		transforms.push_back(pseudo.modelSpace);
	}
	return transforms;
}

/// Four influences per vertex, heaviest first (equal weights: larger bone index first).
std::vector<std::array<SInfluence, 4>> GetInfluences(const SAssLoadState& state, const aiMesh& mesh)
{
	std::vector<std::vector<SInfluence>> lists(mesh.mNumVertices);
	for (unsigned b = 0; b < mesh.mNumBones; ++b) {
		const aiBone& bone = *mesh.mBones[b];
		const std::size_t piece = state.model.FindPieceOffset(bone.mName.C_Str());
		// Clamping keeps a large result from being cut to its low 16 bits: 65536 would turn into
		// piece 0, but becomes NoSkinBone instead.
		const auto boneIndex = static_cast<std::uint16_t>(std::min<std::size_t>(piece, NoSkinBone));
		for (unsigned w = 0; w < bone.mNumWeights; ++w) {
			// a weight for a vertex the mesh does not have is ignored
			// a weight that is no finite number would defeat the sort and the byte conversion
			const float weight = std::isfinite(bone.mWeights[w].mWeight) ? bone.mWeights[w].mWeight : 0.0f;
			if (bone.mWeights[w].mVertexId < mesh.mNumVertices)
				lists[bone.mWeights[w].mVertexId].emplace_back(boneIndex, weight);
		}
	}
	std::vector<std::array<SInfluence, 4>> result(mesh.mNumVertices);
	for (std::size_t v = 0; v < lists.size(); ++v) {
		auto& list = lists[v];
		// The fixed order among equal weights decides which influences survive the cut to four.
		// The pairs (3, 0.5), (7, 0.5) and (1, 0.2) come out as 7, 3, 1.
		std::stable_sort(list.begin(), list.end(), [](const SInfluence& a, const SInfluence& b) {
			if (a.second != b.second)
				return a.second > b.second;
			return a.first > b.first;
		});
		// Influences past the fourth are dropped, and PackInfluences spreads their share over the
		// rest. Shorter lists are filled with empty slots.
		for (std::size_t k = 0; k < 4; ++k)
			result[v][k] = k < list.size() ? list[k] : SInfluence(NoSkinBone, 0.0f);
	}
	return result;
}

// Scales four weights to bytes by their sum: 0.6 and 0.2 give 191 and 64. Rounding happens slot by
// slot, so the bytes need not add up to 255; four equal weights give 64 each, 256 in all.
void PackInfluences(const std::array<SInfluence, 4>& inf, SVertexData& v)
{
	float sum = inf[0].second + inf[1].second + inf[2].second + inf[3].second;
	// A vertex without weights would divide by zero; with 1 as the divisor its bytes all become 0.
	if (!(sum > 0.0f))
		sum = 1.0f;
	for (int k = 0; k < 4; ++k) {
		const float w = math::round(inf[k].second / sum * 255.0f);
		v.boneWeights[k] = static_cast<std::uint8_t>(w > 255.0f ? 255.0f : (w >= 0.0f ? w : 0.0f));
		// The bone number is split over two bytes: 300 is stored as low 44 and high 1.
		v.boneIDsLow[k] = static_cast<std::uint8_t>(inf[k].first & 0xFF);
		v.boneIDsHigh[k] = static_cast<std::uint8_t>(inf[k].first >> 8);
	}
}

std::vector<Skinning::SkinnedMesh> GetModelSpaceMeshes(const SAssLoadState& state,
                                                       const std::vector<Transform>& meshTransforms)
{
	std::vector<Skinning::SkinnedMesh> meshes;
	for (unsigned i = 0; i < state.scene.mNumMeshes; ++i) {
		const aiMesh& mesh = *state.scene.mMeshes[i];
		// A mesh beyond the end of the transform list stays where its vertices are.
		const Transform& t = i < meshTransforms.size() ? meshTransforms[i] : Transform();
		Skinning::SkinnedMesh& out = meshes.emplace_back();
		out.verts.reserve(mesh.mNumVertices);
		out.indices.reserve(std::size_t(mesh.mNumFaces) * 3);
		const auto influences = GetInfluences(state, mesh);
		for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
			SVertexData& vert = out.verts.emplace_back(
			    AssPieces::MakeVertex(mesh, v, state.model.name.c_str(), "meshName", mesh.mName.C_Str()));
			PackInfluences(influences[v], vert);
			vert.TransformBy(t);
		}
		for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
			const aiFace& face = mesh.mFaces[f];
			if (face.mNumIndices != 3 || face.mIndices[0] >= mesh.mNumVertices ||
			    face.mIndices[1] >= mesh.mNumVertices || face.mIndices[2] >= mesh.mNumVertices)
				continue;
			// Each mesh keeps its own vertex array here, so the indices go in unshifted, unlike in
			// LoadPieceGeometry.
			out.indices.insert(out.indices.end(), face.mIndices, face.mIndices + 3);
		}
	}
	return meshes;
}
} // namespace

namespace AssSkinning {
// Lists each bone name once, in order of first appearance, however many meshes use it. The length
// is thus a count of distinct bones.
std::vector<std::string> GetBoneNames(const aiScene& scene)
{
	std::vector<std::string> names;
	for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
		for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b) {
			std::string name = scene.mMeshes[m]->mBones[b]->mName.C_Str();
			if (std::find(names.begin(), names.end(), name) == names.end())
				names.push_back(std::move(name));
		}
	}
	return names;
}

// Keeps one entry per mesh, with repeated and empty names left in, so that position i in the list
// stays mesh i of the scene.
std::vector<std::string> GetMeshNames(const aiScene& scene)
{
	std::vector<std::string> names;
	for (unsigned m = 0; m < scene.mNumMeshes; ++m)
		names.emplace_back(scene.mMeshes[m]->mName.C_Str());
	return names;
}

// Needs the finished piece tree, since bones and parents are looked up among the model's pieces by
// name.
void ReparentSkinnedMeshes(SAssLoadState& state)
{
	state.model.SetPieceMatrices();
	const std::vector<Transform> transforms = GetMeshBoneTransforms(state);
	std::vector<Skinning::SkinnedMesh> meshes = GetModelSpaceMeshes(state, transforms);
	// With fewer meshes than bones a mesh must span several bones, so its triangles are shared
	// out: 1 mesh and 12 bones go this way. With 5 of each, whole meshes are moved.
	if (state.meshNames.size() < state.boneNames.size())
		Skinning::ReparentMeshesTrianglesToBones(state.model, meshes);
	else
		Skinning::ReparentCompleteMeshesToBones(state.model, meshes);
}
} // namespace AssSkinning
