/*
 * Turns the bytes of a 3DO file into a tree of pieces. Load reads the whole file, then LoadPiece
 * goes down the object tree; for each object LoadObject fills the positions, GetPrimitives the
 * polygons with their atlas rectangles, and normals and bounds follow from these.
 * PostProcessGeometry later expands the polygons into vertices and triangles. Init must come
 * before Load, because the texture lookup reads the team texture names it gathers; loads only read
 * that set, so Init and Kill must not run beside them.
 */
#include "Sim/Models/3DOParser.h"

#include "Sim/Models/ModelTextures.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <xxhash.h>

#include <algorithm>
#include <unordered_map>

C3DOParser g3DOParser;

namespace {
constexpr const char* ModelReadModes = "rMmeb";
constexpr float FixedPointScale = 1.0f / 65536.0f;
constexpr std::uint64_t PrimitiveKeySeed = 0x123456;

// Raw 163840 becomes 2.5, since 163840 / 65536 = 2.5. The third coordinate changes sign, so a raw
// z of 65536 ends as -1; piece offsets and vertices both pass through here and stay in the same
// mirrored space.
float3 ReadFixedPoint(const ModelRead::ByteReader& data, std::int64_t offset)
{
	return {static_cast<float>(data.Int32(offset)) * FixedPointScale,
	        static_cast<float>(data.Int32(offset + 4)) * FixedPointScale,
	        -static_cast<float>(data.Int32(offset + 8)) * FixedPointScale};
}

/// The low 32 bits of the hash of the sorted corner list: polygons over the
/// same vertices share a key whatever their corner order.
std::uint32_t PrimitiveKey(const std::vector<std::int32_t>& corners)
{
	std::vector<std::int32_t> sorted = corners;
	std::sort(sorted.begin(), sorted.end());
	return static_cast<std::uint32_t>(
	    XXH3_64bits_withSeed(sorted.data(), sorted.size() * sizeof(std::int32_t), PrimitiveKeySeed));
}
} // namespace

void S3DOPiece::Clear()
{
	S3DModelPiece::Clear();
	vertexPositions.clear();
	primitives.clear();
	emitPosition = ZeroVector;
	emitDirection = ZeroVector;
}

bool S3DOPiece::IsBasePlate(const S3DOPrimitive& prim) const
{
	// The bound 0.99 accepts tilts of up to about 8 degrees from straight down. Written as a
	// negated comparison, the test also rejects a normal that holds NaN.
	if (!(prim.faceNormal.dot(float3(0.0f, -1.0f, 0.0f)) > 0.99f))
		return false;
	if (prim.vertexIndices.size() != 4)
		return false;
	const float3& c0 = vertexPositions[prim.vertexIndices[0]];
	const float3& c1 = vertexPositions[prim.vertexIndices[1]];
	const float3& c2 = vertexPositions[prim.vertexIndices[2]];
	// 900 is 30 squared, so no root is taken. Only the first two edges are measured; on a
	// rectangle the other two have the same lengths.
	if (c0.SqDistance(c1) < 900.0f || c1.SqDistance(c2) < 900.0f)
		return false;
	for (const std::int32_t i : prim.vertexIndices) {
		if (vertexPositions[i].y > 0.0f)
			return false;
	}
	return true;
}

void S3DOPiece::CalcNormals()
{
	// per vertex, one entry per corner that uses it, in primitive order; the
	// entries of one primitive are therefore adjacent
	std::vector<std::vector<std::uint32_t>> uses(vertexPositions.size());
	for (std::uint32_t p = 0; p < primitives.size(); ++p) {
		for (const std::int32_t v : primitives[p].vertexIndices)
			uses[v].push_back(p);
	}
	for (std::size_t v = 0; v < uses.size(); ++v) {
		const std::vector<std::uint32_t>& list = uses[v];
		// Each pass handles one primitive; a polygon that uses this vertex twice has two adjacent
		// entries, and the skip at the end moves past both.
		for (std::size_t run = 0; run < list.size();) {
			S3DOPrimitive& prim = primitives[list[run]];
			float3 sum;
			for (const std::uint32_t q : list) {
				// 0.45 is the cosine of about 63 degrees. Faces 45 degrees apart (0.71) blend into
				// one smooth normal, while the sides of a box (0) keep a hard edge. Only face
				// normals are read here, so corner normals already written do not influence later
				// ones.
				if (primitives[q].faceNormal.dot(prim.faceNormal) > 0.45f)
					sum += primitives[q].faceNormal;
			}
			sum.SafeNormalize();
			// every corner of this primitive at this vertex gets the same normal
			for (std::size_t c = 0; c < prim.vertexIndices.size(); ++c) {
				if (prim.vertexIndices[c] == static_cast<std::int32_t>(v))
					prim.vertexNormals[c] = sum;
			}
			while (run < list.size() && &primitives[list[run]] == &prim)
				++run;
		}
	}
}

