/*
 * Keeps the list of live render buffers and the fifteen global ones, and generates the default
 * shader programs of eight vertex layouts. The base constructor and destructor enter and remove
 * each buffer in the list, so InitStatic and KillStatic change it too as they fill and empty the
 * slots. GetShader looks a program up by its layout's name and, when it has to build one, derives
 * both stages from the same attribute table, which keeps the vertex outputs and the fragment
 * inputs alike.
 */
#include "Rendering/GL/RenderBuffers.h"

#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdio>

namespace {
// Counts of vertices and indices, not bytes. The buffer's constructor reserves its CPU arrays by
// them, and the streams start at least that large. The {0, 0} entry, slot 9 (VA_TYPE_TNT),
// reserves nothing and gets its streams at the first upload.
struct SInitSize {
	std::size_t elems;
	std::size_t indcs;
};
// In the slot order of RenderBufferTypes.
constexpr SInitSize initSizes[RenderBuffer::NumTypedBuffers] = {
    {65536, 131072}, {1048576, 2097152}, {1024, 2048},       {1048576, 2097152}, {65536, 262144},
    {65536, 131072}, {1048576, 2097152}, {1024, 2048},       {1048576, 2097152}, {0, 0},
    {65536, 131072}, {65536, 131072},    {1048576, 2097152}, {65536, 131072},    {1024, 2048},
};

template <std::size_t... I>
void MakeTypedBuffers(std::array<std::unique_ptr<RenderBuffer>, RenderBuffer::NumTypedBuffers>& slots,
                      std::index_sequence<I...>)
{
	((slots[I] = std::make_unique<TypedRenderBuffer<std::tuple_element_t<I, RenderBufferTypes>>>(initSizes[I].elems,
	                                                                                             initSizes[I].indcs)),
	 ...);
}

/// printf-style formatting into a string.
template <typename... Args> std::string Format(const char* format, const Args&... args)
{
	// The first pass only measures. A formatting error gives a negative count, which becomes an
	// empty string. The second pass may write one byte more than size(), because its terminator
	// lands on the string's own.
	const int n = std::snprintf(nullptr, 0, format, args...);
	std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
	std::snprintf(out.data(), out.size() + 1, format, args...);
	return out;
}

// Filled in this order: version lines, inputs, output block, assignments, position expression.
// gl_ModelViewProjectionMatrix exists only in the compatibility profile, hence the version line
// that MakeVertexSource passes.
constexpr const char* VertexTemplate =
    "\n// Version and extensions\n%s\n\n// VS input attributes\n%s\n\n//uniform mat4 "
    "transformMatrix = mat4(1.0);\n\n// VS output attributes\n%s\n\nvoid main() "
    "{\n%s\n\tgl_Position = gl_ModelViewProjectionMatrix * %s;\n}\n";
// Takes the version, the input block and the colour line. A fragment is dropped when the alphaCtrl
// sum is 0: with (0.5, 1, 0, 0) alpha 0.7 gives 1 and stays, while 0.3 gives 0 and goes. The
// default's w of 1 keeps the sum above 0. The test sees alpha after ucolor is applied.
constexpr const char* FragmentTemplate =
    "\n// Version and extensions\n%s\n\nuniform sampler2D tex;\nuniform vec4 ucolor = vec4(1.0);\n\n// FS input "
    "attributes\n%s\n\n// FS output attributes\nout vec4 outColor;\n\nuniform vec4 alphaCtrl = vec4(0.0, 0.0, 0.0, "
    "1.0); //always pass\n\nbool AlphaDiscard(float a) {\n\tfloat alphaTestGT = float(a > alphaCtrl.x) * "
    "alphaCtrl.y;\n\tfloat alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;\n\n\treturn ((alphaTestGT + "
    "alphaTestLT + alphaCtrl.w) == 0.0);\n}\n\nvoid main() {\n%s\n\toutColor *= ucolor;\n\tif "
    "(AlphaDiscard(outColor.a))\n\t\tdiscard;\n\n}\n";

std::string InterfaceBlock(const char* direction, const std::string& varyings)
{
	// GLSL allows no empty block, so a layout with a position alone gets none. The block name must
	// be the same in both stages for them to link.
	return varyings.empty() ? std::string() : Format("%s Data {%s%s};", direction, "\r\n", varyings.c_str());
}
} // namespace

RenderBuffer::RenderBuffer(std::size_t elems, std::size_t indcs) : initCapacity(elems, indcs)
{
	AllRenderBuffers().push_back(this);
}

