// Feeds camera state maps (as Lua and saved views hand them over), camera action
// arguments, dolly curves and runs, key states and cursor rays from bytes to the
// camera handler, then runs 120 frames in each camera mode on a hill. Whatever
// comes in, the player camera's position, rotation and matrices stay finite.
#include "Game/Camera/CameraTestEnv.h"
#include "Game/Camera/DollyController.h"
#include "Interface/UI/MouseHandler.h"
#include "Net/Protocol/Action.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
// Reads the input front to back without owning it, so the bytes must outlive the reader. Past the
// end Byte() gives 0, which lets a half-read operation finish with zeros.
class CByteReader {
public:
	CByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}

	bool Empty() const { return pos >= size; }
	uint8_t Byte() { return pos < size ? data[pos++] : 0; }
	/// World-sized numbers, with the two codes 0x7F... for NaN and infinity.
	float Number()
	{
		// Four bytes, highest first, make a signed number in 1/256 steps: 00 00 01 80 is 384,
		// which gives 1.5. The shift is done unsigned so that it cannot overflow a signed value.
		int32_t raw = 0;
		for (int i = 0; i < 4; ++i)
			raw = static_cast<int32_t>((static_cast<uint32_t>(raw) << 8) | Byte());
		// Both codes are compared as integers, since as floats they would round to the same value.
		if (raw == std::numeric_limits<int32_t>::max())
			return std::numeric_limits<float>::quiet_NaN();
		if (raw == std::numeric_limits<int32_t>::max() - 1)
			return std::numeric_limits<float>::infinity();
		return static_cast<float>(raw) / 256.0f;
	}
	/// Engine-made values (cursor rays, dolly input the Lua layer has checked).
	float FiniteNumber()
	{
		const float f = Number();
		return std::isfinite(f) ? f : 0.0f;
	}
	std::string Text()
	{
		const size_t n = std::min<size_t>(Byte() % 24, size - std::min(pos, size));
		std::string s(reinterpret_cast<const char*>(data + pos), n);
		pos += n;
		return s;
	}

private:
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
};

// Known keys let most entries reach real settings instead of being unknown names. Reordering or
// adding keys changes what a stored input means: byte 35 picks index 35 % 33 = 2, "px".
const char* const StateKeys[] = {
    "mode",  "fov",         "px",        "py",      "pz",       "dx",       "dy",        "dz",        "dist",
    "rx",    "ry",          "rz",        "height",  "angle",    "flipped",  "oldHeight", "gndOffset", "gravity",
    "slide", "scrollSpeed", "tiltSpeed", "velTime", "avelTime", "autoTilt", "goForward", "invertAlt", "gndLock",
    "vx",    "vy",          "vz",        "avx",     "avy",      "avz"};

// Reads up to 39 entries. Name bytes from 200 up take free text instead of a known key, and a
// repeated name keeps its last value.
CCameraHandler::StateMap ReadState(CByteReader& in)
{
	CCameraHandler::StateMap sm;
	const int n = in.Byte() % 40;
	for (int i = 0; i < n; ++i) {
		const uint8_t k = in.Byte();
		const std::string name = (k < 200) ? StateKeys[k % std::size(StateKeys)] : in.Text();
		sm[name] = in.Number();
	}
	return sm;
}

// Gives zero to eight points. x, y and z may be NaN or infinite, but w is kept finite.
std::vector<float4> ReadPoints(CByteReader& in)
{
	std::vector<float4> points(in.Byte() % 9);
	for (float4& p : points)
		p = float4(in.Number(), in.Number(), in.Number(), in.FiniteNumber());
	return points;
}

// The knots are neither sorted nor matched in number to the degree and points, so the curve
// setters also meet sets that form no valid NURBS. Half the selector bytes give a knot between 0
// and 1, the others any number.
std::vector<float> ReadKnots(CByteReader& in)
{
	std::vector<float> knots(in.Byte() % 16);
	for (float& k : knots)
		k = (in.Byte() % 2 == 0) ? in.Byte() / 255.0f : in.Number();
	return knots;
}

// A trap stops the process at once, in builds without asserts too, so the fuzzer keeps the input
// that led here.
void CheckFinite(const float3& v)
{
	if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
		__builtin_trap();
}

void CheckFinite(const CMatrix44f& m)
{
	for (const float f : m.m)
		if (!std::isfinite(f))
			__builtin_trap();
}

