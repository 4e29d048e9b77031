#include "Sim/Sight/LosMap.h"

#include "Map/ReadMap.h"
#include "System/Log/ILog.h"
#include "System/Rectangle.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadSlots.h"
#include "streflop/streflop_math.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <string>

namespace {
// Scratch space per thread, indexed by the thread number: a raycast touches
// only its own thread's entries, so raycasts on different threads need no lock.
// Each entry sits on cache lines of its own, since the threads resize theirs in parallel.
template <typename T> using PerThread = std::array<ThreadPool::CacheLineSlot<T>, ThreadPool::MaxThreadSlots>;
PerThread<CLosTableHelper> losTableHelpers;
PerThread<std::vector<float>> RADIUS_ISQRT_TABLES;
/// The grids of one raycast in progress: its angles and its hidden marks (WalkRays); two
/// for a pair of casts walked together.
struct SCastGrids {
	std::vector<float> angles;
	std::vector<uint8_t> hiddenMarks;
};
PerThread<std::array<SCastGrids, 2>> CAST_GRIDS;
/// The runs of the raycast in progress: an instance's own list is written once at the
/// end, since instances of one type lie side by side and are cast on several threads.
PerThread<std::vector<SLosRun>> RAYCAST_RUN_TABLES;
/// The half width of each row of the disc being cast, from its lowest row.
PerThread<std::vector<int>> DISC_HALF_WIDTHS;

const CLosTableHelper::LosTable noRays;
/// Marks before and after the grid of a raycast, for reads of sixteen that start or end past it.
constexpr size_t MarkPadding = 16;
const SLosRayWalk noWalk;

/// The fill value of the angle grid: below every terrain slope, so cells outside the disc stay hidden.
constexpr float NoAngle = -1e8f;
/// The start of each ray walk.
constexpr float RayStart = -1e7f;

bool InRaster(int2 size, int x, int y)
{
	return x >= 0 && x < size.x && y >= 0 && y < size.y;
}

/// Entry d of the inverse-square-root tables, computed on its own so that loops over
/// cells can vectorise it; d stays below 2^24, where the conversion to float is exact.
inline float InvSqrt(int d)
{
	const float v = (d == 0) ? 1.0f : static_cast<float>(d);
	const float y0 = std::bit_cast<float>(0x5F375A86 - (std::bit_cast<int32_t>(v) >> 1));
	const float y1 = (1.5f - (y0 * y0) * (v * 0.5f)) * y0;
	return (1.5f - (y1 * y1) * (v * 0.5f)) * y1;
}

/// The running values of the four rotations of a walk at one depth, one lane per rotation.
struct SWalkState {
	__m128 maxAng;
	__m128 threshold;
};
PerThread<std::vector<std::array<SWalkState, 1>>> RAY_WALK_STATES;
PerThread<std::vector<std::array<SWalkState, 2>>> RAY_PAIR_WALK_STATES;

/// The slopes of the cells dx = x1..x2 of one disc row, four lanes at a time; the lanes
/// give the bits of InvSqrt and of the scalar expression, operation for operation (dx^2 +
/// dy^2 is summed exactly in single precision below 2^24, which the radius clamp keeps).
/// `ground`, `row` and `inverse` (InvSqrt of each cell's squared distance, or null to
/// compute it) point at the cell dx = x1. A row whose length is no multiple of four ends
/// with a group overlapping the one before.
void FillRow(const float* ground, float* row, const float* inverse, int x1, int x2, int dy2, float eye)
{
	const int n = x2 - x1 + 1;
	if (n < 4) {
		for (int i = 0; i < n; ++i) {
			const int dx = x1 + i;
			const float g = ground[i];
			row[i] = InvSqrt(dx * dx + dy2) * (((g > 0.0f ? g : 0.0f) - eye) + 5.0f);
		}
		return;
	}
	const __m128 eyeV = _mm_set1_ps(eye);
	const __m128 dy2V = _mm_set1_ps(static_cast<float>(dy2));
	const __m128 one = _mm_set1_ps(1.0f);
	const __m128 half = _mm_set1_ps(0.5f);
	const __m128 threeHalves = _mm_set1_ps(1.5f);
	const __m128 five = _mm_set1_ps(5.0f);
	const __m128i magic = _mm_set1_epi32(0x5F375A86);
	const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
	const auto invSqrt = [&](int k) {
		if (inverse != nullptr)
			return _mm_loadu_ps(inverse + k);
		const __m128 x = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x1 + k), lanes));
		// max(d, 1): InvSqrt answers d = 0 with the value for 1
		const __m128 v = _mm_max_ps(_mm_add_ps(_mm_mul_ps(x, x), dy2V), one);
		const __m128 vHalf = _mm_mul_ps(v, half);
		const __m128 y0 = _mm_castsi128_ps(_mm_sub_epi32(magic, _mm_srai_epi32(_mm_castps_si128(v), 1)));
		const __m128 y1 = _mm_mul_ps(_mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(y0, y0), vHalf)), y0);
		return _mm_mul_ps(_mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(y1, y1), vHalf)), y1);
	};
	const auto group = [&](int k) {
		// max(g, 0) is g > 0 ? g : 0, NaN and -0 included: the instruction answers its second operand
		const __m128 g = _mm_max_ps(_mm_loadu_ps(ground + k), _mm_setzero_ps());
		_mm_storeu_ps(row + k, _mm_mul_ps(invSqrt(k), _mm_add_ps(_mm_sub_ps(g, eyeV), five)));
	};
	int i = 0;
	for (; i + 4 <= n; i += 4)
		group(i);
	if (i < n)
		group(n - 4);
}

