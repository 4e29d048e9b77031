#include "Sound/SoundItem.h"

#include "System/GlobalRNG.h"
#include "Sound/SoundBuffer.h"

#include <algorithm>
#include <sstream>

namespace {
// Private to the items, never seeded: the variations draw from nothing the game shares.
CGlobalRNG<PCG32, false, false> itemRNG;

/// Stream extraction of the given type: leading blanks skipped, trailing text ignored,
/// no number gives the value-initialised T.
template <typename T> bool Read(const SoundItem::DefinitionMap& def, const char* key, T& out)
{
	const auto it = def.find(key);
	if (it == def.end())
		return false;
	std::istringstream in(it->second);
	T value{};
	in >> value;
	out = in.fail() ? T{} : value;
	return true;
}

float Varied(float base, float variation)
{
	if (variation <= 0.0f)
		return base;
	const float r = static_cast<float>(itemRNG.NextInt(200));
	return base * ((r / 100.0f - 1.0f) * variation + 1.0f);
}
} // namespace

SoundItem::SoundItem(size_t id, size_t bufferID, const DefinitionMap& itemDef) : id(id), soundBufferID(bufferID)
{
	if (const auto it = itemDef.find("name"); it != itemDef.end()) {
		std::istringstream words(it->second);
		words >> name;
	} else {
		name = SoundBuffer::GetById(bufferID).GetFilename();
	}

	Read(itemDef, "gain", gain);
	if (Read(itemDef, "gainmod", gainMod))
		gainMod = std::clamp(gainMod, 0.0f, 1.0f);
	Read(itemDef, "pitch", pitch);
	if (Read(itemDef, "pitchmod", pitchMod))
		pitchMod = std::clamp(pitchMod, 0.0f, 1.0f);
	Read(itemDef, "dopplerscale", dopplerScale);
	Read(itemDef, "priority", priority);
	Read(itemDef, "maxconcurrent", maxConcurrent);
	Read(itemDef, "maxdist", maxDist);
	Read(itemDef, "rolloff", rolloff);
	// A number: 0 is false, any other true; no number is false.
	if (float in3d = 0.0f; Read(itemDef, "in3d", in3d))
		in3D = (in3d != 0.0f);
	Read(itemDef, "looptime", loopTime);
}

float SoundItem::GetGain()
{
	return Varied(gain, gainMod);
}

float SoundItem::GetPitch()
{
	return Varied(pitch, pitchMod);
}

bool SoundItem::PlayNow()
{
	if (maxConcurrent >= currentlyPlaying) {
		++currentlyPlaying;
		++timesPlayed;
		return true;
	}
	return false;
}

void SoundItem::StopPlay()
{
	// A stop never outnumbers the plays, even after a reload emptied the sources.
	if (currentlyPlaying > 0)
		--currentlyPlaying;
}
