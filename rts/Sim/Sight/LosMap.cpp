#include "Sim/Sight/LosMap.h"

#include "Game/Setup/GlobalUnsynced.h"
#include "Map/ReadMap.h"
#include "System/Log/ILog.h"
#include "System/Rectangle.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadSlots.h"
#include "lib/streflop/streflop_math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

namespace {
// Scratch space per thread, indexed by the thread number: a raycast touches
// only its own thread's entries, so raycasts on different threads need no lock.
// Each entry sits on cache lines of its own, since the threads resize theirs in parallel.
template <typename T> using PerThread = std::array<ThreadPool::CacheLineSlot<T>, ThreadPool::MaxThreadSlots>;
PerThread<CLosTableHelper> losTableHelpers;
PerThread<std::vector<float>> RADIUS_ISQRT_TABLES;
PerThread<std::vector<uint8_t>> LOSRAY_SQUARE_TABLES;
PerThread<std::vector<float>> RAYCAST_ANGLE_TABLES;
/// The runs of the raycast in progress: an instance's own list is written once at the
/// end, since instances of one type lie side by side and are cast on several threads.
PerThread<std::vector<SLosRun>> RAYCAST_RUN_TABLES;

const CLosTableHelper::LosTable noRays;

/// The fill value of the angle grid: below every terrain slope, so cells outside the disc stay hidden.
constexpr float NoAngle = -1e8f;
/// The start of each ray walk.
constexpr float RayStart = -1e7f;

bool InRaster(int2 size, int x, int y)
{
	return x >= 0 && x < size.x && y >= 0 && y < size.y;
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
	if (rayTables.size() <= size_t(radius))
		rayTables.resize(radius + 1);
	if (rayTables[radius].empty())
		rayTables[radius] = GetLosRays(radius);
}

const CLosTableHelper::LosTable& CLosTableHelper::GetRays(int radius) const
{
	if (radius <= 0 || size_t(radius) >= rayTables.size())
		return noRays;
	return rayTables[radius];
}

void isqrtTableExpand(unsigned count, int threadNum)
{
	if (!ThreadPool::CheckThreadSlot(threadNum))
		return;
	std::vector<float>& table = RADIUS_ISQRT_TABLES[threadNum].value;
	if (table.size() > count)
		return;
	table.reserve(size_t(count) + 1);
	for (size_t d = table.size(); d <= count; ++d) {
		const float v = (d == 0) ? 1.0f : static_cast<float>(d);
		const float y0 = std::bit_cast<float>(0x5F375A86 - (std::bit_cast<int32_t>(v) >> 1));
		const float y1 = (1.5f - (y0 * y0) * (v * 0.5f)) * y0;
		const float y2 = (1.5f - (y1 * y1) * (v * 0.5f)) * y1;
		table.push_back(y2);
	}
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
		uint16_t* counters = &losmap[size_t(row) * size.x];
		for (int x = x1; x < x2; ++x)
			AddSaturated(counters[x], amount);
	});
}

bool CLosMap::Reports(const SLosInstance* instance, int amount) const
{
	return instance->allyteam >= 0 && sendReadmapEvents && amount > 0 &&
	       (instance->allyteam == gu->myAllyTeam || gu->spectatingFullView);
}

void CLosMap::ReportSeen(int index) const
{
	if (readMap == nullptr)
		return;
	const int x1 = (index % size.x) * heightMapScale.x;
	const int y1 = (index / size.x) * heightMapScale.y;
	readMap->UpdateLOS(SRectangle(x1, y1, std::min(mapSize.x - 1, x1 + heightMapScale.x),
	                              std::min(mapSize.y - 1, y1 + heightMapScale.y)));
}

void CLosMap::AddRaycast(const SLosInstance* instance, int amount)
{
	const std::vector<SLosRun>& runs = instance->squares;
	if (runs.empty() || runs[0].count == 0)
		return;

	const bool report = Reports(instance, amount);
	for (const SLosRun& run : runs) {
		for (int i = run.start; i < run.start + run.count; ++i) {
			AddSaturated(losmap[i], amount);
			if (report && losmap[i] == amount)
				ReportSeen(i);
		}
	}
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
	const bool report = Reports(instance, amount);
	for (; it != runs.end() && it->start < last; ++it) {
		for (int i = it->start; i < it->start + it->count; ++i) {
			AddSaturated(losmap[i], amount);
			if (report && losmap[i] == amount)
				outSeen.push_back(i);
		}
	}
}

void CLosMap::PrepareRaycast(SLosInstance* instance) const
{
	if (!instance->squares.empty())
		return;
	LosAdd(instance);
	if (instance->squares.empty())
		instance->squares.push_back(SLosInstance::EMPTY_RLE);
}

