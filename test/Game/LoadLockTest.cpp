// The threaded load lock on a real surfaceless context with the windowed
// program's context moves: whichever thread holds the lock has the context.
#include "System/Threading/LoadLock.h"
#include "Game/WindowedAppGraphics.h"

#include "../Rendering/RenderingTestEnv.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <thread>

namespace {
class LoadLockTest : public testing::Test {
protected:
	LoadLockTest() { WindowedAppGraphics::InstallLoadLockContextHooks(); }
	~LoadLockTest() override
	{
		CLoadLockMtx::SetMovesContext(false);
		CLoadLockMtx::ResetContextHooks();
		CLoadLock::loadLockImpl.SetActive(tarnel::WrappedSync<CLoadLockMtx>::RealIndex);
	}

	static bool HasContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

	ScopedRealContext context;
};
} // namespace

TEST_F(LoadLockTest, TheContextFollowsTheLockBetweenThreadsAndStaysWhenMovesEnd)
{
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	ASSERT_TRUE(HasContext());
	CLoadLock::loadLockImpl.SetActive(tarnel::WrappedSync<CLoadLockMtx>::RealIndex);

	// Without moves the lock leaves the context where it is.
	{
		const auto lock = CLoadLock::GetScopedLock();
		EXPECT_TRUE(HasContext());
	}
	EXPECT_TRUE(HasContext());

	ASSERT_TRUE(CLoadLockMtx::SetMovesContext(true));
	EXPECT_FALSE(HasContext()) << "given up for the first thread to lock";

	bool heldInside = false, heldNested = false, heldAfter = true;
	std::thread loader([&] {
		{
			const auto lock = CLoadLock::GetScopedLock();
			heldInside = HasContext();
			{
				const auto nested = CLoadLock::GetScopedLock();
				heldNested = HasContext();
			}
			heldInside = heldInside && HasContext();
		}
		heldAfter = HasContext();
	});
	loader.join();
	EXPECT_TRUE(heldInside) << "the first lock brings the context; a nested unlock keeps it";
	EXPECT_TRUE(heldNested);
	EXPECT_FALSE(heldAfter) << "the last unlock gives it up";

	{
		const auto lock = CLoadLock::GetScopedLock();
		EXPECT_TRUE(HasContext()) << "the main thread takes it back the same way";
	}
	EXPECT_FALSE(HasContext());

	// What the load screen does once the load thread was joined.
	CLoadLock::loadLockImpl.SetActive(tarnel::WrappedSync<CLoadLockMtx>::NoopIndex);
	CLoadLockMtx::SetMovesContext(false);
	ASSERT_TRUE(CLoadLockMtx::ContextHooks().makeCurrent(false));
	{
		const auto lock = CLoadLock::GetScopedLock();
		EXPECT_TRUE(HasContext());
	}
	EXPECT_TRUE(HasContext()) << "the no-op lock moves nothing";
}
