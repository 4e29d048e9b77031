/*
 * Opens font files as FreeType faces and finds replacement faces through fontconfig. LoadFontFace
 * reads the bytes, GetRenderFontFace adds size and charmap and caches the result, and
 * FindFallbackFace walks sorted candidates, opens them through GetRenderFontFace and pins the one
 * it returns. The caches hold weak pointers, so a face lives only while a pin or a user holds it.
 * The library handler is created on first use, but fontconfig needs its own InitFontconfig call;
 * while its config is null, fallback searches find nothing.
 */
#include "Rendering/Fonts/FtLibraryHandler.h"

#include "Rendering/Fonts/FontTexture.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/TimeProfiler.h"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

LOG_REGISTER_SECTION_GLOBAL("Font")
#define LOG_FONT(level, ...) LOG_SL("Font", level, __VA_ARGS__)

CONFIG(bool, UseFontConfigLib)
    .defaultValue(true)
    .description("Whether the system fontconfig library (if present and enabled at compile-time) should be used for "
                 "handling fonts.");
CONFIG(bool, UseFontConfigSystemFonts)
    .defaultValue(true)
    .description("Whether the system fonts will be searched by fontconfig.");
CONFIG(bool, FontConfigSearchAttributes)
    .defaultValue(true)
    .description("Whether the font characteristics will used to refine the search by fontconfig. Results in better "
                 "glyph matches in some cases, but has a nontrivial performance cost.");
CONFIG(bool, FontConfigApplySubstitutions)
    .defaultValue(true)
    .description("[EXPERIMENTAL] In case it's disabled FcConfigSubstitute is not getting called, this might break "
                 "non-ASCII font rendering.");

CONFIG(int, MaxFontTries)
    .defaultValue(5)
    .description("Represents the maximum number of attempts to search for a glyph replacement using the FontConfig "
                 "library (lower = foreign glyphs may fail to render, higher = searching for foreign glyphs can lag "
                 "the game).");
CONFIG(int, MaxPinnedFonts)
    .defaultValue(10)
    .description("Maximum number of fonts to pin to cache. Increasing this will eventually use more memory, but can "
                 "alleviate processing spikes when rendering new glyphs.");

