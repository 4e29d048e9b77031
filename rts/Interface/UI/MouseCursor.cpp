/*
 * Loads an animated mouse cursor from image files and keeps it in two forms, textures drawn with
 * OpenGL and a hardware cursor fed with the same pictures. Construction reads a frame list or,
 * failing that, numbered files, and then lays the frames out on a time line. Frames refer to
 * images by index, so several can share a picture, and the images own the textures. Update
 * advances the clock and the current frame, which the drawing and binding methods read.
 */
#include "Interface/UI/MouseCursor.h"

#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {
constexpr const char* Modes = "rMmeb";

// Gives 32 for 24 and 32 for 32; 0 or less gives 1.
int NextPowerOfTwo(int n)
{
	int p = 1;
	while (p < n)
		p <<= 1;
	return p;
}

/// A frame delay of a frame list: at least 0.01 s, also for one that is missing, not a number
/// or not finite.
float ParseDelay(const std::string& text)
{
	if (text.empty())
		return 0.01f;
	char* end = nullptr;
	const float d = std::strtof(text.c_str(), &end);
	if (end == text.c_str() || !std::isfinite(d))
		return 0.01f;
	// Zero and negative delays are raised too, so a list with at least one frame has a period
	// above zero.
	return std::max(d, 0.01f);
}

const VA_TYPE_TC CURSOR_VERTS[4] = {
    {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, ColorBytes(255, 255, 255, 255)},
    {{1.0f, 0.0f, 0.0f}, 1.0f, 0.0f, ColorBytes(255, 255, 255, 255)},
    {{1.0f, 1.0f, 0.0f}, 1.0f, 1.0f, ColorBytes(255, 255, 255, 255)},
    {{0.0f, 1.0f, 0.0f}, 0.0f, 1.0f, ColorBytes(255, 255, 255, 255)},
};
} // namespace

std::unique_ptr<IHardwareCursor> IHardwareCursor::Alloc()
{
	return std::make_unique<HardwareCursorApple>();
}

CMouseCursor::CMouseCursor(const std::string& cursorName, HotSpot hs) : name(cursorName), hotSpot(hs)
{
	images.reserve(8);
	frames.reserve(8);
	Build(cursorName);

	// Needs all frames in place, so it follows Build. Delays 0.1 and 0.2 become the spans 0 to 0.1
	// and 0.1 to 0.3, with a period of 0.3.
	for (FrameData& frame : frames) {
		frame.startTime = animPeriod;
		animPeriod += frame.length;
		frame.endTime = animPeriod;
		const ImageData& image = images[frame.image];
		xmaxsize = std::max(xmaxsize, image.xOrigSize);
		ymaxsize = std::max(ymaxsize, image.yOrigSize);
	}
	// Tested after Build, since the frame list may have changed the hot spot.
	if (hotSpot == Center) {
		xofs = xmaxsize / 2;
		yofs = ymaxsize / 2;
	}
}

CMouseCursor::~CMouseCursor()
{
	Release();
}

void CMouseCursor::Release()
{
	if (hwCursor != nullptr)
		hwCursor->Kill();
	hwCursor.reset();
	for (const ImageData& image : images) {
		if (image.texture != 0 && GL::fn.DeleteTextures != nullptr)
			glDeleteTextures(1, &image.texture);
	}
	images.clear();
	frames.clear();
}

CMouseCursor::CMouseCursor(CMouseCursor&& c) noexcept
{
	*this = std::move(c);
}

CMouseCursor& CMouseCursor::operator=(CMouseCursor&& c) noexcept
{
	// Without this, Release would destroy the very data about to be moved.
	if (this == &c)
		return *this;
	Release();
	name = std::move(c.name);
	images = std::move(c.images);
	frames = std::move(c.frames);
	hwCursor = std::move(c.hwCursor);
	hotSpot = c.hotSpot;
	animTime = c.animTime;
	animPeriod = c.animPeriod;
	currentFrame = c.currentFrame;
	xmaxsize = c.xmaxsize;
	ymaxsize = c.ymaxsize;
	xofs = c.xofs;
	yofs = c.yofs;
	hwValid = c.hwValid;

	// The source must keep no texture ids, since its destructor would delete textures that now
	// belong here. Without frames, its Update and Draw return at once.
	c.name.clear();
	c.images.clear();
	c.frames.clear();
	c.hotSpot = Center;
	c.animTime = c.animPeriod = 0.0f;
	c.currentFrame = c.xmaxsize = c.ymaxsize = c.xofs = c.yofs = 0;
	c.hwValid = false;
	return *this;
}

