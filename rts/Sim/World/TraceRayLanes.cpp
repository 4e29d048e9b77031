#include "Sim/World/TraceRayLanes.h"

#include <array>
#include <limits>
#include <type_traits>

#include <immintrin.h>

// Each lane takes the very operations of one object in the order a scalar loop takes them
// (IEEE add, subtract, multiply, divide, compare and bit masks, never a fused multiply-add),
// so the set kept does not depend on the width.
namespace {
/// The lanes a four-bit keep mask names, packed, and how many they are.
struct SPackedLanes {
	alignas(16) std::array<std::uint32_t, 4> lanes{};
	std::size_t count = 0;
};

constexpr std::array<SPackedLanes, 16> MakePackedLanes()
{
	std::array<SPackedLanes, 16> table{};
	for (std::uint32_t mask = 0; mask < 16; ++mask) {
		for (std::uint32_t lane = 0; lane < 4; ++lane) {
			if ((mask >> lane) & 1u)
				table[mask].lanes[table[mask].count++] = lane;
		}
	}
	return table;
}

constexpr std::array<SPackedLanes, 16> PackedLaneTable = MakePackedLanes();

/// Writes the kept lanes of a four-bit mask, as indices from `first`, at `out`; returns how
/// many. Room for four is there: the kept never outrun the objects, and the columns hold
/// whole groups.
inline std::size_t StoreKept(unsigned keepMask, std::size_t first, std::uint32_t* out)
{
	const SPackedLanes& keep = PackedLaneTable[keepMask];
	const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(keep.lanes.data()));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(lanes, _mm_set1_epi32(static_cast<int>(first))));
	return keep.count;
}

/// The lanes an eight-bit keep mask names, packed.
struct SPackedEight {
	alignas(8) std::array<std::uint8_t, 8> lanes{};
};

constexpr std::array<SPackedEight, 256> MakePackedEight()
{
	std::array<SPackedEight, 256> table{};
	for (std::uint32_t mask = 0; mask < 256; ++mask) {
		std::size_t count = 0;
		for (std::uint32_t lane = 0; lane < 8; ++lane) {
			if ((mask >> lane) & 1u)
				table[mask].lanes[count++] = static_cast<std::uint8_t>(lane);
		}
	}
	return table;
}

constexpr std::array<SPackedEight, 256> PackedEightTable = MakePackedEight();

/// The lanes past the count come last, in order: they are dropped.
std::size_t TrimPadding(const std::uint32_t* kept, std::size_t n, std::size_t count)
{
	while (n > 0 && kept[n - 1] >= count)
		--n;
	return n;
}

struct SFourFields {
	__m128 x, y, z, w;
};

SFourFields ReadFour(const float* a, const float* b, const float* c, const float* d)
{
	__m128 r0 = _mm_loadu_ps(a);
	__m128 r1 = _mm_loadu_ps(b);
	__m128 r2 = _mm_loadu_ps(c);
	__m128 r3 = _mm_loadu_ps(d);
	_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
	return {r0, r1, r2, r3};
}

/// Four places from `p`: x, y, z and reach of each, one object a lane.
SFourFields ReadFour(const float* p)
{
	return ReadFour(p, p + TraceRayLanes::PlaceFloats, p + 2 * TraceRayLanes::PlaceFloats,
	                p + 3 * TraceRayLanes::PlaceFloats);
}

struct SEightFields {
	__m256 x, y, z, w;
};

