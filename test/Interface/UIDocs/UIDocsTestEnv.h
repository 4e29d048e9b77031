// Shared helpers of the document tests: a real context with the renderer built
// on it, a capture of the document library's log, and small geometry makers.
// Test thread only.
#pragma once

#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/SystemInterface.h"

#include "Rendering/RenderingTestEnv.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The size of the test screens.
inline constexpr int SCREEN_W = 64;
inline constexpr int SCREEN_H = 64;

/// Keeps every message the document library logs while it is installed.
class CDocLogCapture : public Rml::SystemInterface {
public:
	CDocLogCapture() : previous(Rml::GetSystemInterface()) { Rml::SetSystemInterface(this); }
	~CDocLogCapture() override { Rml::SetSystemInterface(previous); }
	CDocLogCapture(const CDocLogCapture&) = delete;
	CDocLogCapture& operator=(const CDocLogCapture&) = delete;

	bool LogMessage(Rml::Log::Type type, const Rml::String& message) override
	{
		messages.push_back({type, message});
		return true;
	}
	double GetElapsedTime() override { return 0.0; }

	struct Message {
		Rml::Log::Type type;
		std::string text;
	};
	std::vector<Message> messages;

private:
	Rml::SystemInterface* previous;
};

/// A filled rectangle of one premultiplied colour, as RmlUi would hand it over.
inline Rml::Mesh MakeRect(Rml::Vector2f origin, Rml::Vector2f size, Rml::ColourbPremultiplied colour)
{
	Rml::Mesh mesh;
	const Rml::Vector2f p1 = origin + size;
	mesh.vertices = {{origin, colour, {0.0f, 0.0f}},
	                 {{p1.x, origin.y}, colour, {1.0f, 0.0f}},
	                 {p1, colour, {1.0f, 1.0f}},
	                 {{origin.x, p1.y}, colour, {0.0f, 1.0f}}};
	mesh.indices = {0, 1, 2, 0, 2, 3};
	return mesh;
}

/// RGBA of the default framebuffer at (x, y) counted from the top row.
inline std::array<int, 4> ScreenPixel(int x, int y, int height)
{
	std::array<std::uint8_t, 4> p{};
	glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	return {p[0], p[1], p[2], p[3]};
}