namespace {
struct FtError {
	int code;
	const char* text;
};

// FreeType's own list of its error codes, expanded from its header
#undef FTERRORS_H_
// FreeType's header calls these macros once per error, so each error becomes one row of value and
// text. The include guard is undefined above because the header may already have been read, and it
// would then expand to nothing.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
constexpr FtError errorTable[] =
#include FT_ERRORS_H
    ;

using FaceKey = std::pair<std::string, int>;
// Mixes the size into the path's hash so that one file at several sizes spreads over buckets. The
// product is unsigned and may wrap.
struct FaceKeyHash {
	std::size_t operator()(const FaceKey& k) const
	{
		return std::hash<std::string>()(k.first) ^ (k.second * 0x9E3779B9u);
	}
};

// A strong reference that keeps a replacement face open between uses; lastUse is in milliseconds
// and decides which pin goes first.
struct TimestampedFont {
	std::shared_ptr<FontFace> face;
	float lastUse;
};

// Bytes by resolved path, shared by all faces of one file. An expired entry stays as an empty
// pointer until the next load of that path replaces it.
std::unordered_map<std::string, std::weak_ptr<FontFileBytes>> fontMemCache;
std::unordered_map<FaceKey, std::weak_ptr<FontFace>, FaceKeyHash> fontFaceCache;
// Files that failed to open at a given size. The presence of the key is what counts, and nothing
// removes it, so such a file is not tried again while the program runs.
std::unordered_map<FaceKey, bool, FaceKeyHash> invalidFonts;
// ordered, so that ties between equal times resolve the same way on every run
std::map<FaceKey, TimestampedFont> pinnedRecentFonts;

constexpr const char* CacheDirConfig = "<fontconfig><cachedir>fontcache</cachedir></fontconfig>";

/// Logs at the level, or prints with a line feed while logging does not exist yet.
void Report(bool console, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Report(bool console, int level, const char* fmt, ...)
{
	char buf[1024];
	va_list ap;
	va_start(ap, fmt);
	// Text beyond 1023 characters is cut off.
	std::vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	if (console) {
		std::cout << buf << std::endl;
		return;
	}
	// The finished text goes in as an argument, not as the format, so a percent sign in a path or
	// error message is not interpreted a second time.
	log_frontend_record(level, "Font", "%s", buf);
}
} // namespace

// Must run while the FreeType library still exists, since closing the library frees its faces as
// well.
FontFace::~FontFace()
{
	if (face != nullptr)
		FT_Done_Face(face);
}

std::string FtLibraryHandler::GetFTError(int error)
{
	for (const FtError& e : errorTable) {
		if (e.code == error)
			return e.text;
	}
	return "Unknown error";
}

FtLibraryHandler::FtLibraryHandler()
{
	// A throw here leaves the singleton null, so the next InitFtLibrary call tries again.
	if (const FT_Error err = FT_Init_FreeType(&lib); err != 0) {
		FT_Int major = 0, minor = 0, patch = 0;
		FT_Library_Version(lib, &major, &minor, &patch);
		throw std::runtime_error(fmt::format("[{}] FT_Init_FreeType failure (version {}.{}.{}) \"{}\"",
		                                     "FtLibraryHandler", major, minor, patch, GetFTError(err)));
	}
}

FtLibraryHandler::~FtLibraryHandler()
{
	// no pinned face may outlive the library
	pinnedRecentFonts.clear();
	FT_Done_FreeType(lib);
	DestroyFontconfig();
}

void FtLibraryHandler::DestroyFontconfig()
{
	// The font set and base pattern are created only once a config exists, so a null config means
	// there is nothing to free. Resetting all three pointers below lets this run twice.
	if (config == nullptr)
		return;
	FcConfigDestroy(config);
	if (gameFontSet != nullptr)
		FcFontSetDestroy(gameFontSet);
	if (basePattern != nullptr)
		FcPatternDestroy(basePattern);
	config = nullptr;
	gameFontSet = nullptr;
	basePattern = nullptr;
}

// Builds the fontconfig state, and can be called again to rebuild it. Returns false when the
// setting forbids fontconfig, which leaves earlier state as it was, or when building fonts or
// adding the font directory fails, which leaves config null. With console set, messages go to
// standard output instead of the log.
bool FtLibraryHandler::InitFontconfig(bool console)
{
	if (configHandler != nullptr && !configHandler->Get<bool>("UseFontConfigLib"))
		return false;

	const std::string timerName =
	    fmt::format("{}::FontConfigInit (version {}.{}.{})", "InitFontconfig", FC_MAJOR, FC_MINOR, FC_REVISION);
	ScopedOnceTimer timer(timerName, "[%s][%s] %ims");

	// Before the settings exist, the three switches keep the values they already have.
	if (configHandler != nullptr) {
		useSystemFonts = configHandler->Get<bool>("UseFontConfigSystemFonts");
		searchAttributes = configHandler->Get<bool>("FontConfigSearchAttributes");
		applySubstitutions = configHandler->Get<bool>("FontConfigApplySubstitutions");
	}
	const std::string prefix = fmt::format("[{}] Fontconfig(version {}.{}.{}) failed to initialize", "InitFontconfig",
	                                       FC_MAJOR, FC_MINOR, FC_REVISION);
	DestroyFontconfig();

	FcConfigEnableHome(FcFalse);
	config = FcConfigCreate();
	if (FcConfigParseAndLoad(config, nullptr, FcTrue)) {
		// The cache directory has to be known before FcConfigBuildFonts scans the fonts, as the
		// scan reads and writes its caches there.
		FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(CacheDirConfig), FcTrue);
		Report(console, LOG_LEVEL_NOTICE, "[%s] Using Fontconfig light init", "InitFontconfig");
		if (!FcConfigBuildFonts(config)) {
			Report(console, LOG_LEVEL_ERROR, "%s fonts", prefix.c_str());
			FcConfigDestroy(config);
			config = nullptr;
			return false;
		}
	} else if (FcConfig* full = FcInitLoadConfigAndFonts(); full != nullptr) {
		// The full init returns a config of its own with fonts already built, so the empty one is
		// released and no build call follows.
		FcConfigDestroy(config);
		config = full;
		FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(CacheDirConfig), FcTrue);
	} else {
		// The empty config is kept rather than dropped, so GetFCConfig stays non-null and
		// game-supplied fonts can still be added and searched.
		Report(console, LOG_LEVEL_NOTICE, "%s config and fonts. No system fallbacks will be available", prefix.c_str());
	}

	// Created before the directory is added, so that DestroyFontconfig can clean up everything if
	// that step fails. From here on, a non-null config implies that both pointers were set up.
	gameFontSet = FcFontSetCreate();
	basePattern = FcPatternCreate();

	if (!FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>("fonts"))) {
		Report(console, LOG_LEVEL_ERROR, "%s font dir", prefix.c_str());
		DestroyFontconfig();
		return false;
	}

	if (FcStrList* dirs = FcConfigGetCacheDirs(config); dirs != nullptr) {
		while (const FcChar8* dir = FcStrListNext(dirs))
			Report(console, LOG_LEVEL_NOTICE, "[%s] Using Fontconfig cache dir \"%s\"", "InitFontconfig",
			       reinterpret_cast<const char*>(dir));
		FcStrListDone(dirs);
	}
	return true;
}

