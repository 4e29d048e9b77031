/*
 * Finds the places where an extractor's disc collects the most, greedily: it takes the square with
 * the highest disc sum, records it as a spot, empties the disc, corrects the sums around it and
 * repeats. SetMap has to run first, since it sizes the arrays and the disc table that the search
 * uses. Init then takes the spots from a cache file if it can, and otherwise searches and writes
 * the file. Amounts, disc sums and scaled sums share the index z * mapWidth + x and must stay in
 * step.
 */
#include "Sim/Teams/ResourceMapAnalyzer.h"

#include "Records/Setup/GameSetup.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr const char* ShortRead = "Failed to read the required number of items";
// A cache file is a 4-byte count and a 4-byte average, then three floats per spot, so two spots
// take 8 + 24 = 32 bytes.
constexpr std::size_t HeaderBytes = 8;
constexpr std::size_t SpotBytes = 12;
/// Beyond this the float of the squared reach is no longer exact, and a disc covers any map.
constexpr int MaxRadiusCells = 4096;
constexpr std::size_t MaxNameBytes = 200;

// A unique_ptr does not call its deleter for null, so fclose is never given a null stream.
struct SFileCloser {
	void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

/// The writable cache directory's subdirectory of spot files; empty without a writable
/// data directory, so that nothing is written beside the program instead.
std::string CacheBase()
{
	const DataDirLocater* locater = DataDirLocater::GetInstance();
	if (locater->GetDataDirs().empty() || locater->GetWriteDirPath().empty())
		return {};
	const std::string cache = dataDirsAccess.LocateDir(
	    FileSystem::GetCacheDir(), DataDirsAccess::LOCATE_WRITE | DataDirsAccess::LOCATE_CREATE_DIRS);
	if (cache.empty())
		return {};
	const char sep = FileSystem::GetNativePathSeparator();
	return FileSystem::EnsurePathSepAtEnd(cache) + "analyzedResourceMaps" + sep;
}

bool Finite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// The cache directory is looked up once, here; a writable directory that appears later is not
// noticed.
CResourceMapAnalyzer::CResourceMapAnalyzer(int resourceId) : resourceId(resourceId), cacheBase(CacheBase()) {}

void CResourceMapAnalyzer::Init()
{
	if (IsInitialised())
		return;
	const CResourceHandler* rh = CResourceHandler::GetInstance();
	const CResourceDescription* desc = rh->GetResource(resourceId);
	const unsigned char* map = rh->GetResourceMap(resourceId);
	const int width = static_cast<int>(rh->GetResourceMapWidth(resourceId));
	const int height = static_cast<int>(rh->GetResourceMapHeight(resourceId));
	const std::span<const uint8_t> amounts =
	    (map != nullptr) ? std::span<const uint8_t>(map, rh->GetResourceMapSize(resourceId)) : std::span<const uint8_t>();
	// Comes before loading too, because the cached spots are checked against the map size set
	// here. Without a map the size is 0 by 0 and the search finds nothing.
	SetMap(amounts, width, height, (desc != nullptr) ? desc->extractorRadius : 0.0f,
	       (desc != nullptr) ? desc->maxWorth : 0.0f);
	// After a successful load the disc sums stay zero, as only the spots and the average are
	// restored.
	if (LoadResourceMap())
		return;
	GetResourcePoints();
	SaveResourceMap();
}

// The same search on amounts given by the caller, without the registry's map or a cache file.
void CResourceMapAnalyzer::InitFrom(std::span<const uint8_t> amounts, int width, int height, float radius, float worth)
{
	if (IsInitialised())
		return;
	SetMap(amounts, width, height, radius, worth);
	GetResourcePoints();
}

void CResourceMapAnalyzer::SetMap(std::span<const uint8_t> amounts, int width, int height, float radius, float worth)
{
	// Amounts too few for the stated size give an empty map; surplus ones are left out by the copy
	// below.
	const bool fits = width > 0 && height > 0 &&
	                  amounts.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
	mapWidth = fits ? width : 0;
	mapHeight = fits ? height : 0;
	totalCells = mapWidth * mapHeight;
	extractorRadius = radius;
	maxWorth = worth;
	// A negative (or not-a-number) reach counts as none.
	const float cells = radius * 0.0625f;
	// The factor divides by 16 and the cast drops the fraction: a radius of 90 gives 5.625 and so
	// 5 squares.
	radiusCells = (cells > 0.0f) ? static_cast<int>(std::min(cells, float(MaxRadiusCells))) : 0;
	doubleRadiusCells = 2 * radiusCells;
	squareRadius = radiusCells * radiusCells;

	resourceAmounts.assign(amounts.begin(), amounts.begin() + totalCells);
	circleSums.assign(static_cast<std::size_t>(totalCells), 0);
	scaledSums.assign(static_cast<std::size_t>(totalCells), 0);
	rowHalfWidth.assign(static_cast<std::size_t>(doubleRadiusCells + 1), 0);
	// Entry k holds how far the disc extends at offset k - radiusCells from its centre. For a
	// reach of 5, offset 3 gives 4 and offset 5 gives 0. The disc is symmetric, so the table
	// serves for rows and for columns alike.
	for (int k = 0; k <= doubleRadiusCells; ++k) {
		const float d = float(k - radiusCells);
		rowHalfWidth[k] = static_cast<int>(math::sqrt(float(squareRadius) - d * d));
	}
}

// Adds up the disc square by square, leaving out what lies beyond the map's edges; SlidSum needs
// it only for the corner (0, 0).
int64_t CResourceMapAnalyzer::DiscSum(int x, int z) const
{
	int64_t sum = 0;
	for (int d = -radiusCells; d <= radiusCells; ++d) {
		const int row = z + d;
		if (row < 0 || row >= mapHeight)
			continue;
		const int w = rowHalfWidth[d + radiusCells];
		const uint8_t* line = &resourceAmounts[static_cast<std::size_t>(row) * mapWidth];
		for (int c = std::max(0, x - w); c <= std::min(mapWidth - 1, x + w); ++c)
			sum += line[c];
	}
	return sum;
}

// Derives a square's sum from its left neighbour, or in column 0 from the square above. That
// neighbour's entry in circleSums must already match the current amounts, so callers go through
// rows and columns in ascending order.
int64_t CResourceMapAnalyzer::SlidSum(int x, int z) const
{
	if (x == 0 && z == 0)
		return DiscSum(0, 0);
	const auto at = [this](int cx, int cz) { return int64_t(resourceAmounts[std::size_t(cz) * mapWidth + cx]); };
	if (x == 0) {
		// Down one row: the disc's lower edge comes in and its upper edge goes, column by column.
		int64_t sum = circleSums[std::size_t(z - 1) * mapWidth];
		for (int c = 0; c <= radiusCells && c < mapWidth; ++c) {
			const int h = rowHalfWidth[c + radiusCells];
			if (z - 1 - h >= 0)
				sum -= at(c, z - 1 - h);
			if (z + h < mapHeight)
				sum += at(c, z + h);
		}
		return sum;
	}
	// Moving one square right, each row of the disc gains its new right end and loses its old left
	// end: at x = 7 with half width 2, column 9 comes in and column 4 goes.
	int64_t sum = circleSums[std::size_t(z) * mapWidth + x - 1];
	for (int r = std::max(0, z - radiusCells); r <= std::min(mapHeight - 1, z + radiusCells); ++r) {
		const int w = rowHalfWidth[r - z + radiusCells];
		if (x + w < mapWidth)
			sum += at(x + w, r);
		if (x - 1 - w >= 0)
			sum -= at(x - 1 - w, r);
	}
	return sum;
}

// Maps a sum to 0..255 relative to maxResource, rounding down: 1000 of 2000 gives 127. maxResource
// must be above zero, which GetResourcePoints ensures by returning early on an empty map.
uint8_t CResourceMapAnalyzer::Scaled(int64_t sum) const
{
	return static_cast<uint8_t>(std::clamp<int64_t>(sum * 255 / maxResource, 0, 255));
}

// Lists squares that share the highest scaled value, in index order, so ties go to the smallest z
// and then the smallest x. On a map with squares the list is never empty, which GetResourcePoints
// relies on.
void CResourceMapAnalyzer::BuildCandidates()
{
	std::array<int, 256> histogram = {};
	for (const uint8_t v : scaledSums)
		++histogram[v];
	candidateValue = 0;
	for (int v = 255; v >= 0; --v) {
		if (histogram[v] > 0) {
			candidateValue = v;
			break;
		}
	}
	candidates.clear();
	nextCandidate = 0;
	// At most 256 squares are listed; others of the same value turn up in a later rebuild.
	const int wanted = std::min(histogram[candidateValue], 256);
	for (int i = 0; i < totalCells && static_cast<int>(candidates.size()) < wanted; ++i) {
		if (scaledSums[i] == candidateValue)
			candidates.push_back(i);
	}
}

void CResourceMapAnalyzer::TakeSpot(int x, int z)
{
	// The disc's squares that hold something, with what they held.
	std::vector<SCleared>& cleared = clearedCells;
	cleared.clear();
	for (int d = -radiusCells; d <= radiusCells; ++d) {
		const int row = z + d;
		if (row < 0 || row >= mapHeight)
			continue;
		const int w = rowHalfWidth[d + radiusCells];
		for (int c = std::max(0, x - w); c <= std::min(mapWidth - 1, x + w); ++c) {
			const std::size_t i = std::size_t(row) * mapWidth + c;
			if (resourceAmounts[i] != 0)
				cleared.push_back({c, row, resourceAmounts[i]});
			resourceAmounts[i] = 0;
		}
	}
	// A disc that overlaps the emptied one has its centre at most twice the reach away, so sums
	// outside this rectangle cannot change.
	const int zLo = std::max(0, z - doubleRadiusCells), zHi = std::min(mapHeight - 1, z + doubleRadiusCells);
	const int xLo = std::max(0, x - doubleRadiusCells), xHi = std::min(mapWidth - 1, x + doubleRadiusCells);
	// Each square's sum loses what the cleared squares within its disc held: on a map of
	// scattered patches a few discs of subtractions, far fewer than sliding the sums over
	// every square within twice the reach (one column in and one out per row of a disc).
	// The sums are whole numbers, so either way gives the same ones.
	const int64_t discRows = 2 * radiusCells + 1;
	const int64_t discCells = discRows * discRows;
	const int64_t slideCost = int64_t(zHi - zLo + 1) * (xHi - xLo + 1) * discRows * 2;
	// For a reach of 5 away from the edges, the slide costs 441 * 11 * 2 = 9702 and each cleared
	// square 121: up to 80 squares are subtracted one by one, 81 make it slide.
	if (int64_t(cleared.size()) * discCells < slideCost) {
		for (const SCleared& c : cleared) {
			for (int d = -radiusCells; d <= radiusCells; ++d) {
				const int row = c.z + d;
				if (row < 0 || row >= mapHeight)
					continue;
				// The disc is symmetric, so the squares whose discs contain the cleared square are
				// those in the disc around it.
				const int w = rowHalfWidth[d + radiusCells];
				int64_t* sums = &circleSums[std::size_t(row) * mapWidth];
				for (int cx = std::max(0, c.x - w), last = std::min(mapWidth - 1, c.x + w); cx <= last; ++cx)
					sums[cx] -= c.amount;
			}
		}
	} else {
		// Only squares within twice the reach shared a square with the cleared disc; the
		// squares just outside keep sums that the sliding below may start from.
		for (int rz = zLo; rz <= zHi; ++rz) {
			for (int rx = xLo; rx <= xHi; ++rx)
				circleSums[std::size_t(rz) * mapWidth + rx] = SlidSum(rx, rz);
		}
	}
	for (int rz = zLo; rz <= zHi; ++rz) {
		for (int rx = xLo; rx <= xHi; ++rx) {
			const std::size_t i = std::size_t(rz) * mapWidth + rx;
			scaledSums[i] = Scaled(circleSums[i]);
		}
	}
}

// Computes the average and then the spots, best first. Spots already held are dropped.
void CResourceMapAnalyzer::GetResourcePoints()
{
	spots.clear();
	numSpotsFound = 0;
	maxResource = 0;
	double sum = 0.0;
	for (const uint8_t v : resourceAmounts)
		sum += v;
	// A map without squares has no average to speak of: 0 rather than 0 / 0.
	averageIncome = (totalCells > 0) ? static_cast<float>(sum / totalCells) : 0.0f;
	// The amounts are whole numbers, so a sum below 0.9 means that all are zero; leaving here also
	// keeps Scaled from dividing by zero.
	if (totalCells < 1 || sum < double(0.9f))
		return;

	for (int z = 0; z < mapHeight; ++z) {
		for (int x = 0; x < mapWidth; ++x) {
			const std::size_t i = std::size_t(z) * mapWidth + x;
			circleSums[i] = SlidSum(x, z);
			maxResource = std::max(maxResource, circleSums[i]);
		}
	}
	// Needs a loop of its own, as scaling depends on the maximum over the whole map. That maximum
	// then stays fixed, so later spots are measured on the same scale.
	for (int i = 0; i < totalCells; ++i)
		scaledSums[i] = Scaled(circleSums[i]);
	BuildCandidates();

	for (int n = 0; n < MaxSpots; ++n) {
		int index = -1;
		// Emptying discs only lowers sums, so no square can rise above the listed ones. A
		// candidate that has lost value is passed over, and the list serves until it runs out.
		while (nextCandidate < candidates.size() && index < 0) {
			const int c = candidates[nextCandidate++];
			if (scaledSums[c] == candidateValue)
				index = c;
		}
		if (index < 0) {
			BuildCandidates();
			index = candidates[nextCandidate++];
		}
		// The candidates hold the highest value left, so once that is too low no better square
		// remains.
		if (candidateValue < MinSpotValue)
			return;
		const int x = index % mapWidth;
		const int z = index / mapWidth;
		// The value 255 gives maxWorth * maxResource, and 51 gives a fifth of that.
		const float worth = (float(candidateValue) * maxWorth * float(maxResource)) / 255.0f;
		// The spot lies at the middle of its square; y carries the worth, not a height.
		spots.emplace_back(float(x * SquareSize + SquareSize / 2), worth, float(z * SquareSize + SquareSize / 2));
		++numSpotsFound;
		TakeSpot(x, z);
	}
}

// Loading and saving both take their name from here; an empty name makes both do nothing.
std::string CResourceMapAnalyzer::GetCacheFileName() const
{
	if (cacheBase.empty())
		return {};
	const CResourceDescription* desc = CResourceHandler::GetInstance()->GetResource(resourceId);
	// The map's name comes from the host's script: it must not lead out of the directory.
	const std::string mapName = (gameSetup != nullptr) ? gameSetup->mapName : std::string();
	const std::string resName = (desc != nullptr) ? desc->name : std::string();
	return cacheBase + FileSystem::SafeFileNamePart(mapName, MaxNameBytes) +
	       FileSystem::SafeFileNamePart(resName, MaxNameBytes);
}

void CResourceMapAnalyzer::SaveResourceMap()
{
	const std::string name = GetCacheFileName();
	if (name.empty())
		return;
	FileSystem::CreateDirectory(cacheBase);
	const auto fail = [&name](const char* reason) {
		LOG_L(L_WARNING, "Failed to save the analyzed resource-map to file %s, reason: %s", name.c_str(), reason);
	};
	const FilePtr file(FileSystem::OpenRegularFileStream(name, "wb"));
	if (file == nullptr) {
		fail("failed to open file for writing");
		return;
	}
	const int32_t count = numSpotsFound;
	// The first failed write stops the rest. A file cut short this way is refused by ParseCache,
	// because its count asks for more bytes than it holds.
	bool ok = std::fwrite(&count, sizeof(count), 1, file.get()) == 1;
	ok = ok && std::fwrite(&averageIncome, sizeof(averageIncome), 1, file.get()) == 1;
	for (int i = 0; ok && i < count; ++i) {
		const std::array<float, 3> spot = {spots[i].x, spots[i].y, spots[i].z};
		ok = std::fwrite(spot.data(), sizeof(spot), 1, file.get()) == 1;
	}
	if (!ok)
		fail("failed to write value to file");
}

std::optional<CResourceMapAnalyzer::SCacheContents> CResourceMapAnalyzer::ParseCache(std::span<const uint8_t> bytes,
                                                                                     int width, int height,
                                                                                     std::string* outReason)
{
	const auto refuse = [outReason](const char* reason) {
		if (outReason != nullptr)
			*outReason = reason;
		return std::nullopt;
	};
	// Must come first: with fewer bytes the copies below would read past the end and the unsigned
	// subtraction of the header size would wrap around. With 68 bytes, (68 - 8) / 12 allows a
	// count of up to 5.
	if (bytes.size() < HeaderBytes)
		return refuse(ShortRead);
	int32_t count = 0;
	SCacheContents contents;
	std::memcpy(&count, bytes.data(), sizeof(count));
	std::memcpy(&contents.averageIncome, bytes.data() + 4, sizeof(float));
	// The count is checked against the data before anything is sized by it.
	if (count < 0 || static_cast<std::size_t>(count) > (bytes.size() - HeaderBytes) / SpotBytes)
		return refuse(ShortRead);
	if (count > MaxSpots)
		return refuse("the file holds more spots than a search finds");
	if (!std::isfinite(contents.averageIncome))
		return refuse("the average is not a number");
	contents.spots.resize(static_cast<std::size_t>(count));
	const float maxX = float(width) * SquareSize;
	const float maxZ = float(height) * SquareSize;
	for (int32_t i = 0; i < count; ++i) {
		std::array<float, 3> v;
		std::memcpy(v.data(), bytes.data() + HeaderBytes + SpotBytes * std::size_t(i), SpotBytes);
		const float3 spot(v[0], v[1], v[2]);
		// Tested before the range, because comparisons with a not-a-number value are false and
		// would let it pass as inside the map.
		if (!Finite(spot))
			return refuse("a spot holds a value that is not a number");
		if (spot.x < 0.0f || spot.x >= maxX || spot.z < 0.0f || spot.z >= maxZ)
			return refuse("a spot lies outside the map");
		contents.spots[i] = spot;
	}
	return contents;
}

bool CResourceMapAnalyzer::LoadResourceMap()
{
	const std::string name = GetCacheFileName();
	if (name.empty())
		return false;
	const FilePtr file(FileSystem::OpenRegularFileStream(name, "rb"));
	if (file == nullptr)
		return false;
	// No legitimate file is longer than a full search's: the rest is never read.
	std::vector<uint8_t> bytes(HeaderBytes + SpotBytes * MaxSpots + 1);
	// Cuts the buffer to the bytes actually read, so that ParseCache judges the count by real
	// data.
	bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));

	std::string reason;
	std::optional<SCacheContents> contents = ParseCache(bytes, mapWidth, mapHeight, &reason);
	if (!contents) {
		LOG_L(L_WARNING, "Failed to load the resource map cache from file %s: %s", name.c_str(), reason.c_str());
		spots.clear();
		return false;
	}
	// The members change only after the whole file has been accepted. A file with no spots also
	// counts as a result, so the search is not repeated for it.
	averageIncome = contents->averageIncome;
	spots = std::move(contents->spots);
	numSpotsFound = static_cast<int>(spots.size());
	return true;
}

