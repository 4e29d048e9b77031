// What the unsynced action executors ask of subsystems this library does not
// link (drawing, the camera, the interface's dialogs and panels):
// one narrow seam with a do-nothing default, which the program that has those
// subsystems replaces. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <optional>
#include <string>

class CInputReceiver;

class IActionTargets {
public:
	virtual ~IActionTargets() = default;

	/// The installed targets, else the do-nothing ones; never null.
	static IActionTargets& Get();
	/// Installs `targets` (null: the defaults again); the caller keeps ownership.
	static void Set(IActionTargets* targets);

	// Dialogs at the front of the receiver list.
	virtual bool IsQuitBox(const CInputReceiver* receiver) const { return (void)receiver, false; }
	virtual bool IsShareBox(const CInputReceiver* receiver) const { return (void)receiver, false; }
	/// Whether the end-game window is up and takes input: the quit menu then stays shut,
	/// so that it never covers the window's own "Exit".
	virtual bool IsEndGameWindowShown() const { return false; }
	/// Builds the dialog, which puts itself at the front of the receiver list.
	virtual void OpenQuitBox() {}
	virtual void OpenShareBox() {}

	// Where the pointer shows on the map.
	/// The map position under the pointer when the minimap is the receiver there.
	virtual std::optional<float3> MinimapPositionUnderPointer() const { return std::nullopt; }
	/// The active camera's position; nothing without a camera.
	virtual std::optional<float3> CameraPosition() const { return std::nullopt; }

	// The Lua interface environments.
	/// Whether the command menu exists (LuaUI's reload goes through it).
	virtual bool HasGuiHandler() const { return false; }
	virtual void EnableLuaUI(bool enableCommand) { (void)enableCommand; }
	virtual void DisableLuaUI(bool layoutIcons) { (void)layoutIcons; }
	/// The menu environment draws nothing itself, so every program reaches it.
	virtual void EnableLuaMenu(bool enableCommand);
	virtual void DisableLuaMenu();
	/// The menu environment's chat; false when it does not exist or did not take the line.
	virtual bool LuaMenuChat(const std::string& line, int playerNum);
};
