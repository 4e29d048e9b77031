// Prints a digest of many results of every function of the deterministic math
// library. Built at several optimisation levels and instruction sets; the
// digests must be equal, or the library's results depend on the build.
// "--runs-x86-64-v3" instead answers (yes or no) whether this processor can
// run the x86-64-v3 build; the baseline builds ask it before that build runs.
#include "streflop/streflop_libm.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
namespace sl = streflop_libm;

constexpr int Count = 1 << 16;

struct Digest {
	uint64_t h = 0xcbf29ce484222325ull;
	void Add(uint32_t v)
	{
		for (int i = 0; i < 4; i++) {
			h ^= (v >> (8 * i)) & 0xffu;
			h *= 0x100000001b3ull;
		}
	}
	void Add(float v) { Add(std::bit_cast<uint32_t>(v)); }
};

// Input i: odd indices sweep all patterns (NaN and infinities included), even
// indices lie in [-range, range].
float Input(int i, uint32_t salt, float range)
{
	const uint32_t p = static_cast<uint32_t>(i) * 0x9E3779B1u + salt;
	if (i & 1)
		return std::bit_cast<float>(p);
	return (static_cast<float>(p >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * range;
}

void Unary(const char* name, float (*f)(float), float range)
{
	Digest d;
	for (int i = 0; i < Count; i++)
		d.Add(f(Input(i, 0x1234u, range)));
	std::printf("%-8s %016llx\n", name, static_cast<unsigned long long>(d.h));
}

void Binary(const char* name, float (*f)(float, float), float range)
{
	Digest d;
	for (int i = 0; i < Count; i++)
		d.Add(f(Input(i, 0x1234u, range), Input(i, 0x8765u, range)));
	std::printf("%-8s %016llx\n", name, static_cast<unsigned long long>(d.h));
}

float Frexp(float x)
{
	int e = 0;
	const float m = sl::__frexpf(x, &e);
	return m + static_cast<float>(e);
}

// The start-up tripwire of the engine: the heading table's checksum must come
// out the same in every build, whatever the optimisation level.
uint32_t HeadingTableChecksum()
{
	uint32_t h = 0;
	for (int j = 0; j < 4096; j++) {
		const float a = (static_cast<float>(j - 2048) * 6.2831855f) * (1.0f / 4096.0f);
		h = h * 35937u + std::bit_cast<uint32_t>(sl::__sinf(a)) * 1089u + std::bit_cast<uint32_t>(sl::__cosf(a));
	}
	return h;
}

float Ldexp(float x, float n)
{
	return sl::__ldexpf(x, static_cast<int>(std::bit_cast<uint32_t>(n) % 601u) - 300);
}
} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--runs-x86-64-v3") == 0) {
		__builtin_cpu_init();
		const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
		                __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
		std::puts(v3 ? "yes" : "no");
		return 0;
	}
	Unary("sin", sl::__sinf, 100.0f);
	Unary("cos", sl::__cosf, 100.0f);
	Unary("tan", sl::__tanf, 100.0f);
	Unary("atan", sl::__atanf, 10.0f);
	Unary("asin", sl::__ieee754_asinf, 1.0f);
	Unary("acos", sl::__ieee754_acosf, 1.0f);
	Unary("exp", sl::__ieee754_expf, 90.0f);
	Unary("expm1", sl::__expm1f, 20.0f);
	Unary("log", sl::__ieee754_logf, 100.0f);
	Unary("log2", sl::__ieee754_log2f, 100.0f);
	Unary("log10", sl::__ieee754_log10f, 100.0f);
	Unary("sinh", sl::__ieee754_sinhf, 90.0f);
	Unary("cosh", sl::__ieee754_coshf, 90.0f);
	Unary("tanh", sl::__tanhf, 10.0f);
	Unary("erf", sl::__erff, 5.0f);
	Unary("sqrt", sl::__ieee754_sqrtf, 1000.0f);
	Unary("cbrt", sl::__cbrtf, 1000.0f);
	Unary("floor", sl::__floorf, 100.0f);
	Unary("ceil", sl::__ceilf, 100.0f);
	Unary("round", sl::__roundf, 100.0f);
	Unary("trunc", sl::__truncf, 100.0f);
	Unary("fabs", sl::__fabsf, 100.0f);
	Unary("frexp", Frexp, 100.0f);
	Binary("atan2", sl::__ieee754_atan2f, 10.0f);
	Binary("pow", sl::__ieee754_powf, 30.0f);
	Binary("hypot", sl::__ieee754_hypotf, 1000.0f);
	Binary("fmod", sl::__ieee754_fmodf, 1000.0f);
	Binary("copysign", sl::__copysignf, 1.0f);
	Binary("ldexp", Ldexp, 1.0f);
	const uint32_t heading = HeadingTableChecksum();
	std::printf("%-8s %08x\n", "heading", heading);
	return (heading == 0x3D51B476u) ? 0 : 1;
}
