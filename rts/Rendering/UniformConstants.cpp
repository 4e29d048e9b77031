/*
 * Keeps two GPU blocks filled from one stored input record and writes the GLSL declarations that
 * match them. Init creates the buffers and both declaration texts; each update then maps its
 * buffer, lets a static Impl function fill it and unmaps it, and Bind attaches both to their
 * binding points. Updates and binds return early while a buffer is missing, so calls before Init
 * or after Kill have no effect. The fill functions read the input record, the globalRendering
 * object, the palette and the unsynced random generator.
 */
#include "Rendering/UniformConstants.h"

#include "Rendering/GL/VBO.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/CustomColorPalette.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <map>

// SetGLSLDefinition builds the shader text from these lists. A field left out here would be absent
// from the GLSL block, and std140 would then place the members after it at other offsets than the
// C++ structure does.
CR_BIND(UniformMatricesBuffer)
CR_REG_METADATA(UniformMatricesBuffer,
                (CR_MEMBER(screenView), CR_MEMBER(screenProj), CR_MEMBER(screenViewProj), CR_MEMBER(cameraView),
                 CR_MEMBER(cameraProj), CR_MEMBER(cameraViewProj), CR_MEMBER(cameraBillboardView),
                 CR_MEMBER(cameraViewInv), CR_MEMBER(cameraProjInv), CR_MEMBER(cameraViewProjInv),
                 CR_MEMBER(shadowView), CR_MEMBER(shadowProj), CR_MEMBER(shadowViewProj), CR_MEMBER(reflectionView),
                 CR_MEMBER(reflectionProj), CR_MEMBER(reflectionViewProj), CR_MEMBER(orthoProj01),
                 CR_MEMBER(mmDrawView), CR_MEMBER(mmDrawProj), CR_MEMBER(mmDrawViewProj), CR_MEMBER(mmDrawIMMView),
                 CR_MEMBER(mmDrawIMMProj), CR_MEMBER(mmDrawIMMViewProj), CR_MEMBER(mmDrawDimView),
                 CR_MEMBER(mmDrawDimProj), CR_MEMBER(mmDrawDimViewProj)))

CR_BIND(UniformParamsBuffer)
CR_REG_METADATA(UniformParamsBuffer,
                (CR_MEMBER(rndVec3), CR_MEMBER(renderCaps), CR_MEMBER(timeInfo), CR_MEMBER(viewGeometry),
                 CR_MEMBER(mapSize), CR_MEMBER(mapHeight), CR_MEMBER(fogColor), CR_MEMBER(fogParams), CR_MEMBER(sunDir),
                 CR_MEMBER(sunAmbientModel), CR_MEMBER(sunAmbientMap), CR_MEMBER(sunDiffuseModel),
                 CR_MEMBER(sunDiffuseMap), CR_MEMBER(sunSpecularModel), CR_MEMBER(sunSpecularMap),
                 CR_MEMBER(shadowDensity), CR_MEMBER(windInfo), CR_MEMBER(mouseScreenPos), CR_MEMBER(mouseStatus),
                 CR_MEMBER(mouseUnused), CR_MEMBER(mouseWorldPos), CR_MEMBER(teamColor)))

namespace {
/// The GLSL type of a registry type name: the first rule whose word it contains.
const char* GlslType(const std::string& cregType)
{
	// The match is by substring, so an array type is recognised by its element type, and "int"
	// also matches names such as uint32_t. An integer member is therefore declared uint, signed or
	// not.
	constexpr std::pair<const char*, const char*> Rules[] = {
	    {"CMatrix44f", "mat4"}, {"float4", "vec4"}, {"float3", "vec3"}, {"float2", "vec2"}, {"int", "uint"}};
	for (const auto& [word, glsl] : Rules)
		if (cregType.find(word) != std::string::npos)
			return glsl;
	// A type without a rule gets an empty name, so a new kind of block member needs a rule here
	// before its declaration can compile.
	return "";
}

// GLSL puts the array size after the member name, so it is cut out of the type name here: a name
// ending in "[8]" gives "[8]", one without brackets gives an empty string.
std::string ArraySuffix(const std::string& cregType)
{
	const std::size_t open = cregType.rfind('[');
	const std::size_t close = cregType.rfind(']');
	if (open == std::string::npos || close == std::string::npos || close < open)
		return "";
	return cregType.substr(open, close - open + 1);
}

// The product is taken as the camera holds it, whereas the shadow and minimap products are
// multiplied in UpdateMatricesImpl.
void CopyCamera(const SUniformFrameInputs::SCamera& camera, CMatrix44f& view, CMatrix44f& proj, CMatrix44f& viewProj)
{
	view = camera.view;
	proj = camera.proj;
	viewProj = camera.viewProj;
}

constexpr float4 NoSkyFogColor = {0.7f, 0.7f, 0.8f, 1.0f};
// The fog distances equal the input record's default fractions of its default far plane: 0.1 *
// 65536 = 6553.6 and 1.0 * 65536.
constexpr float NoSkyFogStart = 6553.6f;
constexpr float NoSkyFogEnd = 65536.0f;
// The unit vector along (0, 1, 2): 1/sqrt(5) = 0.447214 and 2/sqrt(5) = 0.894427.
constexpr float4 NoSkySunDir = {0.0f, 0.4472140f, 0.8944270f, 1.0f};
} // namespace