FT_LibraryRec_* FtLibraryHandler::GetLibrary()
{
	FtLibraryHandlerProxy::InitFtLibrary();
	return singleton->lib;
}

// Creates the handler if needed, but not the config: callers must expect null until InitFontconfig
// has succeeded.
_FcConfig* FtLibraryHandler::GetFCConfig()
{
	FtLibraryHandlerProxy::InitFtLibrary();
	return singleton->config;
}

void FtLibraryHandlerProxy::InitFtLibrary()
{
	if (FtLibraryHandler::singleton == nullptr)
		FtLibraryHandler::singleton = std::make_unique<FtLibraryHandler>();
}

// Uses the singleton without creating it, so InitFtLibrary must have run before.
bool FtLibraryHandlerProxy::InitFontconfig(bool console)
{
	return FtLibraryHandler::singleton->InitFontconfig(console);
}

// Opens a face without setting a size. The name is tried as given and then below fonts/, so
// "a.ttf" can resolve to "fonts/a.ttf", while a name that already starts with "fonts/" is not
// prefixed again. Throws content_error when the file is missing or FreeType rejects it.
std::shared_ptr<FontFace> LoadFontFace(const std::string& fontFile)
{
	std::scoped_lock lock(CFontTexture::sync);

	std::string path = fontFile;
	auto handler = std::make_unique<CFileHandler>(path, "rMmeb");
	if (!handler->FileExists() && path.rfind("fonts/", 0) != 0) {
		path = "fonts/" + fontFile;
		handler = std::make_unique<CFileHandler>(path, "rMmeb");
	}
	if (!handler->FileExists())
		throw content_error("Couldn't find font '" + fontFile + "'.");

	std::shared_ptr<FontFileBytes> mem = fontMemCache[path].lock();
	if (mem == nullptr) {
		mem = std::make_shared<FontFileBytes>();
		mem->bytes.resize(static_cast<std::size_t>(handler->FileSize()));
		if (!mem->bytes.empty()) {
			const auto got = handler->Read(mem->bytes.data(), static_cast<std::int64_t>(mem->bytes.size()));
			// A short read shrinks the buffer to what arrived, and a negative result counts as 0,
			// so FreeType is never told of bytes that were not read.
			mem->bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
		}
		fontMemCache[path] = mem;
	}

	FT_Face face = nullptr;
	const FT_Error err = FT_New_Memory_Face(FtLibraryHandler::GetLibrary(), mem->data(),
	                                        static_cast<FT_Long>(mem->bytes.size()), 0, &face);
	if (err != 0)
		throw content_error(fmt::format("FT_New_Face failed: {}", FtLibraryHandler::GetFTError(err)));
	// FreeType does not copy a memory font but keeps reading from the buffer, so the face object
	// shares ownership of the bytes.
	return std::make_shared<FontFace>(face, std::move(mem));
}