RenderBuffer::~RenderBuffer()
{
	std::vector<RenderBuffer*>& all = AllRenderBuffers();
	const auto it = std::find(all.begin(), all.end(), this);
	if (it == all.end())
		return;
	*it = all.back();
	// The last entry fills the gap, so {A, B, C, D} without B becomes {A, D, C}. A loop over the
	// list must not destroy buffers on its way.
	all.pop_back();
}

std::vector<RenderBuffer*>& RenderBuffer::AllRenderBuffers()
{
	// Never destroyed: a process that leaves through exit() (after an X error) destroys
	// the global buffers after the statics made later, and each one still looks itself up.
	static auto* allRenderBuffers = new std::vector<RenderBuffer*>();
	TARNEL_ASSERT(GL::IsContextThread());
	return *allRenderBuffers;
}

std::array<std::unique_ptr<RenderBuffer>, RenderBuffer::NumTypedBuffers>& RenderBuffer::TypedRenderBuffers()
{
	// Never destroyed either: buffers that KillStatic did not free are left to the process's
	// end, not deleted at exit through a context that may be gone.
	static auto* typedRenderBuffers = new std::array<std::unique_ptr<RenderBuffer>, NumTypedBuffers>();
	TARNEL_ASSERT(GL::IsContextThread());
	return *typedRenderBuffers;
}

void RenderBuffer::InitStatic()
{
	MakeTypedBuffers(TypedRenderBuffers(), std::make_index_sequence<NumTypedBuffers>{});
}

void RenderBuffer::KillStatic()
{
	for (std::unique_ptr<RenderBuffer>& rb : TypedRenderBuffers()) {
		if (rb == nullptr)
			continue;
		const auto [elemsCap, indcsCap] = rb->GetBuffersCapacity();
		// maxSizes is updated only by SwapBuffer, so vertices appended since the last swap are not
		// in these figures.
		LOG_L(L_INFO,
		      "[RenderBuffer::%s] Type = %s max size/init. capacity/curr. capacity: VBO = {%u, %u, %u}, EBO = {%u, %u, "
		      "%u}",
		      "KillStatic", rb->GetBufferName(), static_cast<unsigned>(rb->maxSizes.first),
		      static_cast<unsigned>(rb->initCapacity.first), static_cast<unsigned>(elemsCap),
		      static_cast<unsigned>(rb->maxSizes.second), static_cast<unsigned>(rb->initCapacity.second),
		      static_cast<unsigned>(indcsCap));
		rb.reset();
	}
}

template <typename T> std::string RenderBufferShader<T>::TypeToString(const AttributeDef& def)
{
	// Normalised bytes reach the shader as floats from 0 to 1, so four of them give "vec4". A
	// single component takes the bare name, since GLSL has no vec1.
	const bool integer = def.type == VertexLayout::UnsignedByte && !def.normalize;
	const char* base = integer ? (def.count == 1 ? "uint" : "uvec") : (def.count == 1 ? "float" : "vec");
	return def.count == 1 ? std::string(base) : std::string(base) + std::to_string(def.count);
}

template <typename T>
void RenderBufferShader<T>::GetAttributesStrings(std::string& vsInputs, std::string& varyings,
                                                 std::string& vsAssignments, std::string& position,
                                                 bool explicitLocations)
{
	vsInputs.clear();
	varyings.clear();
	vsAssignments.clear();
	for (const AttributeDef& d : T::attributeDefs) {
		const std::string type = TypeToString(d);
		if (explicitLocations)
			vsInputs += Format("layout(location = %u) in %s a%s;", d.index, type.c_str(), d.name) + "\r\n";
		else
			vsInputs += Format("in %s a%s;", type.c_str(), d.name) + "\r\n";
		// Attribute 0 is the position, which goes into gl_Position and needs no varying.
		if (d.index == 0)
			continue;
		varyings += Format("\t%s v%s;", type.c_str(), d.name) + "\r\n";
		vsAssignments += Format("\tv%s = a%s;", d.name, d.name) + "\r\n";
	}
	// Relies on the first table entry being the position and being named "pos". Two components are
	// placed at z = 0.
	position = T::attributeDefs[0].count == 2 ? "vec4(apos, 0.0, 1.0)" : "vec4(apos, 1.0)";
}

