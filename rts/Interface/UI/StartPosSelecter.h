// The start-position chooser: each left click on the terrain sends the point
// as the local player's (not yet ready) start position; the "Ready" button
// sends the final one with the ready mark. Made by the game-start overlay;
// deletes itself once it is done (ready sent, play begun, or the player became
// a spectator). Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/PanelHooks.h"
#include "System/Rectangle.h"
#include "System/float3.h"

class CStartPosSelecter : public CInputReceiver {
public:
	/// Readiness values of the start-position message.
	static constexpr int NotReady = 0;
	static constexpr int ReadyPressed = 1;
	static constexpr int ReadyForced = 2;

	explicit CStartPosSelecter(const SPanelHooks& hooks = {});
	~CStartPosSelecter() override;

	/// False after the chooser deleted itself, so that no one keeps it as the mouse owner.
	bool MousePress(int x, int y, int button) override;
	void Draw() override;

	/// Sends the ready message and deletes the chooser: true when it is gone, false when
	/// no position is known and nothing was sent. `forcedByLua` sends even without one.
	bool Ready(bool forcedByLua);

	const TRectangle<float>& GetReadyButton() const { return readyButton; }
	bool HasClickedPos() const { return hasClickedPos; }
	const float3& GetClickedPos() const { return clickedPos; }

	/// Written by the game-start overlay every frame.
	bool readyButtonShown = true;

	static inline CStartPosSelecter* selector = nullptr;

private:
	SPanelHooks hooks;
	void SendStartPos(int readyState, const float3& pos) const;

	TRectangle<float> readyButton = {0.71f, 0.72f, 0.81f, 0.76f};
	float3 clickedPos;
	bool hasClickedPos = false;
};
