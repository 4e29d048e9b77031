// Writes the seeds of the saved-game programs from saves of the small save
// world, played a few frames (a builder building, a tank moving, one waiting, a
// shot in flight, a rock) and saved through the engine's own writers. The
// binary program on that world gets seeds that are edit lists of its genuine saves (SaveEdits.h):
// each save unedited, and the first one cut at each section's end and with a
// byte of each section inverted. The archive program gets the archive files,
// one on an untouched map and one after a crater.
// Usage: save_fuzz_seeds BINARY_DIR ARCHIVE_DIR
#include "../SmallSaveWorld.h"
#include "SaveEdits.h"

#include "Map/ReadMap.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "Interface/Save/LuaLoadSaveHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
bool Put(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	return static_cast<bool>(out);
}

/// The edit lists of the binary program.
bool BinarySeeds(const std::string& dir)
{
	bool ok = true;
	for (std::size_t i = 0; i < save_edits::NumBases; ++i)
		ok = Put(dir + "/save" + std::to_string(i), std::string(1, static_cast<char>(i))) && ok;
	const small_save_world::SSave save =
	    small_save_world::PlayAndSave(save_edits::Bases[0].pathFinder, save_edits::Bases[0].frames);
	small_save_world::Kill();
	std::size_t begin = 0;
	for (std::size_t s = 0; s < save.sections.size(); ++s) {
		const small_save_world::SSave::SSection& section = save.sections[s];
		const std::string name = std::to_string(s);
		if (section.end < save.stream.size())
			ok = Put(dir + "/cut" + name,
			         std::string(1, '\0') + save_edits::Edit(uint32_t(section.end), save_edits::Cut)) &&
			     ok;
		if (section.end > begin) {
			const std::size_t at = begin + (section.end - begin) / 2;
			const std::string inverted(1, static_cast<char>(~save.stream[at]));
			ok = Put(dir + "/inverted" + name,
			         std::string(1, '\0') + save_edits::Edit(uint32_t(at), save_edits::Overwrite, inverted)) &&
			     ok;
		}
		begin = section.end;
	}
	return ok;
}

bool ArchiveSave(const std::string& out, bool crater)
{
	small_save_world::Build(1);
	small_save_world::Populate();
	small_save_world::Frames(10);
	if (crater) {
		for (int z = 4; z < 10; ++z)
			for (int x = 6; x < 12; ++x)
				readMap->SetCornerHeightSynced(z * mapDims.mapxp1 + x, 2.0f + float(x - z));
	}
	CLuaLoadSaveHandler handler;
	const bool written = handler.SaveGame("Saves/seed.qlsf") == ESaveOutcome::Written;
	small_save_world::Kill();
	if (!written)
		return false;
	std::error_code ec;
	std::filesystem::copy_file(DataDirLocater::GetInstance()->GetWriteDirPath() + "Saves/seed.qlsf", out,
	                           std::filesystem::copy_options::overwrite_existing, ec);
	return !ec;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return 2;
	log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
	char dirTemplate[] = "/tmp/save_fuzz_seeds_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 1;
	const std::string dir = std::string(dirTemplate) + "/";
	ConfigHandler::InstantiateWithLocations({dir + "settings.cfg"}, false);
	DataDirLocater::GetInstance()->SetIsolationModeDir(dir);
	DataDirLocater::GetInstance()->LocateDataDirs();
	std::filesystem::create_directories(dir + "Saves");

	const std::string binary = argv[1];
	const std::string archive = argv[2];
	bool ok = BinarySeeds(binary);
	ok = ArchiveSave(archive + "/untouched.qlsf", false) && ok;
	ok = ArchiveSave(archive + "/cratered.qlsf", true) && ok;
	std::filesystem::remove_all(dirTemplate);
	if (!ok)
		std::fprintf(stderr, "save_fuzz_seeds: a seed could not be written\n");
	return ok ? 0 : 1;
}
