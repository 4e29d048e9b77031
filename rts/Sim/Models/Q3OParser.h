// The reader of the engine's own model format (".q3o"): a 52-byte header, then
// piece records with their vertex arrays, index tables and child tables, all
// reached through offsets into the file. Builds each piece's final triangles,
// tangents, bounds and collision box while reading. One global reader,
// `gQ3OParser`; Load runs on several loading threads at once. Unsynced.
#pragma once

#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelReadHelpers.h"

#include <cstdint>
#include <string>

struct SQ3OPiece : public S3DModelPiece {
	enum PrimitiveType : std::int32_t { Triangles = 0, TriangleStrips = 1, Quads = 2 };

	void Clear() override;
	/// Turns strips and quads into a triangle list; strips end at index -1.
	void Trianglize();
	void SetMinMaxExtends();
	void SetVertexTangents();

	std::int32_t primitiveType = Triangles;
};

class CQ3OParser : public IModelParser {
public:
	static constexpr std::int64_t HeaderSize = 52;
	static constexpr std::int64_t PieceSize = 52;
	static constexpr std::int64_t VertexSize = 32;

	void Init() override;
	void Kill() override;
	using IModelParser::Load;
	void Load(S3DModel& model, const std::string& path, IModelTextures& textures) override;

	SQ3OPiece* AllocPiece() { return pool.Alloc(); }
	std::uint32_t GetUsedPoolPieces() const { return pool.Used(); }

private:
	SQ3OPiece* LoadPiece(S3DModel& model, SQ3OPiece* parent, const ModelRead::ByteReader& data,
	                     ModelRead::PieceTreeGuard& guard, std::int64_t offset, int depth);
	static void ReadVertices(SQ3OPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset, std::int32_t n);
	static void ReadIndices(SQ3OPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset, std::int32_t n,
	                        const std::string& path);

	ModelRead::PiecePool<SQ3OPiece> pool{"Q3OParser"};
};

extern CQ3OParser gQ3OParser;
