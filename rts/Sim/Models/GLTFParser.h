// The glTF 2.0 model reader (.gltf with embedded buffers, .glb): the nodes of
// one scene become the piece tree, skinned meshes are moved onto the pieces of
// their joints, textures and dimensions come from the scene extras and the Lua
// meta-file. One instance, reached through the model loader's format registry;
// Load may run on several threads at once for different models (the piece pool
// is locked). Unsynced.
#pragma once

#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelReadHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GLTF {
struct SAsset;
struct SMesh;
struct SSkin;
} // namespace GLTF

struct GLTFPiece : public S3DModelPiece {
	static constexpr std::uint64_t NoNode = ~std::uint64_t(0);
	/// The glTF node the piece was made from; NoNode for a model's root piece.
	std::uint64_t nodeIndex = NoNode;
};

class CGLTFParser : public IModelParser {
public:
	CGLTFParser() = default;
	~CGLTFParser() override;
	CGLTFParser(const CGLTFParser&) = delete;
	CGLTFParser& operator=(const CGLTFParser&) = delete;

	void Init() override {}
	/// Clears the pieces handed out and starts the pool over, like the other
	/// readers; models read before must not be used afterwards.
	void Kill() override;
	/// Throws content_error for a missing, malformed or unsupported file and
	/// when the piece pool is used up.
	using IModelParser::Load;
	void Load(S3DModel& model, const std::string& name, IModelTextures& textures) override;

	GLTFPiece* AllocPiece();
	std::uint32_t GetUsedPieces() const;

private:
	ModelRead::PiecePool<GLTFPiece> pool{"GLTFParser"};
};

namespace GLTFGeometry {
/// Appends the mesh's primitives (triangles only) to the lists. Bone IDs are
/// node indices: the skin's joints, or nodeIndex for a vertex without weights.
/// Throws content_error for another primitive mode and a joint number past the skin.
void ReadGeometryData(const GLTF::SAsset& asset, const GLTF::SMesh& mesh, std::vector<SVertexData>& verts,
                      std::vector<std::uint32_t>& indices, std::size_t nodeIndex, const GLTF::SSkin* skin);
} // namespace GLTFGeometry
