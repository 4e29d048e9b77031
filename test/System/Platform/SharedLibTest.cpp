/*
 * Loads a small module built for these tests, calls a function in it and unloads it again, and
 * checks how a failed load is reported. Each library object is owned by a unique_ptr, which
 * accepts the null that a failed load returns.
 */
#include "System/Platform/SharedLib.h"

#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(SharedLib, MissingLibraryGivesNullAndOneErrorWithTheLoaderReason)
{
	// Must exist before the load, or the error record would be missed.
	const CLogCapture capture;
	const std::unique_ptr<SharedLib> lib(SharedLib::Instantiate("/nonexistent/libnothing.so"));
	EXPECT_EQ(lib, nullptr);
	const std::vector<SCapturedRecord> records = capture.Records();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].level, LOG_LEVEL_ERROR);
	EXPECT_NE(records[0].text.find(": SoLib::SoLib: "), std::string::npos) << records[0].text;
	EXPECT_NE(records[0].text.find("No such file or directory"), std::string::npos) << records[0].text;
}

TEST(SharedLib, ExportedSymbolIsFoundAndCalled)
{
	const std::string module = TARNEL_TEST_MODULE;
	EXPECT_STREQ(SharedLib::GetLibExtension(), "so");
	EXPECT_TRUE(module.ends_with(std::string(".") + SharedLib::GetLibExtension())) << "as the build names modules";
	const std::unique_ptr<SharedLib> lib(SharedLib::Instantiate(module));
	ASSERT_NE(lib, nullptr);
	EXPECT_FALSE(lib->LoadFailed());
	using AnswerFunc = int (*)();
	// The plain name works because the module declares the function extern "C", which keeps its
	// name unmangled.
	const auto answer = reinterpret_cast<AnswerFunc>(lib->FindAddress("tarnel_test_module_answer"));
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer(), 42);
	EXPECT_EQ(lib->FindAddress("no_such_symbol"), nullptr);
}

TEST(SharedLib, UnloadClosesOnceAndForgetsTheSymbols)
{
	const std::unique_ptr<SharedLib> lib(SharedLib::Instantiate(TARNEL_TEST_MODULE));
	ASSERT_NE(lib, nullptr);
	lib->Unload();
	// The second call must do no harm, and lookups afterwards must give null instead of a stale
	// address.
	lib->Unload();
	EXPECT_TRUE(lib->LoadFailed());
	EXPECT_EQ(lib->FindAddress("tarnel_test_module_answer"), nullptr);
}