bool CMouseCursor::Build(const std::string& cursorName)
{
	// Has to exist before images are loaded: LoadCursorImage and the frame list hand it their
	// pictures, delays and hot spot.
	hwCursor = IHardwareCursor::Alloc();
	hwCursor->Init(hotSpot);

	int frameLimit = DefaultFrameLimit;
	// The numbered files are tried when the list is missing or yields no frame; a lastframe read
	// from such a list still limits them.
	if (!BuildFromSpecFile(cursorName, frameLimit) || frames.empty())
		BuildFromFileNames(cursorName, frameLimit);

	hwCursor->Finish();
	hwValid = hwCursor->IsValid();
	return !frames.empty();
}

bool CMouseCursor::BuildFromSpecFile(const std::string& cursorName, int& frameLimit)
{
	const std::string listPath = "anims/" + cursorName + ".txt";
	if (!CFileHandler::FileExists(listPath, Modes))
		return false;

	CFileHandler file(listPath, Modes);
	CSimpleParser parser(file);
	std::map<std::string, int> imageIndices;

	while (!parser.Eof()) {
		const std::string line = parser.GetCleanLine();
		if (line.empty())
			continue;
		const std::vector<std::string> words = CSimpleParser::Tokenize(line, 2);
		if (words.empty())
			continue;
		const std::string command = StringToLower(words[0]);
		const bool hasArg = words.size() > 1;

		if (command == "frame") {
			if (!hasArg)
				continue;
			const std::string& imageName = words[1];
			const float delay = ParseDelay(words.size() > 2 ? words[2] : std::string());
			const auto it = imageIndices.find(imageName);
			// A name seen before reuses its picture: frames a, b, a load two images and get the
			// indices 0, 1, 0. The index also fits the hardware cursor, which is given the loaded
			// images in the same order.
			if (it != imageIndices.end()) {
				frames.push_back({it->second, delay, 0.0f, 0.0f});
				hwCursor->PushFrame(it->second, delay);
				continue;
			}
			ImageData image;
			if (!LoadCursorImage(imageName, image))
				continue;
			hwCursor->SetDelay(delay);
			const int index = static_cast<int>(images.size());
			imageIndices[imageName] = index;
			images.push_back(image);
			frames.push_back({index, delay, 0.0f, 0.0f});
		} else if (command == "hotspot") {
			if (!hasArg)
				continue;
			if (words[1] == "topleft") {
				hotSpot = TopLeft;
			} else if (words[1] == "center") {
				hotSpot = Center;
			} else {
				LOG_L(L_WARNING, "[MouseCursor::%s] unknown hotspot \"%s\" in file \"%s\"", "BuildFromSpecFile",
				      words[1].c_str(), listPath.c_str());
				continue;
			}
			hwCursor->SetHotSpot(hotSpot);
		} else if (command == "lastframe") {
			if (!hasArg)
				continue;
			// Limits the numbered files, not the frames of this list. Text that isn't a number
			// gives 0, and then no numbered file is loaded.
			frameLimit = std::atoi(words[1].c_str());
		} else {
			LOG_L(L_ERROR, "[MouseCursor::%s] unknown command \"%s\" in file \"%s\"", "BuildFromSpecFile",
			      command.c_str(), listPath.c_str());
		}
	}
	return !frames.empty();
}

