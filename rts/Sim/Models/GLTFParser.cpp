/*
 * Turns a glTF file into a model with a piece tree. Load gathers settings from the scene extras
 * and then the meta-file into one ModelParams, hands the textures over and lets BuildModel do the
 * rest. Rigid nodes become pieces below an added root that holds the change of axes; skinned nodes
 * become no pieces, and their meshes are brought into model space and handed to the bone pieces.
 * Vertices first carry node numbers as bone IDs, which can be exchanged for piece indices only
 * after the tree is flattened.
 */
#include "Sim/Models/GLTFParser.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Models/GLTFParserAsset.h"
#include "Sim/Models/ModelMetaFile.h"
#include "Sim/Models/ModelTextures.h"
#include "Sim/Models/ModelUtils.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

namespace {
using GLTF::None;

// Marks an empty influence slot. The exchange of node numbers for piece indices leaves such slots
// alone.
constexpr std::uint16_t NoBone = 0xFFFF;
/// Eight influences per vertex as the file may give them (two JOINTS/WEIGHTS sets).
using SInfluences = std::array<std::pair<std::uint16_t, float>, 8>;
constexpr std::pair<std::uint16_t, float> NoInfluence = {NoBone, 0.0f};

// A value that is not an array of exactly three elements gives no result, whereas a three-element
// array with something other than a number in it is an error. Whole numbers are accepted, so [0,
// 10, 5] works.
std::optional<float3> ExtraFloat3(simdjson::dom::element value, std::string_view key)
{
	simdjson::dom::array a;
	if (value.get_array().get(a) != simdjson::SUCCESS || a.size() != 3)
		return std::nullopt;
	float v[3];
	int i = 0;
	for (simdjson::dom::element e : a) {
		double d = 0.0;
		if (e.get_double().get(d) != simdjson::SUCCESS)
			throw content_error("scene extra \"" + std::string(key) + "\" must hold three numbers");
		v[i++] = static_cast<float>(d);
	}
	return float3(v[0], v[1], v[2]);
}

/// The keys of scene extras match without regard to case; later keys and later
/// scenes override earlier ones.
void ParseSceneExtra(simdjson::dom::object extras, ModelUtils::ModelParams& params)
{
	for (const auto field : extras) {
		// Lowering the key once lets the comparisons below use plain lower-case names: "MidPos"
		// and "midpos" both reach relMidPos.
		const std::string key = StringToLower(std::string(field.key));
		const simdjson::dom::element value = field.value;
		std::string_view str;
		bool flag = false;
		double number = 0.0;
		if (key == "tex1" || key == "tex2") {
			if (value.get_string().get(str) == simdjson::SUCCESS)
				(key == "tex1" ? params.tex1 : params.tex2) = std::string(str);
		} else if (key == "mins" || key == "maxs" || key == "midpos") {
			auto& target = key == "mins" ? params.mins : (key == "maxs" ? params.maxs : params.relMidPos);
			target = ExtraFloat3(value, key);
		} else if (key == "radius" || key == "height") {
			// Wrong types are treated unevenly: a radius or height that is no number ends the load
			// through ParseAsset, while a texture name or flag of the wrong type is ignored and
			// the earlier value stays.
			if (value.get_double().get(number) != simdjson::SUCCESS)
				throw content_error("scene extra \"" + key + "\" must be a number");
			(key == "radius" ? params.radius : params.height) = static_cast<float>(number);
		} else if (key == "fliptextures" || key == "invertteamcolor" || key == "q3ocompat") {
			if (value.get_bool().get(flag) != simdjson::SUCCESS)
				continue;
			if (key == "fliptextures")
				params.flipTextures = flag;
			else if (key == "invertteamcolor")
				params.invertTeamColor = flag;
			else
				params.q3oCompat = flag;
		}
	}
}

// Transform holds a single scale factor, so x stands for all three axes; a node scale of (2, 3, 4)
// acts as 2.
Transform TRSToTransform(const float3& t, const CQuaternion& r, const float3& s)
{
	return Transform(r, t, s.x);
}

Transform GetNodeTransform(const GLTF::SNode& node)
{
	// A matrix takes precedence, and translation, rotation and scale are then not looked at. It is
	// split into the same three parts, so both forms go through the same reduction to one scale
	// factor.
	if (node.matrix) {
		CMatrix44f m;
		std::copy(node.matrix->begin(), node.matrix->end(), m.m);
		const auto [t, r, s] = m.DecomposeIntoTRS();
		return TRSToTransform(t, r, s);
	}
	const auto& q = node.rotation;
	return TRSToTransform(float3(node.translation[0], node.translation[1], node.translation[2]),
	                      CQuaternion(q[0], q[1], q[2], q[3]), float3(node.scale[0], node.scale[1], node.scale[2]));
}

/// Model-space transforms of every node reachable from the scene; nodes outside it stay absent.
std::vector<std::optional<Transform>> GetModelTransforms(const GLTF::SAsset& asset, const GLTF::SScene& scene,
                                                         const Transform& rootTransform)
{
	std::vector<std::optional<Transform>> result(asset.nodes.size());
	std::vector<std::pair<std::size_t, Transform>> stack;
	// The stack hands out the last entry first, so pushing in reverse makes the walk follow the
	// order of the file.
	for (auto it = scene.nodes.rbegin(); it != scene.nodes.rend(); ++it)
		stack.emplace_back(*it, rootTransform);
	while (!stack.empty()) {
		// Has to be a copy: the entry is popped on the next line, and the pushes further down may
		// move the stack's storage.
		const auto [node, parentTransform] = stack.back();
		stack.pop_back();
		// The first visit decides. A node reached by a second path keeps its transform, and its
		// children are not pushed again, so the walk ends even if the links form a loop.
		if (result[node])
			continue;
		const Transform t = parentTransform * GetNodeTransform(asset.nodes[node]);
		result[node] = t;
		const auto& children = asset.nodes[node].children;
		for (auto it = children.rbegin(); it != children.rend(); ++it)
			stack.emplace_back(*it, t);
	}
	return result;
}

void SetBone(SVertexData& v, int slot, std::uint16_t bone, std::uint8_t weight)
{
	v.boneIDsLow[slot] = static_cast<std::uint8_t>(bone & 0xFF);
	v.boneIDsHigh[slot] = static_cast<std::uint8_t>(bone >> 8);
	v.boneWeights[slot] = weight;
}

/// Heaviest four influences into the vertex; a vertex without any follows its own node.
void PackInfluences(SInfluences& inf, SVertexData& v, std::size_t nodeIndex)
{
	// A joint with zero weight has no pull on the vertex, and files fill unused slots with joint
	// 0. Clearing the bone keeps such a slot from passing for a real influence in the test after
	// the sort.
	for (auto& p : inf) {
		if (p.second == 0.0f)
			p.first = NoBone;
	}
	std::stable_sort(inf.begin(), inf.end(), [](const auto& a, const auto& b) {
		if (a.second != b.second)
			return a.second > b.second;
		return a.first > b.first;
	});
	// A vertex of node 7 without influences gets bone 7 with weight 1, which is stored as 255. The
	// value is a node number like the joints', so both go through the same later exchange.
	if (inf[0].first == NoBone)
		inf[0] = {static_cast<std::uint16_t>(nodeIndex), 1.0f};
	// The four kept weights are scaled up to make good what the cut removed. From 0.3, 0.3, 0.1,
	// 0.1, 0.1, 0.1 the kept sum is 0.8, and the bytes are 96, 96, 32, 32.
	float sum = inf[0].second + inf[1].second + inf[2].second + inf[3].second;
	if (!(sum > 0.0f))
		sum = 1.0f;
	for (int i = 0; i < 4; ++i) {
		const float w = math::round(inf[i].second / sum * 255.0f);
		SetBone(v, i, inf[i].first, static_cast<std::uint8_t>(w > 255.0f ? 255.0f : (w >= 0.0f ? w : 0.0f)));
	}
}

// Records which attributes the primitive brought along, so that ReadPrimitive derives just the
// absent ones.
struct SPrimitiveFlags {
	bool normals = false;
	bool tangents = false;
	bool secondUV = false;
};

/// Writes one attribute's elements into vertices v0.. and influences.
void ReadAttribute(const GLTF::SAsset& asset, const GLTF::SAttribute& attr, std::vector<SVertexData>& verts,
                   std::vector<SInfluences>& influences, std::size_t v0, const GLTF::SSkin* skin,
                   SPrimitiveFlags& flags)
{
	const std::size_t count = verts.size() - v0;
	// The arrays are sized by the primitive's first attribute. Elements of a longer attribute are
	// dropped here, and a shorter one leaves the remaining vertices at their defaults.
	const auto floats = [&](std::uint32_t n, auto&& f) {
		GLTF::ReadFloats(asset, attr.accessor, n, [&](std::size_t i, const float* c) {
			if (i < count)
				f(verts[v0 + i], influences[i], c);
		});
	};
	const std::string& name = attr.name;
	if (name == "POSITION") {
		floats(3, [](SVertexData& v, SInfluences&, const float* c) { v.pos = float3(c[0], c[1], c[2]); });
	} else if (name == "NORMAL") {
		flags.normals = true;
		floats(3, [](SVertexData& v, SInfluences&, const float* c) {
			v.normal = float3(c[0], c[1], c[2]).SafeNormalized();
		});
	} else if (name == "TANGENT") {
		flags.tangents = true;
		floats(4, [](SVertexData& v, SInfluences&, const float* c) {
			v.sTangent = float3(c[0], c[1], c[2]).SafeNormalized();
			// The fourth component gives the side on which the bitangent lies, +1 or -1. The cross
			// product uses the normal stored so far, so NORMAL has to come ahead of TANGENT in the
			// attribute list.
			v.tTangent = v.normal.cross(v.sTangent).SafeNormalized() * c[3];
		});
	} else if (name == "TEXCOORD_0" || name == "TEXCOORD_1") {
		const int set = name == "TEXCOORD_0" ? 0 : 1;
		flags.secondUV |= set == 1;
		// The v coordinate is turned upside down: 0.25 is stored as 0.75.
		floats(2,
		       [set](SVertexData& v, SInfluences&, const float* c) { v.texCoords[set] = float2(c[0], 1.0f - c[1]); });
	} else if (name == "WEIGHTS_0" || name == "WEIGHTS_1") {
		// The second set fills slots 4 to 7, and JOINTS_1 uses the same slots, so a weight and its
		// joint meet in one pair whichever attribute is read first.
		const int first = name == "WEIGHTS_0" ? 0 : 4;
		floats(4, [first](SVertexData&, SInfluences& inf, const float* c) {
			// a weight that is no finite number would defeat the sort and the byte conversion
			for (int k = 0; k < 4; ++k)
				inf[first + k].second = std::isfinite(c[k]) ? c[k] : 0.0f;
		});
	} else if ((name == "JOINTS_0" || name == "JOINTS_1") && skin != nullptr) {
		// joints of a mesh on a node without a skin name no joint node: ignored
		const int first = name == "JOINTS_0" ? 0 : 4;
		GLTF::ReadUInts(asset, attr.accessor, 4, [&](std::size_t i, const std::uint32_t* c) {
			if (i >= count)
				return;
			for (int k = 0; k < 4; ++k) {
				if (c[k] >= skin->joints.size())
					throw content_error("joint number " + std::to_string(c[k]) + " of a skin with " +
					                    std::to_string(skin->joints.size()) + " joints");
				// A joint number is a position in the skin's list and not a node: with joints [4,
				// 9] the number 1 means node 9. The check above keeps the lookup inside the list.
				influences[i][first + k].first = static_cast<std::uint16_t>(skin->joints[c[k]]);
			}
		});
	}
}

// Appends one primitive to arrays that may already hold others, so v0 and i0 mark where its own
// part begins.
void ReadPrimitive(const GLTF::SAsset& asset, const GLTF::SPrimitive& prim, std::vector<SVertexData>& verts,
                   std::vector<std::uint32_t>& indices, std::size_t nodeIndex, const GLTF::SSkin* skin)
{
	if (prim.mode != GLTF::ModeTriangles)
		throw content_error("A GLTF model has invalid primitive type " + std::to_string(prim.mode));
	const std::size_t v0 = verts.size();
	const std::size_t i0 = indices.size();
	std::vector<SInfluences> influences;
	SPrimitiveFlags flags;
	bool sized = false;
	for (const GLTF::SAttribute& attr : prim.attributes) {
		// Sizing waits for the first attribute, whose accessor gives the vertex count. A primitive
		// without attributes adds no vertices, and an index in it that points past those already
		// present is then refused.
		if (!sized) {
			const std::size_t count = asset.accessors[attr.accessor].count;
			verts.resize(v0 + count);
			influences.assign(count, {});
			for (SInfluences& inf : influences)
				inf.fill(NoInfluence);
			sized = true;
		}
		// An accessor without a buffer view has no data to read. Its attribute leaves the defaults
		// in place and sets no flag, so normals or tangents of this kind are calculated below.
		if (asset.accessors[attr.accessor].bufferView == None || attr.name.empty())
			continue;
		ReadAttribute(asset, attr, verts, influences, v0, skin, flags);
	}
	// Packing waits until the attributes are all in, because joints and weights arrive separately
	// and in either order.
	for (std::size_t i = 0; i < influences.size(); ++i)
		PackInfluences(influences[i], verts[v0 + i], nodeIndex);

	const std::size_t indexCount = asset.accessors[prim.indices].count;
	indices.resize(i0 + indexCount);
	GLTF::ReadUInts(asset, prim.indices, 1, [&](std::size_t i, const std::uint32_t* c) {
		// Indices count from the primitive's first vertex. With 100 vertices already present, 5 is
		// stored as 105; the error message below subtracts v0 again to show the number from the
		// file.
		indices[i0 + i] = static_cast<std::uint32_t>(v0 + c[0]);
	});
	// an index past the vertices would let later passes read outside them
	for (std::size_t i = i0; i < indices.size(); ++i) {
		if (indices[i] >= verts.size())
			throw content_error("index " + std::to_string(indices[i] - v0) + " of a primitive with " +
			                    std::to_string(verts.size() - v0) + " vertices");
	}
	if (!flags.secondUV) {
		for (SVertexData& v : verts)
			v.texCoords[1] = v.texCoords[0];
	}
	if (!flags.normals)
		ModelUtils::CalculateNormals(verts, indices);
	if (!flags.tangents)
		ModelUtils::CalculateTangents(verts, indices);
}

} // namespace

