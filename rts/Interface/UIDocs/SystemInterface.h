// What the document library asks of the engine: the clock, the log, the
// clipboard, translations, the mouse cursor it wants, and path joining with a
// record of the paths each document resolved. Owned by the document backend;
// main thread only. Unsynced.
#pragma once

#include "lib/uidoc/SystemInterface.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using TranslationTable = std::unordered_map<std::string, std::string>;

namespace RmlGui {
/// The system clipboard; SDL's by default, a fake in tests.
class IClipboard {
public:
	virtual ~IClipboard() = default;
	virtual void SetText(const std::string& text) = 0;
	virtual std::string GetText() = 0;
};
std::unique_ptr<IClipboard> MakeSDLClipboard();
} // namespace RmlGui

class RmlSystemInterface : public Rml::SystemInterface {
public:
	RmlSystemInterface();

	double GetElapsedTime() override;
	int TranslateString(Rml::String& translated, const Rml::String& input) override;
	void JoinPath(Rml::String& translated_path, const Rml::String& document_path, const Rml::String& path) override;
	bool LogMessage(Rml::Log::Type type, const Rml::String& message) override;
	void SetMouseCursor(const Rml::String& cursor_name) override;
	void SetClipboardText(const Rml::String& text) override;
	void GetClipboardText(Rml::String& text) override;

	void Reset() { document_path_requests.clear(); }
	const std::string& GetMouseCursor() const { return mouse_cursor; }
	void SetTranslationTable(TranslationTable* table) { translation_table = table; }
	void SetMouseCursorAlias(const std::string& rml_name, const std::string& engine_name);
	std::vector<std::string> GetDocumentPathRequests(const std::string& document_path);
	void ClearDocumentPathRequests(const std::string& document_path);

	void SetClipboard(std::unique_ptr<RmlGui::IClipboard> board) { clipboard = std::move(board); }

private:
	std::unordered_map<std::string, std::string> cursor_aliases;
	TranslationTable* translation_table = nullptr;
	std::unordered_map<std::string, std::vector<std::string>> document_path_requests;
	std::string mouse_cursor;
	std::unique_ptr<RmlGui::IClipboard> clipboard;
};