bool CMouseCursor::BuildFromFileNames(const std::string& cursorName, int frameLimit)
{
	char path[512];
	const char* ext = "bmp";
	for (const char* candidate : {"png", "tga", "bmp"}) {
		std::snprintf(path, sizeof(path), "anims/%s_%d.%s", cursorName.c_str(), 0, candidate);
		if (CFileHandler::FileExists(path, Modes)) {
			ext = candidate;
			break;
		}
	}
	// The frame count is also the next file number, so the first gap ends the loop: files 0, 1 and
	// 3 give two frames.
	for (int n = static_cast<int>(frames.size()); n < frameLimit; n = static_cast<int>(frames.size())) {
		std::snprintf(path, sizeof(path), "anims/%s_%d.%s", cursorName.c_str(), n, ext);
		ImageData image;
		if (!LoadCursorImage(path, image))
			break;
		const int index = static_cast<int>(images.size());
		images.push_back(image);
		frames.push_back({index, 0.1f, 0.0f, 0.0f});
	}
	return !frames.empty();
}

bool CMouseCursor::LoadCursorImage(const std::string& path, ImageData& image)
{
	if (!CFileHandler::FileExists(path, Modes))
		return false;

	CBitmap bitmap;
	if (!bitmap.Load(path, 1.0f, 4, GL_UNSIGNED_BYTE)) {
		LOG_L(L_ERROR, "[MouseCursor::%s] bad image file \"%s\"", "LoadCursorImage", path.c_str());
		return false;
	}
	// For BMP files this colour marks the transparent pixels.
	if (FileSystem::GetExtensionLowerCase(path) == "bmp")
		bitmap.SetTransparent(ColorBytes(84, 84, 252, 255));

	// The texture needs the flipped rows in either case; what differs is whether the hardware
	// cursor gets the picture before or after the single flip.
	if (hwCursor != nullptr && hwCursor->NeedsYFlip()) {
		bitmap.ReverseYAxis();
		hwCursor->PushImage(bitmap.width, bitmap.height, bitmap.GetRawMem());
	} else {
		if (hwCursor != nullptr)
			hwCursor->PushImage(bitmap.width, bitmap.height, bitmap.GetRawMem());
		bitmap.ReverseYAxis();
	}

	const int nx = NextPowerOfTwo(bitmap.width);
	const int ny = NextPowerOfTwo(bitmap.height);
	image.xOrigSize = bitmap.width;
	image.yOrigSize = bitmap.height;
	image.xAlignedSize = nx;
	image.yAlignedSize = ny;
	// without a context (headless checks of cursor files) the frames carry no texture
	if (GL::fn.GenTextures == nullptr)
		return true;
	GL::TextureCreationParams params;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	params.wrapRepeat = true;
	if (nx == bitmap.width && ny == bitmap.height) {
		image.texture = bitmap.CreateTexture(params);
	} else {
		CBitmap aligned;
		aligned.Alloc(nx, ny, 4, GL_UNSIGNED_BYTE);
		aligned.Fill(ColorBytes(0, 0, 0, 0));
		// After the flip the top of the picture comes last, so this offset leaves the transparent
		// padding on the right and below. A 24 by 20 image goes into 32 by 32 at row 12.
		aligned.CopySubImage(bitmap, 0, ny - bitmap.height);
		image.texture = aligned.CreateTexture(params);
	}
	return true;
}

void CMouseCursor::Update()
{
	if (frames.empty() || animPeriod <= 0.0f)
		return;
	const float frameTime = (globalRendering != nullptr) ? globalRendering->lastFrameTime : 0.0f;
	animTime = std::fmod(animTime + frameTime * 0.001f, animPeriod);

	if (frames[currentFrame].startTime > animTime) {
		currentFrame = 0;
		return;
	}
	const int n = static_cast<int>(frames.size());
	// Steps over several frames after a slow draw: with ends at 0.1, 0.2 and 0.3, a clock of 0.25
	// goes from frame 0 to 2. The counter i bounds the search to one round.
	for (int i = 0; i < n && animTime > frames[currentFrame].endTime; ++i)
		currentFrame = (currentFrame + 1) % n;
}

