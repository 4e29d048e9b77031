// Reduction of trigonometric arguments by multiples of pi/2. Medium arguments
// subtract n * pi/2 held in three float parts; large ones use the
// multi-precision reduction against a table of 2/pi in 8-bit chunks.
#include "lib/streflop/FloatBits.h"
#include "lib/streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::FromWord;
	using detail::GetWord;

	// 2/pi in 8-bit chunks, most significant first.
	constexpr int32_t TwoOverPi[] = {
	    0xA2, 0xF9, 0x83, 0x6E, 0x4E, 0x44, 0x15, 0x29, 0xFC, 0x27, 0x57, 0xD1, 0xF5, 0x34, 0xDD, 0xC0, 0xDB, 0x62,
	    0x95, 0x99, 0x3C, 0x43, 0x90, 0x41, 0xFE, 0x51, 0x63, 0xAB, 0xDE, 0xBB, 0xC5, 0x61, 0xB7, 0x24, 0x6E, 0x3A,
	    0x42, 0x4D, 0xD2, 0xE0, 0x06, 0x49, 0x2E, 0xEA, 0x09, 0xD1, 0x92, 0x1C, 0xFE, 0x1D, 0xEB, 0x1C, 0xB1, 0x29,
	    0xA7, 0x3E, 0xE8, 0x82, 0x35, 0xF5, 0x2E, 0xBB, 0x44, 0x84, 0xE9, 0x9C, 0x70, 0x26, 0xB4, 0x5F, 0x7E, 0x41,
	    0x39, 0x91, 0xD6, 0x39, 0x83, 0x53, 0x39, 0xF4, 0x9C, 0x84, 0x5F, 0x8B, 0xBD, 0xF9, 0x28, 0x3B, 0x1F, 0xF8,
	    0x97, 0xFF, 0xDE, 0x05, 0x98, 0x0F, 0xEF, 0x2F, 0x11, 0x8B, 0x5A, 0x0A, 0x6D, 0x1F, 0x6D, 0x36, 0x7E, 0xCF,
	    0x27, 0xCB, 0x09, 0xB7, 0x4F, 0x46, 0x3F, 0x66, 0x9E, 0x5F, 0xEA, 0x2D, 0x75, 0x27, 0xBA, 0xC7, 0xEB, 0xE5,
	    0xF1, 0x7B, 0x3D, 0x07, 0x39, 0xF7, 0x8A, 0x52, 0x92, 0xEA, 0x6B, 0xFB, 0x5F, 0xB1, 0x1F, 0x8D, 0x5D, 0x08,
	    0x56, 0x03, 0x30, 0x46, 0xFC, 0x7B, 0x6B, 0xAB, 0xF0, 0xCF, 0xBC, 0x20, 0x9A, 0xF4, 0x36, 0x1D, 0xA9, 0xE3,
	    0x91, 0x61, 0x5E, 0xE6, 0x1B, 0x08, 0x65, 0x99, 0x85, 0x5F, 0x14, 0xA0, 0x68, 0x40, 0x8D, 0xFF, 0xD8, 0x80,
	    0x4D, 0x73, 0x27, 0x31, 0x06, 0x06, 0x15, 0x56, 0xCA, 0x73, 0xA8, 0xC9, 0x60, 0xE2, 0x7B, 0xC0, 0x8C, 0x6B,
	};

	// High parts of n * pi/2 for n = 1 ... 32, used to spot arguments close to a
	// multiple of pi/2, where one step of the reduction cancels too many bits.
	constexpr int32_t NPio2Hw[] = {
	    0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00, 0x41490f00,
	    0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00, 0x41bc7e00, 0x41c90f00,
	    0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200, 0x420a3a00, 0x42108300, 0x4216cb00,
	    0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00, 0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00,
	};

	constexpr float Half = 5.0000000000e-01f;
	constexpr float Two8 = 2.5600000000e+02f;
	constexpr float InvPio2 = 6.3661980629e-01f;
	constexpr float Pio2_1 = 1.5707855225e+00f;
	constexpr float Pio2_1t = 1.0804334124e-05f;
	constexpr float Pio2_2 = 1.0804273188e-05f;
	constexpr float Pio2_2t = 6.0770999344e-11f;
	constexpr float Pio2_3 = 6.0770943833e-11f;
	constexpr float Pio2_3t = 6.1232339957e-17f;

	// |x| below about 3pi/4: subtract one pi/2, with a third part near pi/2 itself.
	int32_t ReduceByOne(float x, int32_t hx, int32_t ix, float* y)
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
	int32_t ReduceMedium(float x, int32_t hx, int32_t ix, float* y)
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
} // namespace

int32_t __ieee754_rem_pio2f(float x, float* y)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix <= 0x3f490fd8) {
		y[0] = x;
		y[1] = 0;
		return 0;
	}
	if (ix < 0x4016cbe4)
		return ReduceByOne(x, hx, ix, y);
	if (ix <= 0x43490f80)
		return ReduceMedium(x, hx, ix, y);
	if (ix >= 0x7f800000) {
		y[0] = y[1] = x - x;
		return 0;
	}
	// z = |x| scaled to [2^7, 2^8), split into three 8-bit integer chunks.
	const int32_t e0 = (ix >> 23) - 134;
	float z = FromWord(ix - (e0 << 23));
	float tx[3];
	for (int i = 0; i < 2; i++) {
		tx[i] = static_cast<float>(static_cast<int32_t>(z));
		z = (z - tx[i]) * Two8;
	}
	tx[2] = z;
	int nx = 3;
	while (tx[nx - 1] == 0.0f)
		nx--;
	const int n = __kernel_rem_pio2f(tx, y, e0, nx, 2, TwoOverPi);
	if (hx < 0) {
		y[0] = -y[0];
		y[1] = -y[1];
		return -n;
	}
	return n;
}
} // namespace streflop_libm
