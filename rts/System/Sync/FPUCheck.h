// Puts the SSE unit into the deterministic floating-point mode at start-up and
// checks it at sensitive places, so that synced math gives bit-identical
// results everywhere; also the x86 feature queries of the start-up report.
// No state of its own: MXCSR is per thread, so each call affects or inspects
// the calling thread only.
#pragma once

#include <cstdint>

/// Round to nearest, flush-to-zero and denormals-are-zero off; every other MXCSR bit kept. Logs the mode.
void good_fpu_init();

/// Reads MXCSR and returns it; when the rounding or denormal bits are not the deterministic ones, logs a
/// warning naming `where` and restores them. `where` names the calling place, e.g. "CGame::SimFrame".
uint32_t good_fpu_control_registers(const char* where);

namespace tarnelproc {
/// Highest standard CPUID leaf.
uint32_t GetProcMaxStandardLevel();
/// Highest extended CPUID leaf (0x80000000 and up).
uint32_t GetProcMaxExtendedLevel();
/// Bit 0 SSE4.2, 1 SSE4.1, 2 SSSE3, 3 SSE3, 4 SSE2, 5 SSE, 6 MMX, 7 XOP, 8 SSE4a, 9 misaligned SSE.
uint32_t GetProcSSEBits();
} // namespace tarnelproc
