#include "Game/TarnelApp.h"

#include "Game/GameVersion/TarnelVersion.h"

#include "System/Config/ConfigTestFiles.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
struct SProcessResult {
	int exitCode = -1;
	std::string out;
};

/// The process environment with the given "NAME=value" entries replacing or
/// added, and the variables given as a bare "NAME" removed.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides)
{
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; ++e) {
		const std::string entry(*e);
		const std::string name = entry.substr(0, entry.find('='));
		const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
			return o == name || o.rfind(name + "=", 0) == 0;
		});
		if (!replaced)
			env.push_back(entry);
	}
	for (const std::string& o : overrides) {
		if (o.find('=') != std::string::npos)
			env.push_back(o);
	}
	return env;
}

/// A home of its own and none of the data-directory variables of the caller.
std::vector<std::string> CleanHome(const ScopedTempDir& home, std::vector<std::string> more = {})
{
	more.insert(more.end(),
	            {"HOME=" + home.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"});
	return more;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
	std::vector<char*> pointers;
	for (std::string& t : texts)
		pointers.push_back(t.data());
	pointers.push_back(nullptr);
	return pointers;
}

/// Standard output of the child: a pipe, or a pseudo-terminal when the test needs one.
struct SOutputChannel {
	int readEnd = -1;
	int childEnd = -1;
};

SOutputChannel OpenChannel(bool terminal)
{
	int fds[2] = {-1, -1};
	if (terminal) {
		if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0)
			return {};
	} else if (pipe(fds) != 0) {
		return {};
	}
	return {fds[0], fds[1]};
}

std::string ReadUntilClosed(int fd)
{
	std::string out;
	char buf[4096];
	// A pseudo-terminal reports EIO instead of end-of-file once the child is gone.
	for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;)
		out.append(buf, size_t(n));
	return out;
}

/// Runs the built engine with the arguments; standard output is captured,
/// standard error left alone.
SProcessResult RunTarnel(const std::vector<std::string>& args, const std::vector<std::string>& envOverrides = {},
                         bool terminal = false)
{
	std::vector<std::string> argStrings = {TARNEL_BINARY};
	argStrings.insert(argStrings.end(), args.begin(), args.end());
	std::vector<char*> argv = Pointers(argStrings);
	std::vector<std::string> envStrings = EnvironmentWith(envOverrides);
	std::vector<char*> envp = Pointers(envStrings);

	const SOutputChannel channel = OpenChannel(terminal);
	if (channel.readEnd < 0)
		return {};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, channel.childEnd, STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, channel.readEnd);
	pid_t pid = 0;
	const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	close(channel.childEnd);

	SProcessResult result;
	result.out = ReadUntilClosed(channel.readEnd);
	close(channel.readEnd);
	if (spawned != 0)
		return result;

	int status = 0;
	waitpid(pid, &status, 0);
	result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}
} // namespace

TEST(TarnelApp, SyncVersionPrintsTheSyncTextAndANewline)
{
	const SProcessResult r = RunTarnel({"--sync-version"});
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_EQ(r.out, TarnelVersion::GetSync() + "\n");
}

TEST(TarnelApp, SyncVersionWinsOverTheConfigListing)
{
	const SProcessResult r = RunTarnel({"--list-config-vars", "--sync-version"});
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_EQ(r.out, TarnelVersion::GetSync() + "\n");
}

TEST(TarnelApp, VersionFlagPrintsTheFullVersion)
{
	const SProcessResult r = RunTarnel({"--version"});
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_NE(r.out.find(TarnelVersion::GetFull()), std::string::npos) << r.out;
}

TEST(TarnelApp, HelpStartsWithTheUsageMessage)
{
	const SProcessResult r = RunTarnel({"--help"});
	EXPECT_EQ(r.exitCode, 0);
	const std::string usage = std::string("Usage: ") + TARNEL_BINARY + " [options] [path_to_script.txt or demo.qdfz]\n";
	EXPECT_EQ(r.out.substr(0, usage.size()), usage);
	EXPECT_NE(r.out.find("--sync-version (Display program sync version (for online gaming))"), std::string::npos);
}

TEST(TarnelApp, ListConfigVarsPrintsJsonWithKeysAscending)
{
	const SProcessResult r = RunTarnel({"--list-config-vars"});
	ASSERT_EQ(r.exitCode, 0);

	Json::Value root;
	std::string errors;
	const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
	ASSERT_TRUE(reader->parse(r.out.data(), r.out.data() + r.out.size(), &root, &errors)) << errors << r.out;
	ASSERT_TRUE(root.isObject());

	// The parsed object has no order of its own: read the keys from the text.
	std::vector<std::string> keys;
	std::istringstream lines(r.out);
	for (std::string line; std::getline(lines, line);) {
		if (line.size() > 6 && line.rfind("  \"", 0) == 0 && line.ends_with("\": {"))
			keys.push_back(line.substr(3, line.size() - 7));
	}
	EXPECT_EQ(keys.size(), root.size());
	EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

	for (const std::string& key : keys) {
		SCOPED_TRACE(key);
		const Json::Value& var = root[key];
		const std::string type = var["type"].asString();
		const bool bare = (type == "bool" || type == "int" || type == "float");
		EXPECT_TRUE(bare || type == "unsigned" || type == "std::string") << type;
		for (const char* field : {"defaultValue", "minimumValue", "maximumValue", "safemodeValue"}) {
			if (var.isMember(field)) {
				EXPECT_EQ(var[field].isNumeric(), bare) << field;
			}
		}
		if (var.isMember("declarationFile")) {
			EXPECT_EQ(var["declarationFile"].asString().rfind("rts/", 0), 0u);
		}
	}
}