/// Gives every disc cell inside the raster its sight-line slope; disc cells outside the
/// raster get NoAngle, which leaves the running values of every walk through them as
/// they were (the runs leave those cells out). Cells outside the disc are left alone:
/// no ray passes through them.
template <bool Safe>
void FillDisc(const float* heights, int2 size, int2 centre, int r, float eye, const std::vector<float>& inverse,
              float* angles)
{
	const int w = 2 * r + 1;
	ForEachDiscSpan(r, [&](int dy, int h) {
		float* row = angles + size_t(w) * (r + dy) + r;
		const int y = centre.y + dy;
		const int x1 = Safe ? std::max(-h, -centre.x) : -h;
		const int x2 = Safe ? std::min(h, size.x - 1 - centre.x) : h;
		if (Safe && (y < 0 || y >= size.y || x1 > x2)) {
			std::fill(row - h, row + h + 1, NoAngle);
			return;
		}
		if (Safe) {
			std::fill(row - h, row + x1, NoAngle);
			std::fill(row + x2 + 1, row + h + 1, NoAngle);
		}
		const size_t cell = size_t(w) * (r + dy) + (r + x1);
		FillRow(heights + (ptrdiff_t(y) * size.x + centre.x + x1), row + x1,
		        inverse.empty() ? nullptr : &inverse[cell], x1, x2, dy * dy, eye);
	});
}

/// The lanes of x where the mask is set and of y elsewhere. Written with exclusive ors, which
/// leave the operands' registers free of the copies that and, andnot and or would need.
inline __m128 Select(__m128 mask, __m128 x, __m128 y)
{
	return _mm_xor_ps(y, _mm_and_ps(mask, _mm_xor_ps(x, y)));
}