template <typename T> std::string RenderBufferShader<T>::MakeVertexSource(bool explicitLocations)
{
	std::string inputs;
	std::string varyings;
	std::string assignments;
	std::string position;
	GetAttributesStrings(inputs, varyings, assignments, position, explicitLocations);
	// The #extension line has to precede all declarations. With "require" the compile fails where
	// the extension is absent, so the caller checks for support first.
	const std::string version = explicitLocations ? std::string("#version 150 compatibility") + "\r\n" +
	                                                    "#extension GL_ARB_explicit_attrib_location : require"
	                                              : std::string("#version 150 compatibility");
	return Format(VertexTemplate, version.c_str(), inputs.c_str(), InterfaceBlock("out", varyings).c_str(),
	              assignments.c_str(), position.c_str());
}

template <typename T> std::string RenderBufferShader<T>::MakeFragmentSource()
{
	std::string inputs;
	std::string varyings;
	std::string assignments;
	std::string position;
	// Only the varyings are used here, and they don't depend on the location flag.
	GetAttributesStrings(inputs, varyings, assignments, position, false);
	return Format(FragmentTemplate, "#version 150", InterfaceBlock("in", varyings).c_str(), ColorLine());
}

template <typename T> const char* RenderBufferShader<T>::ColorLine()
{
	// The names vcolor and vuv come from the "v" prefix that GetAttributesStrings puts before
	// attribute names, so renaming an attribute means changing these lines too.
	if constexpr (std::is_same_v<T, VA_TYPE_0> || std::is_same_v<T, VA_TYPE_2D0>)
		return "\toutColor = vec4(1.0);";
	else if constexpr (std::is_same_v<T, VA_TYPE_C> || std::is_same_v<T, VA_TYPE_2DC>)
		return "\toutColor = vcolor;";
	else if constexpr (std::is_same_v<T, VA_TYPE_T> || std::is_same_v<T, VA_TYPE_2DT>)
		return "\toutColor = texture(tex, vuv);";
	else
		return "\toutColor = vcolor * texture(tex, vuv);";
}

// Callers should ask again for each use rather than keep the pointer, since a rebuild after a
// reload releases the former program.
template <typename T> Shader::IProgramObject* RenderBufferShader<T>::GetShader()
{
	const std::string owner = "[RenderBufferShader]";
	const std::string poName(StreamBufferDetail::TypeName<T>());
	CShaderHandler* handler = CShaderHandler::GetInstance();
	if (Shader::IProgramObject* existing = handler->GetProgramObject(owner, poName); existing != nullptr) {
		const auto& stages = existing->GetShaderObjs();
		// Inline sources keep the reload mark after a reload from disk: then they are made anew.
		if (std::none_of(stages.begin(), stages.end(),
		                 [](const Shader::IShaderObject* so) { return so->IsReloadRequested(); }))
			return existing;
		handler->ReleaseProgramObject(owner, poName);
	}

	const bool explicitLocations = globalRendering != nullptr && globalRendering->supportExplicitAttribLoc;
	Shader::IProgramObject* program = handler->CreateProgramObject(owner, poName);
	program->AttachShaderObject(
	    CShaderHandler::CreateShaderObject(MakeVertexSource(explicitLocations), "", GL_VERTEX_SHADER));
	program->AttachShaderObject(CShaderHandler::CreateShaderObject(MakeFragmentSource(), "", GL_FRAGMENT_SHADER));
	// Bound locations take effect only at linking, so this comes before Link. They must equal the
	// indices the vertex array object is set up with.
	if (!explicitLocations)
		for (const AttributeDef& d : T::attributeDefs)
			program->BindAttribLocation(std::string("a") + d.name, d.index);
	program->Link();
	program->Enable();
	program->Disable();
	program->Validate();
	// A mark left set would make the next GetShader release and rebuild the program.
	for (Shader::IShaderObject* so : program->GetShaderObjs())
		so->ClearReloadRequested();
	return program;
}

// The eight layouts with a default program.
template class RenderBufferShader<VA_TYPE_0>;
// The member definitions are in this source file alone, so using a layout that is not listed here
// compiles elsewhere but fails to link.
template class RenderBufferShader<VA_TYPE_C>;
template class RenderBufferShader<VA_TYPE_T>;
template class RenderBufferShader<VA_TYPE_TC>;
template class RenderBufferShader<VA_TYPE_2D0>;
template class RenderBufferShader<VA_TYPE_2DC>;
template class RenderBufferShader<VA_TYPE_2DT>;
template class RenderBufferShader<VA_TYPE_2DTC>;