void S3DOPiece::SetMinMaxExtends()
{
	// Vertices used by no kept polygon widen the bounds too, such as those of a dropped base
	// plate.
	for (const float3& p : vertexPositions) {
		mins = float3::min(mins, p);
		maxs = float3::max(maxs, p);
	}
}

void S3DOPiece::PostProcessGeometry(std::uint32_t pieceIndex)
{
	indices.reserve(indices.size() + primitives.size() * 6);
	vertices.reserve(vertices.size() + primitives.size() * 4);
	for (const S3DOPrimitive& prim : primitives) {
		// Polygons share no vertices, because normals and texture coordinates belong to corners.
		// All indices count from this base: a quad starting at vertex 8 gives 8,9,10 and 8,10,11.
		const auto b = static_cast<std::uint32_t>(vertices.size());
		const std::size_t corners = prim.vertexIndices.size();
		const float4& r = *prim.atlasRect;
		std::vector<float2> uv(corners, float2(r.x, r.y));
		if (corners == 4) {
			indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
			uv = {float2(r.x, r.y), float2(r.z, r.y), float2(r.z, r.w), float2(r.x, r.w)};
		} else if (corners == 3) {
			indices.insert(indices.end(), {b, b + 1, b + 2});
			uv = {float2(r.x, r.y), float2(r.z, r.y), float2(r.z, r.w)};
		} else {
			// A fan around the first corner: five corners from base 0 give 0,1,2, then 0,2,3, then
			// 0,3,4, which covers a convex polygon. Their texture coordinates stay at the one left
			// top point of the rectangle.
			for (std::uint32_t i = 0; i + 2 < corners; ++i)
				indices.insert(indices.end(), {b, b + i + 1, b + i + 2});
		}
		for (std::size_t c = 0; c < corners; ++c) {
			SVertexData v;
			v.pos = vertexPositions[prim.vertexIndices[c]];
			v.normal = prim.vertexNormals[c];
			v.sTangent = ZeroVector;
			v.tTangent = ZeroVector;
			v.texCoords[0] = uv[c];
			v.texCoords[1] = float2(0.0f, 0.0f);
			vertices.push_back(v);
		}
	}
	S3DModelPiece::PostProcessGeometry(pieceIndex);
}

void C3DOParser::Init()
{
	teamTextureNames.clear();
	std::vector<std::uint8_t> text;
	// Without the list the set stays empty, and GetTexture then adds "00" to every texture name it
	// reads.
	if (ModelRead::GetFileSource().ReadFile("unittextures/tatex/teamtex.txt", ModelReadModes, text)) {
		CSimpleParser parser(std::string(text.begin(), text.end()));
		for (std::string line = parser.GetCleanLine(); !line.empty(); line = parser.GetCleanLine())
			teamTextureNames.insert(StringToLower(line));
	}
	pool.Reset();
}

void C3DOParser::Kill()
{
	teamTextureNames.clear();
	LOG_L(L_INFO, "[3DOParser::%s] allocated %u pieces", "Kill", pool.Used());
	pool.Reset();
}

