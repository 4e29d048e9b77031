// One named, possibly animated mouse cursor: frames that each show one of the
// cursor's images for a while, and a hot spot, the image pixel that lies on
// the pointer. Loaded from "anims/NAME.txt" or, when that gives no frames, from
// numbered images "anims/NAME_N.EXT"; each distinct image becomes one texture.
// The images are also handed to the platform's hardware cursor, which here is
// a stub that reports itself unusable, so cursors are drawn in software. Built
// completely by its constructor. Main thread only (GL). Unsynced.
#pragma once

#include "System/Color.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMouseCursor;

/// A colour of byte channels, as the render buffers store them.
inline SColor ColorBytes(int r, int g, int b, int a)
{
	SColor c;
	c.r = static_cast<std::uint8_t>(r);
	c.g = static_cast<std::uint8_t>(g);
	c.b = static_cast<std::uint8_t>(b);
	c.a = static_cast<std::uint8_t>(a);
	return c;
}

/// The platform's cursor: it receives the images and frames in load order.
class IHardwareCursor {
public:
	virtual ~IHardwareCursor() = default;
	virtual void PushImage(int xsize, int ysize, const void* mem) = 0;
	virtual void PushFrame(int index, float delay) = 0;
	virtual void SetHotSpot(int hotSpot) = 0;
	virtual void SetDelay(float delay) = 0;
	virtual void Finish() = 0;
	virtual void Update(float /*animTime*/) {}
	virtual bool NeedsYFlip() const = 0;
	virtual bool IsValid() const = 0;
	virtual void Init(int hotSpot) = 0;
	virtual void Kill() = 0;
	virtual void Bind() = 0;

	static std::unique_ptr<IHardwareCursor> Alloc();
};

/// The stub of platforms without a hardware cursor.
class HardwareCursorApple : public IHardwareCursor {
public:
	void PushImage(int, int, const void*) override {}
	void PushFrame(int, float) override {}
	void SetHotSpot(int) override {}
	void SetDelay(float) override {}
	void Finish() override {}
	bool NeedsYFlip() const override { return false; }
	bool IsValid() const override { return false; }
	void Init(int) override {}
	void Kill() override {}
	void Bind() override {}
};

class CMouseCursor {
public:
	enum HotSpot { TopLeft = 0, Center = 1 };

	struct ImageData {
		uint32_t texture = 0;
		int32_t xOrigSize = 0;
		int32_t yOrigSize = 0;
		int32_t xAlignedSize = 0;
		int32_t yAlignedSize = 0;
	};
	struct FrameData {
		int32_t image = 0;
		float length = 0.0f;
		float startTime = 0.0f;
		float endTime = 0.0f;
	};

	CMouseCursor() = default;
	CMouseCursor(const std::string& name, HotSpot hotSpot);
	~CMouseCursor();
	CMouseCursor(const CMouseCursor&) = delete;
	CMouseCursor& operator=(const CMouseCursor&) = delete;
	/// The source is left empty: no frames, no textures, no hardware cursor.
	CMouseCursor(CMouseCursor&& c) noexcept;
	/// Releases what the target held first.
	CMouseCursor& operator=(CMouseCursor&& c) noexcept;

	void Update();
	/// At window pixel (x, y), y from the top, with its hot spot there; |scale| counts.
	void Draw(int x, int y, float scale) const;
	/// x, y, width and height of the quad in view fractions, all 0 for a point beyond the
	/// depth range or a cursor without frames.
	std::array<float, 4> CalcFrameMatrixParams(const float3& winCoors, const float2& scale) const;
	void BindTexture() const;
	void BindHwCursor() const;
	void UpdateHwCursor() const;

	const std::string& GetName() const { return name; }
	HotSpot GetHotSpot() const { return hotSpot; }
	bool HasFrames() const { return !frames.empty(); }
	int GetCurrentFrame() const { return currentFrame; }
	float GetAnimTime() const { return animTime; }
	const std::vector<ImageData>& GetImages() const { return images; }
	const std::vector<FrameData>& GetFrames() const { return frames; }
	int GetMaxSizeX() const { return xmaxsize; }
	int GetMaxSizeY() const { return ymaxsize; }

	/// The frame limit of a frame list ("lastframe"), read by the tests.
	static constexpr int DefaultFrameLimit = 1000;

private:
	bool Build(const std::string& name);
	bool BuildFromSpecFile(const std::string& name, int& frameLimit);
	bool BuildFromFileNames(const std::string& name, int frameLimit);
	bool LoadCursorImage(const std::string& name, ImageData& image);
	void Release();

public:
	std::string name;
	std::vector<ImageData> images;
	std::vector<FrameData> frames;
	std::unique_ptr<IHardwareCursor> hwCursor;
	HotSpot hotSpot = Center;
	float animTime = 0.0f;
	float animPeriod = 0.0f;
	int32_t currentFrame = 0;
	int32_t xmaxsize = 0;
	int32_t ymaxsize = 0;
	int32_t xofs = 0;
	int32_t yofs = 0;
	bool hwValid = false;
	/// Draw diagnostics (a notice and a pixel probe every 600th draw); off unless asked for.
	static inline bool debugDraw = false;
};
