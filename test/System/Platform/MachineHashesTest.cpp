#include "System/Platform/Misc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
std::string Sha512sumOf(const std::string& path)
{
	const std::string command = "sha512sum '" + path + "'";
	std::FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return {};
	char buf[256] = {};
	const char* line = std::fgets(buf, sizeof(buf), pipe);
	pclose(pipe);
	return (line == nullptr) ? "" : std::string(line).substr(0, 128);
}
} // namespace

TEST(Platform, MacAddressHashIsTheHashOfZeroBytes)
{
	EXPECT_EQ(Platform::GetMacAddrHash(), "2982322595");
}

TEST(Platform, SysInfoHashFollowsTheSystemTexts)
{
	const std::string os = "Linux 6.1.0 #1 SMP (x86_64)";
	const std::string hw = "Some CPU; 16384MB RAM";
	const std::string base = Platform::ComputeSysInfoHash(os, hw);
	EXPECT_EQ(base.size(), 128u);
	EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
	EXPECT_EQ(Platform::ComputeSysInfoHash(os, hw), base) << "same texts, same hash on any machine";
	EXPECT_NE(Platform::ComputeSysInfoHash("Linux 6.1.1 #1 SMP (x86_64)", hw), base) << "another OS version";
	EXPECT_NE(Platform::ComputeSysInfoHash(os, "Some CPU; 32768MB RAM"), base) << "more memory";

	// The hashed bytes are the three texts each followed by a line feed.
	const std::string file = (fs::temp_directory_path() / ("sysinfo-" + std::to_string(getpid()))).string();
	std::ofstream(file, std::ios::binary) << os << "\n"
	                                      << hw << "\n"
	                                      << "64-bit (native)\n";
	const std::string sum = Sha512sumOf(file);
	fs::remove(file);
	EXPECT_EQ(base, sum);

	EXPECT_EQ(Platform::GetSysInfoHash(),
	          Platform::ComputeSysInfoHash(Platform::GetOSDisplayStr(), Platform::GetHardwareStr()));
}