// On return the bone IDs are node numbers, and the caller has to run
// ReplaceNodeIndexWithPieceIndex before they can serve as piece indices. Rigid nodes pass a null
// skin, which ties their vertices to nodeIndex.
void GLTFGeometry::ReadGeometryData(const GLTF::SAsset& asset, const GLTF::SMesh& mesh, std::vector<SVertexData>& verts,
                                    std::vector<std::uint32_t>& indices, std::size_t nodeIndex, const GLTF::SSkin* skin)
{
	for (const GLTF::SPrimitive& prim : mesh.primitives)
		ReadPrimitive(asset, prim, verts, indices, nodeIndex, skin);
}

namespace {
using GLTFGeometry::ReadGeometryData;

/// A node without a piece (a joint below a skinned node, or outside the scene)
/// binds to its nearest ancestor that has one, else to the root piece.
std::uint16_t PieceOfNode(const GLTF::SAsset& asset, const std::vector<std::size_t>& nodeToPiece, std::size_t node)
{
	// The walk ends at a node whose parent number lies outside the list. If node 12 has no piece
	// and its parent 5 has piece 3, the result is 3; with no piece on the whole way up it is 0.
	for (std::size_t n = node; n < asset.nodes.size(); n = asset.nodes[n].parent) {
		if (nodeToPiece[n] != None)
			return static_cast<std::uint16_t>(nodeToPiece[n]);
	}
	return 0;
}

// Must run exactly once on a set of vertices: a second pass would take the piece indices for node
// numbers and map them again.
void ReplaceNodeIndexWithPieceIndex(const GLTF::SAsset& asset, std::vector<SVertexData>& verts,
                                    const std::vector<std::size_t>& nodeToPiece)
{
	for (SVertexData& v : verts) {
		for (int slot = 0; slot < 4; ++slot) {
			const std::uint16_t bone = Skinning::GetBoneID(v, slot);
			if (bone == NoBone)
				continue;
			const std::uint16_t piece = PieceOfNode(asset, nodeToPiece, bone);
			v.boneIDsLow[slot] = static_cast<std::uint8_t>(piece & 0xFF);
			v.boneIDsHigh[slot] = static_cast<std::uint8_t>(piece >> 8);
		}
	}
}

// For an identity rotation bakedTransform is not written, so hasBakedMat has to be tested before
// it is used.
void SetBakedRotation(S3DModelPiece& piece, const CQuaternion& r)
{
	const Transform baked(r, float3(), 1.0f);
	piece.hasBakedMat = !baked.IsIdentity();
	if (piece.hasBakedMat)
		piece.bakedTransform = baked;
}

// Bundles references to what one Load call works on. It owns nothing and must not outlive that
// call.
struct SLoadContext {
	CGLTFParser& parser;
	S3DModel& model;
	const GLTF::SAsset& asset;
};

// Builds the piece for a node and, by recursion, for its children, linking them directly since
// glTF gives the hierarchy by number and names need not be unique.
GLTFPiece* LoadPiece(SLoadContext& ctx, GLTFPiece* parent, std::size_t nodeIndex)
{
	const GLTF::SNode& node = ctx.asset.nodes[nodeIndex];
	// The subtree of a skinned node is left out with it. Joints in there have no piece of their
	// own, which is the case PieceOfNode covers by climbing to an ancestor.
	if (node.skin != None)
		return nullptr;
	GLTFPiece* piece = ctx.parser.AllocPiece();
	ctx.model.numPieces += 1;
	piece->parent = parent;
	piece->model = &ctx.model;
	piece->name = node.name;
	piece->nodeIndex = nodeIndex;

	const Transform t = GetNodeTransform(node);
	SetBakedRotation(*piece, t.r);
	piece->offset = t.t;
	piece->scale = t.s;

	for (const std::size_t child : node.children) {
		if (GLTFPiece* c = LoadPiece(ctx, piece, child))
			piece->children.push_back(c);
	}
	// The vertices stay in the node's own space; the offset, scale and baked rotation set above
	// place them.
	if (node.mesh != None)
		ReadGeometryData(ctx.asset, ctx.asset.meshes[node.mesh], piece->vertices, piece->indices, nodeIndex, nullptr);
	return piece;
}

// The scene may list several top nodes, and a model has one root, so they are gathered under an
// extra piece. It stands for no node and its nodeIndex is not set here; the NoNode tests in
// BuildModel pass over it.
GLTFPiece* AllocRootEmptyPiece(SLoadContext& ctx, const Transform& rootTransform, const GLTF::SScene& scene)
{
	GLTFPiece* root = ctx.parser.AllocPiece();
	ctx.model.numPieces += 1;
	root->model = &ctx.model;
	root->parent = nullptr;
	SetBakedRotation(*root, rootTransform.r);
	root->offset = rootTransform.t;
	root->scale = rootTransform.s;
	root->name = scene.name;
	for (const std::size_t node : scene.nodes) {
		if (GLTFPiece* child = LoadPiece(ctx, root, node))
			root->children.push_back(child);
	}
	return root;
}

void FindTextures(S3DModel& model, const ModelUtils::ModelParams& params)
{
	const std::optional<std::string>* names[2] = {&params.tex1, &params.tex2};
	for (int i = 0; i < 2; ++i) {
		// A texture that was not named, or whose file does not exist under unittextures/, leaves
		// the model's entry as it was. The name "a.dds" is looked for as "unittextures/a.dds".
		if (!*names[i])
			continue;
		const std::string candidate = "unittextures/" + **names[i];
		if (CFileHandler::FileExists(candidate, "Mmebr"))
			model.texs[i] = candidate;
	}
	LOG_SL("Model", L_INFO, "Loading textures. Tex1: '%s' Tex2: '%s'", model.texs[0].c_str(), model.texs[1].c_str());
}

// A meta-file is optional: if it is absent, fails to run or gives no valid table, this is logged
// and the load goes on. The params passed in already hold what the scene extras set.
void ReadMetaFile(const std::string& name, ModelUtils::ModelParams& params)
{
	const ModelFiles::SMetaFile meta = ModelFiles::FindMetaFile(name);
	if (!meta.exists)
		LOG_SL("Model", L_INFO, "No meta-file found for the GLTF model '%s'.", meta.name.c_str());
	LuaParser parser(meta.name, "Mmeb", "Mmeb", false, true);
	if (!parser.Execute())
		LOG_SL("Model", L_INFO, "Error parsing the meta-file '%s': %s.", meta.name.c_str(),
		       parser.GetErrorLog().c_str());
	const LuaTable root = parser.GetRoot();
	if (!root.IsValid())
		LOG_SL("Model", L_INFO, "No valid model metadata in '%s' or no meta-file", meta.name.c_str());
	ModelUtils::GetModelParams(root, params);
}

GLTF::SAsset ParseAsset(const std::string& name, const std::vector<std::uint8_t>& bytes,
                        ModelUtils::ModelParams& params)
{
	try {
		// The callback runs while the asset is being read, so an error thrown for a bad extra is
		// caught below just like one in the file itself.
		GLTF::SAsset asset = GLTF::LoadAsset(
		    bytes.data(), bytes.size(), [&params](simdjson::dom::object extras) { ParseSceneExtra(extras, params); });
		// BuildModel falls back to scene 0 without a test of its own and relies on this check.
		if (asset.scenes.empty())
			throw content_error("the file has no scene");
		return asset;
	} catch (const content_error& e) {
		// The cause goes to the log, and the exception passed on names the file alone.
		LOG_SL("Model", L_WARNING, "%s: %s", name.c_str(), e.what());
		throw content_error("Error loading GLTF file " + name);
	}
}

// Works through nodes and not meshes, so a mesh used by two skinned nodes is read twice and placed
// by each node's own transform.
void BuildSkinnedMeshes(SLoadContext& ctx, const std::vector<std::optional<Transform>>& nodeTransforms,
                        const std::vector<std::size_t>& nodeToPiece, std::vector<Skinning::SkinnedMesh>& meshes)
{
	const GLTF::SAsset& asset = ctx.asset;
	for (std::size_t n = 0; n < asset.nodes.size(); ++n) {
		const GLTF::SNode& node = asset.nodes[n];
		// a skinned node outside the scene in use has no place in the model
		if (node.mesh == None || node.skin == None || !nodeTransforms[n])
			continue;
		Skinning::SkinnedMesh& mesh = meshes.emplace_back();
		ReadGeometryData(asset, asset.meshes[node.mesh], mesh.verts, mesh.indices, n, &asset.skins[node.skin]);
		if (!nodeTransforms[n]->IsIdentity()) {
			// The transforms start from the root's rotation, so the vertices end up in the same
			// model space as the pieces they are handed to.
			for (SVertexData& v : mesh.verts)
				v.TransformBy(*nodeTransforms[n]);
		}
		ReplaceNodeIndexWithPieceIndex(asset, mesh.verts, nodeToPiece);
	}
}

void BuildModel(SLoadContext& ctx, const ModelUtils::ModelParams& params)
{
	S3DModel& model = ctx.model;
	const GLTF::SAsset& asset = ctx.asset;
	// A quarter turn about the X axis, which exchanges the roles of Y and Z.
	Transform rootTransform(CQuaternion(0.70710677f, 0.0f, 0.0f, -0.70710677f), float3(), 1.0f);
	// Half a turn about the diagonal between Y and Z: it swaps these two and negates X, so (1, 2,
	// 3) becomes (-1, 3, 2).
	if (params.q3oCompat.value_or(false))
		rootTransform.r = CQuaternion(0.0f, -0.70710677f, -0.70710677f, 0.0f);

	const std::size_t sceneIndex = asset.defaultScene != None ? asset.defaultScene : 0;
	const GLTF::SScene& scene = asset.scenes[sceneIndex];
	// Flattening has to come before the table below, because a piece's index is its position in
	// pieceObjects.
	model.FlattenPieceTree(AllocRootEmptyPiece(ctx, rootTransform, scene));

	// Nodes that produced no piece keep None, which sends PieceOfNode on to their parent.
	std::vector<std::size_t> nodeToPiece(asset.nodes.size(), None);
	for (std::size_t i = 0; i < model.pieceObjects.size(); ++i) {
		const auto* piece = static_cast<const GLTFPiece*>(model.pieceObjects[i]);
		if (piece->nodeIndex != GLTFPiece::NoNode)
			nodeToPiece[piece->nodeIndex] = i;
	}
	const auto nodeTransforms = GetModelTransforms(asset, scene, rootTransform);

	std::vector<Skinning::SkinnedMesh> meshes;
	BuildSkinnedMeshes(ctx, nodeTransforms, nodeToPiece, meshes);
	// Without skinned meshes the pieces keep the geometry LoadPiece gave them, and its bone IDs
	// are still node numbers at this point.
	if (meshes.empty()) {
		for (S3DModelPiece* p : model.pieceObjects) {
			if (static_cast<GLTFPiece*>(p)->nodeIndex != GLTFPiece::NoNode && !p->vertices.empty())
				ReplaceNodeIndexWithPieceIndex(asset, p->vertices, nodeToPiece);
		}
	}
	// A set counts a joint shared by several skins once: {1, 2, 3} and {3, 4} make 4 joints. With
	// 2 skinned meshes that is more joints than meshes, so the triangles are shared out one by
	// one; with 4 meshes or more, whole meshes are moved.
	std::set<std::size_t> joints;
	for (const GLTF::SSkin& skin : asset.skins)
		joints.insert(skin.joints.begin(), skin.joints.end());
	if (!meshes.empty()) {
		// The meshes are in model space, so the pieces' own matrices are brought up to date before
		// geometry is moved onto them.
		model.SetPieceMatrices();
		if (meshes.size() < joints.size())
			Skinning::ReparentMeshesTrianglesToBones(model, meshes);
		else
			Skinning::ReparentCompleteMeshesToBones(model, meshes);
	}
	ModelUtils::ApplyModelProperties(model, params);
	ModelLog::LogModelProperties(model);
}
} // namespace