UniformConstants& UniformConstants::GetInstance()
{
	static UniformConstants instance;
	return instance;
}

bool UniformConstants::Supported()
{
	// The answer is computed on the first call and kept for the whole run, so that call must come
	// after the GL functions are loaded: asked earlier, it would stay false.
	static const bool supported = [] {
		if (!VBO::IsSupported(GL_UNIFORM_BUFFER) || !GL::ext.ARB_shading_language_420pack ||
		    GL::fn.GetIntegerv == nullptr)
			return false;
		// The parameter block must fit one binding.
		GLint maxBlockSize = 0;
		glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlockSize);
		// The GL specification guarantees only 16384 bytes for a block, while this one takes
		// 33056: 2048 colours of 16 bytes are 32768, and the other fields add 288.
		return maxBlockSize >= static_cast<GLint>(sizeof(UniformParamsBuffer));
	}();
	return supported;
}

void UniformConstants::Init()
{
	// Calling Init again without a Kill in between keeps the existing buffers and texts.
	if (initialized)
		return;
	if (!Supported()) {
		LOG_L(L_ERROR,
		      "[UniformConstants::%s] Important OpenGL extensions are not supported by the system\n"
		      "  GLAD_GL_ARB_uniform_buffer_object = %d\n  GLAD_GL_ARB_shading_language_420pack = %d",
		      "Init", GL::ext.ARB_uniform_buffer_object ? 1 : 0, GL::ext.ARB_shading_language_420pack ? 1 : 0);
		return;
	}
	// Both blocks ask for the same kind of buffer and differ only in name. An element is a whole
	// structure, so one element is the complete block.
	const auto params = [](const char* name) {
		IStreamBufferConcept::StreamBufferCreationParams p;
		p.target = GL_UNIFORM_BUFFER;
		p.numElems = 1;
		p.name = name;
		p.type = IStreamBufferConcept::SB_BUFFERSUBDATA;
		p.numBuffers = 3;
		p.preferBufferSubData = false;
		p.coherent = false;
		p.streaming = true;
		return p;
	};
	matricesBuffer = IStreamBuffer<UniformMatricesBuffer>::CreateInstance(params("UniformMatricesBuffer"));
	paramsBuffer = IStreamBuffer<UniformParamsBuffer>::CreateInstance(params("UniformParamsBuffer"));
	// The numbers written into the text must equal the binding points used in Bind and Kill, or
	// shaders would read the wrong block.
	glslDefinitions[0] = SetGLSLDefinition<UniformMatricesBuffer>(0);
	glslDefinitions[1] = SetGLSLDefinition<UniformParamsBuffer>(1);
	initialized = true;
}

void UniformConstants::Kill()
{
	// Initialised implies supported; asking only then keeps a context-less shutdown away from GL.
	if (!initialized)
		return;
	// Unbinding goes through the buffer objects, so it has to precede their release. The GLSL
	// texts are not cleared and stay readable after Kill.
	matricesBuffer->UnbindBufferRange(0);
	paramsBuffer->UnbindBufferRange(1);
	matricesBuffer.reset();
	paramsBuffer.reset();
	initialized = false;
}

void UniformConstants::UpdateMatrices()
{
	if (!Supported() || matricesBuffer == nullptr)
		return;
	UpdateMatricesImpl(matricesBuffer->Map(), frameInputs);
	matricesBuffer->Unmap();
}

