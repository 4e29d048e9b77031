// Debris of a shattered model piece: its polygon groups fly apart as shards,
// each with its own speed and spin, slowed by air drag and falling under the
// map's gravity; positions are closed-form functions of the age. Kept by value
// in the projectile handler's lists (one per model type), updated and drawn on
// the main thread in sorted batches by the projectile drawer, which reads them.
// Unsynced: random values from guRNG at construction.
#pragma once

#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <vector>

struct S3DModelPiece;

class FlyingPiece {
public:
	/// 1 / (1 - 0.995), the sum of every frame's share of a speed under the drag, as a float.
	static constexpr float DragSum = 200.00019836f;

	struct SplitterData {
		float3 speed;
		float3 axis;
		float rotationSpeed = 0.0f;
		std::uint32_t indexStart = 0;
		std::uint32_t indexCount = 0;
	};

	/// pieceParams: (radius, chance that a polygon group becomes a shard);
	/// renderParams: (texture type, team).
	FlyingPiece(const S3DModelPiece* piece, const CMatrix44f& pieceMatrix, float3 pos, float3 speed,
	            float2 pieceParams, int2 renderParams);

	/// One frame; false once the piece is finished.
	bool Update();
	/// (distance factor of the start speed, of gravity, age) at the drawing time.
	float3 GetDragFactors() const;
	CMatrix44f GetMatrixOf(const SplitterData& part, float3 dragFactors) const;

	/// By texture type, then model piece, then team.
	bool operator<(const FlyingPiece& other) const;
	std::size_t GetSplitterCount() const { return splitterParts.size(); }

	float3 pos0;
	float3 pos;
	float3 speed;
	CMatrix44f pieceMatrix;
	int team = 0;
	int texType = 0;
	unsigned int age = 0;
	float pieceRadius = 0.0f;
	float drawRadius = 0.0f;
	const S3DModelPiece* piece = nullptr;
	std::vector<SplitterData> splitterParts;
};
