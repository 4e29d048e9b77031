// Direct (first-person) control of one unit by one player: the movement keys
// and buttons and the view direction received from the controlling client,
// the per-frame aiming step that runs inside the simulation on every client,
// and the local client's state updates (NETMSG_DC_UPDATE). One per player
// record; main thread only. Update is synced; SendStateUpdate is unsynced.
#pragma once

#include "System/float3.h"

#include <cstddef>
#include <cstdint>

class CPlayer;
class CUnit;

struct FPSUnitController {
	/// The length of NETMSG_DC_UPDATE: id, player, state, heading and pitch.
	static constexpr size_t StateUpdateSize = 7;

	/// The state byte from the keys and buttons.
	static uint8_t StateByte(bool forward, bool back, bool left, bool right, bool primary, bool secondary);
	/// The heading and pitch sent for a camera's forward vector; false for a vector that
	/// is not finite.
	static bool ViewAngles(const float3& forward, int16_t& heading, int16_t& pitch);

	/// Aims the controlled unit along the view: at a visible unit the view hits, else at
	/// the ground unless the aim point is in the air.
	void Update();
	/// Applies a received NETMSG_DC_UPDATE; false (and nothing applied) for one shorter
	/// than StateUpdateSize.
	bool RecvStateUpdate(const unsigned char* message, size_t size);
	/// Sends the local state when it differs from the last one sent; true when it did.
	bool SendStateUpdate();
	/// Sends the state and view when they differ from the last ones sent (headless clients
	/// and tests pass them directly); true when it did.
	bool SendStateUpdate(uint8_t state, const float3& forward);

	void SetControlledUnit(CUnit* unit) { controlledUnit = unit; }

	CUnit* aimTargetUnit = nullptr;
	CUnit* controlledUnit = nullptr;
	CPlayer* owner = nullptr;

	float3 viewDirection = {0.0f, 0.0f, 1.0f};
	float3 aimTargetPos = {0.0f, 0.0f, 1.0f};
	float aimTargetDistance = 1000.0f;

	bool moveForward = false;
	bool moveBack = false;
	bool moveLeft = false;
	bool moveRight = false;
	bool primaryButton = false;
	bool secondaryButton = false;

	int16_t lastSentHeading = 0;
	int16_t lastSentPitch = 0;
	/// 255 is no state a client sends, so the first update always goes out.
	uint8_t lastSentState = 255;

	float3 viewOrigin = {0.0f, 0.0f, 0.0f};
	/// Where the local camera should go next frame; (0, 0, 0) when nothing is pending.
	/// The camera handler reads and clears it.
	float3 pendingCameraPos = {0.0f, 0.0f, 0.0f};
};
