// The head-up display of a unit the local player drives in first person: the
// unit's and the camera's heading arrows, a faint copy of its model, its
// health and weapon states as text, and reticles around each weapon's target
// in the world. The caller hands in the camera and the driving player's
// direct-control state. Reads the unit through const access. The singleton
// `HUDDrawer::GetInstance`; main thread, inside the screen pass. Unsynced.
#pragma once

#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/float4.h"

#include <functional>
#include <string>
#include <vector>

class CUnit;
class CWeapon;

class HUDDrawer {
public:
	/// What the HUD reads of the camera and of the driving player.
	struct SView {
		float3 cameraPos;
		float3 forward = {0.0f, 0.0f, 1.0f};
		float3 right = {1.0f, 0.0f, 0.0f};
		float3 up = {0.0f, 1.0f, 0.0f};
		CMatrix44f projection;
		CMatrix44f view;
		/// The second mouse button is held: the unit fires at will.
		bool freeFire = false;
		/// The distance the driving player aims at.
		float targetDist = 1000.0f;
		/// The global rendering's width / height.
		float aspectRatio = 1.0f;
	};
	/// One text line of the weapon states.
	struct SLine {
		std::string text;
		float4 colour;
		float x, y, size;
	};

	static HUDDrawer* GetInstance();

	/// Nothing, not even a GL call, for a null unit or while disabled.
	void Draw(const CUnit* unit, const SView& view);

	/// The health, free-fire and weapon lines, at frame `frame`.
	static std::vector<SLine> WeaponStateLines(const CUnit* unit, const SView& view, int frame);
	/// The status text of one weapon after its description, and its colour.
	static std::pair<std::string, float4> WeaponState(const CWeapon* weapon, float reloadSpeed, int frame);
	/// 81 points around centre facing the camera, at angles k * 2 pi / 80.
	static std::vector<float3> FacingCircle(const float3& centre, float radius, const float3& cameraPos);
	/// Whether the target lies far enough off the view to get a line towards it.
	static bool NeedsOffViewLine(const float3& target, const SView& view);

	/// Draws the unit's model instance (the model drawers install it); without it there is no copy.
	std::function<void(const CUnit* unit)> drawModel;
	bool enabled = true;

private:
	HUDDrawer() = default;

	void PushMatrices() const;
	void PopMatrices() const;
	void DrawUnitDirectionArrow(const CUnit* unit, const SView& view) const;
	void DrawCameraDirectionArrow(const CUnit* unit, const SView& view) const;
	void DrawModel(const CUnit* unit, const SView& view) const;
	void DrawWeaponStates(const CUnit* unit, const SView& view) const;
	void DrawTargetReticle(const CUnit* unit, const SView& view) const;
};
