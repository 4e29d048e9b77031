#include "Sim/Rules/CommonDefHandler.h"

#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Sound/ISound.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
std::vector<GuiSoundSetData> soundSetData;
/// Extensions that mark a name as a direct file path.
constexpr std::array<const char*, 2> soundExts = {"wav", "ogg"};
constexpr const char* SoundFileModes = "rMmeb";
} // namespace

void CommonDefHandler::InitStatic()
{
	soundSetData.clear();
	soundSetData.reserve(4096);
	soundSetData.push_back({"", -1, 0.0f});
}

void CommonDefHandler::KillStatic()
{
	LOG_L(L_INFO, "[CommonDefHandler::%s] %u sound-set data items added", "KillStatic",
	      static_cast<unsigned>(soundSetData.size()));
}

void CommonDefHandler::AddSoundSetData(GuiSoundSet& set, const std::string& name, float volume)
{
	const uint64_t index = soundSetData.size();
	set.firstIndex = std::min(set.firstIndex, index);
	set.lastIndex = index;
	soundSetData.push_back({name, -1, volume});
}

GuiSoundSetData& CommonDefHandler::GetSoundSetData(size_t index)
{
	return soundSetData.at(index);
}

size_t CommonDefHandler::SoundSetDataCount()
{
	return soundSetData.size();
}

int CommonDefHandler::LoadSoundFile(const std::string& name)
{
	if (name.empty())
		return 0;

	ISound* sound = ISound::GetInstance();
	const std::string ext = FileSystem::GetExtensionLowerCase(name);
	const bool isFileName = std::find(soundExts.begin(), soundExts.end(), ext) != soundExts.end();
	if (isFileName && CFileHandler::FileExists(name, SoundFileModes))
		return sound->GetSoundId(name);

	// an item of the game's sound definitions
	if (sound->HasSoundItem(name))
		return sound->GetSoundId(name);

	std::string path = "sounds/" + name;
	if (ext.empty())
		path += ".wav";
	if (!CFileHandler::FileExists(path, SoundFileModes)) {
		LOG_L(L_WARNING, "[%s] could not load sound \"%s\" from {Unit,Weapon}Def", "LoadSoundFile", name.c_str());
		return 0;
	}
	return sound->GetSoundId(path);
}

int CommonDefHandler::GetSoundId(size_t index)
{
	GuiSoundSetData& entry = GetSoundSetData(index);
	if (entry.id == -1)
		entry.id = LoadSoundFile(entry.name);
	return entry.id;
}
