// A started document backend on a real software context, with helpers to make
// contexts of a given size, load documents from text and listen to events.
// Test thread only.
#pragma once

#include "Rendering/Shaders/ShaderHandler.h"
#include "Interface/UIDocs/Backend.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Event.h"

#include "UIDocsTestEnv.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Records the events it hears; stops the ones it is told to.
class CEventLog : public Rml::EventListener {
public:
	void ProcessEvent(Rml::Event& event) override
	{
		events.push_back(event.GetType());
		if (event.GetType() == "textinput")
			texts.push_back(event.GetParameter<Rml::String>("text", ""));
		for (const std::string& type : stop)
			if (type == event.GetType())
				event.StopPropagation();
	}
	std::vector<std::string> events;
	std::vector<std::string> texts;
	std::vector<std::string> stop;
};

class CBackendTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
		ASSERT_TRUE(RmlGui::Initialize());
		Resize(SCREEN_W, SCREEN_H);
	}
	void TearDown() override
	{
		RmlGui::Shutdown();
		CShaderHandler::FreeInstance();
	}

	static void Resize(int w, int h)
	{
		SDL_Event ev{};
		ev.type = SDL_WINDOWEVENT;
		ev.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
		ev.window.data1 = w;
		ev.window.data2 = h;
		RmlGui::ProcessEvent(ev);
	}

	/// A context with one shown document whose body fills the given box.
	static Rml::ElementDocument* ShowBox(const std::string& name, int x, int y, int w, int h,
	                                     const std::string& inner = "")
	{
		Rml::Context* ctx = RmlGui::GetOrCreateContext(name);
		if (ctx == nullptr)
			return nullptr;
		const std::string rml = "<rml><head><style>body { position: absolute; left: " + std::to_string(x) +
		                        "px; top: " + std::to_string(y) + "px; width: " + std::to_string(w) +
		                        "px; height: " + std::to_string(h) + "px; }</style></head><body>" + inner +
		                        "</body></rml>";
		Rml::ElementDocument* doc = ctx->LoadDocumentFromMemory(rml, name + ".rml");
		if (doc != nullptr)
			doc->Show();
		ctx->Update();
		return doc;
	}

	ScopedRealContext context{{SCREEN_W, SCREEN_H}};
};
