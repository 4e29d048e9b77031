/*
 * Compresses a 4 by 4 texel block by trying the possible layouts, and decodes such blocks back.
 * PackBlock runs both colour modes in both orientations; each attempt averages its two halves,
 * rounds the averages to the mode's precision, lets FitSubBlock choose a modifier table around the
 * rounded colour, and returns finished bytes with their summed error. Errors are measured against
 * the colours a decoder rebuilds, so candidates of different modes compare fairly.
 */
#include "Rendering/Map/QMF/ETC1Packer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace {
constexpr int Modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

int Clamp255(int v)
{
	return std::min(std::max(v, 0), 255);
}

/// The modifier of index value (msb * 2 + lsb): +small, +large, -small, -large.
int ModifierOf(int table, int index)
{
	const int m = Modifiers[table][index & 1];
	return (index & 2) ? -m : m;
}

/// Whether texel (x, y) lies in sub-block 1 of the orientation.
bool InSecond(bool flip, int x, int y)
{
	return flip ? (y >= 2) : (x >= 2);
}

// The error starts at INT_MAX so that the first finished fit replaces it. Indices are in the
// block's column-major order, texel (x, y) at x * 4 + y.
struct SSubFit {
	int table = 0;
	int error = INT_MAX;
	std::array<uint8_t, 16> indices{};
};

/// The best table and per-texel indices of one sub-block around an 8-bit base colour. Each
/// texel takes the modifier nearest its mean offset from the base, which is what a
/// modifier can move: one value added to all three channels.
SSubFit FitSubBlock(const uint8_t* rgba, bool flip, int sub, const int base[3])
{
	int offsets[8];
	const uint8_t* texels[8];
	int js[8];
	int n = 0;
	for (int y = 0; y < 4; ++y) {
		for (int x = 0; x < 4; ++x) {
			if (int(InSecond(flip, x, y)) != sub)
				continue;
			const uint8_t* px = rgba + 4 * (4 * y + x);
			texels[n] = px;
			js[n] = x * 4 + y;
			offsets[n] = ((px[0] - base[0]) + (px[1] - base[1]) + (px[2] - base[2])) / 3;
			++n;
		}
	}
	SSubFit best;
	for (int t = 0; t < 8; ++t) {
		SSubFit fit;
		fit.table = t;
		fit.error = 0;
		for (int k = 0; k < n; ++k) {
			int idx = 0;
			int bestDist = INT_MAX;
			for (int i = 0; i < 4; ++i) {
				// The strict comparison keeps the lower index on a tie. Channel differences of 12,
				// 9 and 6 give an offset of 9, for which table 0 picks index 1, +8.
				const int d = std::abs(ModifierOf(t, i) - offsets[k]);
				if (d < bestDist) {
					bestDist = d;
					idx = i;
				}
			}
			const int m = ModifierOf(t, idx);
			for (int c = 0; c < 3; ++c) {
				// Clamping comes before the difference, as in decoding, so very bright or dark
				// colours are scored by their final value.
				const int d = Clamp255(base[c] + m) - texels[k][c];
				fit.error += d * d;
			}
			fit.indices[size_t(js[k])] = uint8_t(idx);
			// The error only grows, so this table can no longer win; its unfinished indices are
			// dropped, since the test below needs a smaller error.
			if (fit.error >= best.error)
				break;
		}
		if (fit.error < best.error)
			best = fit;
	}
	return best;
}

void Average(const uint8_t* rgba, bool flip, int sub, float out[3])
{
	out[0] = out[1] = out[2] = 0.0f;
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			if (int(InSecond(flip, x, y)) == sub)
				for (int c = 0; c < 3; ++c)
					out[c] += rgba[4 * (4 * y + x) + c];
	for (int c = 0; c < 3; ++c)
		out[c] /= 8.0f;
}

// A default candidate has error INT_MAX and loses to a real encoding, whose error is at most 16 *
// 3 * 255 * 255 = 3121200.
struct SCandidate {
	int error = INT_MAX;
	uint8_t bytes[8] = {};
};

void WriteIndices(SCandidate& cand, const SSubFit& a, const SSubFit& b, bool flip)
{
	uint32_t bits = 0;
	for (int x = 0; x < 4; ++x) {
		for (int y = 0; y < 4; ++y) {
			const int j = x * 4 + y;
			const int idx = InSecond(flip, x, y) ? b.indices[size_t(j)] : a.indices[size_t(j)];
			// High index bits fill the upper 16 bits, low ones the lower 16. Texel (1, 2) has j =
			// 6, so index 2 sets bit 22 and leaves bit 6 clear.
			bits |= uint32_t((idx >> 1) & 1) << (16 + j);
			bits |= uint32_t(idx & 1) << j;
		}
	}
	cand.bytes[4] = uint8_t(bits >> 24);
	cand.bytes[5] = uint8_t(bits >> 16);
	cand.bytes[6] = uint8_t(bits >> 8);
	cand.bytes[7] = uint8_t(bits);
}