/// The shadowing pass over the merged rays, the four rotations in the lanes of one register:
/// lane by lane the rules of the plain walk, without branches. The steps of one level are
/// independent of each other, so their work overlaps.
///
/// Hidden cells are marked in `hidden`, a grid laid out like the angles: a rotation's cell
/// and its opposite share a byte, so that a step marks two bytes rather than four. Lanes 0
/// and 1 of a step ((x, y) and (-x, -y)) set bits 0 and 1 at the offset of lane 0; lanes 2
/// and 3 ((y, -x) and (-y, x)) bits 2 and 3 at the offset of lane 3. Cell o is hidden when
/// bit 0 or 3 is set at o, or bit 1 or 2 at -o (VisibleBits). Which walk hides a cell first
/// does not matter.
///
/// N casts of one radius walk together (N = 1 or 2): the step's offsets, parent and
/// allowance, read once, serve each of them, and each keeps its own running values.
template <size_t N, typename Step>
void WalkRays(const SLosRayWalk& walk, const std::vector<Step>& walkSteps, const std::array<const float*, N>& angles,
              const std::array<uint8_t*, N>& hidden, std::vector<std::array<SWalkState, N>>& states)
{
	using SStates = std::array<SWalkState, N>;
	const size_t width = size_t(walk.maxLevelSize);
	states.resize(2 * width + 1);
	SStates* prev = states.data();
	SStates* next = prev + width;
	// the walks of the first level start from here
	SStates& start = states[2 * width];
	for (SWalkState& s : start) {
		s.maxAng = _mm_set1_ps(RayStart);
		s.threshold = _mm_set1_ps(RayStart);
	}

	const Step* steps = walkSteps.data();
	for (size_t level = 0; level + 1 < walk.levelStarts.size(); ++level) {
		const int32_t first = walk.levelStarts[level];
		const int32_t end = walk.levelStarts[level + 1];
		const SStates* from = (level == 0) ? &start : prev;
		for (int32_t i = first; i < end; ++i) {
			const Step& step = steps[i];
			// copies: the byte stores below may alias the table, which would reload them
			const int32_t o0 = step.offset[0], o1 = step.offset[1], o2 = step.offset[2], o3 = step.offset[3];
			const SStates& ins =
			    *reinterpret_cast<const SStates*>(reinterpret_cast<const char*>(from) + ptrdiff_t(N) * step.parent);
			const __m128 allowance = _mm_set1_ps(step.allowance);
			SStates& outs = next[i - first];
			for (size_t k = 0; k < N; ++k) {
				const SWalkState& in = ins[k];
				const float* g = angles[k];
				const __m128 a = _mm_setr_ps(g[o0], g[o1], g[o2], g[o3]);
				const __m128 below = _mm_cmpgt_ps(in.threshold, a);
				const __m128 recheck = _mm_andnot_ps(below, _mm_cmpgt_ps(in.maxAng, a));
				const __m128 threshold = Select(recheck, _mm_sub_ps(in.maxAng, allowance), in.threshold);
				// Below the threshold, the threshold is kept and a < threshold is `below`; on a
				// recheck it is the lowered one; otherwise a is at or above both: so this alone
				// is below || (recheck && a < lowered), NaN included.
				const __m128 isHidden = _mm_cmplt_ps(a, threshold);
				outs[k].threshold = threshold;
				outs[k].maxAng = Select(isHidden, in.maxAng, a);
				const uint32_t lanes = static_cast<uint32_t>(_mm_movemask_ps(isHidden));
				hidden[k][o0] |= static_cast<uint8_t>(lanes & 3u);
				hidden[k][o3] |= static_cast<uint8_t>(lanes & 12u);
			}
		}
		std::swap(prev, next);
	}
}

/// The sixteen bytes from p on in the reverse order.
inline __m128i ReverseBytes(const uint8_t* p)
{
	__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
	v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
	v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
	return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

/// Bit k set where cell o + k is visible by the marks of WalkRays around `centre`, for
/// k = 0..15; the bytes from o to o + 15 and from -o - 15 to -o must be readable.
inline uint32_t VisibleBits(const uint8_t* centre, ptrdiff_t o)
{
	const __m128i own = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + o)), _mm_set1_epi8(9));
	const __m128i opposite = _mm_and_si128(ReverseBytes(centre - o - 15), _mm_set1_epi8(6));
	const __m128i hiddenBytes = _mm_or_si128(own, opposite);
	return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hiddenBytes, _mm_setzero_si128())));
}

/// Calls f(first, count) for each maximal run of visible cells 0..width - 1, in order:
/// visibleBits(at) gives bit k for cell at + k, k < 16 (bits past the end are ignored);
/// each sixty-four cells give a mask whose changes from bit to bit are the run ends.
template <typename Bits, typename F> void ForEachRun(int width, Bits&& visibleBits, F&& f)
{
	int runStart = -1;
	uint64_t carry = 0;
	for (int i = 0; i < width; i += 64) {
		const int len = std::min(64, width - i);
		uint64_t bits = 0;
		for (int k = 0; k < len; k += 16)
			bits |= uint64_t(visibleBits(i + k) & 0xFFFFu) << k;
		const uint64_t valid = (len == 64) ? ~uint64_t(0) : ((uint64_t(1) << len) - 1);
		bits &= valid;
		uint64_t edges = (bits ^ ((bits << 1) | carry)) & valid;
		carry = (bits >> (len - 1)) & 1;
		for (; edges != 0; edges &= edges - 1) {
			const int at = i + std::countr_zero(edges);
			if (runStart < 0) {
				runStart = at;
			} else {
				f(runStart, at - runStart);
				runStart = -1;
			}
		}
	}
	if (runStart >= 0)
		f(runStart, width - runStart);
}

