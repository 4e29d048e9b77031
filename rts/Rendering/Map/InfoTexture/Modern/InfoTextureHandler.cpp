/*
 * Owns the info textures in a list searched by name and forwards everything about the current mode
 * to one of them, the combiner. Update refreshes the other textures first and the combiner last,
 * so the overlay is painted from current data. SetMode, ToggleMode and DisableCurrentMode share
 * the memory of whether line of sight was on, which decides what switching a mode off returns to.
 */
#include "Rendering/Map/InfoTexture/Modern/InfoTextureHandler.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/Modern/Combiner.h"
#include "Rendering/Map/InfoTexture/Modern/Height.h"
#include "Rendering/Map/InfoTexture/Modern/Los.h"
#include "Rendering/Map/InfoTexture/Modern/Metal.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"
#include "Rendering/Map/InfoTexture/Modern/Radar.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>

CONFIG(bool, HighResLos).deprecated(true);
CONFIG(int, ExtraTextureUpdateRate).deprecated(true);

void IInfoTextureHandler::Create()
{
	// The old handler has to go before the new one is built: its destructor resets the path view's
	// shared state and its textures release programs by name, which would hit the new handler's.
	infoTextureHandler.reset();
	// Counted before construction, so a failed attempt also invalidates earlier lookups.
	++infoTextureHandlerGeneration;
	try {
		infoTextureHandler = std::make_unique<CInfoTextureHandler>();
	} catch (const opengl_error& e) {
		infoTextureHandler.reset();
		throw opengl_error(e.what());
	}
	LOG_L(L_NOTICE, "InfoTexture: shaders");
}

CInfoTextureHandler::CInfoTextureHandler()
{
	auto combinerTex = std::make_unique<CInfoTextureCombiner>();
	// This pointer is taken before ownership moves into the list. It stays valid only while no
	// other texture is added under the combiner's name, as AddInfoTexture would destroy the one it
	// replaces.
	combiner = combinerTex.get();
	AddInfoTexture(std::move(combinerTex));
	AddInfoTexture(std::make_unique<CLosTexture>(*this));
	AddInfoTexture(std::make_unique<CAirLosTexture>(*this));
	AddInfoTexture(std::make_unique<CMetalTexture>());
	AddInfoTexture(std::make_unique<CMetalExtractionTexture>(*this));
	AddInfoTexture(std::make_unique<CRadarTexture>(*this));
	AddInfoTexture(std::make_unique<CHeightTexture>());
	AddInfoTexture(std::make_unique<CPathTexture>(*this));
	combiner->SetTextureLookup(this);
}

CInfoTextureHandler::~CInfoTextureHandler()
{
	// Emptied by hand so that no path texture is alive when the shared state is reset.
	infoTextures.clear();
	// the path view's colour buffer is shared by every instance: the next game starts empty
	CPathTexture::ResetStatics();
}

void CInfoTextureHandler::AddInfoTexture(std::unique_ptr<CModernInfoTexture> texture)
{
	// Copied, because the texture that holds the name is moved away below.
	const std::string name = texture->GetName();
	for (auto& [n, t] : infoTextures) {
		if (n == name) {
			t = std::move(texture);
			return;
		}
	}
	infoTextures.emplace_back(name, std::move(texture));
}

CModernInfoTexture* CInfoTextureHandler::Find(const std::string& name) const
{
	for (const auto& [n, t] : infoTextures) {
		if (n == name)
			return t.get();
	}
	return nullptr;
}

void CInfoTextureHandler::Update(const SInfoTextureViewer& v)
{
	// Stored first, so that a texture asking the handler during its update gets the new viewer.
	viewer = v;
	glActiveTexture(GL_TEXTURE0);
	glEnable(GL_TEXTURE_2D);
	// the combiner last: a mode's shader then reads the pictures of this update
	for (const auto& [name, texture] : infoTextures) {
		if (texture.get() == combiner)
			continue;
		// The first update fills every texture without asking whether it needs it; the combiner
		// waits until the second.
		if (firstUpdate || texture->IsUpdateNeeded())
			texture->Update();
	}
	if (!firstUpdate && combiner->IsUpdateNeeded())
		combiner->Update();
	firstUpdate = false;
}

bool CInfoTextureHandler::IsEnabled() const
{
	return !combiner->IsDisabled();
}

void CInfoTextureHandler::SetMode(const std::string& name)
{
	// Remembers "los" through later modes until an empty name resets it. After "los" then
	// "height", disabling returns to "los", and disabling again sets "" and forgets it. "height"
	// alone goes straight to "".
	returnToLOS = (returnToLOS && !name.empty()) || name == "los";
	inMetalMode = (name == "metal");
	combiner->SwitchMode(name);
}

void CInfoTextureHandler::ToggleMode(const std::string& name)
{
	if (name == GetMode()) {
		DisableCurrentMode();
		return;
	}
	SetMode(name);
}

void CInfoTextureHandler::DisableCurrentMode()
{
	if (returnToLOS && GetMode() != "los") {
		SetMode("los");
		return;
	}
	SetMode("");
}

// The reference is to the combiner's own string, so its contents change with the next SetMode.
const std::string& CInfoTextureHandler::GetMode() const
{
	return combiner->GetMode();
}

// Asks the list of textures, not the combiner: a definition file that SetMode accepts is not found
// here.
bool CInfoTextureHandler::HasMode(const std::string& name) const
{
	return Find(name) != nullptr;
}

std::vector<std::string> CInfoTextureHandler::GetModes() const
{
	// the registry's update order: every texture, the combiner last
	std::vector<std::string> modes;
	for (const auto& [name, texture] : infoTextures) {
		if (texture.get() != combiner)
			modes.push_back(name);
	}
	modes.push_back(combiner->GetName());
	return modes;
}

unsigned CInfoTextureHandler::GetCurrentInfoTexture() const
{
	return combiner->GetTexture();
}

int2 CInfoTextureHandler::GetCurrentInfoTextureSize() const
{
	return combiner->GetTexSize();
}

const CInfoTexture* CInfoTextureHandler::GetInfoTextureConst(const std::string& name) const
{
	if (const CInfoTexture* t = Find(name); t != nullptr)
		return t;
	return &CDummyInfoTexture::Get();
}

CInfoTexture* CInfoTextureHandler::GetInfoTexture(const std::string& name)
{
	if (CInfoTexture* t = Find(name); t != nullptr)
		return t;
	return &CDummyInfoTexture::Get();
}

IPathViewChoice* CInfoTextureHandler::GetPathViewChoice()
{
	// The cast passes null through, so a missing path texture yields null.
	return dynamic_cast<CPathTexture*>(Find("path"));
}
