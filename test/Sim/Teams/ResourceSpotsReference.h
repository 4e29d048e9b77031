// A plain form of the extractor-spot search for the analyzer's tests and its
// benchmark: every disc is summed square by square, before the picks and after
// each one, with the same disc, scaling, tie order and limits as the analyzer.
// Stateless; any thread.
#pragma once

#include "System/float3.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A spot's x and z are map positions, while its y carries the worth. The average is filled in even
// when no spot is found.
struct SReferenceSpots {
	std::vector<float3> spots;
	float average = 0.0f;
};

// Takes the map by value because a pick zeroes the squares under its disc. The caller must pass
// width * height entries; nothing here checks that.
inline SReferenceSpots ReferenceSpotSearch(std::vector<uint8_t> amounts, int width, int height, float radius,
                                           float maxWorth)
{
	SReferenceSpots out;
	const int total = width * height;
	double sum = 0.0;
	for (const uint8_t v : amounts)
		sum += v;
	out.average = (total > 0) ? static_cast<float>(sum / total) : 0.0f;
	// The amounts are whole numbers, so this leaves early exactly when their sum is 0. That also
	// keeps maxSum, a divisor below, from being 0.
	if (total < 1 || sum < double(0.9f))
		return out;

	const int r = (radius * 0.0625f > 0.0f) ? static_cast<int>(radius * 0.0625f) : 0;
	std::vector<int> halfWidth(2 * r + 1);
	// Half the width of each disc row, rounded down: r = 2 gives 0, 1, 2, 1, 0.
	for (int k = 0; k <= 2 * r; ++k)
		halfWidth[k] = static_cast<int>(math::sqrt(float(r * r) - float(k - r) * float(k - r)));
	const auto disc = [&](int x, int z) {
		int64_t s = 0;
		for (int d = -r; d <= r; ++d) {
			if (z + d < 0 || z + d >= height)
				continue;
			const int w = halfWidth[d + r];
			for (int c = std::max(0, x - w); c <= std::min(width - 1, x + w); ++c)
				s += amounts[(z + d) * width + c];
		}
		return s;
	};
	std::vector<int64_t> sums(total);
	for (int i = 0; i < total; ++i)
		sums[i] = disc(i % width, i / width);
	const int64_t maxSum = *std::max_element(sums.begin(), sums.end());
	std::vector<int> scaled(total);
	// The divisor stays the richest disc of the untouched map, so values remain comparable between
	// picks: 500 of 1000 gives 127.
	for (int i = 0; i < total; ++i)
		scaled[i] = static_cast<int>(sums[i] * 255 / maxSum);

	std::vector<int> candidates;
	std::size_t next = 0;
	int value = 0;
	const auto rebuild = [&] {
		value = *std::max_element(scaled.begin(), scaled.end());
		candidates.clear();
		next = 0;
		for (int i = 0; i < total && candidates.size() < 256; ++i) {
			if (scaled[i] == value)
				candidates.push_back(i);
		}
	};
	rebuild();
	for (int n = 0; n < 10000; ++n) {
		int index = -1;
		while (next < candidates.size() && index < 0) {
			const int c = candidates[next++];
			// A pick made since the list was built may have lowered this square, so a stale entry
			// is skipped.
			if (scaled[c] == value)
				index = c;
		}
		if (index < 0) {
			// The list cannot be empty afterwards, because value is the maximum of scaled and at
			// least one square holds it.
			rebuild();
			index = candidates[next++];
		}
		if (value < 50)
			break;
		const int x = index % width;
		const int z = index / width;
		out.spots.emplace_back(float(x * 16 + 8), (float(value) * maxWorth * float(maxSum)) / 255.0f,
		                       float(z * 16 + 8));
		for (int d = -r; d <= r; ++d) {
			if (z + d < 0 || z + d >= height)
				continue;
			const int w = halfWidth[d + r];
			for (int c = std::max(0, x - w); c <= std::min(width - 1, x + w); ++c)
				amounts[(z + d) * width + c] = 0;
		}
		// Two discs share squares only if their centres lie within 2 * r on both axes, so sums
		// outside this window cannot have changed.
		for (int rz = std::max(0, z - 2 * r); rz <= std::min(height - 1, z + 2 * r); ++rz) {
			for (int rx = std::max(0, x - 2 * r); rx <= std::min(width - 1, x + 2 * r); ++rx) {
				sums[rz * width + rx] = disc(rx, rz);
				scaled[rz * width + rx] = static_cast<int>(sums[rz * width + rx] * 255 / maxSum);
			}
		}
	}
	return out;
}
