/*
 * Collects candidate data directories in order of priority, picks the first writable one and moves
 * the process into it. User-supplied text goes through AddDirs, which splits and expands it, while
 * paths derived from the executable go through AddLiteralDir unchanged; both end in AddDataDir,
 * which drops directories already listed. LocateDataDirs builds the list, so isolation settings
 * and a forced write directory must be set before it runs. Check comes after it: it drops unusable
 * entries, which shifts positions, and chooses the write index again before using it.
 */
#include "System/FileSystem/DataDirLocater.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/CacheDir.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wordexp.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unordered_set>

CONFIG(std::string, TarnelData)
    .defaultValue("")
    .readOnly(true)
    .description("List of additional data-directories, separated by ';' on Windows and ':' on other OSs");
CONFIG(std::string, TarnelDataRoot)
    .defaultValue("")
    .readOnly(true)
    .description("Optional custom data-directory content root ('base', 'maps', ...) to scan for archives");

namespace {
constexpr const char* SystemListFile = "/etc/tarnel/datadir";
constexpr const char* InstallMarker = "libmarovine.so";
constexpr const char* PortableMarker = "tarnelsettings.cfg";
constexpr const char* IsolationMarker = "isolated.txt";
constexpr uint64_t MinFreeSpaceMiB = 1024;
constexpr int MaxExpansionPasses = 10;

std::unique_ptr<DataDirLocater> instance;
// Read when GetInstance creates the locator; changing it later does not move an existing instance,
// whose executable directory is const.
std::atomic<bool> locateBesideModule{false};

// Keeps empty pieces: "a::b" gives "a", "" and "b", and a text without a colon gives one piece.
// Callers that do not want empty ones must skip them.
std::vector<std::string> SplitColonString(const std::string& text)
{
	std::vector<std::string> pieces;
	size_t begin = 0;
	for (size_t colon; (colon = text.find(':', begin)) != std::string::npos; begin = colon + 1)
		pieces.push_back(text.substr(begin, colon - begin));
	pieces.push_back(text.substr(begin));
	return pieces;
}

/// One pass of word expansion; nullopt when the pass fails.
std::optional<std::vector<std::string>> ExpandWords(const std::string& text)
{
	wordexp_t words = {};
	// WRDE_NOCMD turns a command substitution into an error instead of running it.
	if (wordexp(text.c_str(), &words, WRDE_NOCMD) != 0) {
		// Running out of memory can leave part of the word list allocated, so it is freed on
		// failure as well. The struct starts zeroed, so the list pointer is null when nothing was
		// allocated.
		wordfree(&words);
		return std::nullopt;
	}
	std::vector<std::string> result(words.we_wordv, words.we_wordv + words.we_wordc);
	wordfree(&words);
	return result;
}

// Puts back together a path that word expansion split at its blanks: an unquoted "/data/My Games"
// comes back as two words and is rejoined. A run of several unquoted blanks becomes a single
// space.
std::string Join(const std::vector<std::string>& words)
{
	std::string joined;
	for (const std::string& w : words) {
		if (!joined.empty())
			joined += ' ';
		joined += w;
	}
	return joined;
}

/// The running user's own permission, not just any write bit in the mode.
bool IsWritableByUs(const std::string& dir)
{
	return access(dir.c_str(), W_OK) == 0;
}

/// Absolute and without "..": what DeterminePermissions accepts.
bool IsAcceptablePath(const std::string& path)
{
	// The search is for the two characters anywhere, not for a whole path part, so "/data/v1..2/"
	// is refused as well.
	return !path.empty() && path.front() == '/' && path.find("..") == std::string::npos;
}

// An unset variable and an empty one look the same to the caller.
std::string EnvValue(const char* name)
{
	const char* value = std::getenv(name);
	return (value == nullptr) ? std::string() : std::string(value);
}
} // namespace

DataDir::DataDir(const std::string& path) : path(FileSystem::GetNormalizedPath(FileSystem::EnsurePathSepAtEnd(path))) {}

DataDirLocater::DataDirLocater(std::string executableDir, std::string systemListFile)
    : executableDir(std::move(executableDir)), systemListFile(std::move(systemListFile))
{
	UpdateIsolationModeByEnvVar();
}

