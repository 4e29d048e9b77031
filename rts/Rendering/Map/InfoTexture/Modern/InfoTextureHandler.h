// The info-texture handler: owns the combiner and the seven info textures in
// registration order, keeps the mode to fall back to and updates the textures
// (the combiner last, so that a mode reads this update's pictures). Lives in
// `infoTextureHandler`. Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CModernInfoTexture;
class CInfoTextureCombiner;

class CInfoTextureHandler : public IInfoTextureHandler {
public:
	/// Throws opengl_error when a texture cannot be made.
	CInfoTextureHandler();
	~CInfoTextureHandler() override;

	void Update(const SInfoTextureViewer& viewer) override;
	bool IsEnabled() const override;
	bool InMetalMode() const override { return inMetalMode; }
	void DisableCurrentMode() override;
	void SetMode(const std::string& name) override;
	bool HasMode(const std::string& name) const override;
	void ToggleMode(const std::string& name) override;
	const std::string& GetMode() const override;
	std::vector<std::string> GetModes() const override;
	unsigned GetCurrentInfoTexture() const override;
	int2 GetCurrentInfoTextureSize() const override;
	const CInfoTexture* GetInfoTextureConst(const std::string& name) const override;
	CInfoTexture* GetInfoTexture(const std::string& name) override;
	const SInfoTextureViewer& GetViewer() const override { return viewer; }
	IPathViewChoice* GetPathViewChoice() override;

	/// Stores the texture under its name (replacing one of that name); the handler owns it.
	void AddInfoTexture(std::unique_ptr<CModernInfoTexture> texture);
	bool ReturnsToLOS() const { return returnToLOS; }

private:
	CModernInfoTexture* Find(const std::string& name) const;

	bool returnToLOS = false;
	bool inMetalMode = false;
	bool firstUpdate = true;
	SInfoTextureViewer viewer;
	/// In registration order; the combiner is updated after all of them.
	std::vector<std::pair<std::string, std::unique_ptr<CModernInfoTexture>>> infoTextures;
	CInfoTextureCombiner* combiner = nullptr;
};
