// The program's one FreeType library and the font-configuration database it
// builds for itself (fallback fonts for code points a face lacks), and the
// faces opened from font files read through the VFS: one face per (file,
// size), one copy of a file's bytes however many faces read it. Faces are
// opened under the font lock (CFontTexture::sync). Unsynced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct _FcConfig;
struct _FcFontSet;
struct _FcPattern;

/// The bytes of one font file, shared by every face opened from it (FreeType reads the face from them).
struct FontFileBytes {
	std::vector<std::uint8_t> bytes;
	const std::uint8_t* data() const { return bytes.data(); }
};

struct FontFace {
	FontFace(FT_FaceRec_* ftFace, std::shared_ptr<FontFileBytes> mem) : face(ftFace), memory(std::move(mem)) {}
	~FontFace();
	FontFace(const FontFace&) = delete;
	FontFace& operator=(const FontFace&) = delete;
	operator FT_FaceRec_*() const { return face; }

	FT_FaceRec_* face;
	std::shared_ptr<FontFileBytes> memory;
};

class FtLibraryHandler {
public:
	FtLibraryHandler();
	~FtLibraryHandler();
	FtLibraryHandler(const FtLibraryHandler&) = delete;
	FtLibraryHandler& operator=(const FtLibraryHandler&) = delete;

	/// With console set, messages go to standard output instead of the log.
	bool InitFontconfig(bool console);

	/// Both create the singleton first when there is none.
	static FT_LibraryRec_* GetLibrary();
	static _FcConfig* GetFCConfig();
	/// FreeType's text for an error code, "Unknown error" for one it does not list.
	static std::string GetFTError(int error);

	static inline std::unique_ptr<FtLibraryHandler> singleton;

	_FcConfig* config = nullptr;
	FT_LibraryRec_* lib = nullptr;
	_FcFontSet* gameFontSet = nullptr;
	_FcPattern* basePattern = nullptr;
	bool useSystemFonts = true;
	bool searchAttributes = true;
	bool applySubstitutions = true;

private:
	void DestroyFontconfig();
};

class FtLibraryHandlerProxy {
public:
	static void InitFtLibrary();
	/// True when the font configuration is ready; the singleton must exist.
	static bool InitFontconfig(bool console);
};

/// A new face over the file's (shared) bytes; the name is retried under "fonts/". Throws content_error.
std::shared_ptr<FontFace> LoadFontFace(const std::string& fontFile);
/// The shared face of (file, size), sized and with the Unicode map selected. Throws content_error.
std::shared_ptr<FontFace> GetRenderFontFace(const std::string& fontFile, int size);
/// Drops every pinned fallback face.
void ClearPinnedFonts();
/// The text "family-style-numGlyphs" by which a glyph search tells faces apart.
std::string GetFaceKey(const FontFace& face);

/// Marks a fallback face as recently used; at most CFontTexture::maxPinnedFonts stay pinned.
void PinFontFace(const std::shared_ptr<FontFace>& face, const std::string& filename, int size);
/// A game fallback font, searched before the system fonts; false when it cannot be used.
bool AddGameFallbackFont(const std::string& fontFile);
void ClearGameFallbackFonts();
/// A face with some of the code points that is none of checkedFaces, pinned; null when there is none.
std::shared_ptr<FontFace> FindFallbackFace(const std::vector<char32_t>& characters, const FontFace& mainFace,
                                           int fontSize, const std::vector<std::string>& checkedFaces);