// Performs one operation chosen by a single byte. The camera handler and active camera must
// already exist. Changing the order of reads changes what stored inputs do.
void Apply(CByteReader& in, CMouseHandler& cursor)
{
	CDollyController& dolly =
	    *static_cast<CDollyController*>(camHandler->GetController(CCameraHandler::CAMERA_MODE_DOLLY));
	const auto& actions = CCameraHandler::ActionNames();
	switch (in.Byte() % 8) {
	case 0:
		camHandler->SetState(ReadState(in));
		break;
	case 1:
		camHandler->LoadViewData(ReadState(in));
		break;
	case 2: {
		const std::string& word = actions[in.Byte() % actions.size()];
		camHandler->PushAction(Action(word + " " + in.Text()));
	} break;
	case 3: {
		// Signed, so negative degrees and ones far above the number of points are tried as well.
		const int degree = static_cast<int8_t>(in.Byte());
		std::vector<float4> points = ReadPoints(in);
		std::vector<float> knots = ReadKnots(in);
		if (in.Byte() % 2 == 0)
			dolly.SetNURBS(degree, points, knots);
		else
			dolly.SetLookCurve(degree, points, knots);
		// The modes stay within 1 to 2, 1 to 3 and 1 to 2, while the look unit may be negative or
		// name no unit.
		dolly.mode = 1 + in.Byte() % 2;
		dolly.lookMode = 1 + in.Byte() % 3;
		dolly.relativeMode = 1 + in.Byte() % 2;
		dolly.SetLookUnit(static_cast<int8_t>(in.Byte()));
		dolly.position = float3(in.FiniteNumber(), in.FiniteNumber(), in.FiniteNumber());
		dolly.SetLookPosition(float3(in.FiniteNumber(), in.FiniteNumber(), in.FiniteNumber()));
	} break;
	case 4: {
		const uint8_t what = in.Byte();
		if (what % 3 == 0)
			dolly.Run(in.Number());
		else if (what % 3 == 1)
			dolly.Pause(in.Number());
		else
			dolly.Resume();
	} break;
	case 5: {
		// One bit per movement state: 5, binary 101, holds states 0 and 2 and releases the rest.
		const uint16_t held = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
		for (int s = 0; s < CCamera::MoveStateCount; ++s)
			CCamera::GetActive()->SetMovState(static_cast<CCamera::MoveState>(s), (held >> s) & 1);
	} break;
	case 6: {
		cursor.lastX = static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
		cursor.lastY = static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
		float3 d(in.FiniteNumber(), in.FiniteNumber(), in.FiniteNumber());
		cursor.cursorDir = d.SafeNormalize();
	} break;
	default: {
		CCameraController& cc = camHandler->GetCurrentController();
		cc.MouseMove(float3(in.Byte() - 128.0f, in.Byte() - 128.0f, (in.Byte() % 2 == 0) ? 1.0f : -1.0f));
		cc.MouseWheelMove((in.Byte() - 128.0f) * 0.5f);
	} break;
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Odd input can make the engine log on every run, which would slow the fuzzer and bury its
	// output.
	log_filter_section_setMinLevel(LOG_LEVEL_FATAL, LOG_SECTION_DEFAULT);
	return 0;
}

// Each input gets its own world, settings and cursor. Operations come first; the frames after them
// read no input and show whether the state left behind turns bad over time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CByteReader in(data, size);
	const std::string settings =
	    "CamTransitionMode = " + std::to_string(in.Byte() % 4) +
	    "\nCamFreeEnabled = 1\nCamTarnelTrackMapHeightMode = " + std::to_string(in.Byte() % 3) + "\n";
	CTestGround hill = CTestGround::Hill(32, 24, 180.0f);
	hill.smoothMesh = true;
	CCameraWorld world(hill, settings);
	CMouseHandler cursor;
	mouse = &cursor;
	camHandler->Init();

	// The cap of 64 bounds the time a long input takes; bytes left over are ignored.
	for (int ops = 0; ops < 64 && !in.Empty(); ++ops)
		Apply(in, cursor);

	// The modes run in sequence on the same handler, so each inherits what the operations and
	// earlier modes left.
	for (uint32_t mode = 0; mode < CCameraHandler::CAMERA_MODE_DUMMY; ++mode) {
		camHandler->SetCameraMode(mode);
		for (int frame = 0; frame < 120; ++frame) {
			world.clock.Advance(16.0);
			camHandler->UpdateController(nullptr, false);
			CCamera* cam = CCamera::GetActive();
			cam->Update();
			// Checking after every frame traps on the first bad one, before later frames can hide
			// it.
			CheckFinite(cam->pos);
			CheckFinite(cam->rot);
			CheckFinite(cam->viewMatrix);
			CheckFinite(cam->projectionMatrix);
		}
	}
	// The global points at a local cursor and would dangle after the return.
	mouse = nullptr;
	return 0;
}
