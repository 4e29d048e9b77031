// Multi-precision reduction of large trigonometric arguments: the argument,
// given as up to three 8-bit float chunks scaled by 2^e0, is multiplied by
// 2/pi in 8-bit chunks, the integer part modulo 8 is the quadrant and the
// fraction times pi/2 is returned as y[0] + y[1]. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	// Initial number of terms for precisions 0, 1, 2.
	constexpr int InitJk[] = {4, 7, 9};

	// pi/2 in 8-bit chunks.
	constexpr float PIo2[] = {
	    1.5703125000e+00f, 4.5776367188e-04f, 2.5987625122e-05f, 7.5437128544e-08f,
	    6.0026650317e-11f, 7.3896444519e-13f, 5.3845816694e-15f, 5.6378512969e-18f,
	    8.3009228831e-20f, 3.2756352257e-22f, 6.3331015649e-25f,
	};

	using detail::Two8;
	constexpr float Twon8 = 3.9062500000e-03f;

	struct Reduction {
		int32_t iq[20];
		float f[20];
		float q[20];
		int jz;
		int q0;
	};

	// q[i] = sum over j of x[j] * f[jx + i - j]
	float ChunkProduct(const float* x, const float* f, int jx, int i)
	{
		float fw = 0.0f;
		for (int j = 0; j <= jx; j++)
			fw += x[j] * f[jx + i - j];
		return fw;
	}

	// Splits q[jz] ... q[0] into 8-bit integer chunks iq[0] ..., returns the leftover z.
	float Distill(Reduction& r)
	{
		float z = r.q[r.jz];
		for (int i = 0, j = r.jz; j > 0; i++, j--) {
			const float fw = static_cast<float>(static_cast<int32_t>(Twon8 * z));
			r.iq[i] = static_cast<int32_t>(z - Two8 * fw);
			z = r.q[j - 1] + fw;
		}
		return z;
	}

	// When the fraction is above one half, replaces it by 1 - fraction (in the chunks).
	void Complement(Reduction& r, int32_t& carry)
	{
		carry = 0;
		for (int i = 0; i < r.jz; i++) {
			const int32_t j = r.iq[i];
			if (carry == 0) {
				if (j != 0) {
					carry = 1;
					r.iq[i] = 0x100 - j;
				}
			} else {
				r.iq[i] = 0xff - j;
			}
		}
		if (r.q0 == 1)
			r.iq[r.jz - 1] &= 0x7f;
		else if (r.q0 == 2)
			r.iq[r.jz - 1] &= 0x3f;
	}

	// Writes the fraction held in iq[] (times pi/2) to y; prec 0 gives one float, 1 and 2 two.
	void Compress(Reduction& r, float z, int ih, int jp, int prec, float* y)
	{
		if (z == 0.0f) {
			r.jz -= 1;
			r.q0 -= 8;
			while (r.iq[r.jz] == 0) {
				r.jz--;
				r.q0 -= 8;
			}
		} else {
			z = __scalbnf(z, -r.q0);
			if (z >= Two8) {
				const float fw = static_cast<float>(static_cast<int32_t>(Twon8 * z));
				r.iq[r.jz] = static_cast<int32_t>(z - Two8 * fw);
				r.jz += 1;
				r.q0 += 8;
				r.iq[r.jz] = static_cast<int32_t>(fw);
			} else {
				r.iq[r.jz] = static_cast<int32_t>(z);
			}
		}
		float fw = __scalbnf(1.0f, r.q0);
		for (int i = r.jz; i >= 0; i--) {
			r.q[i] = fw * static_cast<float>(r.iq[i]);
			fw *= Twon8;
		}
		float fq[20];
		for (int i = r.jz; i >= 0; i--) {
			fw = 0.0f;
			for (int k = 0; k <= jp && k <= r.jz - i; k++)
				fw += PIo2[k] * r.q[i + k];
			fq[r.jz - i] = fw;
		}
		fw = 0.0f;
		for (int i = r.jz; i >= 0; i--)
			fw += fq[i];
		y[0] = (ih == 0) ? fw : -fw;
		if (prec == 0)
			return;
		fw = fq[0] - fw;
		for (int i = 1; i <= r.jz; i++)
			fw += fq[i];
		y[1] = (ih == 0) ? fw : -fw;
	}
} // namespace

int __kernel_rem_pio2f(float* x, float* y, int e0, int nx, int prec, const int32_t* ipio2)
{
	const int jk = InitJk[prec];
	const int jp = jk;
	const int jx = nx - 1;
	int jv = (e0 - 3) / 8;
	if (jv < 0)
		jv = 0;
	Reduction r{};
	r.q0 = e0 - 8 * (jv + 1);

	for (int i = 0, j = jv - jx; i <= jx + jk; i++, j++)
		r.f[i] = (j < 0) ? 0.0f : static_cast<float>(ipio2[j]);
	for (int i = 0; i <= jk; i++)
		r.q[i] = ChunkProduct(x, r.f, jx, i);
	r.jz = jk;

	for (;;) {
		float z = Distill(r);
		z = __scalbnf(z, r.q0);
		z -= 8.0f * __floorf(z * 0.125f);
		int32_t n = static_cast<int32_t>(z);
		z -= static_cast<float>(n);
		int32_t ih = 0;
		if (r.q0 > 0) {
			const int32_t i = r.iq[r.jz - 1] >> (8 - r.q0);
			n += i;
			r.iq[r.jz - 1] -= i << (8 - r.q0);
			ih = r.iq[r.jz - 1] >> (7 - r.q0);
		} else if (r.q0 == 0) {
			ih = r.iq[r.jz - 1] >> 7;
		} else if (z >= 0.5f) {
			ih = 2;
		}
		if (ih > 0) {
			n += 1;
			int32_t carry = 0;
			Complement(r, carry);
			if (ih == 2) {
				z = 1.0f - z;
				if (carry != 0)
					z -= __scalbnf(1.0f, r.q0);
			}
		}
		// All chunks below the initial ones zero: too much cancelled, take more terms.
		if (z == 0.0f) {
			int32_t j = 0;
			for (int i = r.jz - 1; i >= jk; i--)
				j |= r.iq[i];
			if (j == 0) {
				int k = 1;
				while (r.iq[jk - k] == 0)
					k++;
				for (int i = r.jz + 1; i <= r.jz + k; i++) {
					r.f[jx + i] = static_cast<float>(ipio2[jv + i]);
					r.q[i] = ChunkProduct(x, r.f, jx, i);
				}
				r.jz += k;
				continue;
			}
		}
		Compress(r, z, ih, jp, prec, y);
		return n & 7;
	}
}
} // namespace streflop_libm
