// Reduction of small and medium trigonometric arguments by multiples of pi/2,
// shared by the reduction entry point and, inline, by sine, cosine and tangent,
// whose common arguments then avoid a call. Internal to rts/streflop; pure.
#pragma once

#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm::detail {
// High parts of n * pi/2 for n = 1 ... 32, used to spot arguments close to a
// multiple of pi/2, where one step of the reduction cancels too many bits.
constexpr int32_t NPio2Hw[] = {
    0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00, 0x41490f00,
    0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00, 0x41bc7e00, 0x41c90f00,
    0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200, 0x420a3a00, 0x42108300, 0x4216cb00,
    0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00, 0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00,
};

constexpr float Half = 5.0000000000e-01f;
constexpr float InvPio2 = 6.3661980629e-01f;
constexpr float Pio2_1 = 1.5707855225e+00f;
constexpr float Pio2_1t = 1.0804334124e-05f;
constexpr float Pio2_2 = 1.0804273188e-05f;
constexpr float Pio2_2t = 6.0770999344e-11f;
constexpr float Pio2_3 = 6.0770943833e-11f;
constexpr float Pio2_3t = 6.1232339957e-17f;

// |x| below about 3pi/4: subtract one pi/2, with a third part near pi/2 itself.
inline int32_t ReduceByOne(float x, int32_t hx, int32_t ix, float* y)
{
	const bool nearPio2 = (ix & 0xfffffff0) == 0x3fc90fd0;
	if (hx > 0) {
		float z = x - Pio2_1;
		if (!nearPio2) {
			y[0] = z - Pio2_1t;
			y[1] = (z - y[0]) - Pio2_1t;
		} else {
			z -= Pio2_2;
			y[0] = z - Pio2_2t;
			y[1] = (z - y[0]) - Pio2_2t;
		}
		return 1;
	}
	float z = x + Pio2_1;
	if (!nearPio2) {
		y[0] = z + Pio2_1t;
		y[1] = (z - y[0]) + Pio2_1t;
	} else {
		z += Pio2_2;
		y[0] = z + Pio2_2t;
		y[1] = (z - y[0]) + Pio2_2t;
	}
	return -1;
}

// |x| up to 2^7 * pi/2: n * pi/2 subtracted in two or three parts, depending
// on how many leading bits cancel.
inline int32_t ReduceMedium(float x, int32_t hx, int32_t ix, float* y)
{
	float t = detail::Abs(x);
	const int32_t n = static_cast<int32_t>(t * InvPio2 + Half);
	const float fn = static_cast<float>(n);
	float r = t - fn * Pio2_1;
	float w = fn * Pio2_1t;
	if (n < 32 && (ix & static_cast<int32_t>(0xffffff00)) != NPio2Hw[n - 1]) {
		y[0] = r - w;
	} else {
		const int32_t j = ix >> 23;
		y[0] = r - w;
		int32_t i = j - ((GetWord(y[0]) >> 23) & 0xff);
		if (i > 8) {
			t = r;
			w = fn * Pio2_2;
			r = t - w;
			w = fn * Pio2_2t - ((t - r) - w);
			y[0] = r - w;
			i = j - ((GetWord(y[0]) >> 23) & 0xff);
			if (i > 25) {
				t = r;
				w = fn * Pio2_3;
				r = t - w;
				w = fn * Pio2_3t - ((t - r) - w);
				y[0] = r - w;
			}
		}
	}
	y[1] = (r - y[0]) - w;
	if (hx < 0) {
		y[0] = -y[0];
		y[1] = -y[1];
		return -n;
	}
	return n;
}

/// __ieee754_rem_pio2f with the small and medium cases inline.
inline int32_t RemPio2(float x, float* y)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix >= 0x4016cbe4 && ix <= 0x43490f80)
		return ReduceMedium(x, hx, ix, y);
	return __ieee754_rem_pio2f(x, y);
}
} // namespace streflop_libm::detail