CGLTFParser::~CGLTFParser() = default;

void CGLTFParser::Kill()
{
	// Logged first, so that the number shown is the count before the pool is reset.
	LOG_L(L_INFO, "[GLTFParser::%s] allocated %u pieces", "Kill", pool.Used());
	pool.Reset();
}

GLTFPiece* CGLTFParser::AllocPiece()
{
	// Pieces come from the parser's pool and are linked by plain pointers; the code here does not
	// delete them one by one.
	return pool.Alloc();
}

std::uint32_t CGLTFParser::GetUsedPieces() const
{
	return pool.Used();
}

// The order matters: the asset is parsed and the meta-file read before the textures are looked up,
// since texture names and the flip and invert flags can come from either source. An error in the
// asset leaves by exception before the model is touched.
void CGLTFParser::Load(S3DModel& model, const std::string& name, IModelTextures& textures)
{
	LOG_SL("Model", L_INFO, "Loading model: %s", name.c_str());
	const std::vector<std::uint8_t> bytes = ModelFiles::ReadModelBytes(name);
	ModelUtils::ModelParams params;
	const GLTF::SAsset asset = ParseAsset(name, bytes, params);
	ReadMetaFile(name, params);
	FindTextures(model, params);
	textures.PreloadTexture(&model, params.flipTextures.value_or(false), params.invertTeamColor.value_or(false));

	model.name = name;
	model.modelType = MODELTYPE_ASS;
	// LoadPiece and AllocRootEmptyPiece add to this counter, so it has to start from zero for a
	// model object that was used before.
	model.numPieces = 0;
	model.mins = S3DModelPiece::DefaultMins;
	model.maxs = S3DModelPiece::DefaultMaxs;
	SLoadContext ctx{*this, model, asset};
	BuildModel(ctx, params);
}
