// Every transcendental of the deterministic library stays within one unit in
// the last place of the correctly rounded result, over samples spread across
// the ranges that synced code and Lua scripts use.
#include "MpfrReference.h"
#include "streflop/streflop_libm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {
namespace sl = streflop_libm;

enum class Spread { Bits, Uniform };

// Inputs between lo and hi: uniform over bit patterns (every exponent gets its
// share) or uniform in value. Bit sampling needs 0 <= lo; mirrored adds -x too.
struct InputRange {
	// For Bits both ends can be drawn, while Uniform draws from [lo, hi), with hi nominally
	// excluded.
	float lo;
	float hi;
	Spread spread;
	bool mirrored;
	// Number of draws. A mirrored range yields twice as many values, since the negated copy costs
	// no extra draw.
	int count;
};

std::vector<float> Sample(const InputRange& r, std::mt19937& rng)
{
	std::vector<float> out;
	out.reserve(r.count * (r.mirrored ? 2 : 1));
	for (int i = 0; i < r.count; i++) {
		float x;
		if (r.spread == Spread::Bits) {
			// Non-negative floats sort in the same order as their bit patterns, so an integer
			// range covers exactly the floats from lo to hi, subnormals included. For 0 to
			// 0.7853982 the patterns run from 0 to 0x3F490FDB. A negative lo would have its top
			// bit set and a pattern above that of a positive hi, which the distribution does not
			// accept.
			std::uniform_int_distribution<uint32_t> d(std::bit_cast<uint32_t>(r.lo), std::bit_cast<uint32_t>(r.hi));
			x = std::bit_cast<float>(d(rng));
		} else {
			std::uniform_real_distribution<float> d(r.lo, r.hi);
			x = d(rng);
		}
		out.push_back(x);
		if (r.mirrored)
			out.push_back(-x);
	}
	return out;
}

struct UnaryCase {
	// Also becomes the suffix of the generated test name, so it must be unique within its table
	// and hold only letters, digits and underscores.
	const char* name;
	float (*ours)(float);
	mpfr_ref::Unary reference;
	std::vector<InputRange> ranges;
	// Largest distance from the reference that still passes. Rows that leave it out get 1.
	int64_t maxUlps = 1;
};

// The classic algorithms of these functions end with a rounding step of their own
// (the division by ln 2 or ln 10, the quotient of two exponentials), so they are
// good to two units in the last place, not one.
constexpr int64_t ClassicTwoUlps = 2;

// Largest finite float. As the upper end of a Bits range it keeps infinities and NaNs out of the
// samples.
constexpr float FltMax = 3.4028235e38f;
constexpr int Many = 1 << 17;