void C3DOParser::Load(S3DModel& model, const std::string& path, IModelTextures& textures)
{
	std::vector<std::uint8_t> buffer;
	if (!ModelRead::GetFileSource().ReadFile(path, ModelReadModes, buffer))
		throw content_error("[3DOParser] could not find model-file " + path);
	if (buffer.empty())
		throw content_error("[3DOParser] failed to read model-file " + path);

	model.name = path;
	model.numPieces = 0;
	model.textureType = 0;
	model.modelType = MODELTYPE_3DO;
	model.mins = S3DModelPiece::DefaultMins;
	model.maxs = S3DModelPiece::DefaultMaxs;

	const ModelRead::ByteReader data(buffer, "[3DOParser] corrupted piece for model-file " + path);
	ModelRead::PieceTreeGuard guard(path);
	S3DOPiece* root = LoadPiece(model, nullptr, data, guard, 0, 0, textures);
	model.FlattenPieceTree(root);

	// With mins (-10,0,-20) and maxs (10,30,20) the middle is (0,15,0), the radius is half the
	// diagonal, about 26.9, and the height is 30.
	model.relMidPos = (model.mins + model.maxs) * 0.5f;
	model.radius = (model.maxs - model.mins).Length() * 0.5f;
	model.height = model.maxs.y - model.mins.y;
}

S3DOPiece* C3DOParser::LoadPiece(S3DModel& model, S3DOPiece* parent, const ModelRead::ByteReader& data,
                                 ModelRead::PieceTreeGuard& guard, std::int64_t offset, int depth,
                                 IModelTextures& textures)
{
	data.CheckSpan(offset, 1, ObjectSize);
	guard.Enter(offset, depth);
	// The object is complete before its children load, since they add their offset to its goffset.
	S3DOPiece* piece = LoadObject(model, parent, data, offset, textures);

	// The sibling chain is walked here, not by recursion. Each sibling joins
	// its parent after its later siblings, so children end up in reverse file
	// order; pieces are still taken in file pre-order. A root's siblings would
	// have no parent and are not read.
	std::vector<S3DModelPiece*> chain;
	// Offset 0 is the root, so a link of 0 or less ends the chain. The step reads the sibling link
	// only after LoadPiece has checked that child's span. Siblings A, B, C in the file become the
	// children C, B, A.
	for (std::int64_t child = data.Int32(offset + 48); child > 0; child = data.Int32(child + 44))
		chain.push_back(LoadPiece(model, piece, data, guard, child, depth + 1, textures));
	piece->children.assign(chain.rbegin(), chain.rend());
	return piece;
}

S3DOPiece* C3DOParser::LoadObject(S3DModel& model, S3DOPiece* parent, const ModelRead::ByteReader& data,
                                  std::int64_t offset, IModelTextures& textures)
{
	model.numPieces++;
	S3DOPiece* piece = AllocPiece();
	piece->name = StringToLower(data.String(data.Int32(offset + 28)));
	piece->parent = parent;
	piece->model = &model;
	piece->offset = ReadFixedPoint(data, offset + 16);
	piece->goffset = piece->offset + ((parent != nullptr) ? parent->goffset : ZeroVector);

	const std::int32_t numVerts = data.Int32(offset + 4);
	const std::int64_t vertexArray = data.Int32(offset + 36);
	if (numVerts < 0)
		data.Fail();
	// The count is held against the file before memory is taken for it. An object without vertices
	// skips the check, so its array offset may be anything.
	if (numVerts > 0)
		data.CheckSpan(vertexArray, numVerts, VertexSize);
	piece->vertexPositions.resize(static_cast<std::size_t>(numVerts));
	for (std::int32_t i = 0; i < numVerts; ++i)
		piece->vertexPositions[static_cast<std::size_t>(i)] = ReadFixedPoint(data, vertexArray + VertexSize * i);

	// only the root's selection primitive is left out
	const std::int32_t excluded = (offset == 0) ? data.Int32(offset + 12) : -1;
	// Positions, name and model must be set by now: the polygons index the positions, and the
	// error text uses the other two. Normals come after, as they need every face of the piece.
	GetPrimitives(*piece, data, data.Int32(offset + 40), data.Int32(offset + 8), excluded, textures);
	piece->CalcNormals();
	piece->SetMinMaxExtends();

	const std::vector<float3>& vp = piece->vertexPositions;
	// No vertex gives a direction along z; a single one gives the direction from the origin to it.
	// Otherwise the first is the position and the second sets the direction, whose length is kept:
	// (0,2,0) and (0,2,5) give (0,0,5).
	if (vp.empty()) {
		piece->emitDirection = {0.0f, 0.0f, 1.0f};
	} else if (vp.size() == 1) {
		piece->emitDirection = vp[0];
	} else {
		piece->emitPosition = vp[0];
		piece->emitDirection = vp[1] - vp[0];
	}

	// Piece bounds are relative to the piece, so goffset moves them into model space first.
	model.mins = float3::min(model.mins, piece->goffset + piece->mins);
	model.maxs = float3::max(model.maxs, piece->goffset + piece->maxs);
	piece->colvol = CollisionVolume('b', 'z', piece->maxs - piece->mins, (piece->maxs + piece->mins) * 0.5f);
	return piece;
}

