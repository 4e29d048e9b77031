/*
 * Reads a Q3O model file into a tree of pieces. Load takes the whole file into memory, reads the
 * header and texture names, and has LoadPiece build the tree depth-first from offsets stored in
 * the file. Each piece gets its vertices and indices, is turned into a plain triangle list, and
 * then receives tangents and a box that widens the model's. Load finally flattens the tree and
 * settles the dimensions. Bad texture names and indices end the load with a content_error.
 */
#include "Sim/Models/Q3OParser.h"

#include "Sim/Models/ModelTextures.h"
#include "Sim/Models/ModelUtils.h"
#include "System/Log/ILog.h"

#include <cmath>

CQ3OParser gQ3OParser;

namespace {
constexpr const char* ReadModes = "rMmeb";

float3 ReadFloat3(const ModelRead::ByteReader& data, std::int64_t offset)
{
	return {data.Float(offset), data.Float(offset + 4), data.Float(offset + 8)};
}

/// Unit length by the fast inverse square root; non-finite normals become zero.
float3 CheckedNormal(float3 n)
{
	if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
		return ZeroVector;
	return n.SafeNormalize();
}

std::string ReadTextureName(const ModelRead::ByteReader& data, std::int64_t offset, const std::string& path)
{
	// Offset 0 stands for "no texture" and gives an empty name, without reading a string from the
	// start of the file.
	if (offset == 0)
		return {};
	std::string name = data.String(offset);
	// texture names go to the file system: they must stay inside the content
	if (!ModelRead::IsSafeFileName(name))
		throw content_error("[Q3OParser] texture name \"" + name + "\" of model-file " + path +
		                    " is absolute or climbs out of its directory");
	return name;
}
} // namespace

void SQ3OPiece::Clear()
{
	S3DModelPiece::Clear();
	// A piece that is used again must not keep the strip or quad type of its last contents.
	primitiveType = Triangles;
}

// Rewrites strips and quads as a triangle list, the form CalculateTangents steps through in
// threes. Types other than these two return early and keep their indices and type.
void SQ3OPiece::Trianglize()
{
	switch (primitiveType) {
	case TriangleStrips: {
		if (indices.size() < 3) {
			indices.clear();
			break;
		}
		std::vector<std::uint32_t> tris;
		tris.reserve(indices.size() * 3);
		// Each run of three neighbouring indices is a triangle, and any run that touches an end
		// marker is dropped. The strip 0 1 2 3 -1 4 5 6 gives 0 1 2, 1 2 3 and 4 5 6.
		for (std::size_t i = 0; i + 2 < indices.size(); ++i) {
			const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
			if (a == NoIndex || b == NoIndex || c == NoIndex)
				continue;
			tris.insert(tris.end(), {a, b, c});
		}
		indices.swap(tris);
		break;
	}
	case Quads: {
		// A count that is not a multiple of four drops the whole list, which also keeps i + 3 in
		// range below.
		if ((indices.size() % 4) != 0) {
			indices.clear();
			break;
		}
		std::vector<std::uint32_t> tris;
		tris.reserve(indices.size() / 2 * 3);
		for (std::size_t i = 0; i < indices.size(); i += 4) {
			const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2], d = indices[i + 3];
			// Splits along the diagonal from a to c: the quad 0 1 2 3 becomes 0 1 2 and 0 2 3, six
			// indices for four.
			tris.insert(tris.end(), {a, b, c, a, c, d});
		}
		indices.swap(tris);
		break;
	}
	default:
		return;
	}
	primitiveType = Triangles;
}

void SQ3OPiece::SetMinMaxExtends()
{
	// Only widens the box the piece already has; without vertices it stays as it was.
	for (const SVertexData& v : vertices) {
		mins = float3::min(mins, v.pos);
		maxs = float3::max(maxs, v.pos);
	}
}

void SQ3OPiece::SetVertexTangents()
{
	ModelUtils::CalculateTangents(vertices, indices);
}

void CQ3OParser::Init()
{
	pool.Reset();
}

void CQ3OParser::Kill()
{
	// The count has to be logged before Reset.
	LOG_L(L_INFO, "[Q3OParser::%s] allocated %u pieces", "Kill", pool.Used());
	pool.Reset();
}

void CQ3OParser::Load(S3DModel& model, const std::string& path, IModelTextures& textures)
{
	std::vector<std::uint8_t> buffer;
	if (!ModelRead::GetFileSource().ReadFile(path, ReadModes, buffer))
		throw content_error("[Q3OParser] could not find model-file " + path);
	if (buffer.size() < static_cast<std::size_t>(HeaderSize))
		throw content_error("[Q3OParser] corrupted header for model-file " + path);

	const ModelRead::ByteReader data(buffer, "[Q3OParser] corrupted piece for model-file " + path);
	const float headerRadius = data.Float(16);
	const float headerHeight = data.Float(20);
	const float3 headerMidPos = ReadFloat3(data, 24);
	const std::int32_t rootOffset = data.Int32(36);

	model.name = path;
	model.numPieces = 0;
	model.modelType = MODELTYPE_Q3O;
	model.texs[0] = ReadTextureName(data, data.Int32(44), path);
	model.texs[1] = ReadTextureName(data, data.Int32(48), path);
	// LoadPiece only widens this box, so it must be set before the tree is read.
	model.mins = S3DModelPiece::DefaultMins;
	model.maxs = S3DModelPiece::DefaultMaxs;

	textures.PreloadTexture(&model, false, false);

	// Child offsets are file data and could lead back to a piece already being read, so one guard
	// is told the offset and depth of every piece in the tree.
	ModelRead::PieceTreeGuard guard(path);
	SQ3OPiece* root = LoadPiece(model, nullptr, data, guard, rootOffset, 0);
	model.FlattenPieceTree(root);

	// A header radius or height of 0.01 or less, or NaN, is replaced by one taken from the box. A
	// box from (0, 0, 0) to (6, 8, 0) gives a radius of 5, half its diagonal of 10, and a height
	// of 8.
	model.radius = (headerRadius > 0.01f) ? headerRadius : (model.maxs - model.mins).Length() * 0.5f;
	model.height = (headerHeight > 0.01f) ? headerHeight : model.maxs.y - model.mins.y;
	model.relMidPos = headerMidPos;
}

