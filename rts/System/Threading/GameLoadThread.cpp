#include "System/Threading/GameLoadThread.h"

#include "System/Platform/ErrorHandler.h"
#include "System/Threading/Threading.h"

#include <xmmintrin.h>

#include <utility>

namespace {
constexpr unsigned RoundingBits = 0x6000;
constexpr unsigned FlushToZeroBit = 0x8000;
constexpr unsigned DenormalsAreZeroBit = 0x0040;

/// A new thread starts with its creator's floating-point mode, which need
/// not be the one the game's math is made for.
void ResetFloatControls()
{
	_mm_setcsr(_mm_getcsr() & ~(RoundingBits | FlushToZeroBit | DenormalsAreZeroBit));
}
} // namespace

CGameLoadThread::CGameLoadThread(std::function<void()> f) : thread(&CGameLoadThread::WrapFunc, std::move(f)) {}

CGameLoadThread& CGameLoadThread::operator=(CGameLoadThread&& other) noexcept
{
	if (this != &other) {
		join();
		thread = std::move(other.thread);
	}
	return *this;
}

void CGameLoadThread::join()
{
	if (thread.joinable())
		thread.join();
}

void CGameLoadThread::WrapFunc(const std::function<void()>& f)
{
	Threading::SetThreadName("gameload");
	ResetFloatControls();
	// The catch list lets exceptions of unknown types through; on this thread
	// they would end the process without a report.
	try {
		CatchFatalErrors(f);
	} catch (...) {
		ErrorMessageBox("an exception of unknown type", "Tarnel: caught unknown exception", 9);
	}
}
