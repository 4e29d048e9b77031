/*
 * Pins the machine hashes to values that can be checked outside the program: a fixed number for
 * the address hash, and for the system hash the digest the sha512sum tool prints for a file
 * holding the same bytes.
 */
#include "System/Platform/Misc.h"
#include "TestProcess.h"
#include "TestTempDir.h"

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
	// The tool prints the digest before the file name. A SHA-512 digest is 64 bytes, so its hex
	// form fills the first 128 characters.
	return RunProgram({"sha512sum", path}).output.substr(0, 128);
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
	const CTempDir dir;
	const std::string sum = Sha512sumOf(dir.Write("sysinfo", os + "\n" + hw + "\n" + "64-bit (native)\n"));
	EXPECT_EQ(base, sum);

	// Ties the form without arguments to the one tested above, fed with this machine's own texts.
	EXPECT_EQ(Platform::GetSysInfoHash(),
	          Platform::ComputeSysInfoHash(Platform::GetOSDisplayStr(), Platform::GetHardwareStr()));
}
