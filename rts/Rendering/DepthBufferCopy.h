// Copies of the scene depth of the current frame as textures, for effects that
// test against the depth while drawing into the same framebuffer (soft
// particles, decals): a plain slot and a multisampled slot, each alive while it
// has consumers and refreshed once per frame by the world drawer. One instance,
// `depthBufferCopy`, from the world drawer's Init to its Kill; GL thread only.
// Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class FBO;

class DepthBufferCopy : public CEventClient {
public:
	DepthBufferCopy();
	~DepthBufferCopy() override;

	/// Replaces any previous instance.
	static void Init();
	static void Kill();

	bool WantsEvent(const std::string& eventName) override { return eventName == "ViewResize"; }
	/// Recreates every slot in use at the new view size.
	void ViewResize() override;

	/// The first consumer of a slot creates its texture and framebuffer.
	void AddConsumer(bool multisampled);
	/// The last one destroys them; must follow a matching AddConsumer.
	void DelConsumer(bool multisampled);
	bool IsValid(bool multisampled) const;
	/// Blits the view's depth into every slot in use; the caller's framebuffer stays bound.
	void MakeDepthBufferCopy() const;

	std::uint32_t GetDepthBufferTexture(bool multisampled) const { return depthTextures[multisampled]; }
	int GetConsumers(bool multisampled) const { return consumers[multisampled]; }

	std::array<std::uint32_t, 2> depthTextures{};

private:
	void CreateTextureAndFBO(bool multisampled);
	void DestroyTextureAndFBO(bool multisampled);

	std::array<int, 2> consumers{};
	std::array<std::unique_ptr<FBO>, 2> fbos;
};

extern std::unique_ptr<DepthBufferCopy> depthBufferCopy;
