/*
 * Answers the document library's calls from engine services and small tables. Cursor names and
 * translatable texts are looked up in string maps and pass through unchanged when absent, while
 * clipboard calls go to a replaceable IClipboard. Each joined path is also recorded under its
 * document, until that list or the whole record is cleared.
 */
#include "Interface/UIDocs/SystemInterface.h"

#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"

#include <SDL2/SDL.h>

namespace RmlGui {
namespace {
	class SDLClipboard : public IClipboard {
	public:
		void SetText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
		std::string GetText() override
		{
			// SDL hands over ownership of this string, so it is copied and then released with
			// SDL_free. Null is caught first because std::string cannot be built from it.
			char* text = SDL_GetClipboardText();
			if (text == nullptr)
				return {};
			std::string contents(text);
			SDL_free(text);
			return contents;
		}
	};
} // namespace

std::unique_ptr<IClipboard> MakeSDLClipboard()
{
	return std::make_unique<SDLClipboard>();
}
} // namespace RmlGui

RmlSystemInterface::RmlSystemInterface() : clipboard(RmlGui::MakeSDLClipboard())
{
	cursor_aliases.max_load_factor(1.0f);
	document_path_requests.max_load_factor(1.0f);
}

double RmlSystemInterface::GetElapsedTime()
{
	// Single precision on purpose: the documents' animations are specified against it.
	const float nanos = static_cast<float>(tarnel_clock::GetTicks() - tarnel_time::xs);
	return static_cast<double>(nanos * 1e-9f);
}

// Only an exact match of the whole input is translated. The output is written either way, and the
// result counts the translations made.
int RmlSystemInterface::TranslateString(Rml::String& translated, const Rml::String& input)
{
	if (translation_table != nullptr) {
		const auto it = translation_table->find(input);
		if (it != translation_table->end()) {
			translated = it->second;
			return 1;
		}
	}
	translated = input;
	return 0;
}

void RmlSystemInterface::JoinPath(Rml::String& translated_path, const Rml::String& document_path,
                                  const Rml::String& path)
{
	Rml::SystemInterface::JoinPath(translated_path, document_path, path);
	// Recorded after the base call, which produces the joined path; repeated requests are kept.
	document_path_requests[document_path].push_back(translated_path);
}

bool RmlSystemInterface::LogMessage(Rml::Log::Type type, const Rml::String& message)
{
	switch (type) {
	case Rml::Log::LT_ERROR:
		LOG_L(L_ERROR, "[RmlUi] %s", message.c_str());
		break;
	case Rml::Log::LT_WARNING:
		LOG_L(L_WARNING, "[RmlUi] %s", message.c_str());
		break;
	case Rml::Log::LT_ASSERT:
	case Rml::Log::LT_DEBUG:
		break;
	default:
		LOG_L(L_INFO, "[RmlUi] %s", message.c_str());
		break;
	}
	return true;
}

void RmlSystemInterface::SetMouseCursor(const Rml::String& cursor_name)
{
	// One step only: with aliases a to b and b to c, asking for a gives b.
	const auto it = cursor_aliases.find(cursor_name);
	mouse_cursor = it != cursor_aliases.end() ? it->second : cursor_name;
}

void RmlSystemInterface::SetClipboardText(const Rml::String& text)
{
	clipboard->SetText(text);
}

void RmlSystemInterface::GetClipboardText(Rml::String& text)
{
	text = clipboard->GetText();
}

void RmlSystemInterface::SetMouseCursorAlias(const std::string& rml_name, const std::string& engine_name)
{
	cursor_aliases[rml_name] = engine_name;
}

std::vector<std::string> RmlSystemInterface::GetDocumentPathRequests(const std::string& document_path)
{
	// Looking up an unknown document inserts an empty list; the caller gets a copy.
	return document_path_requests[document_path];
}

void RmlSystemInterface::ClearDocumentPathRequests(const std::string& document_path)
{
	document_path_requests[document_path].clear();
}