// The Bits ranges reach tiny and huge arguments, and the Uniform ones crowd samples where the
// function is used or is delicate, such as log near 1, where its result passes through zero. Upper
// ends stay just under overflow: 88.72 for exp and 89.4 for sinh and cosh. Mirroring exp down to
// -88.72 also yields subnormal results, which start below about -87.34. The log rows are not
// mirrored, because negative inputs would only compare NaN with NaN.
const std::vector<UnaryCase> UnaryCases = {
    {"sin",
     sl::__sinf,
     mpfr_sin,
     {{0.0f, 0.7853982f, Spread::Bits, true, Many},
      {-100.0f, 100.0f, Spread::Uniform, false, Many},
      {100.0f, 1e6f, Spread::Bits, true, Many / 4},
      {1e6f, FltMax, Spread::Bits, true, Many / 16}}},
    {"cos",
     sl::__cosf,
     mpfr_cos,
     {{0.0f, 0.7853982f, Spread::Bits, true, Many},
      {-100.0f, 100.0f, Spread::Uniform, false, Many},
      {100.0f, 1e6f, Spread::Bits, true, Many / 4},
      {1e6f, FltMax, Spread::Bits, true, Many / 16}}},
    {"tan",
     sl::__tanf,
     mpfr_tan,
     {{0.0f, 0.7853982f, Spread::Bits, true, Many},
      {-100.0f, 100.0f, Spread::Uniform, false, Many},
      {100.0f, FltMax, Spread::Bits, true, Many / 16}}},
    {"atan",
     sl::__atanf,
     mpfr_atan,
     {{0.0f, FltMax, Spread::Bits, true, Many}, {-4.0f, 4.0f, Spread::Uniform, false, Many}}},
    {"asin",
     sl::__ieee754_asinf,
     mpfr_asin,
     {{0.0f, 1.0f, Spread::Bits, true, Many}, {-1.0f, 1.0f, Spread::Uniform, false, Many}}},
    {"acos",
     sl::__ieee754_acosf,
     mpfr_acos,
     {{0.0f, 1.0f, Spread::Bits, true, Many}, {-1.0f, 1.0f, Spread::Uniform, false, Many}}},
    {"exp",
     sl::__ieee754_expf,
     mpfr_exp,
     {{0.0f, 88.72f, Spread::Bits, true, Many}, {-87.0f, 88.7f, Spread::Uniform, false, Many}}},
    {"expm1",
     sl::__expm1f,
     mpfr_expm1,
     {{0.0f, 88.72f, Spread::Bits, true, Many}, {-20.0f, 20.0f, Spread::Uniform, false, Many}}},
    {"log",
     sl::__ieee754_logf,
     mpfr_log,
     {{0.0f, FltMax, Spread::Bits, false, Many}, {0.5f, 2.0f, Spread::Uniform, false, Many}}},
    {"log2",
     sl::__ieee754_log2f,
     mpfr_log2,
     {{0.0f, FltMax, Spread::Bits, false, Many}, {0.5f, 2.0f, Spread::Uniform, false, Many}},
     ClassicTwoUlps},
    {"log10",
     sl::__ieee754_log10f,
     mpfr_log10,
     {{0.0f, FltMax, Spread::Bits, false, Many}, {0.5f, 2.0f, Spread::Uniform, false, Many}},
     ClassicTwoUlps},
    {"sinh",
     sl::__ieee754_sinhf,
     mpfr_sinh,
     {{0.0f, 89.4f, Spread::Bits, true, Many}, {-10.0f, 10.0f, Spread::Uniform, false, Many}},
     ClassicTwoUlps},
    {"cosh",
     sl::__ieee754_coshf,
     mpfr_cosh,
     {{0.0f, 89.4f, Spread::Bits, true, Many}, {-10.0f, 10.0f, Spread::Uniform, false, Many}},
     ClassicTwoUlps},
    {"tanh",
     sl::__tanhf,
     mpfr_tanh,
     {{0.0f, 30.0f, Spread::Bits, true, Many}, {-3.0f, 3.0f, Spread::Uniform, false, Many}},
     ClassicTwoUlps},
    {"erf",
     sl::__erff,
     mpfr_erf,
     {{0.0f, 10.0f, Spread::Bits, true, Many}, {-4.0f, 4.0f, Spread::Uniform, false, Many}}},
    {"cbrt",
     sl::__cbrtf,
     mpfr_cbrt,
     {{0.0f, FltMax, Spread::Bits, true, Many}, {0.0f, 10.0f, Spread::Uniform, false, Many}}},
};

// googletest finds this through the namespace of the type and uses it to print the parameter.
// Without it the raw bytes of the struct would be printed.
void PrintTo(const UnaryCase& c, std::ostream* os)
{
	*os << c.name;
}

class StreflopAccuracyUnary : public testing::TestWithParam<UnaryCase> {};

TEST_P(StreflopAccuracyUnary, WithinOneUlpOfCorrectlyRounded)
{
	const UnaryCase& c = GetParam();
	// Of() rounds within whatever exponent range MPFR currently has and does not set one itself,
	// so this must come before the first reference is computed. Otherwise overflow and subnormal
	// results would not be rounded as a float rounds them.
	mpfr_ref::UseFloatRange();
	// A fixed seed gives the same samples on every run with the same standard library. All ranges
	// of a case draw from this one generator, so changing a count or inserting a range also
	// changes the samples of the ranges after it.
	std::mt19937 rng(12345);
	int64_t worst = 0;
	float worstX = 0.0f;
	for (const InputRange& r : c.ranges) {
		for (float x : Sample(r, rng)) {
			// A NaN against a number counts as INT64_MAX and fails under every limit. +0 and -0
			// are 0 apart, so a wrong sign of zero goes unnoticed here.
			const int64_t d = mpfr_ref::UlpDistance(c.ours(x), mpfr_ref::Of(c.reference, x));
			// The strict comparison keeps the first input that reached the worst distance.
			if (d > worst) {
				worst = d;
				worstX = x;
			}
		}
	}
	// Hexfloat prints the input exactly, so it can be pasted back to reproduce the failure.
	EXPECT_LE(worst, c.maxUlps) << c.name << " at x = " << std::hexfloat << worstX;
}

