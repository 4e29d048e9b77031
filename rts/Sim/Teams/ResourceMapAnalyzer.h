// The extractor-spot finder of one resource: it sums the resource map within an
// extractor's reach around every square and greedily picks the best squares, then
// keeps the spots in a cache file per map and resource. Owned by the resource
// handler, which initialises it when an AI first asks; main thread only. The spots
// depend only on the map and the reach, so every client finds the same ones.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct UnitDef;

class CResourceMapAnalyzer {
public:
	/// The search's limits: at most this many spots, none poorer than the value (of 255).
	static constexpr int MaxSpots = 10000;
	static constexpr int MinSpotValue = 50;
	/// World units per resource-map square.
	static constexpr int SquareSize = 16;

	/// What a cache file holds once it has been read and checked.
	struct SCacheContents {
		float averageIncome = 0.0f;
		std::vector<float3> spots;
	};

	explicit CResourceMapAnalyzer(int resourceId = -1);

	/// Reads the resource's map and reach from the resource handler, then loads the cache
	/// file or searches and writes it. Later calls do nothing.
	void Init();
	/// The same on a map given here (`amounts` row-major, width × height bytes), without
	/// the cache file.
	void InitFrom(std::span<const uint8_t> amounts, int width, int height, float radius, float worth);
	bool IsInitialised() const { return numSpotsFound >= 0; }

	/// The search on the map given to Init.
	void GetResourcePoints();
	/// The cache directory, the map's name and the resource's name, the names made safe.
	std::string GetCacheFileName() const;
	void SaveResourceMap();
	/// False (and nothing changed) when the file cannot be opened or is refused.
	bool LoadResourceMap();
	/// Checks a cache file's bytes for a map of width × height squares: the reason when
	/// they are refused.
	static std::optional<SCacheContents> ParseCache(std::span<const uint8_t> bytes, int width, int height,
	                                                std::string* outReason = nullptr);

	float GetAverageIncome() const { return averageIncome; }
	/// The spot worth most to a builder at pos: worth / (150 + distance), each spot moved to
	/// the nearest site of `extractor` when given. x -1 when there is none; y is the worth.
	float3 GetNearestSpot(const float3& pos, int team, const UnitDef* extractor = nullptr) const;
	float3 GetNearestSpot(int builderID, const UnitDef* extractor = nullptr) const;
	/// x, worth and z of each spot, best first.
	const std::vector<float3>& GetSpots() const { return spots; }

	int resourceId = -1;
	/// -1 until the analyzer has run.
	int numSpotsFound = -1;
	float extractorRadius = -1.0f;
	float averageIncome = 0.0f;
	std::vector<float3> spots;

private:
	void SetMap(std::span<const uint8_t> amounts, int width, int height, float radius, float worth);
	/// The disc sum around (x, z) summed square by square.
	int64_t DiscSum(int x, int z) const;
	/// The sum around (x, z) from its left or upper neighbour's, which must be current.
	int64_t SlidSum(int x, int z) const;
	uint8_t Scaled(int64_t sum) const;
	/// The highest scaled value and the first squares that have it, in index order.
	void BuildCandidates();
	/// Clears the spot's disc and recomputes the sums its disc reached.
	void TakeSpot(int x, int z);

	std::string cacheBase;
	int mapWidth = 0;
	int mapHeight = 0;
	int totalCells = 0;
	int radiusCells = 0;
	int doubleRadiusCells = 0;
	int squareRadius = 0;
	float maxWorth = 0.0f;
	/// The largest disc sum of the map as read; 64 bits, as 255 × a wide disc's sum needs.
	int64_t maxResource = 0;

	std::vector<int> rowHalfWidth;
	std::vector<uint8_t> resourceAmounts;
	std::vector<int64_t> circleSums;
	std::vector<uint8_t> scaledSums;
	std::vector<int> candidates;
	/// A square TakeSpot cleared and what it held; the list is kept for its capacity.
	struct SCleared {
		int x, z;
		int64_t amount;
	};
	std::vector<SCleared> clearedCells;
	std::size_t nextCandidate = 0;
	int candidateValue = 0;
};
