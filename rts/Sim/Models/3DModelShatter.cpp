// Splitting a piece's triangles into debris groups that each face roughly one
// random direction, two independent variations per piece.
#include "Sim/Models/3DModel.h"

#include "System/GlobalRNG.h"

#include <mutex>

namespace {
// Pieces of different models are split on several preload threads at once, and
// the unsynced generator is a plain global: each direction draw takes it under
// this lock, so one draw reads and advances its state as one step.
std::mutex shatterRngMutex;

float3 DrawShatterDirection()
{
	float3 dir;
	{
		const std::scoped_lock lock(shatterRngMutex);
		dir = guRNG.NextVector();
	}
	return dir.SafeNormalize();
}

struct ShatterBucket {
	ShatterGroup group;
	std::vector<std::uint32_t> indices;
};
} // namespace

void S3DModelPiece::CreateShatterPieces()
{
	if (!HasGeometry())
		return;
	shatterIndices.reserve(ShatterVariations * indices.size());
	for (int v = 0; v < ShatterVariations; ++v)
		CreateShatterPiecesVariation(v);
}

void S3DModelPiece::CreateShatterPiecesVariation(int variation)
{
	if (variation < 0 || variation >= ShatterVariations)
		return;
	std::array<ShatterBucket, ShatterGroupsPerVariation> buckets;
	for (ShatterBucket& b : buckets)
		b.group.dir = DrawShatterDirection();

	for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
		const std::uint32_t* tri = &indices[k];
		float3 c = (ZeroVector + vertices[tri[0]].pos + vertices[tri[1]].pos + vertices[tri[2]].pos) * (1.0f / 3.0f);
		c.SafeNormalize();

		// ties fall to the later group, so a zero centroid goes to the last one
		float best = -2.0f;
		ShatterBucket* chosen = nullptr;
		for (ShatterBucket& b : buckets) {
			const float d = b.group.dir.dot(c);
			if (d >= best) {
				best = d;
				chosen = &b;
			}
		}
		// a centroid that is not a number (positions from a file may be anything)
		// matches no direction: it goes where a zero centroid goes
		if (chosen == nullptr)
			chosen = &buckets.back();
		chosen->indices.insert(chosen->indices.end(), tri, tri + 3);
	}

	const auto n = static_cast<std::uint32_t>(indices.size());
	std::uint32_t sum = 0;
	for (ShatterBucket& b : buckets) {
		b.group.indxStart = static_cast<std::uint32_t>(variation) * n + sum;
		b.group.indxCount = static_cast<std::uint32_t>(b.indices.size());
		if (b.indices.empty())
			continue;
		shatterIndices.insert(shatterIndices.end(), b.indices.begin(), b.indices.end());
		sum += b.group.indxCount;
	}

	// move empty groups to the back; position l is examined again after a swap
	int l = 0;
	int k = ShatterGroupsPerVariation - 1;
	for (;;) {
		if (!buckets[l].indices.empty()) {
			if (++l == ShatterGroupsPerVariation || k <= l)
				break;
			continue;
		}
		std::swap(buckets[l], buckets[k]);
		--k;
		if (l == ShatterGroupsPerVariation || k <= l)
			break;
	}

	std::vector<ShatterGroup>& groups = shatterGroups[variation];
	groups.clear();
	for (int i = 0; i <= k; ++i)
		groups.push_back(buckets[i].group);
}
