// The document library reads every file (documents, sheets, fonts, images,
// SVG sources) through the engine's virtual file system: data directories
// first, then the game's, map's, menu's and base archives. Owned by the
// document backend; main thread only. Unsynced.
#pragma once

#include "lib/uidoc/FileInterface.h"

class VFSFileInterface : public Rml::FileInterface {
public:
	Rml::FileHandle Open(const Rml::String& path) override;
	void Close(Rml::FileHandle file) override;
	size_t Read(void* buffer, size_t size, Rml::FileHandle file) override;
	bool Seek(Rml::FileHandle file, long offset, int origin) override;
	size_t Tell(Rml::FileHandle file) override;
};