/// Adds `amount` to `count` counters, saturating at 0 and 65535: past 65535 overlapping
/// instances a wrap would turn a seen cell into an unseen one (an amount beyond 65535
/// either way saturates the same as 65535). Calls seen(i) in order for each counter i
/// that then equals `amount`, when `Report` is set (amount > 0 only). `room` counters
/// from the first belong to the caller (the rest of the row): a last group of fewer than
/// eight is done as a full group that writes the counters past the end back unchanged.
template <bool Report, typename F>
[[gnu::always_inline]] inline void AddToCells(uint16_t* cells, int count, int room, int amount, F&& seen)
{
	if (amount == 0)
		return;
	const int magnitude = (amount > 0) ? std::min(amount, 0xFFFF) : (amount < -0xFFFF ? 0xFFFF : -amount);
	const __m128i step = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(magnitude)));
	// a counter can equal an amount beyond 65535 never
	const bool report = Report && amount <= 0xFFFF;
	const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
	int i = 0;
	for (; i < count && i + 8 <= room; i += 8) {
		__m128i* p = reinterpret_cast<__m128i*>(cells + i);
		const __m128i v = _mm_loadu_si128(p);
		__m128i sum = (amount > 0) ? _mm_adds_epu16(v, step) : _mm_subs_epu16(v, step);
		__m128i mine = _mm_set1_epi16(-1);
		if (count - i < 8) {
			mine = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count - i)), lanes);
			sum = _mm_or_si128(_mm_and_si128(mine, sum), _mm_andnot_si128(mine, v));
		}
		_mm_storeu_si128(p, sum);
		if (!report)
			continue;
		// two mask bits per counter
		unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(sum, step), mine)));
		for (hits &= 0x5555u; hits != 0; hits &= hits - 1)
			seen(i + std::countr_zero(hits) / 2);
	}
	for (; i < count; ++i) {
		const int v = int(cells[i]) + amount;
		cells[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
		if (report && cells[i] == amount)
			seen(i);
	}
}

void AddToCells(uint16_t* cells, int count, int room, int amount)
{
	AddToCells<false>(cells, count, room, amount, [](int) {});
}

/// Runs ahead of the one being stamped whose counters are asked for: each run starts a row
/// further on, beyond what the hardware guesses from the loads before it.
constexpr size_t RunPrefetchDistance = 8;

/// AddToCells over runs of a raster `width` counters wide, in order; each run's room is the
/// rest of its row, and seen gets raster indices. Runs come ordered by row, so the row's end
/// is followed instead of divided out.
template <bool Report, typename F>
void AddToRuns(uint16_t* cells, int width, const SLosRun* runs, size_t n, int amount, F&& seen)
{
	if (n == 0 || amount == 0)
		return;
	int rowEnd = (runs[0].start / width + 1) * width;
	for (size_t k = 0; k < n; ++k) {
		if (k + RunPrefetchDistance < n)
			__builtin_prefetch(cells + runs[k + RunPrefetchDistance].start, 1);
		const int start = runs[k].start;
		while (start >= rowEnd)
			rowEnd += width;
		AddToCells<Report>(cells + start, runs[k].count, rowEnd - start, amount, [&](int i) { seen(start + i); });
	}
}

/// WalkRays over the table of steps the radius uses. Outside the raster every walk meets
/// only NoAngle cells, so stopping at the edge or walking on through them leaves the same grid.
template <size_t N>
void WalkAllRays(int r, const SLosRayWalk& walk, const std::array<const float*, N>& angles,
                 const std::array<uint8_t*, N>& hidden, std::vector<std::array<SWalkState, N>>& states)
{
	if (r <= SLosRayWalk::MaxCompactRadius)
		WalkRays(walk, walk.compactSteps, angles, hidden, states);
	else
		WalkRays(walk, walk.steps, angles, hidden, states);
}

/// The centre of a cast's angle grid.
const float* AngleCentre(const std::vector<float>& angles, int r)
{
	return angles.data() + size_t(r) + size_t(2 * r + 1) * r;
}
} // namespace

void MidpointCircleAlgo(int radius, const std::function<void(int, int)>& f)
{
	if (radius < 0)
		return;
	int x = radius;
	int y = 0;
	int err = 1 - radius;
	while (true) {
		f(x, y);
		if (y != 0 && x != y)
			f(y, x);
		++y;
		if (err > 0) {
			--x;
			err += 2 * (y - x) + 1;
		} else {
			err += 2 * y + 1;
		}
		if (x < y)
			break;
	}
}

