// The sound system's definitions and items: parsing "gamedata/sounds.lua" and
// files of its format, making items from definitions, loading sound files into
// shared buffers.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/FileSystem/FileHandler.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/Sound.h"
#include "Sound/SoundBuffer.h"

#include <mutex>

namespace {
constexpr size_t FileBufferCapacity = 1024 * 1024;
}

// Holds soundMutex throughout, because MakeItemFromDef and LoadSoundBuffer change the shared item
// tables and the file buffer without locking themselves. Returns false only when the file or its
// SoundItems table is unusable; a single bad entry is skipped.
bool CSound::LoadSoundDefsImpl(LuaParser* parser)
{
	const std::scoped_lock lock(soundMutex);
	const std::string& fileName = parser->GetFileName();

	parser->Execute();
	if (!parser->IsValid()) {
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] could not load %s: %s", "LoadSoundDefsImpl", fileName.c_str(),
		       parser->GetErrorLog().c_str());
		return false;
	}
	const LuaTable soundRoot = parser->GetRoot();
	const LuaTable soundItemTable = soundRoot.SubTable("SoundItems");
	if (!soundItemTable.IsValid()) {
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] could not parse SoundItems table in %s", "LoadSoundDefsImpl",
		       fileName.c_str());
		return false;
	}

	std::vector<std::string> keys;
	soundItemTable.GetKeys(keys);
	for (const std::string& name : keys) {
		const LuaTable entry = soundItemTable.SubTable(name);
		DefinitionMap def;
		entry.GetMap(def);
		def["name"] = name;

		// This entry is a set of defaults and not a sound, so it is kept apart and never becomes
		// an item. Its name and file are dropped because they would not suit other sounds.
		if (name == "default") {
			defaultItemNameMap = def;
			defaultItemNameMap.erase("name");
			defaultItemNameMap.erase("file");
			continue;
		}
		if (soundItemDefsMap.find(name) != soundItemDefsMap.end())
			LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] sound %s overwrites %s", "LoadSoundDefsImpl", fileName.c_str(),
			       name.c_str());
		if (!entry.KeyExists("file")) {
			LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] sound %s is missing file tag (ignoring)", "LoadSoundDefsImpl",
			       name.c_str());
			continue;
		}
		// A later definition of the same name replaces the earlier one, while one without a file
		// was skipped above and leaves the earlier in place.
		soundItemDefsMap[name] = def;
		if (entry.KeyExists("preload"))
			MakeItemFromDef(soundItemDefsMap[name]);
	}

	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[%s] parsed %i sounds from %s", "LoadSoundDefsImpl",
	       static_cast<int>(keys.size()), fileName.c_str());
	return true;
}

// Returns the new item's ID, or 0 when there is no file or it cannot be loaded.
int CSound::MakeItemFromDef(const DefinitionMap& itemDef)
{
	const auto file = itemDef.find("file");
	if (file == itemDef.end())
		return 0;
	const size_t bufferID = LoadSoundBuffer(file->second);
	if (bufferID == 0)
		return 0;

	// The ID is the item's index. Index 0 belongs to the placeholder, which is what lets 0 stand
	// for no item. Making a name again appends a new item and points soundMap at it; the old item
	// keeps its ID.
	const int id = static_cast<int>(soundItems.size());
	soundItems.emplace_back(static_cast<size_t>(id), bufferID, itemDef);
	soundMap[soundItems.back().Name()] = id;
	return id;
}

// Each path is loaded at most once: a known buffer is returned at once, and a path in failureSet
// is refused without touching the disk or logging again.
size_t CSound::LoadSoundBuffer(const std::string& path)
{
	if (const size_t existing = SoundBuffer::GetId(path); existing != 0)
		return existing;
	if (failureSet.find(path) != failureSet.end())
		return 0;

	CFileHandler file(path, "rMmeb");
	if (!file.FileExists()) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[%s] unable to open audio file \"%s\"", "LoadSoundBuffer", path.c_str());
		failureSet.insert(path);
		return 0;
	}

	// One buffer is reused for all files; clearing it first means that a growing reserve has no
	// old contents to copy.
	fileBuffer.clear();
	fileBuffer.reserve(FileBufferCapacity);
	fileBuffer.resize(static_cast<size_t>(file.FileSize()));
	if (!fileBuffer.empty())
		fileBuffer.resize(static_cast<size_t>(std::max<int64_t>(0, file.Read(fileBuffer.data(), file.FileSize()))));

	SoundBuffer buffer;
	const std::string ext = file.GetFileExt();
	// The first letter decides, so ogg goes to Vorbis, wav to WAV and mp3 to MP3. An unknown or
	// empty extension loads nothing and is caught by the length test below.
	switch (ext.empty() ? '\0' : ext[0]) {
	case 'o':
		buffer.LoadVorbis(path, fileBuffer);
		break;
	case 'w':
		buffer.LoadWAV(path, fileBuffer);
		break;
	case 'm':
		buffer.LoadMp3(path, fileBuffer);
		break;
	default:
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] unknown audio format \"%s\"", "LoadSoundBuffer", ext.c_str());
		break;
	}
	CheckError("[Sound::LoadSoundBuffer]");

	// Written as a negated comparison so that a NaN length fails too.
	if (!(buffer.GetLength() > 0.0f)) {
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[%s] failed to load file \"%s\"", "LoadSoundBuffer", path.c_str());
		failureSet.insert(path);
		buffer.Release();
		return 0;
	}
	return SoundBuffer::Insert(std::move(buffer));
}
