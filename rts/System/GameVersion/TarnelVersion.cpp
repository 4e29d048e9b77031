/*
 * Keeps the version pieces as compile-time constants and hands each out as a long-lived string.
 * Get joins the number pieces through their accessors, GetSync copies a separate literal, and
 * GetFull extends that literal with the additional text. The compiler and library texts come from
 * predefined macros, so they describe the toolchain that compiled this source.
 */
#include "System/GameVersion/TarnelVersion.h"

#include <string_view>

namespace {
// SyncVersion repeats these pieces, so a change to one must be made there too, or Get and GetSync
// disagree.
constexpr std::string_view Major = "2026";
constexpr std::string_view Minor = "07";
constexpr std::string_view PatchSet = "01";
constexpr std::string_view Commits = "102";
constexpr std::string_view Hash = "6e5c5a0";
constexpr std::string_view Branch = "macos/renderer-diagnostics";
// Spelled out rather than composed: it is the text peers compare byte for byte.
constexpr std::string_view SyncVersion = "2026.07.01-102-g6e5c5a0 macos/renderer-diagnostics";

#ifdef TARNEL_HEADLESS_MAROVINE
// Both GetAdditional and IsMarovine follow this one constant, so they cannot contradict each
// other.
constexpr bool HeadlessMarovine = true;
#else
constexpr bool HeadlessMarovine = false;
#endif

#define TARNEL_STRINGIFY_(x) #x
// The second level lets the argument expand before it is quoted: with __GNUC__ defined as 13 it
// gives 13, not the macro's name.
#define TARNEL_STRINGIFY(x) TARNEL_STRINGIFY_(x)

// Clang is tested first because it usually defines __GNUC__ too and would otherwise be reported as
// gcc.
std::string CompilerText()
{
#if defined(__clang__)
	return "clang-" TARNEL_STRINGIFY(__clang_major__) "." TARNEL_STRINGIFY(__clang_minor__) "." TARNEL_STRINGIFY(
	    __clang_patchlevel__);
#elif defined(__GNUC__)
	return "gcc-" TARNEL_STRINGIFY(__GNUC__) "." TARNEL_STRINGIFY(__GNUC_MINOR__) "." TARNEL_STRINGIFY(
	    __GNUC_PATCHLEVEL__);
#else
	return "unknown-0.0.0";
#endif
}

std::string BuildEnvironmentText()
{
#if defined(__clang__)
	std::string text = "clang";
#elif defined(__GNUC__)
	std::string text = "gcc";
#else
	std::string text = "unknown";
#endif
#if defined(__GLIBCXX__)
	// The library's own headers define this macro, so a standard header must be included before
	// the test.
	text += " libstdc++ version " TARNEL_STRINGIFY(__GLIBCXX__);
#elif defined(_LIBCPP_VERSION)
	text += " libc++ version " TARNEL_STRINGIFY(_LIBCPP_VERSION);
#endif
	return text;
}
} // namespace

namespace TarnelVersion {
// Every text is built once and never destroyed: crash reports, the watchdog's
// reports and detached threads read them until the process is gone.
const std::string& GetMajor()
{
	static const std::string& text = *new std::string(Major);
	return text;
}

const std::string& GetMinor()
{
	static const std::string& text = *new std::string(Minor);
	return text;
}

const std::string& GetPatchSet()
{
	static const std::string& text = *new std::string(PatchSet);
	return text;
}

const std::string& GetCommits()
{
	static const std::string& text = *new std::string(Commits);
	return text;
}

const std::string& GetHash()
{
	static const std::string& text = *new std::string(Hash);
	return text;
}

const std::string& GetBranch()
{
	static const std::string& text = *new std::string(Branch);
	return text;
}

const std::string& GetCompiler()
{
	static const std::string& text = *new std::string(CompilerText());
	return text;
}

const std::string& GetBuildEnvironment()
{
	static const std::string& text = *new std::string(BuildEnvironmentText());
	return text;
}

const std::string& GetAdditional()
{
	static const std::string& text = *new std::string(HeadlessMarovine ? "Headless Marovine" : "");
	return text;
}

const std::string& Get()
{
	// The constants above give 2026.07.01-102.
	static const std::string& text =
	    *new std::string(GetMajor() + "." + GetMinor() + "." + GetPatchSet() + "-" + GetCommits());
	return text;
}

const std::string& GetSync()
{
	static const std::string& text = *new std::string(SyncVersion);
	return text;
}

const std::string& GetFull()
{
	// Without additional text this equals GetSync; a headless build appends " (Headless
	// Marovine)".
	static const std::string& text =
	    *new std::string(GetAdditional().empty() ? GetSync() : GetSync() + " (" + GetAdditional() + ")");
	return text;
}

bool IsRelease()
{
	return false;
}

bool IsMarovine()
{
	return HeadlessMarovine;
}
} // namespace TarnelVersion