std::vector<int2> CLosTableHelper::GetCircleSurface(int radius)
{
	std::vector<int2> points;
	points.reserve(std::max(radius, 0) * 2);
	MidpointCircleAlgo(radius, [&](int x, int y) { points.emplace_back(x, y); });
	return points;
}

CLosTableHelper::LosLine CLosTableHelper::GetRay(int xs, int ys)
{
	LosLine ray;
	if (xs > ys) {
		const float s = static_cast<float>(ys) / static_cast<float>(xs);
		ray.reserve(xs);
		for (int i = 1; i <= xs; ++i)
			ray.emplace_back(i, static_cast<int>(math::floor(static_cast<float>(i) * s + 0.5f)));
		return ray;
	}
	if (ys <= 0)
		return ray;
	const float s = static_cast<float>(xs) / static_cast<float>(ys);
	ray.reserve(ys);
	for (int i = 1; i <= ys; ++i)
		ray.emplace_back(static_cast<int>(math::floor(static_cast<float>(i) * s + 0.5f)), i);
	return ray;
}

void CLosTableHelper::AddMissing(LosTable& rays, const std::vector<int2>& circlePoints, int radius)
{
	const int w = radius + 1;
	std::vector<uint8_t> marked(size_t(w) * w, 0);
	const auto mark = [&](const LosLine& ray) {
		for (const int2& p : ray)
			marked[p.x + p.y * w] = 1;
	};
	const auto append = [&](int x, int y) {
		rays.push_back(GetRay(x, y));
		mark(rays.back());
	};
	for (const LosLine& ray : rays)
		mark(ray);

	for (auto it = circlePoints.rbegin(); it != circlePoints.rend(); ++it) {
		const int px = it->x;
		const int py = it->y;
		for (int j = px; j >= 1 && j >= py; --j) {
			if (marked[j + py * w] == 0)
				append(j, py);
			if (marked[py + j * w] == 0 && !(py == 0 && j == radius))
				append(py, j);
		}
	}
}

CLosTableHelper::LosTable CLosTableHelper::GetLosRays(int radius)
{
	const std::vector<int2> circlePoints = GetCircleSurface(radius);
	LosTable rays;
	rays.reserve(circlePoints.size() * 2);
	for (const int2& p : circlePoints)
		rays.push_back(GetRay(p.x, p.y));
	AddMissing(rays, circlePoints, radius);
	return rays;
}

SLosRayWalk CLosTableHelper::MergeRays(const LosTable& rays, int radius)
{
	std::vector<const LosLine*> order;
	order.reserve(rays.size());
	for (const LosLine& ray : rays)
		order.push_back(&ray);
	const auto before = [](const LosLine* a, const LosLine* b) {
		return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end(), [](int2 p, int2 q) {
			return (p.x != q.x) ? (p.x < q.x) : (p.y < q.y);
		});
	};
	std::sort(order.begin(), order.end(), before);

	// In sorted order a ray shares its start with the ray before it, so the distinct
	// cells come out level by level in the order of their parents.
	struct SCell {
		int2 p;
		int32_t parent;
	};
	std::vector<std::vector<SCell>> levels;
	std::vector<int32_t> path; // place of the previous ray's d-th cell in level d
	const LosLine* prev = nullptr;
	for (const LosLine* ray : order) {
		size_t shared = 0;
		while (prev != nullptr && shared < prev->size() && shared < ray->size() && (*prev)[shared] == (*ray)[shared])
			++shared;
		if (levels.size() < ray->size())
			levels.resize(ray->size());
		path.resize(std::max(path.size(), ray->size()));
		for (size_t d = shared; d < ray->size(); ++d) {
			const int32_t parent = (d == 0) ? 0 : path[d - 1];
			path[d] = static_cast<int32_t>(levels[d].size());
			levels[d].push_back({(*ray)[d], parent});
		}
		prev = ray;
	}

	const int w = 2 * radius + 1;
	SLosRayWalk walk;
	const auto fill = [&](auto& steps) {
		for (const std::vector<SCell>& level : levels) {
			walk.levelStarts.push_back(static_cast<int32_t>(steps.size()));
			walk.maxLevelSize = std::max(walk.maxLevelSize, static_cast<int>(level.size()));
			for (const SCell& c : level) {
				auto& step = steps.emplace_back();
				using Offset = typename decltype(step.offset)::value_type;
				step.offset = {Offset(c.p.x + w * c.p.y), Offset(-c.p.x - w * c.p.y), Offset(c.p.y - w * c.p.x),
				               Offset(-c.p.y + w * c.p.x)};
				step.allowance = InvSqrt(c.p.x * c.p.x + c.p.y * c.p.y) * 5.0f;
				step.parent = c.parent * static_cast<int32_t>(sizeof(SWalkState));
			}
		}
		walk.levelStarts.push_back(static_cast<int32_t>(steps.size()));
	};
	if (radius <= SLosRayWalk::MaxCompactRadius)
		fill(walk.compactSteps);
	else
		fill(walk.steps);

	if (radius <= SLosRayWalk::MaxTabledRadius) {
		walk.inverseDistances.resize(size_t(w) * w);
		for (int dy = -radius; dy <= radius; ++dy)
			for (int dx = -radius; dx <= radius; ++dx)
				walk.inverseDistances[size_t(radius + dx) + size_t(w) * (radius + dy)] = InvSqrt(dx * dx + dy * dy);
	}
	return walk;
}

