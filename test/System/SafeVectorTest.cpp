// safe_vector: in-range access is plain vector access; out-of-range access
// returns a fresh default element and reports once per vector.
#include "System/SafeVector.h"

#include "System/Log/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using ::testing::HasSubstr;

TEST(safe_vector, OutOfRangeReadGivesZeroAndReportsOnce)
{
	CLogCapture capture;
	safe_vector<float> v = {1.0f, 2.0f};
	EXPECT_EQ(2.0f, v[1]);
	EXPECT_TRUE(capture.Texts().empty());

	EXPECT_EQ(0.0f, v[5]);
	EXPECT_EQ(0.0f, v[2]);
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_EQ(1u, texts.size());
	EXPECT_THAT(texts[0], HasSubstr("[safe_element] index 5 out of bounds! (size 2)"));

	// Each vector reports its own first miss.
	safe_vector<float> other;
	EXPECT_EQ(0.0f, other[0]);
	EXPECT_EQ(2u, capture.Texts().size());
}

TEST(safe_vector, ConstAccessReportsWithItsOwnPrefix)
{
	CLogCapture capture;
	const safe_vector<float> v(3, 4.0f);
	EXPECT_EQ(4.0f, v[2]);
	EXPECT_EQ(0.0f, v[3]);
	ASSERT_EQ(1u, capture.Texts().size());
	EXPECT_THAT(capture.Texts()[0], HasSubstr("[safe_element const] index 3 out of bounds! (size 3)"));
}

TEST(safe_vector, AWriteThroughTheDefaultElementDoesNotLeakIntoLaterReads)
{
	CLogCapture capture;
	safe_vector<float> v(1, 1.0f);
	v[7] = 42.0f;
	EXPECT_EQ(0.0f, v[8]);
	safe_vector<float> other(1, 1.0f);
	EXPECT_EQ(0.0f, other[3]);
	v[0] = 5.0f;
	EXPECT_EQ(5.0f, v[0]);
}
} // namespace
