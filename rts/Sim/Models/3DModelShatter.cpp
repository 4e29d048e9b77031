// Splitting a piece's triangles into debris groups that each face roughly one
// random direction, two independent variations per piece.
#include "Sim/Models/3DModel.h"

#include "System/GlobalRNG.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include <emmintrin.h>

namespace {
constexpr int Groups = S3DModelPiece::ShatterGroupsPerVariation;

// Pieces of different models are split on several preload threads at once, and
// the unsynced generator is a plain global. Each loading thread draws its
// directions from a generator of its own, seeded once from the unsynced one
// under this lock: draws never overlap, and loading threads never wait for
// each other here.
std::mutex shatterRngMutex;

CGlobalUnsyncedRNG& LoadingThreadRNG()
{
	thread_local CGlobalUnsyncedRNG rng;
	thread_local bool seeded = false;
	if (!seeded) {
		std::uint64_t seed = 0;
		{
			const std::scoped_lock lock(shatterRngMutex);
			seed = (std::uint64_t(guRNG.NextInt()) << 32) | guRNG.NextInt();
		}
		rng.SetSeed(seed, true);
		seeded = true;
	}
	return rng;
}

// Per-thread room for one piece's triangles: the centroid directions serve both
// variations, and each variation writes its groups straight into the piece's
// shatter indices from the group it picked per triangle, so splitting allocates
// nothing once a loading thread has met its largest piece. Centroids are kept
// by component, a block of Lanes triangles after another, so that the choice
// of a group runs on several triangles at once.
constexpr std::size_t Lanes = 8;

struct ShatterScratch {
	std::vector<float> cx, cy, cz;
	std::vector<std::uint8_t> groupOf;
	std::size_t tris = 0;