void UniformConstants::UpdateParams()
{
	if (!Supported() || paramsBuffer == nullptr)
		return;
	UpdateParamsImpl(paramsBuffer->Map(), frameInputs);
	paramsBuffer->Unmap();
}

void UniformConstants::Bind()
{
	// Either both blocks are bound or neither is.
	if (!Supported() || matricesBuffer == nullptr || paramsBuffer == nullptr)
		return;
	matricesBuffer->BindBufferRange(0);
	paramsBuffer->BindBufferRange(1);
}

// Works on a plain structure, so it can fill one that is not a mapped buffer. The products read
// their factors back from that structure, so each factor must be stored before its product is
// formed.
void UniformConstants::UpdateMatricesImpl(UniformMatricesBuffer* b, const SUniformFrameInputs& in)
{
	// Without globalRendering the two screen matrices keep what the structure held, and their
	// product is formed from that.
	if (globalRendering != nullptr) {
		b->screenView = globalRendering->screenViewMatrix;
		b->screenProj = globalRendering->screenProjMatrix;
	}
	b->screenViewProj = b->screenProj * b->screenView;

	CopyCamera(in.playerCamera, b->cameraView, b->cameraProj, b->cameraViewProj);
	b->cameraBillboardView = b->cameraView * in.playerCamera.billboard;
	b->cameraViewInv = in.playerCamera.viewInv;
	b->cameraProjInv = in.playerCamera.projInv;
	b->cameraViewProjInv = in.playerCamera.viewProjInv;

	b->shadowView = in.shadowView;
	b->shadowProj = in.shadowProj;
	b->shadowViewProj = b->shadowProj * b->shadowView;

	CopyCamera(in.reflectionCamera, b->reflectionView, b->reflectionProj, b->reflectionViewProj);
	b->orthoProj01 = CMatrix44f::ClipOrthoProj01();

	// The array order must follow the minimap inputs: world space, immediate mode, pixel
	// dimensions.
	CMatrix44f* views[3] = {&b->mmDrawView, &b->mmDrawIMMView, &b->mmDrawDimView};
	CMatrix44f* projs[3] = {&b->mmDrawProj, &b->mmDrawIMMProj, &b->mmDrawDimProj};
	for (int i = 0; i < 3; i++) {
		*views[i] = in.minimapView[i];
		*projs[i] = in.minimapProj[i];
	}
	b->mmDrawViewProj = b->mmDrawProj * b->mmDrawView;
	b->mmDrawIMMViewProj = b->mmDrawIMMProj * b->mmDrawIMMView;
	b->mmDrawDimViewProj = b->mmDrawDimProj * b->mmDrawDimView;
}