SCandidate TryIndividual(const uint8_t* rgba, bool flip)
{
	int q[2][3];
	int base[2][3];
	for (int s = 0; s < 2; ++s) {
		float avg[3];
		Average(rgba, flip, s, avg);
		for (int c = 0; c < 3; ++c) {
			// Rounds to 4 bits, which the next line repeats to make 8: an average of 100 gives 6
			// and a base of 102.
			q[s][c] = std::min(15, std::max(0, int(avg[c] * 15.0f / 255.0f + 0.5f)));
			base[s][c] = (q[s][c] << 4) | q[s][c];
		}
	}
	const SSubFit a = FitSubBlock(rgba, flip, 0, base[0]);
	const SSubFit b = FitSubBlock(rgba, flip, 1, base[1]);
	SCandidate cand;
	cand.error = a.error + b.error;
	for (int c = 0; c < 3; ++c)
		cand.bytes[c] = uint8_t((q[0][c] << 4) | q[1][c]);
	// Half 0's table sits in bits 7 to 5, half 1's in bits 4 to 2, then the mode bit and the flip
	// bit.
	cand.bytes[3] = uint8_t((a.table << 5) | (b.table << 2) | (0 << 1) | int(flip));
	WriteIndices(cand, a, b, flip);
	return cand;
}

SCandidate TryDifferential(const uint8_t* rgba, bool flip)
{
	int q[2][3];
	for (int s = 0; s < 2; ++s) {
		float avg[3];
		Average(rgba, flip, s, avg);
		for (int c = 0; c < 3; ++c)
			q[s][c] = std::min(31, std::max(0, int(avg[c] * 31.0f / 255.0f + 0.5f)));
	}
	int delta[3];
	for (int c = 0; c < 3; ++c) {
		delta[c] = q[1][c] - q[0][c];
		// Three signed bits hold -4 to 3. A wider step cannot be stored, and the default result
		// drops out by its error.
		if (delta[c] < -4 || delta[c] > 3)
			return {};
	}
	// Five bits widen to eight by repeating the top three: 12 becomes 96 | 3 = 99.
	int base[2][3];
	for (int s = 0; s < 2; ++s)
		for (int c = 0; c < 3; ++c)
			base[s][c] = (q[s][c] << 3) | (q[s][c] >> 2);
	const SSubFit a = FitSubBlock(rgba, flip, 0, base[0]);
	const SSubFit b = FitSubBlock(rgba, flip, 1, base[1]);
	SCandidate cand;
	cand.error = a.error + b.error;
	for (int c = 0; c < 3; ++c)
		cand.bytes[c] = uint8_t((q[0][c] << 3) | (delta[c] & 7));
	cand.bytes[3] = uint8_t((a.table << 5) | (b.table << 2) | (1 << 1) | int(flip));
	WriteIndices(cand, a, b, flip);
	return cand;
}
} // namespace

void ETC1::PackBlock(const uint8_t* rgba, uint8_t* block)
{
	SCandidate best;
	for (const bool flip : {false, true}) {
		// A tie keeps the earlier candidate: unflipped first, individual before differential.
		for (const SCandidate& c : {TryIndividual(rgba, flip), TryDifferential(rgba, flip)})
			if (c.error < best.error)
				best = c;
	}
	std::copy(best.bytes, best.bytes + 8, block);
}

void ETC1::DecodeBlock(const uint8_t* block, uint8_t* rgba)
{
	const bool diff = (block[3] & 2) != 0;
	const bool flip = (block[3] & 1) != 0;
	int base[2][3];
	for (int c = 0; c < 3; ++c) {
		if (diff) {
			const int b0 = block[c] >> 3;
			int d = block[c] & 7;
			// Restores the sign: -3 is stored as 5, and 5 - 8 is -3 again.
			d = (d >= 4) ? d - 8 : d;
			const int b1 = b0 + d;
			base[0][c] = (b0 << 3) | (b0 >> 2);
			base[1][c] = (b1 << 3) | ((b1 >> 2) & 7);
		} else {
			const int b0 = block[c] >> 4;
			const int b1 = block[c] & 15;
			base[0][c] = (b0 << 4) | b0;
			base[1][c] = (b1 << 4) | b1;
		}
	}
	const int tables[2] = {block[3] >> 5, (block[3] >> 2) & 7};
	const uint32_t bits =
	    (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) | (uint32_t(block[6]) << 8) | block[7];
	for (int y = 0; y < 4; ++y) {
		for (int x = 0; x < 4; ++x) {
			const int j = x * 4 + y;
			const int idx = int(((bits >> (16 + j)) & 1) << 1 | ((bits >> j) & 1));
			const int s = InSecond(flip, x, y) ? 1 : 0;
			const int m = ModifierOf(tables[s], idx);
			uint8_t* px = rgba + 4 * (4 * y + x);
			for (int c = 0; c < 3; ++c)
				px[c] = uint8_t(Clamp255(base[s][c] + m));
			px[3] = 255;
		}
	}
}