void C3DOParser::GetPrimitives(S3DOPiece& piece, const ModelRead::ByteReader& data, std::int64_t offset,
                               std::int32_t count, std::int32_t excludePrim, IModelTextures& textures) const
{
	if (count <= 0)
		return;
	data.CheckSpan(offset, count, PrimitiveSize);
	std::unordered_map<std::uint32_t, std::size_t> keys;
	const auto numVerts = static_cast<std::int64_t>(piece.vertexPositions.size());
	for (std::int32_t j = 0; j < count; ++j) {
		const std::int64_t at = offset + PrimitiveSize * j;
		const std::int32_t corners = data.Int32(at + 4);
		if (j == excludePrim || corners < 3)
			continue;
		const std::int64_t cornerArray = data.Int32(at + 12);
		data.CheckSpan(cornerArray, corners, 2);

		S3DOPrimitive prim;
		prim.vertexIndices.resize(static_cast<std::size_t>(corners));
		for (std::int32_t c = 0; c < corners; ++c) {
			const std::int32_t v = data.UInt16(cornerArray + 2 * std::int64_t(c));
			// normals, base plates and the drawable corners all index the positions
			if (v >= numVerts)
				throw content_error("[3DOParser] corner vertex " + std::to_string(v) + " of piece \"" + piece.name +
				                    "\" is outside its " + std::to_string(numVerts) + " vertices in model-file " +
				                    piece.model->name);
			prim.vertexIndices[static_cast<std::size_t>(c)] = v;
		}
		prim.vertexNormals.assign(prim.vertexIndices.size(), ZeroVector);
		prim.atlasRect = GetTexture(piece, data, at, textures);

		const float3& p0 = piece.vertexPositions[prim.vertexIndices[0]];
		const float3& p1 = piece.vertexPositions[prim.vertexIndices[1]];
		const float3& p2 = piece.vertexPositions[prim.vertexIndices[2]];
		// The operand order fixes which way the face looks; swapping them would turn every normal
		// around and make IsBasePlate match the opposite side.
		prim.faceNormal = (p2 - p0).cross(p1 - p0).SafeNormalize();
		if (piece.IsBasePlate(prim))
			continue;

		// Polygons over the same vertices are kept once: the later one overwrites the earlier in
		// its old slot, so the slots recorded in the map stay valid. Polygons skipped above never
		// get here and replace nothing.
		const auto [it, inserted] = keys.try_emplace(PrimitiveKey(prim.vertexIndices), piece.primitives.size());
		if (inserted)
			piece.primitives.push_back(std::move(prim));
		else
			piece.primitives[it->second] = std::move(prim);
	}
}

const float4* C3DOParser::GetTexture(const S3DOPiece& piece, const ModelRead::ByteReader& data, std::int64_t primOffset,
                                     IModelTextures& textures) const
{
	const std::int32_t nameOffset = data.Int32(primOffset + 16);
	std::string name;
	if (nameOffset != 0) {
		name = StringToLower(data.String(nameOffset));
		// Team textures keep their bare name; any other gets "00", so "Metal" is looked up as
		// "metal00".
		if (teamTextureNames.find(name) == teamTextureNames.end())
			name += "00";
	} else {
		// Without a name the polygon is coloured by number: 17 becomes "ta_color17".
		name = "ta_color" + std::to_string(data.Int32(primOffset + 0));
	}
	if (const float4* rect = textures.Find3DOTexture(name))
		return rect;
	LOG_L(L_WARNING, "[%s] unknown 3DO texture \"%s\" for piece \"%s\"", "GetTexture", name.c_str(),
	      piece.name.c_str());
	return textures.Find3DOTexture(model_textures::DummyName);
}