SQ3OPiece* CQ3OParser::LoadPiece(S3DModel& model, SQ3OPiece* parent, const ModelRead::ByteReader& data,
                                 ModelRead::PieceTreeGuard& guard, std::int64_t offset, int depth)
{
	data.CheckSpan(offset, 1, PieceSize);
	guard.Enter(offset, depth);
	model.numPieces++;

	SQ3OPiece* piece = AllocPiece();
	piece->offset = ReadFloat3(data, offset + 40);
	// Must be set before ReadIndices, which accepts -1 only for strips.
	piece->primitiveType = data.Int32(offset + 24);
	piece->name = data.String(data.Int32(offset + 0));
	piece->parent = parent;
	piece->model = &model;

	// Vertices come first because ReadIndices checks each index against their number.
	ReadVertices(*piece, data, data.Int32(offset + 16), data.Int32(offset + 12));
	ReadIndices(*piece, data, data.Int32(offset + 32), data.Int32(offset + 28), model.name);

	// The parent's goffset is final by now, since a piece reads its children last.
	piece->goffset = piece->offset + ((parent != nullptr) ? parent->goffset : ZeroVector);
	// The order matters: tangents need the triangle list, and the model box and collision volume
	// below need the piece's own box.
	piece->Trianglize();
	piece->SetVertexTangents();
	piece->SetMinMaxExtends();

	model.mins = float3::min(model.mins, piece->goffset + piece->mins);
	model.maxs = float3::max(model.maxs, piece->goffset + piece->maxs);
	piece->colvol = CollisionVolume('b', 'z', piece->maxs - piece->mins, (piece->maxs + piece->mins) * 0.5f);

	const std::int32_t numChildren = data.Int32(offset + 4);
	// Negative counts are caught here, before the conversion to an unsigned size below would make
	// them huge.
	if (numChildren < 0)
		data.Fail();
	if (numChildren == 0)
		return piece;
	const std::int64_t childTable = data.Int32(offset + 8);
	// The table is checked against the file before memory is reserved for the count it claims.
	data.CheckSpan(childTable, numChildren, 4);
	piece->children.reserve(static_cast<std::size_t>(numChildren));
	for (std::int32_t i = 0; i < numChildren; ++i) {
		const std::int64_t childOffset = data.Int32(childTable + 4 * std::int64_t(i));
		piece->children.push_back(LoadPiece(model, piece, data, guard, childOffset, depth + 1));
	}
	return piece;
}

void CQ3OParser::ReadVertices(SQ3OPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset, std::int32_t n)
{
	if (n < 0)
		data.Fail();
	if (n == 0)
		return;
	data.CheckSpan(offset, n, VertexSize);
	piece.vertices.resize(static_cast<std::size_t>(n));
	for (std::int32_t i = 0; i < n; ++i) {
		const std::int64_t at = offset + VertexSize * i;
		SVertexData& v = piece.vertices[static_cast<std::size_t>(i)];
		v.pos = ReadFloat3(data, at);
		v.normal = CheckedNormal(ReadFloat3(data, at + 12));
		// CalculateTangents adds to these starting values. A vertex that no triangle contributes
		// to, with normal (0, 1, 0), thus ends with sTangent (1, 0, 0) and tTangent (0, 0, 1)
		// instead of zero vectors.
		v.sTangent = {1.0f, 0.0f, 0.0f};
		v.tTangent = ZeroVector;
		v.texCoords[0] = float2(data.Float(at + 24), data.Float(at + 28));
		v.texCoords[1] = v.texCoords[0];
	}
}

void CQ3OParser::ReadIndices(SQ3OPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset, std::int32_t n,
                             const std::string& path)
{
	if (n < 0)
		data.Fail();
	if (n == 0)
		return;
	data.CheckSpan(offset, n, 4);
	piece.indices.resize(static_cast<std::size_t>(n));
	const auto numVerts = static_cast<std::int64_t>(piece.vertices.size());
	for (std::int32_t i = 0; i < n; ++i) {
		const std::int32_t e = data.Int32(offset + 4 * std::int64_t(i));
		// -1 ends a strip; everything else must name a vertex of this piece
		const bool stripEnd = (e == -1 && piece.primitiveType == SQ3OPiece::TriangleStrips);
		// In triangle and quad lists -1 is refused like any other bad index, so the quad branch of
		// Trianglize needs no test for markers.
		if (!stripEnd && (e < 0 || e >= numVerts))
			throw content_error("[Q3OParser] index " + std::to_string(e) + " of piece \"" + piece.name +
			                    "\" is outside its " + std::to_string(numVerts) + " vertices in model-file " + path);
		// A strip's -1 turns into 0xFFFFFFFF here, the marker that Trianglize looks for as
		// NoIndex.
		piece.indices[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(e);
	}
}