void DataDirLocater::UpdateIsolationModeByEnvVar()
{
	// SetIsolationMode can only turn the mode on, so this reset is the one way back to normal mode
	// on an existing instance.
	isolationMode = false;
	isolationModeDir.clear();
	isolationDirIsLiteral = false;
	// A variable that is set but empty still turns isolation on and hides the marker file;
	// LocateDataDirs then uses the portable directories.
	if (const char* isolated = std::getenv("TARNEL_ISOLATED"); isolated != nullptr) {
		isolationMode = true;
		isolationModeDir = isolated;
	} else if (FileSystem::FileExists(executableDir + IsolationMarker)) {
		isolationMode = true;
		isolationModeDir = executableDir;
		isolationDirIsLiteral = true;
	}
}

std::string DataDirLocater::GetBinaryLocation()
{
	if (locateBesideModule.load())
		return FileSystem::EnsurePathSepAtEnd(Platform::GetModulePath(""));
	return Platform::GetProcessExecutablePath();
}

void DataDirLocater::SetBesideModule(bool besideModule)
{
	locateBesideModule.store(besideModule);
}

DataDirLocater* DataDirLocater::GetInstance()
{
	if (instance == nullptr)
		instance = std::make_unique<DataDirLocater>(GetBinaryLocation(), SystemListFile);
	return instance.get();
}

void DataDirLocater::FreeInstance()
{
	// Pointers handed out by GetInstance dangle after this. The next GetInstance creates a locator
	// with an empty list, which needs LocateDataDirs again.
	instance.reset();
}

void DataDirLocater::SetIsolationModeDir(const std::string& dir)
{
	isolationMode = true;
	isolationModeDir = dir;
	// A directory given by the caller is user text, so LocateDataDirs splits it at colons and
	// expands it, even if a marker file had set a literal one before.
	isolationDirIsLiteral = false;
}

// One pass does not expand what a variable's value contains. With A set to "~/x", "$A" becomes
// "~/x" in the first pass and "/home/u/x" in the second; the third changes nothing and ends the
// loop. A pass that fails leaves the text as it was, which ends the loop too.
std::string DataDirLocater::SubstEnvVars(const std::string& text)
{
	std::string given = text;
	std::string lastResult;
	for (int pass = 0; pass < MaxExpansionPasses; ++pass) {
		const std::optional<std::vector<std::string>> words = ExpandWords(given);
		std::string result = given;
		if (words.has_value()) {
			if (!words->empty())
				lastResult = Join(*words);
			result = lastResult;
		}
		if (result == given)
			return given;
		// The tenth pass only tests for stability: if the text still changes, its result is
		// dropped and that of the ninth is returned.
		if (pass + 1 == MaxExpansionPasses)
			break;
		given = std::move(result);
	}
	return given;
}

// Splitting comes before expansion, so a colon inside a variable's value does not separate
// directories: with A set to "/a:/b", "$A" adds the single path "/a:/b".
void DataDirLocater::AddDirs(const std::string& text)
{
	for (const std::string& piece : SplitColonString(text))
		AddDir(piece);
}

void DataDirLocater::AddDir(const std::string& dir)
{
	if (!dir.empty())
		AddDataDir(DataDir(SubstEnvVars(dir)));
}

void DataDirLocater::AddLiteralDir(const std::string& dir)
{
	if (!dir.empty())
		AddDataDir(DataDir(dir));
}

void DataDirLocater::AddDataDir(const DataDir& dataDir)
{
	// Only existing directories can be found equal (through links, too); a
	// missing one is listed as often as it is given.
	struct stat info {};
	if (stat(dataDir.path.c_str(), &info) == 0 && !dataDirIds.emplace(info.st_dev, info.st_ino).second)
		return;
	dataDirs.push_back(dataDir);
}

bool DataDirLocater::LooksLikeMultiVersionDataDir(const std::string& dir)
{
	return FileSystem::DirExists(dir + "/maps") && FileSystem::DirExists(dir + "/games") &&
	       FileSystem::DirExists(dir + "/engines");
}

bool DataDirLocater::IsInstallDirDataDir() const
{
	return FileSystem::FileExists(executableDir + InstallMarker);
}

bool DataDirLocater::IsPortableMode() const
{
	return IsInstallDirDataDir() && FileSystem::FileExists(executableDir + PortableMarker) &&
	       IsWritableByUs(executableDir);
}

void DataDirLocater::AddPortableDirs()
{
	// The parent goes first, so when it holds the shared layout it takes priority over the
	// executable's own directory for reading and for writing.
	const std::string parent = FileSystem::GetParent(executableDir);
	if (!parent.empty() && LooksLikeMultiVersionDataDir(parent))
		AddLiteralDir(parent);
	AddLiteralDir(executableDir);
}

