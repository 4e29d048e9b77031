// Synced state dumps for desync hunts: a text dump of the whole synced world for
// a range of frames, a trace of every synced random draw, and a frame's sync
// checksum history. Two clients' files are compared with a text diff. Written
// into the writable data directory; only with cheats on or when the server
// asks. Main thread (the simulation's). Reads synced state, never changes it,
// and draws its file tags from the unsynced generator only.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

class CSolidObject;

/// Sets up or continues a state dump of frames [first, last] in steps of period (0 or
/// less keeps the step); with outputFloats the floats are written as text beside their
/// hashes. histFrame names a frame whose checksum history closes the dump.
void DumpState(int newMinFrameNum, int newMaxFrameNum, int newFramePeriod, std::optional<bool> outputFloats,
               std::optional<int> histFrame, bool serverRequest);
/// Sets up or continues a trace of the synced generator's draws for frames [first, last];
/// called with -1, -1 at the start of every frame.
void DumpRNG(int newMinFrameNum, int newMaxFrameNum);
/// Appends the sync checksum history of histFrame (999 frames back at most, and never
/// the current frame or a later one).
void DumpHistory(std::ostream& file, int histFrame, bool serverRequest);

/// The float's bit pattern as an unsigned number, with the float as text unless only
/// hashes are wanted; ends with a newline.
std::string TapFloats(float f);
/// The low 32 bits of XXH3-64 over the components, as TapFloats(float) otherwise.
std::string TapFloats(const float3& v);
std::string TapFloats(const float4& v);
/// The object's id and a newline, or "(nullptr)" and a newline.
std::string DumpSolidObjectID(const CSolidObject* o);

/// The running checksum of a dump: each element folded in with the previous result
/// as the XXH3-64 seed (low 32 bits); 0 for none.
class CDumpSequenceChecksum {
public:
	void Add(const void* data, std::size_t size);
	template <typename T> void AddValue(const T& value) { Add(&value, sizeof(value)); }
	void AddString(const std::string& s) { Add(s.data(), s.size()); }
	std::uint32_t Get() const { return hash; }

private:
	std::uint32_t hash = 0;
};

namespace DumpStateDetail {
/// Whether floats are written as hashes only; tests flip it.
void SetOnlyHash(bool onlyHash);
/// Closes both files, forgets both ranges and puts the synced generator back on its
/// release draws: a test starts from no dump.
void Reset();
} // namespace DumpStateDetail
