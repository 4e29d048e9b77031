/*
 * Forwards clipboard reads to one shared, replaceable function; unset gives empty text.
 */
#include "System/Platform/Clipboard.h"

namespace {
// Constant-initialised, so no later dynamic initialisation resets it.
constinit CClipboard::Reader clipboardReader = nullptr;
} // namespace

void CClipboard::SetReader(Reader reader)
{
	clipboardReader = reader;
}

std::string CClipboard::GetContents() const
{
	return (clipboardReader != nullptr) ? clipboardReader() : std::string();
}