void DataDirLocater::AddSystemListFile()
{
	std::ifstream file(systemListFile);
	if (!file)
		return;
	// Lines are joined with colons and split again by AddDirs, so a single line may itself name
	// several directories.
	std::string joined;
	for (std::string line; std::getline(file, line);) {
		if (line.find_first_not_of(" \t") == std::string::npos)
			continue;
		if (!joined.empty())
			joined += ':';
		joined += line;
	}
	AddDirs(joined);
}

void DataDirLocater::AddStandardDirs()
{
	if (IsPortableMode())
		AddPortableDirs();
	// The default uses "-" rather than ":-" because AddDirs would cut the text at the colon. The
	// quotes keep the tilde literal in the first expansion pass; the second pass turns
	// "~/.config/tarnel" into a path in the home directory.
	AddDirs("${XDG_CONFIG_HOME-\"~/.config\"}/tarnel");
	AddDirs("~/.tarnel");
	AddSystemListFile();
	if (IsInstallDirDataDir())
		AddLiteralDir(executableDir);
	AddLiteralDir(FileSystem::GetParent(executableDir) + "/share/games/tarnel");
}

void DataDirLocater::LocateDataDirs()
{
	dataDirs.clear();
	// Must be cleared together with the list; with old ids left over, a rebuild would take
	// existing directories for duplicates and drop them.
	dataDirIds.clear();
	writeDirIndex.reset();

	// The write directories are added first because FindWriteableDataDir takes the first writable
	// entry. They also come first when files are looked up for reading.
	if (!forcedWriteDir.empty())
		AddDirs(forcedWriteDir);
	if (const std::string writeEnv = EnvValue("TARNEL_WRITEDIR"); !writeEnv.empty())
		AddDirs(writeEnv);

	if (!isolationMode)
		AddStandardDirs();
	else if (isolationModeDir.empty())
		AddPortableDirs();
	else if (isolationDirIsLiteral)
		AddLiteralDir(isolationModeDir);
	else
		AddDirs(isolationModeDir);

	// This and the settings entry lie outside the isolation branch, so they add directories in
	// isolation mode as well, after the isolated ones.
	if (const std::string dataEnv = EnvValue("TARNEL_DATADIR"); !dataEnv.empty())
		AddDirs(dataEnv);
	// Before the configuration handler exists, the list is built without the directories from the
	// settings; another call is needed to include them.
	if (configHandler != nullptr)
		AddDirs(configHandler->GetString("TarnelData"));

	FindWriteableDataDir();
}

bool DataDirLocater::IsWriteableDir(DataDir& dataDir)
{
	// A path the check refuses later (relative, as "~/..." is with an empty HOME) would
	// otherwise be created below the working directory first, and the log written there.
	if (!IsAcceptablePath(dataDir.path)) {
		dataDir.writable = false;
		return false;
	}
	// A missing directory counts as writable if it could be created, so asking the question can
	// change the disk.
	if (FileSystem::DirExists(dataDir.path))
		dataDir.writable = IsWritableByUs(dataDir.path);
	else
		dataDir.writable = FileSystem::CreateDirectory(dataDir.path);
	return dataDir.writable;
}

void DataDirLocater::FindWriteableDataDir()
{
	for (size_t i = 0; i < dataDirs.size(); ++i) {
		// The search stops at the first success. Later entries are neither created nor tested and
		// keep writable at false, so FilterUsableDataDirs logs them as read-only even if the user
		// could write there.
		if (IsWriteableDir(dataDirs[i])) {
			writeDirIndex = i;
			break;
		}
	}
	const char* shown = writeDirIndex ? dataDirs[*writeDirIndex].path.c_str() : "<NULL>";
	LOG_L(L_NOTICE, "[DataDirLocater::%s] using writeable data-directory \"%s\"", "FindWriteableDataDir", shown);
}

bool DataDirLocater::DeterminePermissions(const DataDir& dataDir)
{
	if (!IsAcceptablePath(dataDir.path))
		throw content_error("a datadir may not be specified with a relative path: \"" + dataDir.path + "\"");
	return FileSystem::DirExists(dataDir.path);
}

