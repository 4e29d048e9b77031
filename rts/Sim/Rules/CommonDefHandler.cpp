/*
 * Keeps one process-wide vector of sound entries, to which each sound set refers by a range of
 * indices.
 */
#include "Sim/Rules/CommonDefHandler.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<GuiSoundSetData> soundSetData;
} // namespace

void CommonDefHandler::InitStatic()
{
	soundSetData.clear();
	soundSetData.reserve(4096);
	soundSetData.push_back({"", 0.0f});
}

void CommonDefHandler::KillStatic()
{
	LOG_L(L_INFO, "[CommonDefHandler::%s] %u sound-set data items added", "KillStatic",
	      static_cast<unsigned>(soundSetData.size()));
}

void CommonDefHandler::AddSoundSetData(GuiSoundSet& set, const std::string& name, float volume)
{
	// Taken before the push, so the first name after InitStatic gets 1. firstIndex can only move
	// down, while lastIndex becomes the newest entry.
	const uint64_t index = soundSetData.size();
	set.firstIndex = std::min(set.firstIndex, index);
	set.lastIndex = index;
	soundSetData.push_back({name, volume});
}

GuiSoundSetData& CommonDefHandler::GetSoundSetData(size_t index)
{
	return soundSetData.at(index);
}

size_t CommonDefHandler::SoundSetDataCount()
{
	return soundSetData.size();
}
