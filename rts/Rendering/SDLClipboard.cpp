// The clipboard reader of the windowed program: SDL's clipboard text, installed
// for CClipboard while the program starts.
#include "System/Platform/Clipboard.h"

#include <SDL2/SDL.h>

namespace {
std::string ReadSDLClipboard()
{
	char* text = SDL_GetClipboardText();
	if (text == nullptr)
		return {};
	// SDL hands out its own copy, which it expects back
	std::string contents(text);
	SDL_free(text);
	return contents;
}

const bool clipboardReaderInstalled = [] {
	CClipboard::SetReader(ReadSDLClipboard);
	return true;
}();
} // namespace