void DataDirLocater::FilterUsableDataDirs()
{
	std::vector<DataDir> usable;
	std::unordered_set<std::string> keptPaths;
	for (const DataDir& dataDir : dataDirs) {
		// AddDataDir cannot recognise duplicates of a missing directory. If one was listed twice
		// and then created by FindWriteableDataDir, both entries exist by now, and comparing paths
		// drops the second.
		if (keptPaths.count(dataDir.path) != 0 || !DeterminePermissions(dataDir))
			continue;
		keptPaths.insert(dataDir.path);
		LOG_L(L_NOTICE,
		      dataDir.writable ? "[DataDirLocater::%s] using read-write data directory: %s"
		                       : "[DataDirLocater::%s] using read-only data directory: %s",
		      "FilterUsableDataDirs", dataDir.path.c_str());
		usable.push_back(dataDir);
	}
	dataDirs = std::move(usable);

	// Dropping entries moves the others up: with an unusable directory at 0 and the writable one
	// at 1, the old index 1 would now point past the end.
	writeDirIndex.reset();
	for (size_t i = 0; i < dataDirs.size() && !writeDirIndex; ++i) {
		if (dataDirs[i].writable)
			writeDirIndex = i;
	}
}

void DataDirLocater::Check()
{
	if (isolationMode)
		LOG_L(L_NOTICE, "[DataDirLocater::%s] Isolation Mode!", "Check");
	else if (IsPortableMode())
		LOG_L(L_NOTICE, "[DataDirLocater::%s] Portable Mode!", "Check");

	FilterUsableDataDirs();
	// Throws when there is no write index, so the dereference below relies on this call coming
	// first.
	CheckWriteDirFound();

	const std::string& writePath = dataDirs[*writeDirIndex].path;
	// Exactly 1024 is refused too.
	if (Platform::FreeDiskSpace(writePath) <= MinFreeSpaceMiB)
		throw content_error("not enough free space on drive containing writeable data-directory " + writePath);

	// Has to come before ChDir, while the process is still in its previous directory.
	Platform::SetOrigCWD();
	FileSystem::ChDir(writePath);

	// A cache directory that cannot be created is not fatal: the caches are rebuilt.
	const std::string cacheDir = writePath + FileSystem::GetCacheDir();
	if (FileSystem::CreateDirectory(cacheDir))
		CacheDir::SetCacheDir(cacheDir, true, CacheDir::defaultAdditionalText, false);
}

void DataDirLocater::CheckWriteDirFound() const
{
	if (writeDirIndex)
		return;
	throw content_error("Not a single writable data directory found!\n\n"
	                    "Configure a writable data directory using either:\n"
	                    "- the TARNEL_DATADIR environment variable,\n"
	                    "- a TarnelData=/path/to/data declaration in ~/.tarnelrc or\n"
	                    "- the configuration file /etc/tarnel/datadir");
}

void DataDirLocater::ChangeCwdToWriteDir()
{
	Platform::SetOrigCWD();
	if (writeDirIndex)
		FileSystem::ChDir(dataDirs[*writeDirIndex].path);
}

std::string DataDirLocater::GetWriteDirPath() const
{
	// Also reached after LocateDataDirs when no listed directory turned out to be writable.
	// Callers that prepend the empty result end up with a path relative to the working directory.
	if (!writeDirIndex) {
		LOG_L(L_ERROR, "[DataDirLocater::%s] called before DataDirLocater::LocateDataDirs()", "GetWriteDirPath");
		return "";
	}
	return dataDirs[*writeDirIndex].path;
}

std::vector<std::string> DataDirLocater::GetDataDirPaths() const
{
	std::vector<std::string> paths;
	for (const DataDir& dataDir : dataDirs)
		paths.push_back(dataDir.path);
	return paths;
}

std::vector<std::string> DataDirLocater::GetDataDirRoots() const
{
	std::vector<std::string> roots = {"base", "maps", "games", "packages"};
	// Unlike AddDir, this keeps empty pieces, so they become roots as well.
	for (const std::string& piece : SplitColonString(configHandler->GetString("TarnelDataRoot")))
		roots.push_back(piece);
	return roots;
}

bool DataDirLocater::CreateCacheDir(const std::string& dir)
{
	// The directory has to exist before the tag file can be opened inside it; the result is true
	// only if both steps succeed.
	if (!FileSystem::CreateDirectory(dir))
		return false;
	return CacheDir::SetCacheDir(dir, true, CacheDir::defaultAdditionalText, false);
}