void CLosTableHelper::Debug(const LosTable& rays, const std::vector<int2>& circlePoints, int radius)
{
	const int w = radius + 1;
	std::vector<std::string> sketch(w, std::string(w, '.'));
	for (const LosLine& ray : rays) {
		for (const int2& p : ray)
			sketch[p.y][p.x] = 'o';
	}
	for (const int2& p : circlePoints)
		sketch[p.y][p.x] = 'x';

	LOG_L(L_NOTICE, "------------------------------------");
	LOG_L(L_NOTICE, "- sketch -");
	for (const std::string& row : sketch)
		LOG_L(L_NOTICE, "%s", row.c_str());
	LOG_L(L_NOTICE, "- surface points -");
	for (const int2& p : circlePoints)
		LOG_L(L_NOTICE, "%i,%i", p.x, p.y);
	LOG_L(L_NOTICE, "- los rays -");
	for (const LosLine& ray : rays) {
		std::string line;
		for (const int2& p : ray)
			line += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
		LOG_L(L_NOTICE, "%s", line.c_str());
	}
}

void CLosTableHelper::GenerateForLosSize(int radius)
{
	if (radius <= 0 || radius > MaxRadius)
		return;
	if (rayTables.size() <= size_t(radius)) {
		rayTables.resize(radius + 1);
		rayWalks.resize(radius + 1);
	}
	if (rayTables[radius].empty()) {
		rayTables[radius] = GetLosRays(radius);
		rayWalks[radius] = MergeRays(rayTables[radius], radius);
	}
}

const CLosTableHelper::LosTable& CLosTableHelper::GetRays(int radius) const
{
	if (radius <= 0 || size_t(radius) >= rayTables.size())
		return noRays;
	return rayTables[radius];
}

const SLosRayWalk& CLosTableHelper::GetRayWalk(int radius) const
{
	if (radius <= 0 || size_t(radius) >= rayWalks.size())
		return noWalk;
	return rayWalks[radius];
}

void CLosMap::Init(int2 newMapSize, int mipLevel, const float* centerHeights, const float* mipHeights, bool sendEvents)
{
	mapSize = newMapSize;
	size = int2(std::max(mapSize.x >> mipLevel, 1), std::max(mapSize.y >> mipLevel, 1));
	heightMapScale = int2(std::max(mapSize.x / size.x, 1), std::max(mapSize.y / size.y, 1));
	losmap.assign(size_t(size.x) * size.y, 0);
	centerHeightMap = centerHeights;
	mipHeightMap = mipHeights;
	sendReadmapEvents = sendEvents;
}

void CLosMap::AddCircle(const SLosInstance* instance, int amount)
{
	AddCircleRows(instance, amount, 0, size.y);
}

void CLosMap::AddCircleRows(const SLosInstance* instance, int amount, int y1, int y2)
{
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	y1 = std::max(y1, 0);
	y2 = std::min(y2, size.y);
	ForEachDiscSpan(instance->radius, [&](int dy, int h) {
		const int row = cy + dy;
		if (row < y1 || row >= y2)
			return;
		const int x1 = std::min(size.x, std::max(0, cx - h));
		const int x2 = std::min(size.x, std::max(0, cx + h + 1));
		if (x1 < x2)
			AddToCells(&losmap[size_t(row) * size.x + x1], x2 - x1, size.x - x1, amount);
	});
}