[[gnu::target("avx2")]] __m256 ReadRow(const float* lo, const float* hi)
{
	return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

/// Lane k of the result holds the place of object k: objects 0-3 in the low half, 4-7 in
/// the high one, each half transposed on its own.
[[gnu::target("avx2")]] SEightFields ReadEight(const float* p)
{
	constexpr std::size_t s = TraceRayLanes::PlaceFloats;
	const __m256 r0 = ReadRow(p, p + 4 * s);
	const __m256 r1 = ReadRow(p + s, p + 5 * s);
	const __m256 r2 = ReadRow(p + 2 * s, p + 6 * s);
	const __m256 r3 = ReadRow(p + 3 * s, p + 7 * s);
	const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
	const __m256 t1 = _mm256_unpacklo_ps(r2, r3);
	const __m256 t2 = _mm256_unpackhi_ps(r0, r1);
	const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
	return {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
	        _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
}
} // namespace

namespace TraceRayLanes {
bool HasEightLanes()
{
	// The processor's check also asks whether the system saves the wide registers.
	static const bool has = [] {
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
	}();
	return has;
}

// Up to the ray's length MayTouch at any length takes the same nearest point, bit for bit;
// beyond it a shorter segment's nearest point lies no nearer, and the slack, relative to the
// magnitudes involved, covers the two distances rounding apart. A distance that is not
// finite keeps the object, as MayTouch then leaves it to the exact test.
std::size_t KeepFour(const float* places, std::size_t count, const SRay& ray, const SColumns& out)
{
	const __m128 sx = _mm_set1_ps(ray.start.x), sy = _mm_set1_ps(ray.start.y), sz = _mm_set1_ps(ray.start.z);
	const __m128 dx = _mm_set1_ps(ray.dir.x), dy = _mm_set1_ps(ray.dir.y), dz = _mm_set1_ps(ray.dir.z);
	const __m128 dirSq = _mm_set1_ps(ray.dirSq);
	const __m128 len = _mm_set1_ps(ray.length);
	const __m128 zero = _mm_setzero_ps();
	const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 slack = _mm_set1_ps(1.0e-5f);
	const __m128 maxFinite = _mm_set1_ps(std::numeric_limits<float>::max());
	// The stores may alias anything: the columns' pointers are held apart from `out`.
	float* const colX = out.x;
	float* const colY = out.y;
	float* const colZ = out.z;
	float* const colReach = out.reach;
	float* const colAlong = out.along;
	float* const colDistSq = out.distSq;
	std::uint32_t* const kept = out.kept;
	std::size_t n = 0;
	for (std::size_t i = 0; i < count; i += 4) {
		const SFourFields pos = ReadFour(places + PlaceFloats * i);
		const __m128 sums = pos.w;
		_mm_storeu_ps(colReach + i, sums);
		const __m128 tx = _mm_sub_ps(pos.x, sx);
		const __m128 ty = _mm_sub_ps(pos.y, sy);
		const __m128 tz = _mm_sub_ps(pos.z, sz);
		_mm_storeu_ps(colX + i, tx);
		_mm_storeu_ps(colY + i, ty);
		_mm_storeu_ps(colZ + i, tz);
		const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, dx), _mm_mul_ps(ty, dy)), _mm_mul_ps(tz, dz));
		const __m128 along = _mm_div_ps(dot, dirSq);
		// std::clamp's choices, NaN and a negative length included: 0 below 0, else the
		// length where it is less, else along itself.
		const __m128 below = _mm_cmplt_ps(along, zero);
		const __m128 beyond = _mm_cmplt_ps(len, along);
		const __m128 upper = _mm_or_ps(_mm_and_ps(beyond, len), _mm_andnot_ps(beyond, along));
		const __m128 t = _mm_andnot_ps(below, upper);
		const __m128 ex = _mm_sub_ps(tx, _mm_mul_ps(dx, t));
		const __m128 ey = _mm_sub_ps(ty, _mm_mul_ps(dy, t));
		const __m128 ez = _mm_sub_ps(tz, _mm_mul_ps(dz, t));
		const __m128 distSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
		_mm_storeu_ps(colAlong + i, along);
		_mm_storeu_ps(colDistSq + i, distSq);
		const __m128 sum =
		    _mm_add_ps(_mm_add_ps(_mm_and_ps(tx, absMask), _mm_and_ps(ty, absMask)), _mm_and_ps(tz, absMask));
		const __m128 b = _mm_add_ps(sums, _mm_mul_ps(_mm_add_ps(sum, sums), slack));
		const __m128 far =
		    _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(distSq, _mm_mul_ps(b, b)), _mm_cmple_ps(distSq, maxFinite)),
		               _mm_cmpeq_ps(along, along));
		n += StoreKept(~static_cast<unsigned>(_mm_movemask_ps(far)) & 0xfu, i, kept + n);
	}
	return TrimPadding(kept, n, count);
}

