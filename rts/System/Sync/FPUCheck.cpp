#include "System/Sync/FPUCheck.h"
#include "System/Log/ILog.h"
#include "System/Platform/CpuID.h"

#include <xmmintrin.h>

namespace {
constexpr uint32_t MxcsrDenormalsAreZero = 1u << 6;
constexpr uint32_t MxcsrRoundingMode = 3u << 13;
constexpr uint32_t MxcsrFlushToZero = 1u << 15;
/// Bits that must be zero: round to nearest, subnormal inputs and results kept.
constexpr uint32_t MxcsrNonDeterministic = MxcsrDenormalsAreZero | MxcsrRoundingMode | MxcsrFlushToZero;

struct SCpuidRegs {
	uint32_t a = 0, b = 0, c = 0, d = 0;
};

SCpuidRegs Cpuid(uint32_t leaf)
{
	SCpuidRegs r;
	r.a = leaf;
	tarnelproc::ExecCPUID(&r.a, &r.b, &r.c, &r.d);
	return r;
}

uint32_t Bit(uint32_t reg, uint32_t bit)
{
	return (reg >> bit) & 1u;
}
} // namespace

void good_fpu_init()
{
	(void)tarnelproc::GetProcSSEBits();

	const uint32_t mxcsr = _mm_getcsr();
	LOG_L(L_NOTICE, "[%s][STREFLOP_SSE]", __func__);
	LOG_L(L_NOTICE, "\tSSE: available (mandatory on x86-64)");
	LOG_L(L_NOTICE, "\tStreflop SSE mode, MXCSR verification active");
	LOG_L(L_NOTICE, "\tMXCSR: 0x%08llX", static_cast<unsigned long long>(mxcsr));

	_mm_setcsr(mxcsr & ~MxcsrNonDeterministic);
}

uint32_t good_fpu_control_registers(const char* where)
{
	const uint32_t mxcsr = _mm_getcsr();
	if ((mxcsr & MxcsrNonDeterministic) == 0)
		return mxcsr;

	// Some library (a driver, a plug-in) changed the mode; synced math would drift from other machines.
	LOG_L(L_WARNING, "[%s] MXCSR 0x%08X at \"%s\" is not round-to-nearest with FTZ and DAZ off; restoring", __func__,
	      mxcsr, where);
	_mm_setcsr(mxcsr & ~MxcsrNonDeterministic);
	return mxcsr;
}

namespace tarnelproc {

uint32_t GetProcMaxStandardLevel()
{
	return Cpuid(0).a;
}

uint32_t GetProcMaxExtendedLevel()
{
	return Cpuid(0x80000000).a;
}

uint32_t GetProcSSEBits()
{
	uint32_t bits = 0;
	if (GetProcMaxStandardLevel() != 0) {
		const SCpuidRegs r = Cpuid(1);
		bits |= Bit(r.c, 20) << 0; // SSE4.2
		bits |= Bit(r.c, 19) << 1; // SSE4.1
		bits |= Bit(r.c, 9) << 2;  // SSSE3
		bits |= Bit(r.c, 0) << 3;  // SSE3
		bits |= Bit(r.d, 26) << 4; // SSE2
		bits |= Bit(r.d, 25) << 5; // SSE
		bits |= Bit(r.d, 23) << 6; // MMX
	}
	if (GetProcMaxExtendedLevel() > 0x80000000) {
		const SCpuidRegs r = Cpuid(0x80000001);
		bits |= Bit(r.c, 11) << 7; // XOP
		bits |= Bit(r.c, 6) << 8;  // SSE4a
		bits |= Bit(r.c, 7) << 9;  // misaligned SSE
	}
	return bits;
}

} // namespace tarnelproc