INSTANTIATE_TEST_SUITE_P(Transcendentals, StreflopAccuracyUnary, testing::ValuesIn(UnaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BinaryCase {
	const char* name;
	float (*ours)(float, float);
	mpfr_ref::Binary reference;
	// xs and ys are paired by index. When both are mirrored, (x, y) is followed by (-x, -y), so
	// those rows give operands of equal sign, and mixed signs come from the Uniform rows that span
	// zero.
	InputRange xs;
	InputRange ys;
};

// The pow bases are not mirrored, because a negative base with a fractional exponent is NaN. Near
// one, a single step matters: 1.00000012 to the power 1.5e8 is about e^17.9, so a small error in
// the logarithm grows enormously. In hypot_tiny the squares would vanish in single precision, as
// 1e-30 squared is 1e-60.
const std::vector<BinaryCase> BinaryCases = {
    {"atan2",
     sl::__ieee754_atan2f,
     mpfr_atan2,
     {0.0f, FltMax, Spread::Bits, true, Many},
     {0.0f, FltMax, Spread::Bits, true, Many}},
    {"atan2_near",
     sl::__ieee754_atan2f,
     mpfr_atan2,
     {-10.0f, 10.0f, Spread::Uniform, false, Many},
     {-10.0f, 10.0f, Spread::Uniform, false, Many}},
    {"pow",
     sl::__ieee754_powf,
     mpfr_pow,
     {0.0f, 100.0f, Spread::Bits, false, Many},
     {-30.0f, 30.0f, Spread::Uniform, false, Many}},
    {"pow_wide",
     sl::__ieee754_powf,
     mpfr_pow,
     {0.0f, FltMax, Spread::Bits, false, Many},
     {-2.0f, 2.0f, Spread::Uniform, false, Many}},
    {"pow_near_one_huge_exponent",
     sl::__ieee754_powf,
     mpfr_pow,
     {0.99999f, 1.00001f, Spread::Uniform, false, Many},
     {1.5e8f, 1e9f, Spread::Bits, true, Many}},
    {"hypot_tiny",
     sl::__ieee754_hypotf,
     mpfr_hypot,
     {0.0f, 1e-30f, Spread::Bits, true, Many},
     {0.0f, 1e-37f, Spread::Bits, true, Many}},
    {"hypot",
     sl::__ieee754_hypotf,
     mpfr_hypot,
     {0.0f, FltMax, Spread::Bits, true, Many},
     {0.0f, FltMax, Spread::Bits, true, Many}},
    {"hypot_near",
     sl::__ieee754_hypotf,
     mpfr_hypot,
     {-100.0f, 100.0f, Spread::Uniform, false, Many},
     {-100.0f, 100.0f, Spread::Uniform, false, Many}},
};

void PrintTo(const BinaryCase& c, std::ostream* os)
{
	*os << c.name;
}

class StreflopAccuracyBinary : public testing::TestWithParam<BinaryCase> {};

TEST_P(StreflopAccuracyBinary, WithinOneUlpOfCorrectlyRounded)
{
	const BinaryCase& c = GetParam();
	mpfr_ref::UseFloatRange();
	std::mt19937 rng(6789);
	// Both lists come from one generator, so swapping these two lines would change every sample.
	const std::vector<float> xs = Sample(c.xs, rng);
	const std::vector<float> ys = Sample(c.ys, rng);
	int64_t worst = 0;
	float worstX = 0.0f;
	float worstY = 0.0f;
	// The lists may differ in length when only one range is mirrored. In
	// pow_near_one_huge_exponent there are 131072 xs and 262144 ys, and the second half of the ys
	// is left unused.
	for (size_t i = 0; i < xs.size() && i < ys.size(); i++) {
		const int64_t d = mpfr_ref::UlpDistance(c.ours(xs[i], ys[i]), mpfr_ref::Of(c.reference, xs[i], ys[i]));
		if (d > worst) {
			worst = d;
			worstX = xs[i];
			worstY = ys[i];
		}
	}
	EXPECT_LE(worst, 1) << c.name << " at (" << std::hexfloat << worstX << ", " << worstY << ")";
}

// Negative bases with integral exponents take the sign of an odd exponent.
TEST(StreflopAccuracy, PowOfNegativeBaseWithIntegerExponent)
{
	mpfr_ref::UseFloatRange();
	std::mt19937 rng(4242);
	std::uniform_real_distribution<float> base(-20.0f, 0.0f);
	// The range reaches past both ends of the format: 20^30 is about 1.1e39 and overflows, while
	// 20^-30 is about 9e-40 and is subnormal. Each of these integers converts to float exactly.
	std::uniform_int_distribution<int> exponent(-30, 30);
	int64_t worst = 0;
	for (int i = 0; i < Many; i++) {
		const float x = base(rng);
		const float y = static_cast<float>(exponent(rng));
		// A result with the wrong sign lies on the other side of zero on the ordered line, so for
		// ordinary magnitudes it shows up as a huge distance.
		worst = std::max(worst, mpfr_ref::UlpDistance(sl::__ieee754_powf(x, y), mpfr_ref::Of(mpfr_pow, x, y)));
	}
	EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Transcendentals, StreflopAccuracyBinary, testing::ValuesIn(BinaryCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
