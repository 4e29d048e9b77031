/*
 * Compares the platform queries with independent sources on the same machine: uname and getent run
 * as commands, /proc, sysconf, dladdr and std::filesystem. Most machine-dependent expectations are
 * therefore worked out at run time rather than written down. Some tests change the environment or
 * the working directory, which the whole process shares, and undo the change before they end.
 */
#include "System/Platform/Misc.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
/// The first output line of a command run by the system's own tools, as the oracle.
std::string CommandOutput(const char* command)
{
	const std::string out = RunCommand("/", command).output;
	// Without a line feed find gives npos, and substr then keeps the whole output.
	return out.substr(0, out.find('\n'));
}

std::string FirstCpuModel()
{
	std::ifstream in("/proc/cpuinfo");
	for (std::string line; std::getline(in, line);) {
		// The value starts two characters after the first ": ", so "model name\t: First CPU" gives
		// "First CPU".
		if (line.find("model name") != std::string::npos)
			return line.substr(line.find(": ") + 2);
	}
	// An empty result means no model line was found; the hardware test then expects the memory
	// text alone.
	return {};
}

/// Sets an environment variable for one scope.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : name(name)
	{
		// The old value is copied before the change, because setenv may invalidate the pointer
		// getenv returned.
		if (const char* old = std::getenv(name))
			saved = old, hadValue = true;
		setenv(name, value, 1);
	}
	~ScopedEnv()
	{
		// The flag tells a variable that was set to an empty text from one that was not set at
		// all; only the second kind is removed.
		if (hadValue)
			setenv(name, saved.c_str(), 1);
		else
			unsetenv(name);
	}

private:
	// Only the pointer is kept, so the name must outlive the object, as a string literal does.
	const char* name;
	std::string saved;
	bool hadValue = false;
};
} // namespace

TEST(Platform, SystemTextsMatchUname)
{
	const std::string sysname = CommandOutput("uname -s");
	ASSERT_FALSE(sysname.empty());
	EXPECT_EQ(Platform::GetOSNameStr(), sysname + " " + CommandOutput("uname -r"));
	EXPECT_EQ(Platform::GetOSVersionStr(), CommandOutput("uname -v") + " (" + CommandOutput("uname -m") + ")");
	EXPECT_EQ(Platform::GetOSDisplayStr(), Platform::GetOSNameStr() + " " + Platform::GetOSVersionStr());
	EXPECT_EQ(Platform::GetOSFamilyStr(), sysname);
	EXPECT_EQ(Platform::GetArchitectureStr(), CommandOutput("uname -m"));
	EXPECT_EQ(Platform::GetPlatformStr(), "Linux 64-bit (native)");
	EXPECT_EQ(Platform::NativeWordSize(), 8);
}

TEST(Platform, HardwareTextMatchesCpuinfoAndSysconf)
{
	// Both factors are widened first, so the product is computed in 64 bits.
	const uint64_t ram = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE));
	EXPECT_EQ(Platform::TotalRAM(), ram);

	const std::string model = FirstCpuModel();
	// Shifting by 20 divides by 1048576 and drops the remainder, so the text shows whole
	// mebibytes.
	const std::string memory = std::to_string(ram >> 20) + "MB RAM";
	EXPECT_EQ(Platform::GetHardwareStr(), model.empty() ? memory : model + "; " + memory);
}

TEST(Platform, HardwareTextUsesOnlyTheFirstModelLine)
{
	const CTempDir dir;
	const std::string file = dir.Write("cpuinfo", "processor\t: 0\nmodel name\t: First CPU @ 3.0GHz\nprocessor\t: 1\n"
	                                              "model name\t: Second CPU\n");
	// The cast comes before the shift: 16384 << 20 is 2^34, too large for a 32-bit int.
	EXPECT_EQ(Platform::FormatHardwareStr(file, uint64_t(16384) << 20), "First CPU @ 3.0GHz; 16384MB RAM");
	fs::remove(file);

	EXPECT_EQ(Platform::FormatHardwareStr(file, uint64_t(16384) << 20), "16384MB RAM") << "no cpuinfo file";
}