	void Prepare(const S3DModelPiece& piece)
	{
		tris = piece.indices.size() / 3;
		const std::size_t padded = (tris + Lanes - 1) / Lanes * Lanes;
		cx.assign(padded, 0.0f);
		cy.assign(padded, 0.0f);
		cz.assign(padded, 0.0f);
		groupOf.resize(padded);
		const std::vector<SVertexData>& v = piece.vertices;
		const std::uint32_t* idx = piece.indices.data();
		for (std::size_t t = 0; t < tris; ++t, idx += 3) {
			float3 c = (ZeroVector + v[idx[0]].pos + v[idx[1]].pos + v[idx[2]].pos) * (1.0f / 3.0f);
			c.SafeNormalize();
			cx[t] = c.x;
			cy[t] = c.y;
			cz[t] = c.z;
		}
	}
};

ShatterScratch& Scratch()
{
	thread_local ShatterScratch scratch;
	return scratch;
}

void SplitVariation(S3DModelPiece& piece, int variation, const float3* dirs, ShatterScratch& scratch)
{
	const std::size_t tris = scratch.tris;
	std::array<std::uint32_t, Groups> counts{};
	for (std::size_t t0 = 0; t0 < tris; t0 += Lanes) {
		const float* x = &scratch.cx[t0];
		const float* y = &scratch.cy[t0];
		const float* z = &scratch.cz[t0];
		// ties fall to the later group, so a zero centroid goes to the last one;
		// a centroid that is not a number (positions from a file may be anything)
		// matches no direction and goes there too. Each lane computes the scalar
		// dot product's operations in the same order, so the choice is the same.
		alignas(16) std::int32_t chosen[Lanes];
		__m128 best[Lanes / 4];
		__m128i pick[Lanes / 4];
		for (std::size_t q = 0; q < Lanes / 4; ++q) {
			best[q] = _mm_set1_ps(-2.0f);
			pick[q] = _mm_set1_epi32(Groups - 1);
		}
		for (int g = 0; g < Groups; ++g) {
			const __m128 gx = _mm_set1_ps(dirs[g].x), gy = _mm_set1_ps(dirs[g].y), gz = _mm_set1_ps(dirs[g].z);
			const __m128i gi = _mm_set1_epi32(g);
			for (std::size_t q = 0; q < Lanes / 4; ++q) {
				const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, _mm_loadu_ps(x + 4 * q)),
				                                       _mm_mul_ps(gy, _mm_loadu_ps(y + 4 * q))),
				                            _mm_mul_ps(gz, _mm_loadu_ps(z + 4 * q)));
				const __m128 take = _mm_cmpge_ps(d, best[q]);
				best[q] = _mm_or_ps(_mm_and_ps(take, d), _mm_andnot_ps(take, best[q]));
				const __m128i takei = _mm_castps_si128(take);
				pick[q] = _mm_or_si128(_mm_and_si128(takei, gi), _mm_andnot_si128(takei, pick[q]));
			}
		}
		for (std::size_t q = 0; q < Lanes / 4; ++q)
			_mm_store_si128(reinterpret_cast<__m128i*>(chosen + 4 * q), pick[q]);
		const std::size_t m = std::min(Lanes, tris - t0);
		for (std::size_t j = 0; j < m; ++j) {
			scratch.groupOf[t0 + j] = static_cast<std::uint8_t>(chosen[j]);
			counts[chosen[j]] += 3;
		}
	}

	struct Record {
		ShatterGroup group;
		bool empty;
	};
	std::array<Record, Groups> records;
	std::array<std::size_t, Groups> cursor{};
	const auto n = static_cast<std::uint32_t>(piece.indices.size());
	const std::size_t base = piece.shatterIndices.size();
	std::uint32_t sum = 0;
	for (int g = 0; g < Groups; ++g) {
		records[g] = {{dirs[g], static_cast<std::uint32_t>(variation) * n + sum, counts[g]}, counts[g] == 0};
		cursor[g] = base + sum;
		sum += counts[g];
	}
	piece.shatterIndices.resize(base + sum);
	std::uint32_t* out = piece.shatterIndices.data();
	const std::uint32_t* idx = piece.indices.data();
	for (std::size_t t = 0; t < tris; ++t, idx += 3) {
		std::uint32_t* dst = out + cursor[scratch.groupOf[t]];
		dst[0] = idx[0];
		dst[1] = idx[1];
		dst[2] = idx[2];
		cursor[scratch.groupOf[t]] += 3;
	}

	// move empty groups to the back; position l is examined again after a swap
	int l = 0;
	int k = Groups - 1;
	for (;;) {
		if (!records[l].empty) {
			if (++l == Groups || k <= l)
				break;
			continue;
		}
		std::swap(records[l], records[k]);
		--k;
		if (l == Groups || k <= l)
			break;
	}

	std::vector<ShatterGroup>& groups = piece.shatterGroups[variation];
	groups.clear();
	for (int i = 0; i <= k; ++i)
		groups.push_back(records[i].group);
}
} // namespace

void S3DModelPiece::RollShatterDirections(float3* dirs, std::size_t count)
{
	CGlobalUnsyncedRNG& rng = LoadingThreadRNG();
	for (std::size_t i = 0; i < count; ++i)
		dirs[i] = rng.NextVector().SafeNormalize();
}

void S3DModelPiece::CreateShatterPieces()
{
	if (!HasGeometry())
		return;
	std::array<float3, ShatterDirections> dirs;
	RollShatterDirections(dirs.data(), dirs.size());
	CreateShatterPieces(dirs.data());
}

void S3DModelPiece::CreateShatterPieces(const float3* dirs)
{
	if (!HasGeometry())
		return;
	shatterIndices.reserve(ShatterVariations * indices.size());
	ShatterScratch& scratch = Scratch();
	scratch.Prepare(*this);
	for (int v = 0; v < ShatterVariations; ++v)
		SplitVariation(*this, v, &dirs[static_cast<std::size_t>(v) * Groups], scratch);
}

void S3DModelPiece::CreateShatterPiecesVariation(int variation)
{
	if (variation < 0 || variation >= ShatterVariations)
		return;
	std::array<float3, Groups> dirs;
	RollShatterDirections(dirs.data(), dirs.size());
	ShatterScratch& scratch = Scratch();
	scratch.Prepare(*this);
	SplitVariation(*this, variation, dirs.data(), scratch);
}
