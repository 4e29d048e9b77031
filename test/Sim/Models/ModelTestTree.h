// A small model built in memory for the model tests: pieces owned by the
// fixture (as a reader's pool owns them), linked into a tree and flattened.
#pragma once

#include "Sim/Models/3DModel.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace model_test {
class ModelTree {
public:
	/// A piece with an offset from its parent; null parent makes the root.
	S3DModelPiece* Add(const std::string& name, S3DModelPiece* parent, const float3& offset = {})
	{
		auto& piece = pieces.emplace_back(std::make_unique<S3DModelPiece>());
		piece->name = name;
		piece->offset = offset;
		piece->parent = parent;
		piece->model = &model;
		if (parent != nullptr)
			parent->children.push_back(piece.get());
		else
			root = piece.get();
		++model.numPieces;
		return piece.get();
	}
	/// One triangle with vertices a, b, c and extents around them.
	static void AddTriangle(S3DModelPiece* piece, const float3& a, const float3& b, const float3& c)
	{
		const auto base = static_cast<std::uint32_t>(piece->vertices.size());
		for (const float3& p : {a, b, c}) {
			SVertexData v;
			v.pos = p;
			piece->vertices.push_back(v);
			piece->mins = float3::min(piece->mins, p);
			piece->maxs = float3::max(piece->maxs, p);
		}
		piece->indices.insert(piece->indices.end(), {base, base + 1, base + 2});
	}
	void Finish()
	{
		model.FlattenPieceTree(root);
		model.SetPieceMatrices();
	}

	S3DModel model;
	S3DModelPiece* root = nullptr;

private:
	std::vector<std::unique_ptr<S3DModelPiece>> pieces;
};

/// Links `pieces` into a chain (each the parent of the next) named "piece0", "piece1", ...
/// with the given offsets, as model's pieces, and flattens it: for fixtures whose unit
/// definitions already point at `model`.
inline void BuildPieceChain(S3DModel& model, std::span<S3DModelPiece> pieces, std::span<const float3> offsets)
{
	for (std::size_t i = 0; i < pieces.size(); ++i) {
		pieces[i].name = std::string("piece") + std::to_string(i);
		pieces[i].offset = offsets[i];
		pieces[i].model = &model;
		if (i > 0) {
			pieces[i].parent = &pieces[i - 1];
			pieces[i - 1].children = {&pieces[i]};
		}
	}
	model.numPieces = static_cast<int>(pieces.size());
	model.FlattenPieceTree(&pieces[0]);
	model.SetPieceMatrices();
}

/// root -> {A -> {C}, B}, offsets along x, y and z.
inline void BuildRootACB(ModelTree& t)
{
	S3DModelPiece* root = t.Add("root", nullptr, {1.0f, 0.0f, 0.0f});
	S3DModelPiece* a = t.Add("A", root, {0.0f, 2.0f, 0.0f});
	t.Add("C", a, {0.0f, 0.0f, 3.0f});
	t.Add("B", root, {4.0f, 0.0f, 0.0f});
}
} // namespace model_test
