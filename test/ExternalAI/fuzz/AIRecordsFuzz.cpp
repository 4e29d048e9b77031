// The records of skirmish AIs as they come from outside, made of the fuzzer's
// bytes: a game's Lua AI list, a start script's AI sections read into the
// setup and the roster, and the AI-created and AI-state-changed messages of a
// server applied to that roster as a client applies them. Nothing may crash,
// leak or hang, and the roster never holds more than 255 AIs or an AI of a
// team outside its tables.
#include "ExternalAI/LuaAIImplHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
/// The input's pieces between "\n--next--\n" markers: start script, Lua AI list, messages.
std::vector<std::string_view> Pieces(std::string_view input)
{
	static constexpr std::string_view Marker = "\n--next--\n";
	std::vector<std::string_view> pieces;
	while (pieces.size() < 2) {
		const size_t at = input.find(Marker);
		if (at == std::string_view::npos)
			break;
		pieces.push_back(input.substr(0, at));
		input.remove_prefix(at + Marker.size());
	}
	pieces.push_back(input);
	return pieces;
}

void CheckRoster()
{
	size_t active = 0;
	for (size_t id = 0; id < 300; ++id) {
		const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(id);
		if (ai == nullptr)
			continue;
		++active;
		if (id >= CSkirmishAIHandler::MaxSkirmishAIs || ai->team < 0 || ai->team >= 255)
			std::abort();
	}
	if (active != skirmishAIHandler.NumSkirmishAIs() || active > CSkirmishAIHandler::MaxSkirmishAIs)
		std::abort();
}

/// The messages' fields as the client reads them: created (70) adds a record named by the
/// message, a state change (71) sets the status, dead (60) removes the AI.
void ApplyMessages(std::string_view bytes)
{
	while (bytes.size() >= 4) {
		const auto type = static_cast<uint8_t>(bytes[0]);
		if (type == NETMSG_AI_CREATED) {
			const size_t length = static_cast<uint8_t>(bytes[1]);
			if (length < 5 || length > bytes.size())
				return;
			SkirmishAIData ai;
			ai.hostPlayer = static_cast<uint8_t>(bytes[2]);
			ai.team = static_cast<uint8_t>(bytes[4]);
			ai.name = std::string(bytes.substr(5, length - 5).data(), length - 5);
			ai.shortName = "n/a";
			(void)skirmishAIHandler.AddSkirmishAI(ai, static_cast<uint8_t>(bytes[3]));
			bytes.remove_prefix(length);
		} else {
			const size_t id = static_cast<uint8_t>(bytes[2]);
			const int state = static_cast<uint8_t>(bytes[3]);
			if (SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(id); ai != nullptr) {
				ai->status = state;
				if (state == SKIRMAISTATE_DEAD)
					skirmishAIHandler.RemoveSkirmishAI(id);
				else if (state == SKIRMAISTATE_DYING)
					skirmishAIHandler.SetLocalKillFlag(id, 3);
			}
			bytes.remove_prefix(4);
		}
		CheckRoster();
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits(20'000'000);
	static const CTestBaseContent content;
	log_filter_section_setMinLevel(LOG_LEVEL_FATAL, LOG_SECTION_DEFAULT);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::vector<std::string_view> pieces = Pieces(std::string_view(reinterpret_cast<const char*>(data), size));
	skirmishAIHandler.ResetState();
	try {
		CGameSetup setup;
		if (setup.Init(std::string(pieces[0])))
			(void)skirmishAIHandler.LoadFromSetup(setup);
	} catch (const content_error&) {
	}
	CheckRoster();
	if (pieces.size() > 1) {
		try {
			for (const auto& items : CLuaAIImplHandler::GetInstance().LoadInfoItemsFromText(std::string(pieces[1])))
				(void)(items[0].stringValue.size() + items[1].stringValue.size());
		} catch (const content_error&) {
		}
	}
	if (pieces.size() > 2)
		ApplyMessages(pieces[2]);
	skirmishAIHandler.ResetState();
	return 0;
}
