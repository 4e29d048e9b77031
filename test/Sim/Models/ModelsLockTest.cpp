#include "Sim/Models/ModelsLock.h"

#include <gtest/gtest.h>

#include <future>

namespace {
/// Whether another thread can take the recursive form right now.
bool OtherThreadCanLock()
{
	return std::async(std::launch::async,
	                  [] {
		                  CModelsLock::LockType& lock = CModelsLock::lock;
		                  if (!lock.try_lock())
			                  return false;
		                  lock.unlock();
		                  return true;
	                  })
	    .get();
}

class ModelsLockTest : public testing::Test {
protected:
	void SetUp() override { CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex); }
	void TearDown() override { CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex); }
};
} // namespace

TEST_F(ModelsLockTest, StartsRecursiveAndNestsOnOneThread)
{
	EXPECT_EQ(CModelsLock::lock.GetActive(), CModelsLock::LockType::RealIndex);
	{
		const auto outer = CModelsLock::GetScopedLock();
		const auto inner = CModelsLock::GetScopedLock();
		EXPECT_TRUE(inner.owns_lock());
		EXPECT_FALSE(OtherThreadCanLock());
	}
	EXPECT_TRUE(OtherThreadCanLock());
}

TEST_F(ModelsLockTest, ScopedLockTakenBeforeSwitchReleasesTheMutexItLocked)
{
	{
		const auto held = CModelsLock::GetScopedLock();
		CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
		// the no-op form guards nothing: another thread passes at once
		EXPECT_TRUE(OtherThreadCanLock());
	}
	// had the release gone to the no-op form, the recursive mutex would still be held
	CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);
	EXPECT_TRUE(OtherThreadCanLock());
}

TEST_F(ModelsLockTest, ScopedLockTakenInNoopFormReleasesNothingReal)
{
	CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
	{
		const auto held = CModelsLock::GetScopedLock();
		CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);
		EXPECT_TRUE(OtherThreadCanLock());
	}
	EXPECT_TRUE(OtherThreadCanLock());
}