TEST(Platform, ExecutablePathIsProcSelfExe)
{
	const std::string exe = fs::read_symlink("/proc/self/exe").string();
	EXPECT_EQ(Platform::GetProcessExecutableFile(), exe);
	EXPECT_EQ(Platform::GetProcessExecutablePath(), fs::path(exe).parent_path().string() + "/");
	EXPECT_EQ(Platform::GetModuleFile(""), exe) << "this code is linked into the executable";

	char buf[4096];
	get_executable_name(buf, sizeof(buf));
	EXPECT_EQ(std::string(buf), exe);

	// Five bytes hold four characters and the terminator, hence the comparison with the first four
	// characters of the path.
	char small[5];
	get_executable_name(small, sizeof(small));
	EXPECT_EQ(std::string(small), exe.substr(0, 4)) << "cut to the buffer and terminated";
}

TEST(Platform, RealPathResolvesOrPlacesBareNamesBesideTheExecutable)
{
	EXPECT_EQ(Platform::GetRealPath("/tmp/../tmp/"), fs::canonical("/tmp").string());
	EXPECT_EQ(Platform::GetRealPath("/missing-dir/x"), "/missing-dir/x") << "an unresolvable path is kept";
	EXPECT_EQ(Platform::GetRealPath("no-such-name"), Platform::GetProcessExecutablePath() + "no-such-name");
}

TEST(Platform, ModuleFileOfLoadedLibrary)
{
	Dl_info info{};
	// Zero means failure for dladdr. On success dli_fname names the file that holds the function,
	// and canonical resolves its links so that both sides can be compared as text.
	ASSERT_NE(dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info), 0);
	const std::string libc = fs::canonical(info.dli_fname).string();
	EXPECT_EQ(Platform::GetModuleFile("libc.so.6"), libc) << "a name with the extension gets no second one";
	EXPECT_EQ(Platform::GetModulePath("libc.so.6"), fs::path(libc).parent_path().string() + "/");
	EXPECT_EQ(Platform::GetModuleFile("no-such-module"), "");
}

TEST(Platform, OrigCwdIsRecordedOnce)
{
	const std::string first = Platform::SetOrigCWD();
	// Holds only if the working directory has not moved since the first recording in this process.
	EXPECT_EQ(first, fs::current_path().string() + "/");
	const fs::path before = fs::current_path();
	fs::current_path("/");
	// The current directory is "/" by now, so a fresh reading would differ from the recorded one.
	EXPECT_EQ(Platform::SetOrigCWD(), first);
	EXPECT_EQ(Platform::GetOrigCWD(), first);
	fs::current_path(before);
}

TEST(Platform, UserDirFallsBackToUserDatabase)
{
	{
		ScopedEnv home("HOME", "/somewhere/else");
		EXPECT_EQ(Platform::GetUserDir(), "/somewhere/else");
	}
	// The sixth field of a passwd entry is the home directory.
	const std::string fromDatabase = CommandOutput("getent passwd $(id -u) | cut -d: -f6");
	// HOME is set but empty here, and that must count as no answer. The first ScopedEnv has
	// already ended, so the two do not overlap.
	ScopedEnv home("HOME", "");
	EXPECT_EQ(Platform::GetUserDir(), fromDatabase);
}

TEST(Platform, EnvironmentAndDiskQueries)
{
	unsetenv("TARNEL_TEST_UNSET");
	EXPECT_EQ(Platform::GetEnvironment("TARNEL_TEST_UNSET"), "");
	EXPECT_EQ(Platform::SetEnvironment("TARNEL_TEST_UNSET", "v", 1), 0);
	EXPECT_EQ(Platform::GetEnvironment("TARNEL_TEST_UNSET"), "v");
	unsetenv("TARNEL_TEST_UNSET");

	// All bits set is the failure value, which is why a successful query must stay below it.
	EXPECT_EQ(Platform::FreeDiskSpace("/no/such/volume"), ~uint64_t(0));
	const uint64_t freeMiB = Platform::FreeDiskSpace("/");
	EXPECT_LT(freeMiB, ~uint64_t(0));
	// The capacity is in bytes and is shifted to mebibytes to match the result's unit.
	EXPECT_LE(freeMiB, fs::space("/").capacity >> 20);

	EXPECT_EQ(Platform::GetLastErrorAsString(ENOENT), "No such file or directory");
	// This expects the test program itself to run without a debugger attached.
	EXPECT_FALSE(Platform::IsRunningInDebugger());
}

TEST(Platform, NoHardwareAddressReachesGameCode)
{
	EXPECT_EQ(Platform::GetRawMacAddr(), (std::array<uint8_t, 6>{}));
	EXPECT_EQ(Platform::GetHexMacAddr(), "00:00:00:00:00:00");
}
