/*
 * Turns the sound events of units, weapons and impacts into plays on the audio channels. Only unit
 * sounds are tested against the local player's audience here; weapon and impact sounds go straight
 * to the battle channel. The one player object is a function-local static, so Add and Remove act
 * on the same client.
 */
#include "Sound/UnitSoundPlayer.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Sound/GameSoundIds.h"
#include "Sound/IAudioChannel.h"
#include "Sound/UnitSoundAudience.h"
#include "Sim/Units/Unit.h"

namespace {
CUnitSoundPlayer& Player()
{
	// Made on first use, after the bus, and so gone before it.
	static CUnitSoundPlayer player;
	return player;
}
} // namespace

CUnitSoundPlayer::CUnitSoundPlayer() : CEventClient("[UnitSoundPlayer]", 0, false)
{
	autoLinkEvents = true;
	RegisterLinkedEvents(this);
}

void CUnitSoundPlayer::UnitSoundRaised(const SUnitSoundEvent& sound)
{
	if (gu == nullptr || !UnitSoundAudience::Hears(sound, gu->myTeam, gu->myAllyTeam))
		return;
	// A sound set takes precedence: when one is given, the event's name, kind, volume and
	// positional flag are not looked at.
	if (sound.set != nullptr) {
		Channels::General->PlayRandomSample(*sound.set, sound.pos, sound.velocity);
		return;
	}
	IAudioChannel* channel = (sound.kind == EUnitSound::ScriptReply) ? Channels::UnitReply : Channels::General;
	// A missing name becomes id 0, which is still handed to the channel.
	const int id = (sound.soundName != nullptr) ? GameSoundIds::OfScriptName(*sound.soundName) : 0;
	if (sound.positional)
		channel->PlaySample(id, sound.pos, sound.velocity, sound.volume);
	else
		channel->PlaySample(id, sound.volume);
}

void CUnitSoundPlayer::WeaponSoundRaised(const GuiSoundSet& set, const CUnit* owner)
{
	// The owner supplies position and velocity, so it must not be null.
	Channels::Battle->PlayRandomSample(set, owner->pos, float3(owner->speed.x, owner->speed.y, owner->speed.z));
}

void CUnitSoundPlayer::ImpactSoundRaised(const GuiSoundSet& entry, const float3& pos)
{
	// The channel resolves the entry's sound on first use, at the entry's volume.
	Channels::Battle->PlayRandomSample(entry, pos, float3());
}

void CUnitSoundPlayer::Add()
{
	eventHandler.AddClient(&Player());
}

void CUnitSoundPlayer::Remove()
{
	eventHandler.RemoveClient(&Player());
}
