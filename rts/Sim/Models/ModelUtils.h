// Helpers every model reader shares: the overrides of a model's meta-file,
// model dimensions, normal and tangent generation for indexed triangle lists,
// the re-parenting of skinned geometry onto bone pieces, and the closing log
// line. Stateless; each call touches only the model and vectors it is given,
// so readers on different loading threads need no lock. Unsynced.
#pragma once

#include "Sim/Models/3DModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LuaTable;

namespace ModelUtils {
/// Meta-file overrides; each absent until a source sets it.
struct ModelParams {
	std::optional<std::string> tex1;
	std::optional<std::string> tex2;
	std::optional<float3> relMidPos;
	std::optional<float3> mins;
	std::optional<float3> maxs;
	std::optional<float> radius;
	std::optional<float> height;
	std::optional<bool> flipTextures;
	std::optional<bool> invertTeamColor;
	std::optional<bool> q3oCompat;
};

/// Sets the fields whose keys the table holds; a value of the wrong type gives
/// the field's default ("", (0, 0, 0), 0 or false).
void GetModelParams(const LuaTable& table, ModelParams& params);
/// The model's dimensions from its pieces, overridden by the parameters.
void ApplyModelProperties(S3DModel& model, const ModelParams& params);
/// The same, with the overrides read from the table.
void CalculateModelProperties(S3DModel& model, const LuaTable& table);
/// Model-space offsets, the model's box and box volumes for piece and subtree.
void CalculateModelDimensions(S3DModel& model, S3DModelPiece* piece);

/// Adds area-weighted face normals to the vertices, then normalises them
/// ((0, 1, 0) for a zero or non-finite sum). Indices must be below the vertex
/// count (0xFFFFFFFF in a triangle's second or third place skips it).
void CalculateNormals(std::vector<SVertexData>& verts, const std::vector<std::uint32_t>& indices);
/// Adds texture-space tangents, then orthonormalises them against the normals.
void CalculateTangents(std::vector<SVertexData>& verts, const std::vector<std::uint32_t>& indices);
} // namespace ModelUtils

namespace ModelLog {
/// "Model %s Imported." at Info in the section "Model".
void LogModelProperties(const S3DModel& model);
} // namespace ModelLog

namespace Skinning {
constexpr std::uint16_t NoBone = 0xFFFF;

/// Model-space vertices whose bone IDs are piece indices, and triangles.
struct SkinnedMesh {
	std::vector<SVertexData> verts;
	std::vector<std::uint32_t> indices;
};

std::uint16_t GetBoneID(const SVertexData& v, int slot);
/// Each triangle goes to one bone piece, then every piece's vertices are moved
/// into its own space.
void ReparentMeshesTrianglesToBones(S3DModel& model, const std::vector<SkinnedMesh>& meshes);
/// Each mesh goes whole to its heaviest bone piece (the root when it has none),
/// then the same final step.
void ReparentCompleteMeshesToBones(S3DModel& model, const std::vector<SkinnedMesh>& meshes);
} // namespace Skinning