void CLosMap::LosAdd(SLosInstance* instance) const
{
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	const int r = instance->radius;
	if (r < 0 || r > CLosTableHelper::MaxRadius || mipHeightMap == nullptr)
		return;

	if (InRaster(size, cx, cy) && centerHeightMap != nullptr) {
		const int hx = static_cast<int>((static_cast<float>(cx) + 0.5f) / static_cast<float>(size.x) *
		                                static_cast<float>(mapSize.x));
		const int hy = static_cast<int>((static_cast<float>(cy) + 0.5f) / static_cast<float>(size.y) *
		                                static_cast<float>(mapSize.y));
		// a sensor below the ground sees nothing
		if (instance->baseHeight <= centerHeightMap[hx + hy * mapSize.x])
			return;
	}

	const bool inside = (r <= cx && cx < size.x - r && r <= cy && cy < size.y - r);
	if (inside)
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

template <bool Safe> void CLosMap::CastRays(SLosInstance* instance) const
{
	// Another thread's scratch tables would race with it; the instance is left as it was.
	const int t = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(t))
		return;
	const int cx = instance->basePos.x;
	const int cy = instance->basePos.y;
	const int r = instance->radius;
	const int w = 2 * r + 1;
	const float eye = instance->baseHeight;

	if (r != 0)
		losTableHelpers[t].value.GenerateForLosSize(r);
	std::vector<uint8_t>& squaresMap = LOSRAY_SQUARE_TABLES[t].value;
	std::vector<float>& angles = RAYCAST_ANGLE_TABLES[t].value;
	squaresMap.assign(size_t(w) * w, 0);
	angles.assign(size_t(w) * w, NoAngle);
	// entries up to (r + 1)^2 cover the disc; up to 2 r^2 every ray point of the square grid
	isqrtTableExpand(static_cast<unsigned>(2 * (r + 1) * (r + 1)), t);
	const float* isqrt = RADIUS_ISQRT_TABLES[t].value.data();

	ForEachDiscSpan(r, [&](int dy, int h) {
		const int y = cy + dy;
		if (Safe && (y < 0 || y >= size.y))
			return;
		for (int dx = -h; dx <= h; ++dx) {
			const int x = cx + dx;
			if ((dx == 0 && dy == 0) || (Safe && (x < 0 || x >= size.x)))
				continue;
			const float ground = mipHeightMap[x + y * size.x];
			const size_t cell = size_t(r + dx) + size_t(w) * (r + dy);
			squaresMap[cell] = 1;
			angles[cell] = isqrt[dx * dx + dy * dy] * (((ground > 0.0f ? ground : 0.0f) - eye) + 5.0f);
		}
	});

	const bool centreInside = InRaster(size, cx, cy);
	if (!Safe || centreInside)
		squaresMap[size_t(r) + size_t(w) * r] = 1;

	// the four rotations (x, y), (-x, -y), (y, -x), (-y, x) as constants, so that each
	// walk is plain index arithmetic
	const CLosTableHelper::LosTable& rays = losTableHelpers[t].value.GetRays(r);
	const size_t centre = size_t(r) + size_t(w) * r;
	const auto walkRays = [&]<int A, int B, int C, int D>() {
		for (const CLosTableHelper::LosLine& ray : rays) {
			float maxAng = RayStart;
			float threshold = RayStart;
			for (const int2& p : ray) {
				const int rx = A * p.x + B * p.y;
				const int ry = C * p.x + D * p.y;
				if (Safe && !InRaster(size, cx + rx, cy + ry)) {
					if (centreInside)
						break;
					continue;
				}
				const size_t cell = centre + rx + ptrdiff_t(w) * ry;
				const float a = angles[cell];
				bool hidden = (threshold > a);
				if (!hidden && maxAng > a) {
					threshold = maxAng - isqrt[p.x * p.x + p.y * p.y] * 5.0f;
					hidden = (a < threshold);
				}
				if (hidden)
					squaresMap[cell] = 0;
				else
					maxAng = a;
			}
		}
	};
	walkRays.template operator()<1, 0, 0, 1>();
	walkRays.template operator()<-1, 0, 0, -1>();
	walkRays.template operator()<0, 1, -1, 0>();
	walkRays.template operator()<0, -1, 1, 0>();
	AddSquaresToInstance(instance, squaresMap);
}

void CLosMap::AddSquaresToInstance(SLosInstance* instance, const std::vector<uint8_t>& squaresMap) const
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
	// cells hold exactly 0 or 1, so each run is found by two byte searches
	for (int dy = -r; dy <= r; ++dy) {
		const uint8_t* row = &squaresMap[size_t(w) * (r + dy)];
		int i = 0;
		while (i < w) {
			const void* on = std::memchr(row + i, 1, size_t(w - i));
			if (on == nullptr)
				break;
			const int first = static_cast<int>(static_cast<const uint8_t*>(on) - row);
			const void* off = std::memchr(row + first, 0, size_t(w - first));
			i = (off == nullptr) ? w : static_cast<int>(static_cast<const uint8_t*>(off) - row);
			runs.push_back({(cx - r + first) + size.x * (cy + dy), i - first});
		}
	}
	instance->squares.insert(instance->squares.end(), runs.begin(), runs.end());
}
