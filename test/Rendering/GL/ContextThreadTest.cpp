// The GL layer's plain statics belong to the thread that holds the context: the
// owner follows every move of the context, and another thread is refused.
#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace {
// Runs f on a new thread and waits for its end, so f may write to the caller's locals without a
// lock.
template <typename F> void OnAnotherThread(F&& f)
{
	std::thread worker = Threading::CreateNewThread(std::forward<F>(f));
	worker.join();
}
} // namespace

TEST(GLContextThread, TheOwnerFollowsTheContext)
{
	ScopedRealContext context;
	ASSERT_TRUE(context.ok);
	// Starts as the opposite of the expected answer, so a function that did not run would fail the
	// check.
	bool elsewhere = true;
	OnAnotherThread([&] { elsewhere = GL::IsContextThread(); });
	EXPECT_FALSE(elsewhere) << "the context is current on the test thread";
	EXPECT_TRUE(GL::IsContextThread());

	// True lets go of the context and false takes it. A context can be current on one thread at a
	// time, so it is released before the worker takes it.
	ASSERT_TRUE(OffscreenEGL::MakeCurrent(true));
	bool moved = false;
	bool mainWhileMoved = true;
	OnAnotherThread([&] {
		moved = OffscreenEGL::MakeCurrent(false) && GL::IsContextThread();
		OnAnotherThread([&] { mainWhileMoved = GL::IsContextThread(); });
		// Without this release the test thread could not take the context back below.
		OffscreenEGL::MakeCurrent(true);
	});
	EXPECT_TRUE(moved);
	EXPECT_FALSE(mainWhileMoved) << "a third thread while the context is away";
	EXPECT_TRUE(GL::IsContextThread()) << "nobody holds it now";
	ASSERT_TRUE(OffscreenEGL::MakeCurrent(false));

	// The failure is raised on the worker, which the macro for the current thread alone would
	// miss.
	EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(OnAnotherThread([] { RenderBuffer::AllRenderBuffers(); }),
	                                       "IsContextThread");
}
