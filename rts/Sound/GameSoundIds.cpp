#include "Sound/GameSoundIds.h"

#include "Sim/Rules/CommonDefHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Sound/ISound.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
/// Extensions that mark a name as a direct file path.
constexpr std::array<const char*, 2> soundExts = {"wav", "ogg"};
constexpr const char* SoundFileModes = "rMmeb";

/// Per definition entry: the name it was resolved for, so that a list rebuilt for another
/// game never answers with an old id, and the id (-1 unresolved).
std::vector<std::pair<std::string, int>> definitionIds;
std::unordered_map<std::string, int> scriptIds;
} // namespace

namespace GameSoundIds {
int OfDefinitionName(const std::string& name)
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

int OfDefinitionEntry(std::size_t index)
{
	if (index >= CommonDefHandler::SoundSetDataCount())
		return 0;
	const std::string& name = CommonDefHandler::GetSoundSetData(index).name;
	if (definitionIds.size() <= index)
		definitionIds.resize(index + 1, {std::string(), -1});
	std::pair<std::string, int>& known = definitionIds[index];
	if (known.second == -1 || known.first != name)
		known = {name, OfDefinitionName(name)};
	return known.second;
}

int OfScriptName(const std::string& name)
{
	if (const auto it = scriptIds.find(name); it != scriptIds.end())
		return it->second;
	ISound* sound = ISound::GetInstance();
	const int id = sound->HasSoundItem(name) ? sound->GetSoundId(name) : sound->GetSoundId("sounds/" + name + ".wav");
	scriptIds.emplace(name, id);
	return id;
}

void Forget()
{
	definitionIds.clear();
	scriptIds.clear();
}
} // namespace GameSoundIds