// KeepFour's steps on eight lanes: the wide forms of the same operations, lane by lane.
[[gnu::target("avx2,popcnt")]] std::size_t KeepEight(const float* places, std::size_t count, const SRay& ray,
                                                     const SColumns& out)
{
	const __m256 sx = _mm256_set1_ps(ray.start.x), sy = _mm256_set1_ps(ray.start.y), sz = _mm256_set1_ps(ray.start.z);
	const __m256 dx = _mm256_set1_ps(ray.dir.x), dy = _mm256_set1_ps(ray.dir.y), dz = _mm256_set1_ps(ray.dir.z);
	const __m256 dirSq = _mm256_set1_ps(ray.dirSq);
	const __m256 len = _mm256_set1_ps(ray.length);
	const __m256 zero = _mm256_setzero_ps();
	const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
	const __m256 slack = _mm256_set1_ps(1.0e-5f);
	const __m256 maxFinite = _mm256_set1_ps(std::numeric_limits<float>::max());
	// The stores may alias anything: the columns' pointers are held apart from `out`.
	float* const colX = out.x;
	float* const colY = out.y;
	float* const colZ = out.z;
	float* const colReach = out.reach;
	float* const colAlong = out.along;
	float* const colDistSq = out.distSq;
	std::uint32_t* const kept = out.kept;
	__m256i first = _mm256_setzero_si256();
	std::size_t n = 0;
	for (std::size_t i = 0; i < count; i += 8) {
		const SEightFields pos = ReadEight(places + PlaceFloats * i);
		const __m256 sums = pos.w;
		_mm256_storeu_ps(colReach + i, sums);
		const __m256 tx = _mm256_sub_ps(pos.x, sx);
		const __m256 ty = _mm256_sub_ps(pos.y, sy);
		const __m256 tz = _mm256_sub_ps(pos.z, sz);
		_mm256_storeu_ps(colX + i, tx);
		_mm256_storeu_ps(colY + i, ty);
		_mm256_storeu_ps(colZ + i, tz);
		const __m256 dot =
		    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tx, dx), _mm256_mul_ps(ty, dy)), _mm256_mul_ps(tz, dz));
		const __m256 along = _mm256_div_ps(dot, dirSq);
		const __m256 below = _mm256_cmp_ps(along, zero, _CMP_LT_OS);
		const __m256 beyond = _mm256_cmp_ps(len, along, _CMP_LT_OS);
		const __m256 upper = _mm256_or_ps(_mm256_and_ps(beyond, len), _mm256_andnot_ps(beyond, along));
		const __m256 t = _mm256_andnot_ps(below, upper);
		const __m256 ex = _mm256_sub_ps(tx, _mm256_mul_ps(dx, t));
		const __m256 ey = _mm256_sub_ps(ty, _mm256_mul_ps(dy, t));
		const __m256 ez = _mm256_sub_ps(tz, _mm256_mul_ps(dz, t));
		const __m256 distSq =
		    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
		_mm256_storeu_ps(colAlong + i, along);
		_mm256_storeu_ps(colDistSq + i, distSq);
		const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_and_ps(tx, absMask), _mm256_and_ps(ty, absMask)),
		                                 _mm256_and_ps(tz, absMask));
		const __m256 b = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_add_ps(sum, sums), slack));
		const __m256 far = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(distSq, _mm256_mul_ps(b, b), _CMP_GT_OS),
		                                               _mm256_cmp_ps(distSq, maxFinite, _CMP_LE_OS)),
		                                 _mm256_cmp_ps(along, along, _CMP_EQ_OQ));
		const unsigned keep = ~static_cast<unsigned>(_mm256_movemask_ps(far)) & 0xffu;
		// Room for eight: n never passes i, and the columns hold whole groups.
		const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackedEightTable[keep].lanes.data()));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(kept + n),
		                    _mm256_add_epi32(_mm256_cvtepu8_epi32(packed), first));
		n += static_cast<std::size_t>(__builtin_popcount(keep));
		first = _mm256_add_epi32(first, _mm256_set1_epi32(8));
	}
	return TrimPadding(kept, n, count);
}
} // namespace TraceRayLanes