// Returns a face ready for rendering, shared by everyone who asks for the same name and size. The
// pixel size is state inside the FreeType face, so each size needs its own face, although the
// file's bytes are shared through fontMemCache.
std::shared_ptr<FontFace> GetRenderFontFace(const std::string& fontFile, int size)
{
	std::scoped_lock lock(CFontTexture::sync);

	const FaceKey key(fontFile, size);
	if (auto cached = fontFaceCache[key].lock(); cached != nullptr)
		return cached;

	std::shared_ptr<FontFace> face = LoadFontFace(fontFile);
	FT_Face ft = *face;
	FT_UInt pixelSize = static_cast<FT_UInt>(std::max(size, 0));
	// A face with only fixed strikes accepts just their sizes, so the first strike replaces the
	// requested size. y_ppem counts 64ths of a pixel: 6976 gives 109. The cache key still holds
	// the requested size.
	if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0)
		pixelSize = static_cast<FT_UInt>(ft->available_sizes[0].y_ppem / 64);
	if (const FT_Error err = FT_Set_Pixel_Sizes(ft, 0, pixelSize); err != 0)
		throw content_error(fmt::format("FT_Set_Pixel_Sizes failed: {}", FtLibraryHandler::GetFTError(err)));
	// FT_Get_Char_Index is called with Unicode code points, so a face without a Unicode charmap is
	// unusable here and is rejected.
	if (const FT_Error err = FT_Select_Charmap(ft, FT_ENCODING_UNICODE); err != 0)
		throw content_error(fmt::format("FT_Select_Charmap failed: {}", FtLibraryHandler::GetFTError(err)));

	// Stored only after size and charmap are set; after a throw the key keeps an empty pointer,
	// and the next request loads again.
	fontFaceCache[key] = face;
	return face;
}

// Drops only the pins' references; a face that a glyph record still holds stays open.
void ClearPinnedFonts()
{
	pinnedRecentFonts.clear();
}

// Identifies a face by its content rather than its path, so the same font installed twice counts
// as already checked. Missing names become empty: a face with 250 glyphs and no names gives
// "--250".
std::string GetFaceKey(const FontFace& face)
{
	const FT_Face ft = face;
	return fmt::format("{}-{}-{}", ft->family_name != nullptr ? ft->family_name : "",
	                   ft->style_name != nullptr ? ft->style_name : "", ft->num_glyphs);
}

// Keeps the face open as one of the recently used ones. A key that is already pinned only gets a
// new time.
void PinFontFace(const std::shared_ptr<FontFace>& face, const std::string& filename, int size)
{
	const FaceKey key(filename, size);
	const float now = tarnel_time::GetTime().ToMilliSecsf();
	if (const auto it = pinnedRecentFonts.find(key); it != pinnedRecentFonts.end()) {
		it->second.lastUse = now;
		return;
	}
	// At most one pin is removed per call. With maxPinnedFonts 10, an eleventh font replaces the
	// oldest; with a limit of 0 the empty check still lets one in, so one font stays pinned.
	if (static_cast<int>(pinnedRecentFonts.size()) >= CFontTexture::maxPinnedFonts && !pinnedRecentFonts.empty()) {
		auto oldest = pinnedRecentFonts.begin();
		for (auto it = pinnedRecentFonts.begin(); it != pinnedRecentFonts.end(); ++it) {
			// On equal times the later key wins: for times 5, 3, 3 in key order, the third is
			// removed.
			if (it->second.lastUse <= oldest->second.lastUse)
				oldest = it;
		}
		pinnedRecentFonts.erase(oldest);
	}
	pinnedRecentFonts.emplace(key, TimestampedFont{face, now});
}

