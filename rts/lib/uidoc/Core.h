// The library's global entry points: start-up and shut-down, the host's
// interfaces, the list of contexts, font faces and event types. The library
// owns the contexts it creates; the host owns the interfaces it sets. Main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/Event.h"
#include "lib/uidoc/Types.h"

namespace Rml {
class Context;
class SystemInterface;
class FileInterface;
class RenderInterface;
class FontEngineInterface;
class TextInputHandler;

/// Starts the library; the interfaces should be set before. True when ready.
bool Initialise();
/// Destroys every context, shuts the plugins down and forgets the interfaces.
void Shutdown();
String GetVersion();

void SetSystemInterface(SystemInterface* system_interface);
/// The host's interface, or a default one when none is set.
SystemInterface* GetSystemInterface();
void SetFileInterface(FileInterface* file_interface);
FileInterface* GetFileInterface();
void SetRenderInterface(RenderInterface* render_interface);
RenderInterface* GetRenderInterface();
/// The host's font engine; the library's own is used when none is set before Initialise.
void SetFontEngineInterface(FontEngineInterface* font_interface);
FontEngineInterface* GetFontEngineInterface();

/// A new context; null when the name is taken, the library is not started or there is
/// no render interface. The text input handler is not used by this library.
Context* CreateContext(const String& name, Vector2i dimensions, RenderInterface* render_interface = nullptr,
					   TextInputHandler* text_input_handler = nullptr);
/// Destroys the context of that name (later, when it is inside one of its own calls).
bool RemoveContext(const String& name);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();

bool LoadFontFace(const String& file_path, bool fallback_face = false,
				  Style::FontWeight weight = Style::FontWeight::Auto, int face_index = 0);
bool LoadFontFace(Span<const byte> data, const String& family, Style::FontStyle style,
				  Style::FontWeight weight = Style::FontWeight::Auto, bool fallback_face = false);

namespace Detail {
bool IsInitialised();
/// A context that removed itself while busy is destroyed now.
void DestroyContext(Context* context);
} // namespace Detail
} // namespace Rml
