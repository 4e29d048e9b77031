/*
 * Turns the command line into either a finished command or an application ready for Run. The
 * constructor publishes the view and graphics objects, then Start parses the flags and hands over
 * to ParseCmdLine, which sets the data directories and lets RunCommands look for a command flag. A
 * command prints its result and leaves through std::exit, so control comes back only when no such
 * flag was given. Settings and log are then brought up, and only after that may Start read
 * configHandler. The FLAGS_ variables are the state these steps share.
 */
#include "Game/TarnelApp.h"

#include "ExternalAI/AILibraryManager.h"
#include "Game/AppShutdown.h"
#include "Game/GameCommands.h"
#include "Interface/GameController.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"

#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Rules/DefinitionTag.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/GlobalConfig.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/FontHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/LogOutput.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/Threading.h"
#include "System/creg/RuntimeTest.h"
#include "lib/lua/include/LuaRandom.h"

#include <gflags/gflags.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

// The macro defines a variable, here FLAGS_sync_version, which holds its default until Start
// parses the command line; reading one earlier yields the default.
DEFINE_bool(sync_version, false, "Display program sync version (for online gaming)");
DEFINE_bool(gen_fontconfig, false, "Generate font-configuration database");
DEFINE_bool(fullscreen, false, "Run in fullscreen mode");
DEFINE_bool(window, false, "Run in windowed mode");
DEFINE_bool(hidden, false, "Start in background (minimised, no taskbar entry)");
DEFINE_bool(nocolor, false, "Disables colorized stdout");
DEFINE_string(server, "", "Set listening IP for server");
DEFINE_bool(textureatlas, false, "Dump each finalized textureatlas in textureatlasN.tga");
DEFINE_bool(list_ai_interfaces, false, "Dump a list of available AI Interfaces to stdout");
DEFINE_bool(list_skirmish_ais, false, "Dump a list of available Skirmish AIs to stdout");
DEFINE_bool(list_config_vars, false, "Dump a list of config vars and meta data to stdout");
DEFINE_bool(list_def_tags, false, "Dump a list of all unitdef-, weapondef-, ... tags and meta data to stdout");
DEFINE_bool(list_unsynced_commands, false, "Dump a list of all unsynced commands to stdout");
DEFINE_bool(list_synced_commands, false, "Dump a list of all synced commands to stdout");
DEFINE_bool(list_ceg_classes, false, "Dump a list of available projectile classes to stdout");
DEFINE_bool(test_creg, false, "Test if all CREG classes are completed");
DEFINE_bool(safemode, false,
            "Turns off many things that are known to cause problems (i.e. on PC/Mac's with lower-end graphic cards)");
DEFINE_string(config, "", "Exclusive configuration file");
DEFINE_bool(isolation, false, "Limit the data-dir (games & maps) scanner to one directory");
DEFINE_string(isolation_dir, "", "Specify the isolation-mode data-dir (see --isolation)");
DEFINE_string(write_dir, "", "Specify where Tarnel writes to.");
DEFINE_string(game, "", "Specify the game that will be instantly loaded");
DEFINE_string(map, "", "Specify the map that will be instantly loaded");
DEFINE_string(menu, "", "Specify a lua menu archive to be used by tarnel");
DEFINE_string(name, "", "Set your player name");
DEFINE_bool(oldmenu, false, "Start the old menu");
DEFINE_bool(
    only_local, false,
    "Force OnlyLocal mode (no network listening sockets). Use for parallelized watching of multiplayer replays");
DEFINE_string(calc_checksum, "", "Calculate named archive checksum and write to cache, cant run in parallel");

// Start reads this once settings are loaded. Commands that end the process before that push a tick
// rate of false instead.
CONFIG(bool, UseHighResTimer)
    .defaultValue(false)
    .description("On Windows, sets whether Tarnel will use low- or high-resolution timer functions for tasks like "
                 "graphical interpolation between game frames.");
CONFIG(std::string, name)
    .defaultValue("UnnamedPlayer")
    .description("Sets your name in the game. Since this is overridden by lobbies with your lobby username when "
                 "playing, it usually only comes up when viewing replays or starting the engine directly for testing "
                 "purposes.");