void UniformConstants::UpdateParamsImpl(UniformParamsBuffer* b, const SUniformFrameInputs& in)
{
	// Unsynced draws only: the synced generator must see the same draws on every client.
	b->rndVec3 = guRNG.NextVector();

	const CGlobalRendering* gr = globalRendering;
	b->renderCaps = (gr != nullptr && gr->supportClipSpaceControl) ? 1u : 0u;
	// Whole milliseconds: 1234567890 ns become 1234 ms, which timeInfo.y shows as 1.234 seconds.
	const std::int64_t timeMs = (gr != nullptr) ? gr->grTime.ToNanoSecsi() / 1000000 : 0;
	const float frame = static_cast<float>(in.frameNum);
	// The frame number is -1 before the first frame; timeInfo.x passes that on, but the running
	// time counts from 0. At 30 frames a second, frame 90 with offset 0.5 gives 90.5 / 30 = 3.017
	// seconds.
	const float simFrames = static_cast<float>(std::max(in.frameNum, 0)) + in.timeOffset;
	b->timeInfo = float4(frame, static_cast<float>(timeMs) * 0.001f, simFrames / 30.0f, in.timeOffset);
	if (gr != nullptr)
		b->viewGeometry = float4(static_cast<float>(gr->viewSizeX), static_cast<float>(gr->viewSizeY),
		                         static_cast<float>(gr->viewPosX), static_cast<float>(gr->viewPosY));
	b->mapSize = in.mapSize;
	b->mapHeight = in.mapHeight;

	const float farPlane = in.playerCamera.farPlane;
	if (in.haveSky) {
		b->fogColor = float4(in.skyFogColor.x, in.skyFogColor.y, in.skyFogColor.z, 1.0f);
		// The sky's fractions become distances, and the last component holds the reciprocal of the
		// fog's depth so that shaders can multiply. A far plane of 10000 with fractions 0.1 and
		// 1.0 gives 1000, 10000 and 1/9000.
		const float start = farPlane * in.skyFogStart;
		const float end = farPlane * in.skyFogEnd;
		b->fogParams = float4(start, end, 0.0f, 1.0f / (end - start));
		b->sunDir = in.skyLightDir;
	} else {
		b->fogColor = NoSkyFogColor;
		b->fogParams = float4(NoSkyFogStart, NoSkyFogEnd, 0.0f, 1.0f / (NoSkyFogEnd - NoSkyFogStart));
		b->sunDir = NoSkySunDir;
	}

	b->sunAmbientModel = in.sunAmbientModel;
	b->sunAmbientMap = in.sunAmbientMap;
	b->sunDiffuseModel = in.sunDiffuseModel;
	b->sunDiffuseMap = in.sunDiffuseMap;
	b->sunSpecularModel = in.sunSpecularModel;
	b->sunSpecularMap = in.sunSpecularMap;
	b->shadowDensity = in.shadowDensity;
	b->windInfo = in.windInfo;

	// The cursor counts from the top and the block from the bottom; the 1 is taken off because
	// pixels count from 0. With a view 1080 high at position 0, cursor row 0 becomes 1079 and row
	// 1079 becomes 0.
	const int viewBottom = (gr != nullptr) ? gr->viewPosY + gr->viewSizeY : 0;
	b->mouseScreenPos =
	    float2(static_cast<float>(in.mouseCursor.x), static_cast<float>(viewBottom - in.mouseCursor.y - 1));
	b->mouseStatus = in.mouseStatus;
	b->mouseUnused = 0;
	b->mouseWorldPos = in.mouseWorldPos;

	// A dead team's entry keeps what the buffer held.
	const std::size_t numTeams = std::min<std::size_t>(in.teams.size(), 256);
	// Teams own the first 256 slots; further ones are ignored so that they cannot run into the
	// palette.
	for (std::size_t i = 0; i < numTeams; i++) {
		if (in.teams[i].isDead)
			continue;
		const std::uint8_t* c = in.teams[i].rgba;
		b->teamColor[i] = float4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
	}
	// The palette starts at slot 256, which leaves it at most 2048 - 256 = 1792 colours.
	for (std::uint16_t j = 0; j < CCustomColorPalette::NumColors; j++)
		b->teamColor[256 + j] = customColorPalette.GetColor(j);
}

float4 UniformConstants::MouseWorldPos(const float3& rayStart, const float3& rayDir, float distance, float farPlane,
                                       const float3* hitObjectDrawPos)
{
	if (hitObjectDrawPos != nullptr)
		return float4(*hitObjectDrawPos, 1.0f);
	const float3 p = rayStart + rayDir * distance;
	const float reach = 1.4f * farPlane;
	// A negative distance means no hit. With a far plane of 1000 the limit is 1400 - 300 = 1100,
	// so 1100 still counts and 1101 does not. The point is filled in either way, so readers must
	// check w.
	const bool hit = distance >= 0.0f && distance <= reach - 300.0f;
	return float4(p, hit ? 1.0f : 0.0f);
}

template <typename T> std::string UniformConstants::SetGLSLDefinition(int binding)
{
	// By offset, so that the text follows the memory layout, whatever the registration order.
	std::map<std::uint32_t, std::pair<std::string, std::string>> byOffset;
	for (const creg::Class::Member& m : T::creg_class.members)
		byOffset[m.offset] = {m.name, m.type->GetName()};

	// Doubled braces are fmt's escape for a single one.
	std::string text = fmt::format("layout(std140, binding = {}) uniform {} {{\n", binding, T::creg_class.name);
	// Each member becomes one line, such as "vec4 timeInfo;", with any array size after the name.
	for (const auto& [offset, member] : byOffset)
		text += fmt::format("\t{} {}{};\n", GlslType(member.second), member.first, ArraySuffix(member.second));
	text += "};\n";
	return text;
}

// The template's body is visible only in this source file, so each block type needs an
// instantiation here to link from elsewhere.
template std::string UniformConstants::SetGLSLDefinition<UniformMatricesBuffer>(int binding);
template std::string UniformConstants::SetGLSLDefinition<UniformParamsBuffer>(int binding);
