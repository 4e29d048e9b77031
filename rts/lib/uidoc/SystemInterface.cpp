/*
 * Supplies the behaviour a host gets for any hook it does not override: steady-clock time, a
 * clipboard held as a string, untranslated text, path joining and several hooks that do nothing.
 * JoinPath chooses the base directory and leaves the clean-up to FoldPath, which works on text
 * alone and never looks at the disk. The clock start and the clipboard belong to the object, so
 * two instances share neither.
 */
#include "lib/uidoc/SystemInterface.h"

#include "lib/uidoc/StringUtilities.h"

#include <chrono>

namespace Rml {
namespace {
/// Folds "." and ".." out of a slash-separated path; ".." at the root is dropped.
String FoldPath(const String& path)
{
	const bool absolute = !path.empty() && path[0] == '/';
	StringList parts;
	size_t start = 0;
	// The <= admits an empty last segment, and start = size + 1 then ends the loop. Empty segments
	// are skipped, so "a//b/" gives "a/b".
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == String::npos)
			end = path.size();
		const String part = path.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}
	String out = absolute ? "/" : "";
	for (size_t i = 0; i < parts.size(); ++i) {
		if (i)
			out += '/';
		out += parts[i];
	}
	return out;
}
} // namespace

SystemInterface::~SystemInterface() = default;

double SystemInterface::GetElapsedTime()
{
	const double now =
		std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	// A negative start means not yet started, so the first call returns 0.
	if (startTime < 0.0)
		startTime = now;
	return now - startTime;
}

int SystemInterface::TranslateString(String& translated, const String& input)
{
	translated = input;
	return 0;
}

void SystemInterface::JoinPath(String& translated_path, const String& document_path, const String& path)
{
	if (!path.empty() && path[0] == '/') {
		translated_path = FoldPath(path);
		return;
	}
	String directory = document_path;
	const size_t slash = directory.rfind('/');
	// Keeps the slash: "ui/menu/a.rml" with "../b.png" becomes "ui/menu/../b.png", then
	// "ui/b.png".
	directory = slash == String::npos ? String() : directory.substr(0, slash + 1);
	translated_path = FoldPath(directory + path);
}

bool SystemInterface::LogMessage(Log::Type, const String&)
{
	return true;
}

void SystemInterface::SetMouseCursor(const String&) {}

void SystemInterface::SetClipboardText(const String& text)
{
	clipboard = text;
}

void SystemInterface::GetClipboardText(String& text)
{
	text = clipboard;
}

void SystemInterface::ActivateKeyboard(Vector2f, float) {}

void SystemInterface::DeactivateKeyboard() {}
} // namespace Rml