// Adds a font to the set that FindFallbackFace searches first. Adding the same file name again
// succeeds without a second entry.
bool AddGameFallbackFont(const std::string& fontFile)
{
	FtLibraryHandler* handler =
	    (FtLibraryHandler::GetFCConfig() != nullptr) ? FtLibraryHandler::singleton.get() : nullptr;
	if (handler == nullptr)
		return false;

	for (int i = 0; i < handler->gameFontSet->nfont; ++i) {
		FcChar8* file = nullptr;
		if (FcPatternGetString(handler->gameFontSet->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
		    fontFile == reinterpret_cast<const char*>(file))
			return true;
	}

	std::shared_ptr<FontFace> face;
	try {
		face = LoadFontFace(fontFile);
	} catch (const content_error& e) {
		LOG_FONT(L_ERROR, "[%s] \"%s\": %s", "AddFallbackFont", fontFile.c_str(), e.what());
		return false;
	}

	// The file name is stored in the pattern as FC_FILE; the duplicate check above compares it,
	// and the fallback search later opens the font by it. The face itself is needed only for this
	// query.
	FcPattern* pattern =
	    FcFreeTypeQueryFace(face->face, reinterpret_cast<const FcChar8*>(fontFile.c_str()), 0, nullptr);
	// On success the set owns the pattern, so it is destroyed here only when it was not added.
	if (pattern == nullptr || !FcFontSetAdd(handler->gameFontSet, pattern)) {
		if (pattern != nullptr)
			FcPatternDestroy(pattern);
		LOG_FONT(L_WARNING, "[%s] could not add pattern for %s", "AddFallbackFont", fontFile.c_str());
		return false;
	}
	FcChar8* family = nullptr;
	if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch) {
		LOG_FONT(L_WARNING, "[%s] could not add priority for %s", "AddFallbackFont", fontFile.c_str());
		return false;
	}
	// Every search pattern starts as a copy of basePattern, so this family is preferred from now
	// on, in the order in which fonts were added.
	FcPatternAddString(handler->basePattern, FC_FAMILY, family);
	CFontTexture::needsClearGlyphs = true;
	return true;
}

void ClearGameFallbackFonts()
{
	pinnedRecentFonts.clear();
	if (FtLibraryHandler::GetFCConfig() == nullptr)
		return;
	FtLibraryHandler& handler = *FtLibraryHandler::singleton;
	// Both objects are replaced rather than left null, because the add and search functions use
	// them without a check whenever a config exists.
	FcPatternDestroy(handler.basePattern);
	FcFontSetDestroy(handler.gameFontSet);
	handler.basePattern = FcPatternCreate();
	handler.gameFontSet = FcFontSetCreate();
	CFontTexture::needsClearGlyphs = true;
}

namespace {
/// The search pattern: the game fonts' families, the code points, and the main face's attributes.
FcPattern* MakeSearchPattern(const FtLibraryHandler& handler, FcCharSet* charSet, FT_Face mainFace, int fontSize)
{
	// Working on a duplicate keeps one search's code points and attributes out of the next. The
	// caller destroys the result.
	FcPattern* pattern = FcPatternDuplicate(handler.basePattern);
	FcValue antialias;
	antialias.type = FcTypeBool;
	antialias.u.b = FcTrue;
	FcPatternAddWeak(pattern, FC_ANTIALIAS, antialias, FcFalse);
	FcPatternAddCharSet(pattern, FC_CHARSET, charSet);
	FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
	FcPatternAddDouble(pattern, FC_SIZE, static_cast<double>(fontSize));

	// These values hold when attributes are not used or the face cannot be queried; a failed
	// single lookup also leaves its variable unchanged.
	int weight = 80;
	int slant = 0;
	FcBool outline = FcFalse;
	double pixelSize = 0.0;
	if (handler.searchAttributes) {
		FcBlanks* blanks = FcBlanksCreate();
		if (FcPattern* facePattern =
		        FcFreeTypeQueryFace(mainFace, reinterpret_cast<const FcChar8*>("not used"), 0, blanks);
		    facePattern != nullptr) {
			FcPatternGetInteger(facePattern, FC_WEIGHT, 0, &weight);
			FcPatternGetInteger(facePattern, FC_SLANT, 0, &slant);
			FcPatternGetBool(facePattern, FC_OUTLINE, 0, &outline);
			FcPatternGetDouble(facePattern, FC_PIXEL_SIZE, 0, &pixelSize);
			FcChar8* family = nullptr;
			if (FcPatternGetString(facePattern, FC_FAMILY, 0, &family) == FcResultMatch)
				FcPatternAddString(pattern, FC_FAMILY, family);
			FcPatternDestroy(facePattern);
		}
		FcBlanksDestroy(blanks);
	}
	FcPatternAddInteger(pattern, FC_WEIGHT, weight);
	FcPatternAddInteger(pattern, FC_SLANT, slant);
	FcPatternAddBool(pattern, FC_OUTLINE, outline);
	// 0 means that no pixel size was found, and it is then left out of the pattern.
	if (pixelSize > 0.0)
		FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
	return pattern;
}
} // namespace

