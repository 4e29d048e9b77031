/*
 * Gathers the vertices and indices of the models into two shared arrays and hands the new part to
 * the GPU hooks. A model goes through ProcessVertices before ProcessIndicies, because its indices
 * are shifted by the vertStart of their piece. Positions are counted from vertBase and indxBase,
 * so they keep their meaning after UploadVBOs drops the CPU copies.
 */
#include "Rendering/Models/3DModelVAO.h"

namespace {
constexpr std::size_t ReservedVertices = std::size_t(1) << 20;
constexpr std::size_t ReservedIndices = std::size_t(1) << 22;
} // namespace

void S3DModelVAO::Init()
{
	Kill();
	instance = std::make_unique<S3DModelVAO>();
}

void S3DModelVAO::Kill()
{
	instance.reset();
}

S3DModelVAO::S3DModelVAO()
{
	allVertices.reserve(ReservedVertices);
	allIndices.reserve(ReservedIndices);
}

void S3DModelVAO::ProcessVertices(const S3DModel& model)
{
	// The first piece stands for the whole model: once it has a start, the model was appended
	// before.
	if (model.pieceObjects.empty() || model.pieceObjects[0]->vertStart != S3DModelPiece::NoIndex)
		return;
	std::size_t offset = vertBase + allVertices.size();
	for (S3DModelPiece* piece : model.pieceObjects) {
		piece->vertStart = static_cast<std::uint32_t>(offset);
		allVertices.insert(allVertices.end(), piece->vertices.begin(), piece->vertices.end());
		offset += piece->vertices.size();
	}
}

void S3DModelVAO::ProcessIndicies(S3DModel& model)
{
	if (model.indxStart != -1)
		return;
	const std::size_t modelStart = indxBase + allIndices.size();
	model.indxStart = static_cast<int>(modelStart);
	const auto append = [this](const std::vector<std::uint32_t>& src, std::uint32_t vertStart) {
		// Indices become absolute: with vertStart 100, the indices 0, 1, 2 are stored as 100, 101,
		// 102.
		for (const std::uint32_t i : src)
			allIndices.push_back(i + vertStart);
	};
	for (S3DModelPiece* piece : model.pieceObjects) {
		piece->indxStart = static_cast<std::uint32_t>(indxBase + allIndices.size());
		if (!piece->HasGeometry()) {
			piece->indxCount = 0;
			continue;
		}
		append(piece->indices, piece->vertStart);
		piece->indxCount = static_cast<std::uint32_t>(piece->indices.size());
	}
	model.indxCount = static_cast<int>(indxBase + allIndices.size() - modelStart);
	// Shatter indices follow after indxCount is fixed, so drawing the model's range leaves them
	// out.
	for (S3DModelPiece* piece : model.pieceObjects) {
		if (piece->HasGeometry())
			append(piece->shatterIndices, piece->vertStart);
	}
}

void S3DModelVAO::UploadVBOs()
{
	const std::size_t numVerts = vertBase + allVertices.size();
	// With vertBase 1000, 500 stored vertices and 1200 uploaded, the hook gets 300 vertices
	// starting at CPU element 200. Without a hook the counters still advance.
	if (vertsUploaded < numVerts) {
		if (gpuUpload.vertices != nullptr)
			gpuUpload.vertices(vertsUploaded, allVertices.data() + (vertsUploaded - vertBase),
			                   numVerts - vertsUploaded);
		vertsUploaded = numVerts;
		gpuVertCount = numVerts;
	}
	const std::size_t numIndices = indxBase + allIndices.size();
	if (indicesUploaded < numIndices) {
		if (gpuUpload.indices != nullptr)
			gpuUpload.indices(indicesUploaded, allIndices.data() + (indicesUploaded - indxBase),
			                  numIndices - indicesUploaded);
		indicesUploaded = numIndices;
		gpuIndexCount = numIndices;
	}
	if (!discardCpuData || allVertices.empty())
		return;
	// Later models go after what the GPU buffers already hold, not over it:
	// the CPU copies restart empty, but their element numbers continue.
	vertBase = gpuVertCount;
	indxBase = gpuIndexCount;
	allVertices.clear();
	allIndices.clear();
	allVertices.shrink_to_fit();
	allIndices.shrink_to_fit();
}
