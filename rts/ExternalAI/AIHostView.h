// What an AI of this machine may ask of the view that shows the game: the
// renderer's debug drawing, the ground under the pointer, the active camera and
// the AI debug drawer. The program's game view owns it and the game's AI host
// asks it; a program without a view (the headless one) has these answers: no
// debug drawing, no pointer, nothing in view, and a debug drawer that drops
// every request. Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <optional>
#include <string>

/// One request of the AI debug drawer: the mode picks the operation, which reads only its own
/// fields (the rest are zero, the label empty).
struct SAIDebugDrawRecord {
	int mode = 0;
	float x = 0.0f;
	float y = 0.0f;
	float w = 0.0f;
	float h = 0.0f;
	int lineId = 0;
	int numPoints = 0;
	float3 color;
	std::string label;
	int texHandle = 0; ///< in, and out for a new overlay texture
	const float* texData = nullptr;
};

class IAIHostView {
public:
	virtual ~IAIHostView() = default;

	virtual bool DebugDrawing() const { return false; }
	/// The ground under the pointer ((-1, -1, -1) over none); none without a pointer.
	virtual std::optional<float3> MouseMapPos() const { return std::nullopt; }
	virtual bool SphereInView(const float3& pos, float radius) const { return (void)pos, (void)radius, false; }

	/// Answers a new overlay texture's handle (mode 6), else the record's own.
	virtual int DebugDraw(int team, const SAIDebugDrawRecord& record) { return (void)team, record.texHandle; }
	virtual bool DebugDrawEnabled() const { return false; }
};
