/*
 * Checks the join budget kept per address using made-up times, so no test waits on a real clock.
 * One test follows a single address through spending and refilling; the other fills the table of
 * remembered addresses and checks when room returns.
 */
#include "Net/Server/JoinRateLimit.h"

#include <gtest/gtest.h>

#include <string>

namespace {
const tarnel_time Start = tarnel_time::FromSecs(1000);

tarnel_time After(int64_t ms)
{
	return Start + tarnel_time::FromMilliSecs(ms);
}
} // namespace

TEST(JoinRateLimit, ABurstThenOneAttemptPerRefill)
{
	CJoinRateLimit limit;
	for (int i = 0; i < CJoinRateLimit::Burst; ++i)
		EXPECT_TRUE(limit.Take("10.0.0.1", Start)) << i;
	// One millisecond short of the 5000 ms refill. This refused attempt must not push the refill
	// back, or the take at 5000 would fail.
	EXPECT_FALSE(limit.Take("10.0.0.1", After(4999)));
	EXPECT_TRUE(limit.Take("10.0.0.2", Start)) << "every address has its own budget";

	EXPECT_TRUE(limit.Take("10.0.0.1", After(5000)));
	EXPECT_FALSE(limit.Take("10.0.0.1", After(9999))) << "the earned time counts from the refill, not the attempt";
	EXPECT_TRUE(limit.Take("10.0.0.1", After(10000)));

	// A long silence gives the whole burst back, never more.
	for (int i = 0; i < CJoinRateLimit::Burst; ++i)
		EXPECT_TRUE(limit.Take("10.0.0.1", After(600000))) << i;
	EXPECT_FALSE(limit.Take("10.0.0.1", After(600000)));
}

TEST(JoinRateLimit, AddressesHoldingSpentBudgetsAreBoundedAndForgottenWhenRefilled)
{
	CJoinRateLimit limit;
	for (size_t a = 0; a < CJoinRateLimit::MaxAddresses; ++a) {
		const std::string address = "a" + std::to_string(a);
		for (int i = 0; i < CJoinRateLimit::Burst; ++i)
			ASSERT_TRUE(limit.Take(address, Start));
	}
	EXPECT_FALSE(limit.Take("newcomer", After(1))) << "no room while every remembered budget is spent";
	// 15000 ms is three refills of 5000 ms, enough to make a spent budget whole again.
	EXPECT_TRUE(limit.Take("newcomer", After(15000))) << "the refilled ones are forgotten to make room";
	EXPECT_TRUE(limit.Take("a0", After(15000))) << "and start afresh";
}
