// safe_vector: in-range access is plain vector access; out-of-range access
// returns a fresh default element and reports once per vector.
#include "System/SafeVector.h"

#include "System/Log/LogCapture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using ::testing::HasSubstr;

/// The out-of-range reports among the captured lines (each is followed by its trace).
int Reports(const std::vector<std::string>& texts)
{
	return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
		return t.find("out of bounds!") != std::string::npos;
	}));
}

TEST(safe_vector, OutOfRangeReadGivesZeroAndReportsOnce)
{
	CLogCapture capture;
	safe_vector<float> v = {1.0f, 2.0f};
	EXPECT_EQ(2.0f, v[1]);
	EXPECT_TRUE(capture.Texts().empty());

	EXPECT_EQ(0.0f, v[5]);
	EXPECT_EQ(0.0f, v[2]);
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_FALSE(texts.empty());
	EXPECT_THAT(texts[0], HasSubstr("[safe_element] index 5 out of bounds! (size 2)"));
	EXPECT_EQ(1, Reports(texts));
	// the report carries the trace of the reading code
	ASSERT_GT(texts.size(), 1u);
	EXPECT_THAT(texts[1], HasSubstr("Stacktrace for Tarnel "));

	// Each vector reports its own first miss.
	safe_vector<float> other;
	EXPECT_EQ(0.0f, other[0]);
	EXPECT_EQ(2, Reports(capture.Texts()));
}

TEST(safe_vector, ConstAccessReportsWithItsOwnPrefix)
{
	CLogCapture capture;
	const safe_vector<float> v(3, 4.0f);
	EXPECT_EQ(4.0f, v[2]);
	EXPECT_EQ(0.0f, v[3]);
	EXPECT_EQ(1, Reports(capture.Texts()));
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
