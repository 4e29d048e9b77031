// The reader of 3DO models: a tree of objects with 16.16 fixed-point vertices
// and polygons coloured by atlas texture or palette colour. Load keeps each
// object's positions and polygons with smoothed corner normals; the drawable
// vertices follow in PostProcessGeometry. One global reader, `g3DOParser`,
// whose pool also gives the loader's dummy pieces; Load runs on several
// loading threads at once. Unsynced.
#pragma once

#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelReadHelpers.h"
#include "System/float4.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct S3DOPrimitive {
	std::vector<std::int32_t> vertexIndices;
	std::vector<float3> vertexNormals;
	float3 faceNormal;
	/// Owned by the 3DO texture handler: left, top, right, bottom.
	const float4* atlasRect = nullptr;
};

struct S3DOPiece : public S3DModelPiece {
	void Clear() override;
	float3 GetEmitPos() const override { return emitPosition; }
	float3 GetEmitDir() const override { return emitDirection; }
	/// Builds one vertex per polygon corner and the triangles, then binds them.
	void PostProcessGeometry(std::uint32_t pieceIndex) override;

	/// Whether a polygon is a downward 4-corner plate of 30+ units at or below 0.
	bool IsBasePlate(const S3DOPrimitive& prim) const;
	/// Smoothed corner normals from the faces that meet at each vertex.
	void CalcNormals();
	void SetMinMaxExtends();

	std::vector<float3> vertexPositions;
	std::vector<S3DOPrimitive> primitives;
	float3 emitPosition;
	float3 emitDirection;
};

class C3DOParser : public IModelParser {
public:
	static constexpr std::int64_t ObjectSize = 52;
	static constexpr std::int64_t PrimitiveSize = 32;
	static constexpr std::int64_t VertexSize = 12;

	/// Reads the team-colour texture list "unittextures/tatex/teamtex.txt".
	void Init() override;
	void Kill() override;
	using IModelParser::Load;
	void Load(S3DModel& model, const std::string& path, IModelTextures& textures) override;

	S3DOPiece* AllocPiece() { return pool.Alloc(); }
	std::uint32_t GetUsedPoolPieces() const { return pool.Used(); }

private:
	S3DOPiece* LoadPiece(S3DModel& model, S3DOPiece* parent, const ModelRead::ByteReader& data,
	                     ModelRead::PieceTreeGuard& guard, std::int64_t offset, int depth, IModelTextures& textures);
	S3DOPiece* LoadObject(S3DModel& model, S3DOPiece* parent, const ModelRead::ByteReader& data, std::int64_t offset,
	                      IModelTextures& textures);
	void GetPrimitives(S3DOPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset, std::int32_t count,
	                   std::int32_t excludePrim, IModelTextures& textures) const;
	const float4* GetTexture(const S3DOPiece& piece, const ModelRead::ByteReader& data, std::int64_t primOffset,
	                         IModelTextures& textures) const;

	std::unordered_set<std::string> teamTextureNames;
	ModelRead::PiecePool<S3DOPiece> pool{"3DOParser"};
};

extern C3DOParser g3DOParser;