// Returns the lower left corner and the size as fractions of the view. The hot spot counts from
// the top: with an aligned height of 32, yofs 10 and scale 1, the lower edge lies 22 pixels below
// the point. A depth beyond 1 gives size 0.
std::array<float, 4> CMouseCursor::CalcFrameMatrixParams(const float3& winCoors, const float2& scale) const
{
	if (winCoors.z > 1.0f || frames.empty())
		return {0.0f, 0.0f, 0.0f, 0.0f};
	const ImageData& image = images[frames[currentFrame].image];
	const float px = (globalRendering != nullptr) ? globalRendering->pixelX : 1.0f;
	const float py = (globalRendering != nullptr) ? globalRendering->pixelY : 1.0f;
	const float s = scale.x;
	const float t = scale.y;
	return {
	    (winCoors.x - float(xofs) * s) * px,
	    (winCoors.y - (float(image.yAlignedSize) * s - float(yofs) * s) * t) * py,
	    float(image.xAlignedSize) * s * px,
	    float(image.yAlignedSize) * s * py,
	};
}

void CMouseCursor::Draw(int x, int y, float scale) const
{
	if (frames.empty() || globalRendering == nullptr)
		return;
	const std::array<float, 4> p = CalcFrameMatrixParams(float3(float(x), float(globalRendering->viewSizeY - y), 0.0f),
	                                                     float2(std::fabs(scale), 1.0f));

	static unsigned drawCounter = 0;
	if (debugDraw && (drawCounter++ % 600) == 0) {
		const ImageData& image = images[frames[currentFrame].image];
		LOG_L(L_NOTICE,
		      "[CMouseCursor::Draw] name=%s frames=%u frame=%d tex=%u aligned=%dx%d orig=%dx%d xy=<%d,%d> "
		      "view=<%d,%d> scale=%f matParams=<%f,%f,%f,%f>",
		      name.c_str(), unsigned(frames.size()), currentFrame, image.texture, image.xAlignedSize,
		      image.yAlignedSize, image.xOrigSize, image.yOrigSize, x, y, globalRendering->viewSizeX,
		      globalRendering->viewSizeY, scale, p[0], p[1], p[2], p[3]);
	}

	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>();
	// Read before the vertices are added, as the indices count from what the buffer already holds:
	// with 8 there, the triangles are 11, 8, 9 and 11, 9, 10.
	const auto n = static_cast<uint32_t>(rb.SumElems());
	rb.AddVertices({CURSOR_VERTS[0], CURSOR_VERTS[1], CURSOR_VERTS[2], CURSOR_VERTS[3]});
	rb.AddIndices({n + 3, n, n + 1, n + 3, n + 1, n + 2});

	// With clip space control, depth goes from the range -1 to 1 into 0 to 1 as z * 0.5 + 0.5;
	// otherwise c is 0 and the two steps using it change nothing.
	const float c = globalRendering->supportClipSpaceControl ? 0.5f : 0.0f;
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glTranslatef(p[0], p[1], 0.0f);
	glScalef(p[2], p[3], 1.0f);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glTranslatef(0.0f, 0.0f, c);
	glScalef(1.0f, 1.0f, 1.0f - c);
	glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);

	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	BindTexture();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_TC>::GetShader();
	shader->Enable();
	shader->SetUniform("alphaCtrl", 0.01f, 1.0f, 0.0f, 0.0f);
	rb.DrawElements(GL_TRIANGLES);
	// A program keeps its uniforms between uses, so the cursor's value is replaced before the
	// shader is let go.
	shader->SetUniform("alphaCtrl", 0.0f, 0.0f, 0.0f, 1.0f);
	shader->Disable();

	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glDisable(GL_BLEND);
}

void CMouseCursor::BindTexture() const
{
	if (frames.empty())
		return;
	glBindTexture(GL_TEXTURE_2D, images[frames[currentFrame].image].texture);
}

void CMouseCursor::BindHwCursor() const
{
	if (hwCursor != nullptr)
		hwCursor->Bind();
}

void CMouseCursor::UpdateHwCursor() const
{
	// Takes the clock that Update advances, so both forms of the cursor run on the same time.
	if (hwCursor != nullptr)
		hwCursor->Update(animTime);
}