// Weighs worth against distance, so the winner need not be the closest: worth 300 at distance 0
// scores 2, worth 1000 at distance 250 scores 2.5 and wins. An x of -1 means that nothing was
// found; as bestValue starts at 0, a spot without worth is never chosen.
float3 CResourceMapAnalyzer::GetNearestSpot(const float3& pos, int team, const UnitDef* extractor) const
{
	float3 best(-1.0f, 0.0f, 0.0f);
	float bestValue = 0.0f;
	for (const float3& spot : spots) {
		const float3 site =
		    (extractor == nullptr) ? spot : CGameHelper::ClosestBuildPos(team, extractor, spot, 16.0f, 2, 0, false);
		// A negative x marks a spot for which no building site was found.
		if (site.x < 0.0f)
			continue;
		const float value = spot.y / (150.0f + (site - pos).Length2D());
		// Only a strictly better spot replaces the one found first.
		if (value > bestValue) {
			bestValue = value;
			// The position is that of the site, which may differ from the spot, while y still
			// carries the worth.
			best = float3(site.x, spot.y, site.z);
		}
	}
	return best;
}

float3 CResourceMapAnalyzer::GetNearestSpot(int builderID, const UnitDef* extractor) const
{
	// The id is checked against the unit limit before the lookup; a bad id and a missing unit both
	// end in the same x of -1 as an unsuccessful search.
	const CUnit* unit = (builderID >= 0 && builderID < unitHandler->MaxUnits()) ? unitHandler->GetUnit(builderID) : nullptr;
	if (unit == nullptr) {
		LOG_L(L_WARNING, "GetNearestSpot: Invalid unit ID: %i", builderID);
		return float3(-1.0f, 0.0f, 0.0f);
	}
	return GetNearestSpot(unit->pos, unit->team, extractor);
}
