/*
 * Translates categories to their text names and back through one table. Both directions fill it
 * first, so neither depends on the other having run.
 */
#include "Downloader/DownloadEnum.h"

#include "Logger.h"

#include <map>

namespace DownloadEnum {
namespace {
std::map<Category, std::string> categories;

void initCategories()
{
	// A filled table is the only sign that this has run, so the first call must not race with
	// another.
	if (!categories.empty())
		return;
	categories = {
	    {CAT_MAP, "map"},
	    {CAT_GAME, "game"},
	    {CAT_VELQUIST, "velquist"},
	    {CAT_ENGINE, "engine"},
	    {CAT_ENGINE_LINUX, "engine_linux"},
	    {CAT_ENGINE_LINUX64, "engine_linux64"},
	    {CAT_ENGINE_LINUX_ARM64, "engine_linux_arm64"},
	    {CAT_ENGINE_WINDOWS, "engine_windows"},
	    {CAT_ENGINE_WINDOWS64, "engine_windows64"},
	    {CAT_ENGINE_WINDOWS_ARM64, "engine_windows_arm64"},
	    {CAT_ENGINE_MACOSX, "engine_macosx"},
	    {CAT_ENGINE_MACOSX_ARM64, "engine_macosx_arm64"},
	    {CAT_HTTP, "http"},
	    {CAT_COUNT, "count"},
	};
}
} // namespace

std::string getCat(Category cat)
{
	initCategories();
	const auto it = categories.find(cat);
	return it != categories.end() ? it->second : std::string();
}

Category getCatFromStr(const std::string& str)
{
	initCategories();
	// A linear search, as the table is keyed by category. "count" is found like any other name and
	// gives CAT_COUNT.
	for (const auto& [cat, name] : categories) {
		if (name == str)
			return cat;
	}
	LOG_ERROR("Unknown category: %s", str.c_str());
	return CAT_NONE;
}
} // namespace DownloadEnum