CONFIG(std::string, SplashScreenDir).defaultValue(".");
CONFIG(bool, UseLuaMemPools).defaultValue(true).description("Whether Lua VM memory allocations are made from pools.");
CONFIG(unsigned, TextureMemPoolSize)
    .defaultValue(512)
    .minimumValue(0)
    .description("Set to 0 to disable, otherwise specify a predefined memory to serve Bitmap allocation requests");
CONFIG(std::string, DefaultStartScript)
    .defaultValue("")
    .description("filename of script.txt to use when no command line parameters are specified.");

// As a bitmask, 5 (binary 101) names cores 0 and 2; the safe-mode value 1 names core 0 alone.
CONFIG(unsigned, SetCoreAffinity)
    .defaultValue(0)
    .safemodeValue(1)
    .description("Defines a bitmask indicating which CPU cores the main-thread should use.");

namespace {
// Registered with std::atexit, hence no parameters and no result. The log front end is cleaned up
// before the flush, so that anything it still writes to stdout goes out as well.
void FlushExit()
{
	log_frontend_cleanup();
	std::fflush(stdout);
}

// Flags are defined as C++ identifiers, which cannot hold a dash: list_ai_interfaces becomes
// list-ai-interfaces.
std::string FlagName(const std::string& name)
{
	std::string dashed = name;
	std::replace(dashed.begin(), dashed.end(), '_', '-');
	return dashed;
}

/// The library's own help text begins with the program's base name; ours
/// begins with the usage message itself, and shows the flags as typed.
void PrintHelp()
{
	std::vector<gflags::CommandLineFlagInfo> flags;
	// Collects the flags of the whole program, including those gflags defines itself, so the help
	// lists more than the ones above.
	gflags::GetAllFlags(&flags);
	// The library groups flags by source file; sorting by name gives one alphabetical list.
	std::sort(flags.begin(), flags.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

	std::cout << gflags::ProgramUsage() << "\n\nFlags:\n";
	for (const gflags::CommandLineFlagInfo& f : flags) {
		// String defaults are quoted so that an empty one stays visible: --map ends in default:
		// "", while --window ends in default: false.
		std::cout << "  --" << FlagName(f.name) << " (" << f.description << ") type: " << f.type
		          << " default: " << (f.type == "string" ? "\"" + f.default_value + "\"" : f.default_value) << "\n";
	}
	std::cout.flush();
}

// Asks gflags by name because the help flag belongs to the library. The value comes back as text,
// hence the comparison with "true"; an unknown flag name would give false.
bool IsHelpRequested()
{
	std::string value;
	return gflags::GetCommandLineOption("help", &value) && value == "true";
}

// std::exit runs the atexit handlers, FlushExit among them, but does not unwind the stack: the
// destructor of TarnelApp and those of local objects are skipped.
[[noreturn]] void ExitWith(int code)
{
	std::exit(code);
}

[[noreturn]] void PrintAndExit(const std::string& text)
{
	std::cout << text;
	std::cout.flush();
	ExitWith(0);
}

/// The headless program has no font library: there the database cannot be built.
[[noreturn]] void GenFontConfig(IAppGraphics& graphics)
{
	// Commands run before Start pushes the configured rate, so this one sets its own. The push
	// comes before the tick reading so that the reading is taken under that rate.
	tarnel_clock::PushTickRate(false);
	tarnel_time::xs = tarnel_clock::GetTicks();
	if (graphics.GenFontConfig()) {
		std::cout << "[FtLibraryHandler::GenFontConfig] is succesfull" << std::endl;
		ExitWith(0);
	}
	std::cout << "[FtLibraryHandler::GenFontConfig] is unsuccesfull" << std::endl;
	ExitWith(1);
}

/// Settings and log for a command that prints and exits; the set-up's own
/// lines stay off the console.
void ConsolePrintInitialize(const std::string& configSource, bool safemode, bool headlessValues)
{
	// Must run before a command that uses configHandler, since the normal set-up in ParseCmdLine
	// comes only after RunCommands. Logging is switched back on at the end, which lets the
	// command's own log lines through.
	tarnel_clock::PushTickRate(false);
	tarnel_time::xs = tarnel_clock::GetTicks();
	log_enable_and_disable(false);
	FileSystemInitializer::PreInitializeConfigHandler(configSource, "", safemode, headlessValues);
	FileSystemInitializer::InitializeLogOutput("");
	log_enable_and_disable(true);
}

/// The complete checksum of the named archive, computed into the archive cache
/// and logged. Failures leave as exceptions for the fatal-error report.
void CalcChecksum(const std::string& archiveName)
{
	// Needs the settings from ConsolePrintInitialize. The option counts millions and is widened
	// before the multiplication: 5000 gives 5,000,000,000, which would overflow 32 bits.
	LuaParser::SetInstructionLimit(
	    static_cast<uint64_t>(configHandler->Get<unsigned>("LuaParserMaxInstructionsMillions")) * 1000000u);
	// On the main thread: a failure here ends the process with its report.
	FileSystemInitializer::InitializeTry();

	archiveScanner->numFilesHashed.store(0);
	// The user gives an archive's name, while the checksum is looked up by its file, so the name
	// is resolved first.
	const std::string file = archiveScanner->ArchiveFromName(archiveName);
	const sha512::raw_digest checksum = archiveScanner->GetArchiveCompleteChecksumBytes(file);
	LOG_L(L_NOTICE, "Archive \"%s\", checksum = \"%s\"", archiveName.c_str(), sha512::dump_digest(checksum).c_str());
	// Deleting the scanner writes the new checksum into the cache.
	FileSystemInitializer::Cleanup(true);
}
} // namespace

TarnelApp::TarnelApp(int argc, char** argv, std::unique_ptr<IAppGraphics> graphics, std::unique_ptr<IGameView> view)
    : graphics(std::move(graphics)), view(std::move(view))
{
	// The qualification with this-> matters: the plain names mean the constructor parameters,
	// which have been moved from and are null by now.
	IGameView::SetInstance(this->view.get());
	IAppGraphics::SetInstance(this->graphics.get());
	// Caught here, while the console sink still lives, so the report reaches the user.
	CatchFatalErrors([this, argc, argv] { Start(argc, argv); });
}

void TarnelApp::Start(int argc, char** argv)
{
	// Registered before anything here can exit, so that the help and command paths are flushed
	// too.
	std::atexit(FlushExit);

	gflags::SetUsageMessage(std::string("Usage: ") + argv[0] + " [options] [path_to_script.txt or demo.qdfz]");
	gflags::SetVersionString(TarnelVersion::GetFull());
	// Passing true strips the flags from argv: for "tarnel --window script.txt" argc becomes 2 and
	// argv[1] is script.txt, which is what ParseCmdLine relies on. Help flags are parsed but not
	// yet acted on.
	gflags::ParseCommandLineNonHelpFlags(&argc, &argv, true);
	// Has to precede HandleCommandLineHelpFlags, which would answer --help with the library's own
	// text and exit. The other help flags and --version are left to that call.
	if (IsHelpRequested()) {
		PrintHelp();
		ExitWith(0);
	}
	gflags::HandleCommandLineHelpFlags();

	ParseCmdLine(argc, argv);

	// configHandler is usable only after ParseCmdLine has returned. The destructor pops the rate
	// pushed here.
	tarnel_clock::PushTickRate(configHandler->Get<bool>("UseHighResTimer"));
	tarnel_time::xs = tarnel_clock::GetTicks();

	// Seeds the unsynced generator from the clocks and empties the player table.
	gu->ResetState();
	tarnel_lua_unsynced_srand(nullptr);

	CLogOutput::LogSectionInfo();
	CLogOutput::LogConfigInfo();
	CLogOutput::LogSystemInfo();
}

// The body runs before the members are destroyed, so the global instance pointers are cleared
// while the view and graphics objects still exist.
TarnelApp::~TarnelApp()
{
	IAppGraphics::SetInstance(nullptr);
	IGameView::SetInstance(nullptr);
	tarnel_clock::PopTickRate();
}

void TarnelApp::ParseCmdLine(int argc, char** argv)
{
	// With the flags stripped, whatever remains after the program name is positional. Only the
	// first such argument is kept; without one inputArgument stays empty.
	if (argc > 1)
		inputArgument = argv[1];

	// Colours only where a person reads them, and never against an opt-out.
	if (!FLAGS_nocolor && std::getenv("TARNEL_NOCOLOR") == nullptr && isatty(STDOUT_FILENO) != 0)
		log_console_colorizedOutput(true);

	// Before any listing, so that the listings see the same directories.
	DataDirLocater* locater = DataDirLocater::GetInstance();
	if (FLAGS_isolation)
		locater->SetIsolationMode(true);
	// An empty string counts as not given, so the locater keeps its own choice of directory.
	if (!FLAGS_isolation_dir.empty())
		locater->SetIsolationModeDir(FLAGS_isolation_dir);
	if (!FLAGS_write_dir.empty())
		locater->SetWriteDir(FLAGS_write_dir);

	// A program whose view draws nothing has no window: its settings take their headless values.
	const bool headlessValues = !view->Draws();
	// Runs before the settings are initialised below, because commands that need them call
	// ConsolePrintInitialize with their own quiet set-up. It returns only when no command flag was
	// given.
	RunCommands(headlessValues);

	CTextureAtlas::debug = FLAGS_textureatlas;
	// Before any start script is read.
	CGameSetup::forceOnlyLocal = FLAGS_only_local;
	FileSystemInitializer::PreInitializeConfigHandler(FLAGS_config, FLAGS_name, FLAGS_safemode, headlessValues);
	FileSystemInitializer::InitializeLogOutput("");
}

// The order of the tests is the precedence: with both --list-config-vars and --sync-version, only
// the sync version is printed.
void TarnelApp::RunCommands(bool headlessValues)
{
	if (FLAGS_gen_fontconfig)
		GenFontConfig(*graphics);
	if (FLAGS_sync_version) {
		std::cout << TarnelVersion::GetSync() << std::endl;
		ExitWith(0);
	}
	if (FLAGS_list_config_vars) {
		ConfigVariable::OutputMetaDataMap();
		ExitWith(0);
	}
	if (FLAGS_list_def_tags) {
		DefType::OutputTagMap();
		ExitWith(0);
	}
	if (FLAGS_list_unsynced_commands) {
		// No game has created the command table at this point, so it is built and filled here
		// before being turned into JSON.
		UnsyncedGameCommands::CreateInstance();
		UnsyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
		PrintAndExit(UnsyncedGameCommands::GetInstance()->JsonOutput());
	}
	if (FLAGS_list_synced_commands) {
		SyncedGameCommands::CreateInstance();
		SyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
		PrintAndExit(SyncedGameCommands::GetInstance()->JsonOutput());
	}
	if (FLAGS_list_ceg_classes) {
		ConsolePrintInitialize(FLAGS_config, FLAGS_safemode, headlessValues);
		// The exit status carries the result, 0 for success and 1 for failure, so that a calling
		// script can test it.
		ExitWith(CCustomExplosionGenerator::OutputProjectileClassInfo() ? 0 : 1);
	}
	if (FLAGS_test_creg)
		ExitWith(creg::RuntimeTest() ? 0 : 1);
	if (FLAGS_list_ai_interfaces) {
		ConsolePrintInitialize(FLAGS_config, FLAGS_safemode, headlessValues);
		AILibraryManager::OutputAIInterfacesInfo();
		ExitWith(0);
	}
	if (FLAGS_list_skirmish_ais) {
		ConsolePrintInitialize(FLAGS_config, FLAGS_safemode, headlessValues);
		AILibraryManager::OutputSkirmishAIInfo();
		ExitWith(0);
	}
	// Here the flag's value is the archive name, so an empty name means no command. If
	// CalcChecksum throws, the exit with 0 is not reached and the exception travels up to the
	// handler in the constructor.
	if (!FLAGS_calc_checksum.empty()) {
		ConsolePrintInitialize(FLAGS_config, FLAGS_safemode, headlessValues);
		CalcChecksum(FLAGS_calc_checksum);
		ExitWith(0);
	}
}