bool CLosMap::Reports(const SLosInstance* instance, int amount) const
{
	return instance->allyteam >= 0 && sendReadmapEvents && amount > 0 && readMap != nullptr &&
	       readMap->FollowsSightOf(instance->allyteam);
}

void CLosMap::ReportSeen(int allyTeam, int index) const
{
	if (readMap == nullptr)
		return;
	const int x1 = (index % size.x) * heightMapScale.x;
	const int y1 = (index / size.x) * heightMapScale.y;
	readMap->UpdateLOS(allyTeam, SRectangle(x1, y1, std::min(mapSize.x - 1, x1 + heightMapScale.x),
	                                        std::min(mapSize.y - 1, y1 + heightMapScale.y)));
}

void CLosMap::AddRaycast(const SLosInstance* instance, int amount)
{
	const std::vector<SLosRun>& runs = instance->squares;
	if (runs.empty() || runs[0].count == 0)
		return;

	if (!Reports(instance, amount)) {
		AddToRuns<false>(losmap.data(), size.x, runs.data(), runs.size(), amount, [](int) {});
		return;
	}
	AddToRuns<true>(losmap.data(), size.x, runs.data(), runs.size(), amount,
	                [&](int i) { ReportSeen(instance->allyteam, i); });
}

void CLosMap::AddRaycastRows(const SLosInstance* instance, int amount, int y1, int y2, std::vector<int>& outSeen)
{
	const std::vector<SLosRun>& runs = instance->squares;
	if (runs.empty() || runs[0].count == 0)
		return;

	// runs are ordered by row: start at the band's first row
	const int first = std::max(y1, 0) * size.x;
	const int last = std::min(y2, size.y) * size.x;
	auto it = std::lower_bound(runs.begin(), runs.end(), first,
	                           [](const SLosRun& run, int start) { return run.start < start; });
	const auto end = std::lower_bound(it, runs.end(), last,
	                                  [](const SLosRun& run, int start) { return run.start < start; });
	const SLosRun* band = runs.data() + (it - runs.begin());
	const size_t n = size_t(end - it);
	if (Reports(instance, amount))
		AddToRuns<true>(losmap.data(), size.x, band, n, amount, [&](int i) { outSeen.push_back(i); });
	else
		AddToRuns<false>(losmap.data(), size.x, band, n, amount, [](int) {});
}

void CLosMap::PrepareRaycast(SLosInstance* instance) const
{
	if (!instance->squares.empty())
		return;
	LosAdd(instance);
	if (instance->squares.empty())
		instance->squares.push_back(SLosInstance::EMPTY_RLE);
}

bool CLosMap::CanCast(const SLosInstance* instance) const
{
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	const int r = instance->radius;
	if (r < 0 || r > CLosTableHelper::MaxRadius || mipHeightMap == nullptr)
		return false;
	if (!InRaster(size, cx, cy) || centerHeightMap == nullptr)
		return true;
	const int hx =
	    static_cast<int>((static_cast<float>(cx) + 0.5f) / static_cast<float>(size.x) * static_cast<float>(mapSize.x));
	const int hy =
	    static_cast<int>((static_cast<float>(cy) + 0.5f) / static_cast<float>(size.y) * static_cast<float>(mapSize.y));
	// a sensor below the ground sees nothing
	return instance->baseHeight > centerHeightMap[hx + hy * mapSize.x];
}

bool CLosMap::IsInside(const SLosInstance* instance) const
{
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	const int r = instance->radius;
	return r <= cx && cx < size.x - r && r <= cy && cy < size.y - r;
}

void CLosMap::LosAdd(SLosInstance* instance) const
{
	if (!CanCast(instance))
		return;
	if (IsInside(instance))
		UnsafeLosAdd(instance);
	else
		SafeLosAdd(instance);
}

void CLosMap::UnsafeLosAdd(SLosInstance* instance) const
{
	CastRays<false>(instance);
}

void CLosMap::SafeLosAdd(SLosInstance* instance) const
{
	CastRays<true>(instance);
}

template <bool Safe>
uint8_t* CLosMap::FillCast(const SLosInstance* instance, const SLosRayWalk& walk, std::vector<float>& angles,
                           std::vector<uint8_t>& hiddenMarks) const
{
	const int r = instance->radius;
	const int w = 2 * r + 1;
	const size_t centre = size_t(r) + size_t(w) * r;
	// room on both sides for the runs to read sixteen marks at a time, forwards and backwards
	hiddenMarks.assign(size_t(w) * w + 2 * MarkPadding, 0);
	// every cell a ray reads is written by the fill
	angles.resize(size_t(w) * w);
	FillDisc<Safe>(mipHeightMap, size, instance->basePos, r, instance->baseHeight, walk.inverseDistances,
	               angles.data());
	// No ray passes through the centre, its slope is never read.
	angles[centre] = NoAngle;
	return hiddenMarks.data() + MarkPadding + centre;
}

