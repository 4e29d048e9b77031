// The end of every drawn frame: buffer swap and presentation, GPU timestamp
// queries, the engine-time refresh and the re-application of GL settings.
#include "Rendering/FramePacing.h"
#include "Rendering/FramePhaseDump.h"
#include "Rendering/GL/CallCounts.h"
#include "Rendering/GL/DebugOutput.h"
#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/VerticalSync.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <cstdlib>

namespace {
// Queries sit in two banks of this many slots: one is written for the current frame while the
// other is read.
constexpr std::uint32_t SlotsPerBank = 8;
constexpr std::uint32_t LastSlot = SlotsPerBank - 1;

GLuint TimerQuery(const CGlobalRendering& gr, std::uint32_t bank, std::uint32_t slot)
{
	// The slot wraps inside its bank: bank 1, slot 9 gives 1 * 8 + 9 % 8 = 9, the same query as
	// bank 1, slot 1.
	return gr.glTimerQueries[bank * SlotsPerBank + slot % SlotsPerBank];
}

std::uint32_t PreviousBank(const CGlobalRendering& gr)
{
	// With two banks, adding one picks the same bank as subtracting one, without going below zero
	// at frame 0. Frame 7 writes bank 1 and reads bank 0.
	return (gr.drawFrame + 1) % 2;
}
} // namespace

void CGlobalRendering::SwapBuffers(bool allowSwapBuffers, bool clearErrors)
{
	static const bool timerRegistered = CTimeProfiler::RegisterTimer("Misc::SwapBuffers");
	// The variable is read once, on the first call; when unset or not a number it gives 0.
	static CFpsLog fpsLog(std::getenv("TARNEL_FPS_LOG") != nullptr ? std::atoi(std::getenv("TARNEL_FPS_LOG")) : 0);
	static CPresentThrottle throttle;
	(void)timerRegistered;

	{
		// The inner scope closes the timer and the debug group before lastSwapBuffersEnd is taken.
		ScopedTimer timer(TimerNameHash("Misc::SwapBuffers"));
		const auto group = GL::DebugGroup::GetScoped(GL_DEBUG_SOURCE_APPLICATION, "Misc::SwapBuffers");

		if (clearErrors || glDebugErrors)
			glClearErrors("GR", "SwapBuffers", glDebugErrors);
		// A refused swap leaves with no buffer advanced, no fence placed and lastSwapBuffersEnd
		// unchanged. A nonzero forceSwapBuffers overrides the refusal.
		if (!allowSwapBuffers && forceSwapBuffers == 0)
			return;

		// Every buffer starts the next frame empty on its next copy, and the
		// copies this frame used are fenced before the frame is presented.
		for (RenderBuffer* rb : RenderBuffer::AllRenderBuffers()) {
			if (rb != nullptr)
				rb->SwapBuffer();
		}
		IStreamBufferConcept::PutBufferLocks();

		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		DumpFramePhase("7-presented", 120);

		// The switch drops the presentation alone; counting, throttling and the closing timestamp
		// still run.
		if (!DiagSwitches::IsOn(DiagSwitches::NoPresent))
			GLPresent::SwapBuffers();
		if (DiagSwitches::IsOn(DiagSwitches::Finish))
			glFinish();

		fpsLog.Count(CFpsLog::Clock::now());
		if (GL::CountingCalls()) {
			const GL::SCallCounts calls = GL::TakeCallCounts();
			LOG("[GLCalls] frame draws=%llu states=%llu uniforms=%llu", static_cast<unsigned long long>(calls.draws),
			    static_cast<unsigned long long>(calls.stateChanges), static_cast<unsigned long long>(calls.uniforms));
		}
		if (DiagSwitches::IsOn(DiagSwitches::Throttle)) {
			SleepFor(throttle.WaitBefore(CPresentThrottle::Clock::now()));
			// The clock is read again so that the throttle records the time after the sleep, not
			// the time before it.
			throttle.Presented(CPresentThrottle::Clock::now());
		}
		DiagSwitches::FramePresented(GL::ext.ARB_timer_query ? PeekGLFrameMillis() : -1.0);
	}

	lastSwapBuffersEnd = tarnel_time::GetTime();
}

void CGlobalRendering::SetGLTimeStamp(std::uint32_t queryIdx) const
{
	if (!GL::ext.ARB_timer_query)
		return;
	glQueryCounter(TimerQuery(*this, drawFrame % 2, queryIdx), GL_TIMESTAMP);
}

std::uint64_t CGlobalRendering::CalcGLDeltaTime(std::uint32_t queryIdx0, std::uint32_t queryIdx1) const
{
	if (!GL::ext.ARB_timer_query)
		return 0;
	const std::uint32_t bank = PreviousBank(*this);
	const GLuint query0 = TimerQuery(*this, bank, queryIdx0);
	const GLuint query1 = TimerQuery(*this, bank, queryIdx1);

	// A slot nobody wrote never becomes available, and after a GL error the
	// answer never changes: either would keep the poll below spinning for ever.
	if (!glIsQuery(query0) || !glIsQuery(query1))
		return 0;
	GLuint available = 0;
	while (available == 0) {
		// Only the later query is polled, because fetching GL_QUERY_RESULT below waits for the
		// earlier one by itself.
		glGetQueryObjectuiv(query1, GL_QUERY_RESULT_AVAILABLE, &available);
		if (glGetError() != GL_NO_ERROR)
			return 0;
	}
	GLuint64 t0 = 0;
	GLuint64 t1 = 0;
	glGetQueryObjectui64v(query0, GL_QUERY_RESULT, &t0);
	glGetQueryObjectui64v(query1, GL_QUERY_RESULT, &t1);
	// The subtraction is unsigned, so queryIdx0 must name the earlier stamp; a reversed pair would
	// wrap to a huge value.
	return t1 - t0;
}

double CGlobalRendering::PeekGLFrameMillis() const
{
	if (!GL::ext.ARB_timer_query)
		return -1.0;
	const std::uint32_t bank = PreviousBank(*this);
	const GLuint first = TimerQuery(*this, bank, 0);
	const GLuint last = TimerQuery(*this, bank, LastSlot);

	// Availability is asked once instead of in a loop, so a frame the GPU has not finished yields
	// -1.0 rather than a stall.
	GLuint available = 0;
	glGetQueryObjectuiv(last, GL_QUERY_RESULT_AVAILABLE, &available);
	if (glGetError() != GL_NO_ERROR || available == 0)
		return -1.0;
	GLuint64 t0 = 0;
	GLuint64 t1 = 0;
	glGetQueryObjectui64v(first, GL_QUERY_RESULT, &t0);
	glGetQueryObjectui64v(last, GL_QUERY_RESULT, &t1);
	if (glGetError() != GL_NO_ERROR || t1 < t0)
		return -1.0;
	// Timestamps are in nanoseconds: a difference of 16,600,000 becomes about 16.6 milliseconds.
	return static_cast<double>(static_cast<float>(t1 - t0) * 1e-6f);
}

void CGlobalRendering::UpdateTimer()
{
	grTime = tarnel_time::GetTime();
}

void CGlobalRendering::UpdateGLConfigs()
{
	LOG_L(L_NOTICE, "[GR::%s]", "UpdateGLConfigs");
	CVerticalSync::GetInstance()->SetInterval();
}
