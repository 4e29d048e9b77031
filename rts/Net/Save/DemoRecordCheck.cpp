/*
 * Check runs its tests in turn (the record's time, its message, then the kind of the very first
 * record) and returns the text of the first that fails. Only a record that passes them all moves
 * the counters, so the const helpers CheckTime and CheckMessage see the state left by the records
 * before it. Records must therefore be given once each and in stream order.
 */
#include "Net/Save/DemoRecordCheck.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/ProtocolDef.h"
#include "Records/GlobalConstants.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <exception>

namespace {
constexpr uint32_t KeyFrameBytes = 5;

int32_t KeyFrameNumber(const uint8_t* message)
{
	// Copied, not read through a cast pointer: the number starts one byte into the message and
	// need not be aligned.
	uint32_t number = 0;
	std::memcpy(&number, message + 1, sizeof(number));
	return static_cast<int32_t>(demo_bytes::ToLittle(number));
}
} // namespace

std::string CDemoRecordCheck::Check(const DemoRecordHead& head, const uint8_t* message, const DemoRecordHead* next)
{
	const bool isFrame = head.recordLength > 0 && (message[0] == NETMSG_NEWFRAME || message[0] == NETMSG_KEYFRAME);
	std::string fault = CheckTime(head.recordTime, isFrame, next);
	if (fault.empty() && head.recordLength > 0)
		fault = CheckMessage(message, head.recordLength);
	if (fault.empty() && records == 0 && (head.recordLength == 0 || message[0] != NETMSG_GAMEDATA))
		fault = "its first record is not the game data";
	if (!fault.empty())
		return fault;

	if (isFrame) {
		if (frames == 0)
			firstFrameTime = head.recordTime;
		++frames;
	}
	lastTime = head.recordTime;
	++records;
	return "";
}

std::string CDemoRecordCheck::CheckTime(float time, bool isFrame, const DemoRecordHead* next) const
{
	if (!std::isfinite(time) || time < 0.0f)
		return fmt::format("a record's time is {:.6g} s", time);
	if (frames > 0) {
		// Every recorder stamps a message with the time of the frame it arrived in.
		const double expected = firstFrameTime + static_cast<double>(frames - 1) / GAME_SPEED;
		// A frame message is judged before it is counted, so against the frame before it; the
		// slack absorbs that one step. With frames at GAME_SPEED + 1, the expected time is
		// firstFrameTime + 1 s.
		if (std::fabs(time - expected) > FrameTimeSlackSeconds)
			return fmt::format("a record's time of {:.6g} s, where its frame's is {:.6g} s", time, expected);
		return "";
	}
	// Before the first frame the times only grow; from it on they count from the
	// game's start, a little before the first frame arrived.
	if (time < lastTime - BackwardsSlackSeconds)
		return fmt::format("a record's time of {:.6g} s lies before its predecessor's {:.6g} s", time, lastTime);
	// Only the next record can tell a time that runs ahead, which the playback would wait for.
	const bool nextIsSound = next != nullptr && std::isfinite(next->recordTime) && next->recordTime >= 0.0f;
	const double ahead = isFrame ? FrameTimeSlackSeconds : BackwardsSlackSeconds;
	if (nextIsSound && time > next->recordTime + ahead)
		return fmt::format("a record's time of {:.6g} s lies after the next record's {:.6g} s", time, next->recordTime);
	// The first record has no predecessor to be measured against. After one at 10 s, 3610 s still
	// passes and 3700 s does not.
	if (records > 0 && time > lastTime + MaxPreGameGapSeconds)
		return fmt::format("a record's time of {:.6g} s lies {:.6g} s after its predecessor's", time, time - lastTime);
	return "";
}

std::string CDemoRecordCheck::CheckMessage(const uint8_t* message, uint32_t length) const
{
	int claimed = 0;
	try {
		claimed = netcode::ProtocolDef::GetInstance()->PacketLength(message, length);
	} catch (const std::exception&) {
		claimed = -2;
	}
	if (claimed == -2)
		return fmt::format("a message of no known kind ({})", message[0]);
	if (claimed != static_cast<int>(length))
		return fmt::format("a message of kind {} that claims {} bytes in a record of {}", message[0], claimed, length);
	// Frames count from 0, so after three accepted frames a key frame must claim 3. The length
	// test keeps KeyFrameNumber from reading past a shorter message.
	if (message[0] == NETMSG_KEYFRAME && length == KeyFrameBytes && KeyFrameNumber(message) != frames)
		return fmt::format("a key frame that claims frame {}", KeyFrameNumber(message));
	return "";
}
