// The reader of the model formats imported through Assimp (3ds, dae, lwo, obj,
// blend): imports the file from memory with the engine's post-processing steps,
// turns the node tree into pieces (with the Lua meta-file's parents, offsets,
// rotations and scales), finds the textures and moves skinned meshes onto bone
// pieces. One instance, held by the model loader; Load may run on several
// threads at once for different models (the piece pool is locked). Unsynced.
#pragma once

#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelReadHelpers.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct aiMesh;
struct aiNode;
struct aiScene;
class LuaTable;

struct SAssPiece : public S3DModelPiece {};

class CAssParser : public IModelParser {
public:
	/// Post-processing steps of every import: tangents, joined vertices,
	/// triangles, removed components, smooth normals, split meshes, limited bone
	/// weights, sorting by primitive type, invalid data removed, UV generation.
	static constexpr unsigned ImportFlags = 426715;
	/// Animations, textures, lights, cameras and materials go.
	static constexpr int RemovedComponents = 3008;

	using PieceMap = emilib::HashMap<std::string, S3DModelPiece*, tarnel::synced_hash<std::string>>;
	using ParentNameMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	CAssParser();
	~CAssParser() override;
	CAssParser(const CAssParser&) = delete;
	CAssParser& operator=(const CAssParser&) = delete;

	/// Takes the limits from the GL driver's recommendation (at least 1024) and
	/// leaves the importer's own log silent (its null logger).
	void Init() override;
	/// Clears the pieces handed out and starts the pool over.
	void Kill() override;
	/// Throws content_error for a missing, empty or unreadable file, a broken
	/// skinned hierarchy, and when the piece pool is used up.
	using IModelParser::Load;
	void Load(S3DModel& model, const std::string& name, IModelTextures& textures) override;

	/// Load's steps after the import: textures, pieces, skinned meshes and
	/// dimensions from an imported scene (whose root node must exist).
	void LoadScene(S3DModel& model, const std::string& name, const aiScene& scene, const LuaTable& modelTable,
	               IModelTextures& textures = IModelTextures::None());

	SAssPiece* AllocPiece();
	std::uint32_t GetUsedPieces() const;
	/// Sets the mesh limits Init would take from the driver (each at least 1024).
	void SetLimits(int indices, int vertices);

	/// Exchanges id and name of every COLLADA node tag of the fixed form
	/// <node id="..." name="..." type="..."> in place; bytes of other files stay.
	static void PreProcessFileBuffer(std::vector<std::uint8_t>& bytes);

private:
	ModelRead::PiecePool<SAssPiece> pool{"AssParser"};
	int indexLimit = 1024;
	int vertexLimit = 1024;
};

/// What one Load works on while it turns the scene into pieces.
struct SAssLoadState {
	CAssParser& parser;
	S3DModel& model;
	const aiScene& scene;
	const LuaTable& modelTable;
	std::string modelDir;
	std::string baseName;
	CAssParser::PieceMap pieceMap;
	CAssParser::ParentNameMap parentMap;
	std::vector<std::string> boneNames;
	std::vector<std::string> meshNames;
	/// Of the node LoadPiece works on; the recursion is bounded by the deepest tree readers accept.
	int depth = 0;
};

namespace AssPieces {
/// The piece of the node and of its subtree; null when the node carries a
/// skinned mesh (its name is a mesh name). The extra rotation only for the root.
S3DModelPiece* LoadPiece(SAssLoadState& state, const aiNode* node, const std::optional<CQuaternion>& extraRotation);
/// Links every piece to its parent by the parent-name map and flattens the tree.
void BuildPieceHierarchy(SAssLoadState& state);

struct SPieceTransform {
	float3 offset;
	float scale = 1.0f;
	/// Set when the combined rotation differs from the identity.
	std::optional<Transform> baked;
};
/// Offset, scale and baked rotation of a node under the table's overrides.
SPieceTransform LoadPieceTransformations(const SAssLoadState& state, const std::string& pieceName, const aiNode* node,
                                         const LuaTable& table, const std::optional<CQuaternion>& extraRotation);
/// One vertex of the mesh in its node's space; malformed tangents are logged
/// naming the owner (ownerKey "piece->name" or "meshName").
SVertexData MakeVertex(const aiMesh& mesh, unsigned v, const char* modelName, const char* ownerKey,
                       const std::string& owner);
/// a == b, or |a - b| <= eps * max(1, |a|, |b|).
bool EpsCmp(float a, float b, float eps);
} // namespace AssPieces

namespace AssSkinning {
std::vector<std::string> GetBoneNames(const aiScene& scene);
std::vector<std::string> GetMeshNames(const aiScene& scene);
/// Brings every mesh into model space and moves its triangles onto bone pieces.
void ReparentSkinnedMeshes(SAssLoadState& state);
} // namespace AssSkinning

extern CAssParser gAssParser;
