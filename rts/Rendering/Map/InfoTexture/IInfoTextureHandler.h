// The registry of info textures by name, with the current overlay mode that the
// ground shows. One instance lives in `infoTextureHandler`, made by the world
// drawer after loading (Create) and destroyed when the game ends; before that,
// and when the overlays cannot be made, the do-nothing handler may stand in.
// Main thread with the GL context current. Unsynced.
#pragma once

#include "System/type2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInfoTexture;

/// Whose information the textures show, handed with each update: the viewer's ally team,
/// whether it sees everything, and what the path view follows of the interface above
/// rendering (the local selection, the command menu's armed command).
struct SInfoTextureViewer {
	int allyTeam = 0;
	/// A spectator with full view (global sight of the ally team is asked of the sight maps).
	bool fullView = false;
	/// The local selection's first unit in the selection's own order; -1 without one.
	int firstSelectedUnit = -1;
	/// The command menu's active command, its id and type; none without the menu.
	bool armedCommand = false;
	int armedCommandId = 0;
	int armedCommandType = 0;
	/// The command menu's build facing, 0 to 3.
	int buildFacing = 0;
};

/// The user's choice of what the path view shows, which the path-view actions make.
class IPathViewChoice {
public:
	virtual ~IPathViewChoice() = default;
	/// A valid path type, or -1 to follow the selection again.
	virtual void ShowMoveDef(int pathType) = 0;
	/// A valid unit definition id, or -1.
	virtual void ShowUnitDef(int unitDefId) = 0;
};

class IInfoTextureHandler {
public:
	virtual ~IInfoTextureHandler() = default;

	/// Refreshes the textures that need it for the viewer (its ally team and full view).
	virtual void Update(const SInfoTextureViewer& viewer) = 0;
	virtual bool IsEnabled() const = 0;
	virtual bool InMetalMode() const = 0;
	virtual void DisableCurrentMode() = 0;
	virtual void SetMode(const std::string& name) = 0;
	virtual bool HasMode(const std::string& name) const = 0;
	virtual void ToggleMode(const std::string& name) = 0;
	virtual const std::string& GetMode() const = 0;
	virtual std::vector<std::string> GetModes() const = 0;
	virtual unsigned GetCurrentInfoTexture() const = 0;
	virtual int2 GetCurrentInfoTextureSize() const = 0;
	/// The texture of that name, else the dummy texture; never null.
	virtual const CInfoTexture* GetInfoTextureConst(const std::string& name) const = 0;
	virtual CInfoTexture* GetInfoTexture(const std::string& name) = 0;
	/// The viewer of the last Update (ally team 0 without full view before the first).
	virtual const SInfoTextureViewer& GetViewer() const = 0;
	/// The path view, for the actions that pin what it shows; null without one.
	virtual IPathViewChoice* GetPathViewChoice() { return nullptr; }

	/// Builds the handler with every info texture into `infoTextureHandler` (the previous
	/// one is destroyed first) and logs "InfoTexture: shaders". Throws opengl_error when a
	/// texture cannot be made, leaving no handler. Defined with the textures (link
	/// tarnel_infotextures).
	static void Create();
	/// Installs the do-nothing handler: no modes, no textures, never enabled.
	static void CreateNull();
};

/// No overlays: every mode request is ignored and every lookup gives the dummy texture.
class CNullInfoTextureHandler : public IInfoTextureHandler {
public:
	void Update(const SInfoTextureViewer& v) override { viewer = v; }
	bool IsEnabled() const override { return false; }
	bool InMetalMode() const override { return false; }
	void DisableCurrentMode() override {}
	void SetMode(const std::string&) override {}
	bool HasMode(const std::string&) const override { return false; }
	void ToggleMode(const std::string&) override {}
	const std::string& GetMode() const override { return noMode; }
	std::vector<std::string> GetModes() const override { return {}; }
	unsigned GetCurrentInfoTexture() const override { return 0; }
	int2 GetCurrentInfoTextureSize() const override { return {0, 0}; }
	const CInfoTexture* GetInfoTextureConst(const std::string& name) const override;
	CInfoTexture* GetInfoTexture(const std::string& name) override;
	const SInfoTextureViewer& GetViewer() const override { return viewer; }

private:
	std::string noMode;
	SInfoTextureViewer viewer;
};

/// The sole owner of the handler; empty before Create and after the world drawer's shutdown.
inline std::unique_ptr<IInfoTextureHandler> infoTextureHandler;
/// Counts the handlers Create and CreateNull made: what was looked up in an earlier one
/// (which may have had the same address) is looked up again.
inline std::uint32_t infoTextureHandlerGeneration = 0;
