// Judges each record of a replay against the stream before it and against the
// frame it belongs to: a time that is no number, runs backwards or strays from
// its frame's time (a playback would wait for it for ever), a message of no
// known kind or of the wrong length, a key frame that claims another frame, a
// first record that is not the game data. Replays come from strangers and from
// failing disks; one bad value ends the playback there. Owned by one reader;
// one thread at a time. Unsynced.
#pragma once

#include "Net/Save/Demo.h"

#include <cstdint>
#include <string>

class CDemoRecordCheck {
public:
	/// How far a record's time may stray from its frame's (the recorders stamp
	/// their own frame's time, the server the frame it sends).
	static constexpr double FrameTimeSlackSeconds = 1.0;
	/// Before the first frame, how far a time may run backwards (float rounding of equal times).
	static constexpr double BackwardsSlackSeconds = 0.001;
	/// Before the first frame, the most a record may wait after the one before:
	/// the players' loading, not days.
	static constexpr double MaxPreGameGapSeconds = 3600.0;
	/// So no record of a sound replay is due longer than this after the one before.
	static constexpr double MaxRecordGapSeconds = MaxPreGameGapSeconds + 2 * FrameTimeSlackSeconds + 1.0;

	/// Empty when the record is sound, else what is wrong with it. `message` holds
	/// head.recordLength bytes; `next` is the following record's head, null when
	/// this is the last record. A sound record counts: its frame message moves the frame on.
	std::string Check(const DemoRecordHead& head, const uint8_t* message, const DemoRecordHead* next);

	/// The frame the next record belongs to: the frame messages accepted so far.
	int32_t Frame() const { return frames; }

private:
	std::string CheckTime(float time, bool isFrame, const DemoRecordHead* next) const;
	std::string CheckMessage(const uint8_t* message, uint32_t length) const;

	int32_t records = 0;
	int32_t frames = 0;
	double firstFrameTime = 0.0;
	double lastTime = 0.0;
};