TEST(TarnelApp, ConsoleColoursNeedATerminalAndNoOptOut)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> env;
		bool terminal;
		bool coloured;
		const char* why;
	} cases[] = {
	    {{}, {}, true, true, "a terminal without opt-out gets colours"},
	    {{"--nocolor"}, {}, true, false, "--nocolor turns them off"},
	    {{}, {"TARNEL_NOCOLOR="}, true, false, "TARNEL_NOCOLOR turns them off, even when empty"},
	    {{}, {}, false, false, "redirected output stays plain"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedTempDir home;
		const SProcessResult r = RunTarnel(c.args, CleanHome(home, c.env), c.terminal);
		EXPECT_EQ(r.exitCode, 0);
		ASSERT_NE(r.out.find("Using writeable configuration source"), std::string::npos) << r.out;
		EXPECT_EQ(r.out.find("\x1b[") != std::string::npos, c.coloured) << r.out;
	}
}

TEST(TarnelApp, NormalStartWritesThePlayerNameToTheGivenSettingsFile)
{
	ScopedTempDir dir;
	const std::string config = dir.File("exclusive.cfg");
	const SProcessResult r = RunTarnel({"--config", config, "--name", "Some Player"}, CleanHome(dir));
	EXPECT_EQ(r.exitCode, 0);
	EXPECT_EQ(ReadFileText(config), "name = Some_Player\n");
	EXPECT_FALSE(std::filesystem::exists(dir.File(".config/tarnel/tarnelsettings.cfg")))
	    << "the exclusive file is the only one used";
}

TEST(TarnelApp, NormalStartCreatesTheSettingsFileAndTheLogInTheDefaultWritableDirectory)
{
	ScopedTempDir dir;
	const SProcessResult r = RunTarnel({}, CleanHome(dir));
	EXPECT_EQ(r.exitCode, 0);
	const std::filesystem::path writeDir = dir.File(".config/tarnel");
	EXPECT_TRUE(std::filesystem::exists(writeDir / "tarnelsettings.cfg"));
	EXPECT_EQ(std::filesystem::status(writeDir).permissions(), std::filesystem::perms(0755));

	const std::string log = ReadFileText((writeDir / "infolog.txt").string());
	EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
	const size_t sections = log.find("<Log Sections ([A]vailable, [E]nabled)>");
	const size_t config = log.find("<User Config>");
	const size_t system = log.find("<User System>");
	EXPECT_NE(sections, std::string::npos);
	EXPECT_LT(sections, config);
	EXPECT_LT(config, system);
	EXPECT_NE(system, std::string::npos);
}

TEST(TarnelApp, WritableDirectoryComesFromTheFlagOrTheEnvironment)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> env;
		const char* why;
	} cases[] = {
	    {{"--write-dir", "@"}, {}, "the flag names the writable directory"},
	    {{}, {"TARNEL_WRITEDIR=@"}, "so does the environment"},
	    {{"--isolation-dir", "@"}, {}, "an isolation directory implies isolation and is written to"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedTempDir home;
		const std::string writeDir = home.Dir() + "chosen";
		auto substitute = [&](std::vector<std::string> texts) {
			for (std::string& t : texts) {
				if (const size_t at = t.find('@'); at != std::string::npos)
					t.replace(at, 1, writeDir);
			}
			return texts;
		};
		const SProcessResult r = RunTarnel(substitute(c.args), CleanHome(home, substitute(c.env)));
		EXPECT_EQ(r.exitCode, 0);
		EXPECT_TRUE(std::filesystem::exists(writeDir + "/tarnelsettings.cfg"));
		EXPECT_FALSE(std::filesystem::exists(home.Dir() + ".config/tarnel/tarnelsettings.cfg"));
	}
}

TEST(TarnelApp, WithoutAWritableDataDirectoryStopsWithTheFatalReportBeforeWritingAnything)
{
	ScopedTempDir dir;
	// Nothing can be created below a plain file, not even by root.
	WriteFileText(dir.File("plain"), "");
	const std::string unwritable = dir.File("plain/data");
	const std::filesystem::path startDir = dir.File("start");
	std::filesystem::create_directory(startDir);

	// The child starts where a user would have started it.
	const std::filesystem::path testDir = std::filesystem::current_path();
	std::filesystem::current_path(startDir);
	const SProcessResult r = RunTarnel({"--isolation-dir", unwritable}, CleanHome(dir, {"HOME=" + unwritable}));
	std::filesystem::current_path(testDir);

	EXPECT_EQ(r.exitCode, -1003 & 0xff) << r.out;
	EXPECT_NE(r.out.find("[ExitTarnelProcess] errorMsg=\"Not a single writable data directory found!\n\n"
	                     "Configure a writable data directory using either:\n"
	                     "- the TARNEL_DATADIR environment variable,\n"
	                     "- a TarnelData=/path/to/data declaration in ~/.tarnelrc or\n"
	                     "- the configuration file /etc/tarnel/datadir\" "
	                     "msgCaption=\"Tarnel: caught content_error: \" mainThread=1"),
	          std::string::npos)
	    << r.out;
	EXPECT_TRUE(std::filesystem::is_empty(startDir)) << "no settings file and no log where the program started";
}