// Returns the first candidate that covers at least one of the characters and was not checked
// before, or null. It need not cover them all: LoadWantedGlyphs calls for another face while code
// points remain. Game fonts are tried before system fonts.
std::shared_ptr<FontFace> FindFallbackFace(const std::vector<char32_t>& characters, const FontFace& mainFace,
                                           int fontSize, const std::vector<std::string>& checkedFaces)
{
	FcConfig* config = FtLibraryHandler::GetFCConfig();
	if (config == nullptr)
		return nullptr;
	const FtLibraryHandler& handler = *FtLibraryHandler::singleton;

	FcCharSet* charSet = FcCharSetCreate();
	for (const char32_t c : characters)
		FcCharSetAddChar(charSet, c);
	FcPattern* pattern = MakeSearchPattern(handler, charSet, mainFace.face, fontSize);

	FcDefaultSubstitute(pattern);
	std::shared_ptr<FontFace> found;
	if (handler.applySubstitutions && !FcConfigSubstitute(config, pattern, FcMatchPattern)) {
		FcPatternDestroy(pattern);
		FcCharSetDestroy(charSet);
		return nullptr;
	}

	// one candidate: open it unless it cannot help or failed before
	const auto tryFont = [&](FcPattern* font) -> bool {
		FcChar8* file = nullptr;
		FcCharSet* fontChars = nullptr;
		if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
			return false;
		if (FcPatternGetCharSet(font, FC_CHARSET, 0, &fontChars) != FcResultMatch)
			return false;
		// Coverage is tested from fontconfig's data before the file is opened, which spares
		// loading fonts that cannot help.
		if (FcCharSetIntersectCount(charSet, fontChars) == 0)
			return false;
		const FaceKey key(reinterpret_cast<const char*>(file), fontSize);
		if (invalidFonts.count(key) != 0)
			return false;
		std::shared_ptr<FontFace> face;
		try {
			face = GetRenderFontFace(key.first, fontSize);
		} catch (const content_error& e) {
			invalidFonts.emplace(key, true);
			LOG_FONT(L_WARNING, "[%s] \"%s\" (s = %d): %s", "GetFontForCharacters", key.first.c_str(), fontSize,
			         e.what());
			return false;
		}
		// This check needs the opened face, since its key comes from the names and glyph count. A
		// rejected face is closed again unless someone else holds it.
		if (std::find(checkedFaces.begin(), checkedFaces.end(), GetFaceKey(*face)) != checkedFaces.end())
			return false;
		// The face caches are weak, so the pin keeps this face open for later batches even when
		// the caller lets go of it.
		PinFontFace(face, key.first, fontSize);
		found = std::move(face);
		return true;
	};
	const auto walk = [&](FcFontSet* set) {
		for (int i = 0; set != nullptr && i < set->nfont && found == nullptr; ++i)
			tryFont(set->fonts[i]);
	};

	FcResult result = FcResultNoMatch;
	FcFontSet* sets[] = {handler.gameFontSet};
	// Trimming is off (FcFalse), so fonts whose characters are already covered by better matches
	// stay in the list. They are needed when tryFont turns those better matches down.
	FcFontSet* gameSorted = FcFontSetSort(config, sets, 1, pattern, FcFalse, nullptr, &result);
	if (gameSorted != nullptr && result == FcResultMatch)
		walk(gameSorted);
	// The sorted set is released even when the result was no match; the found face does not depend
	// on it.
	if (gameSorted != nullptr)
		FcFontSetDestroy(gameSorted);

	if (found == nullptr && handler.useSystemFonts) {
		FcFontSet* systemSorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
		if (systemSorted != nullptr && result == FcResultMatch)
			walk(systemSorted);
		if (systemSorted != nullptr)
			FcFontSetDestroy(systemSorted);
	}

	FcPatternDestroy(pattern);
	// Released last, because tryFont reads the character set throughout both walks.
	FcCharSetDestroy(charSet);
	return found;
}