template <bool Safe> void CLosMap::CastRays(SLosInstance* instance) const
{
	// Another thread's scratch tables would race with it; the instance is left as it was.
	const int t = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(t))
		return;
	const int r = instance->radius;
	CLosTableHelper& helper = losTableHelpers[t].value;
	if (r != 0)
		helper.GenerateForLosSize(r);
	const SLosRayWalk& walk = helper.GetRayWalk(r);
	SCastGrids& grids = CAST_GRIDS[t].value[0];
	uint8_t* marks = FillCast<Safe>(instance, walk, grids.angles, grids.hiddenMarks);
	WalkAllRays<1>(r, walk, {AngleCentre(grids.angles, r)}, {marks}, RAY_WALK_STATES[t].value);
	AddRunsToInstance(instance, marks);
}

void CLosMap::PrepareRaycastPair(const CLosMap& mapA, SLosInstance* a, const CLosMap& mapB, SLosInstance* b)
{
	const int t = ThreadPool::GetThreadNum();
	const int r = a->radius;
	const bool together = a->squares.empty() && b->squares.empty() && b->radius == r && mapA.CanCast(a) &&
	                      mapB.CanCast(b) && ThreadPool::CheckThreadSlot(t);
	if (!together) {
		mapA.PrepareRaycast(a);
		mapB.PrepareRaycast(b);
		return;
	}
	CLosTableHelper& helper = losTableHelpers[t].value;
	if (r != 0)
		helper.GenerateForLosSize(r);
	const SLosRayWalk& walk = helper.GetRayWalk(r);
	std::array<SCastGrids, 2>& grids = CAST_GRIDS[t].value;
	const auto fill = [&](const CLosMap& map, const SLosInstance* instance, SCastGrids& g) {
		return map.IsInside(instance) ? map.FillCast<false>(instance, walk, g.angles, g.hiddenMarks)
		                              : map.FillCast<true>(instance, walk, g.angles, g.hiddenMarks);
	};
	uint8_t* marksA = fill(mapA, a, grids[0]);
	uint8_t* marksB = fill(mapB, b, grids[1]);
	WalkAllRays<2>(r, walk, {AngleCentre(grids[0].angles, r), AngleCentre(grids[1].angles, r)}, {marksA, marksB},
	               RAY_PAIR_WALK_STATES[t].value);
	mapA.AddRunsToInstance(a, marksA);
	mapB.AddRunsToInstance(b, marksB);
	for (SLosInstance* instance : {a, b}) {
		if (instance->squares.empty())
			instance->squares.push_back(SLosInstance::EMPTY_RLE);
	}
}

void CLosMap::AddRunsToInstance(SLosInstance* instance, const uint8_t* marks) const
{
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	const int r = instance->radius;
	const int w = 2 * r + 1;
	const int t = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(t))
		return;
	std::vector<SLosRun>& runs = RAYCAST_RUN_TABLES[t].value;
	runs.clear();
	// only the disc's cells of a row inside the raster can be visible: the scan covers those alone
	std::vector<int>& halfWidths = DISC_HALF_WIDTHS[t].value;
	halfWidths.assign(size_t(w), 0);
	ForEachDiscSpan(r, [&](int dy, int h) { halfWidths[size_t(r + dy)] = h; });
	for (int dy = -r; dy <= r; ++dy) {
		const int y = cy + dy;
		const int h = halfWidths[size_t(r + dy)];
		const int x1 = std::max(-h, -cx);
		const int x2 = std::min(h, size.x - 1 - cx);
		if (y < 0 || y >= size.y || x1 > x2)
			continue;
		const int rowStart = (cx + x1) + size.x * y;
		const ptrdiff_t first = ptrdiff_t(x1) + ptrdiff_t(w) * dy;
		ForEachRun(x2 - x1 + 1, [&](int at) { return VisibleBits(marks, first + at); },
		           [&](int at, int count) { runs.push_back({rowStart + at, count}); });
	}
	instance->squares.insert(instance->squares.end(), runs.begin(), runs.end());
}
