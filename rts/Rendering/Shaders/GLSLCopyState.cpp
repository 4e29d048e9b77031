/*
 * Moves state from one GL program to another by asking the driver for names in one and looking the
 * same names up in the other, since indices and locations can differ between two links.
 * GLSLCopyState runs the uniform pass first and then, when there is an old program, the passes for
 * blocks, attributes, transform feedback and geometry. Uniform values travel as raw 32-bit words;
 * a small kind number, looked up by GL type in one process-wide table, picks the calls that read
 * and write them. That table has no lock and grows when an unknown type turns up.
 */
#include "Rendering/Shaders/GLSLCopyState.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Shader {
namespace {
	// The kind numbers are a contract with the switch in WriteUniform and the ranges in
	// ReadUniform. A new kind needs a setter there, and its number decides whether the old value
	// is read as int, unsigned or float.
	std::unordered_map<GLenum, int> CreateBindingTypeMap()
	{
		// Bools share the int kinds because GL lets a bool uniform be set and read through the
		// integer calls.
		std::unordered_map<GLenum, int> kinds = {
		    {GL_FLOAT, 1},
		    {GL_FLOAT_VEC2, 2},
		    {GL_FLOAT_VEC3, 3},
		    {GL_FLOAT_VEC4, 4},
		    {GL_INT, 5},
		    {GL_BOOL, 5},
		    {GL_INT_VEC2, 6},
		    {GL_BOOL_VEC2, 6},
		    {GL_INT_VEC3, 7},
		    {GL_BOOL_VEC3, 7},
		    {GL_INT_VEC4, 8},
		    {GL_BOOL_VEC4, 8},
		    {GL_UNSIGNED_INT, 9},
		    {GL_UNSIGNED_INT_VEC2, 10},
		    {GL_UNSIGNED_INT_VEC3, 11},
		    {GL_UNSIGNED_INT_VEC4, 12},
		    {GL_FLOAT_MAT2, 13},
		    {GL_FLOAT_MAT3, 14},
		    {GL_FLOAT_MAT4, 15},
		    {GL_UNSIGNED_INT_ATOMIC_COUNTER, 16},
		};
		const GLenum samplersAndImages[] = {
		    GL_SAMPLER_1D,
		    GL_SAMPLER_2D,
		    GL_SAMPLER_3D,
		    GL_SAMPLER_CUBE,
		    GL_SAMPLER_1D_SHADOW,
		    GL_SAMPLER_2D_SHADOW,
		    GL_SAMPLER_2D_RECT,
		    GL_SAMPLER_2D_RECT_SHADOW,
		    GL_SAMPLER_1D_ARRAY,
		    GL_SAMPLER_2D_ARRAY,
		    GL_SAMPLER_BUFFER,
		    GL_SAMPLER_1D_ARRAY_SHADOW,
		    GL_SAMPLER_2D_ARRAY_SHADOW,
		    GL_SAMPLER_CUBE_SHADOW,
		    GL_SAMPLER_2D_MULTISAMPLE,
		    GL_SAMPLER_2D_MULTISAMPLE_ARRAY,
		    GL_INT_SAMPLER_1D,
		    GL_INT_SAMPLER_2D,
		    GL_INT_SAMPLER_3D,
		    GL_INT_SAMPLER_CUBE,
		    GL_INT_SAMPLER_2D_RECT,
		    GL_INT_SAMPLER_1D_ARRAY,
		    GL_INT_SAMPLER_2D_ARRAY,
		    GL_INT_SAMPLER_BUFFER,
		    GL_INT_SAMPLER_2D_MULTISAMPLE,
		    GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
		    GL_UNSIGNED_INT_SAMPLER_1D,
		    GL_UNSIGNED_INT_SAMPLER_2D,
		    GL_UNSIGNED_INT_SAMPLER_3D,
		    GL_UNSIGNED_INT_SAMPLER_CUBE,
		    GL_UNSIGNED_INT_SAMPLER_2D_RECT,
		    GL_UNSIGNED_INT_SAMPLER_1D_ARRAY,
		    GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
		    GL_UNSIGNED_INT_SAMPLER_BUFFER,
		    GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE,
		    GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
		    GL_IMAGE_1D,
		    GL_IMAGE_2D,
		    GL_IMAGE_3D,
		    GL_IMAGE_2D_RECT,
		    GL_IMAGE_CUBE,
		    GL_IMAGE_BUFFER,
		    GL_IMAGE_1D_ARRAY,
		    GL_IMAGE_2D_ARRAY,
		    GL_IMAGE_2D_MULTISAMPLE,
		    GL_IMAGE_2D_MULTISAMPLE_ARRAY,
		    GL_INT_IMAGE_1D,
		    GL_INT_IMAGE_2D,
		    GL_INT_IMAGE_3D,
		    GL_INT_IMAGE_2D_RECT,
		    GL_INT_IMAGE_CUBE,
		    GL_INT_IMAGE_BUFFER,
		    GL_INT_IMAGE_1D_ARRAY,
		    GL_INT_IMAGE_2D_ARRAY,
		    GL_INT_IMAGE_2D_MULTISAMPLE,
		    GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY,
		    GL_UNSIGNED_INT_IMAGE_1D,
		    GL_UNSIGNED_INT_IMAGE_2D,
		    GL_UNSIGNED_INT_IMAGE_3D,
		    GL_UNSIGNED_INT_IMAGE_2D_RECT,
		    GL_UNSIGNED_INT_IMAGE_CUBE,
		    GL_UNSIGNED_INT_IMAGE_BUFFER,
		    GL_UNSIGNED_INT_IMAGE_1D_ARRAY,
		    GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
		    GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE,
		    GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY,
		};
		// A sampler or image uniform holds the number of its unit, a single int, so it takes the
		// same kind as GL_INT.
		for (const GLenum type : samplersAndImages)
			kinds.emplace(type, 5);
		return kinds;
	}

	// Built at the first call and kept for the rest of the process. The reference is mutable
	// because KindOf adds unknown types through it.
	std::unordered_map<GLenum, int>& BindingTypes()
	{
		static std::unordered_map<GLenum, int> bindingType = CreateBindingTypeMap();
		return bindingType;
	}

	/// Writes one value of `kind` from 16 slots of 32-bit words.
	void WriteUniform(int kind, GLint location, const void* slots)
	{
		// Three views of the same words; the kind tells which one has the value's real type. The
		// program that owns the location must be current, because glUniform calls act on the
		// current program.
		const auto* f = static_cast<const GLfloat*>(slots);
		const auto* i = static_cast<const GLint*>(slots);
		const auto* u = static_cast<const GLuint*>(slots);
		switch (kind) {
		case 1:
			glUniform1fv(location, 1, f);
			break;
		case 2:
			glUniform2fv(location, 1, f);
			break;
		case 3:
			glUniform3fv(location, 1, f);
			break;
		case 4:
			glUniform4fv(location, 1, f);
			break;
		case 5:
			glUniform1iv(location, 1, i);
			break;
		case 6:
			glUniform2iv(location, 1, i);
			break;
		case 7:
			glUniform3iv(location, 1, i);
			break;
		case 8:
			glUniform4iv(location, 1, i);
			break;
		case 9:
			glUniform1uiv(location, 1, u);
			break;
		case 10:
			glUniform2uiv(location, 1, u);
			break;
		case 11:
			glUniform3uiv(location, 1, u);
			break;
		case 12:
			glUniform4uiv(location, 1, u);
			break;
		// Kind 13 takes 4 of the 16 slots, kind 14 takes 9 and kind 15 takes all of them.
		case 13:
			glUniformMatrix2fv(location, 1, GL_FALSE, f);
			break;
		case 14:
			glUniformMatrix3fv(location, 1, GL_FALSE, f);
			break;
		case 15:
			glUniformMatrix4fv(location, 1, GL_FALSE, f);
			break;
		// Kinds 0 and 16 have no setter and end here without a GL call.
		default:
			break;
		}
	}

	/// Reads the old program's value at `location` into 16 slots.
	void ReadUniform(int kind, GLuint program, GLint location, void* slots)
	{
		// What fails both ranges is read as float: the vectors 1 to 4 and the matrices 13 to 15.
		// Kinds 0 and 16 would land there too, so the caller filters them out first.
		if (kind >= 5 && kind <= 8)
			glGetUniformiv(program, location, static_cast<GLint*>(slots));
		else if (kind >= 9 && kind <= 12)
			glGetUniformuiv(program, location, static_cast<GLuint*>(slots));
		else
			glGetUniformfv(program, location, static_cast<GLfloat*>(slots));
	}

	/// The kind of the type; an unknown one is recorded as 0 and reported.
	int KindOf(GLenum type, const char* uniformName)
	{
		// A known type keeps its kind, while an unknown one is inserted as 0, the same answer
		// GetBindingType gives for a missing entry. The warning depends on the stored value, so it
		// is repeated whenever a uniform of that type is looked up.
		const auto [it, added] = BindingTypes().try_emplace(type, 0);
		if (it->second == 0)
			LOG_SL("Shader", L_WARNING, "Unknown GLSL uniform \"%s\" has unknown vartype \"%X\"", uniformName, type);
		return it->second;
	}

	// Walks the active uniforms of the new program, so a uniform that exists just in the old one
	// is not visited. A value comes from the cached state first, then from the old program;
	// failing both, the uniform keeps what the link gave it.
	void CopyShaderState_Uniforms(GLuint newProgram, GLuint oldProgram, UniformStates* uniformStates)
	{
		GLint numUniforms = 0;
		GLint maxLength = 0;
		glGetProgramiv(newProgram, GL_ACTIVE_UNIFORMS, &numUniforms);
		glGetProgramiv(newProgram, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
		// A program without active uniforms reports a maximum length of 0.
		if (maxLength < 1)
			return;

		// Sized from what the driver reports, so that one long name does not cost every
		// other uniform its value.
		std::vector<char> nameBuffer(static_cast<std::size_t>(maxLength) + 1, '\0');
		// Has to come before the loop, because WriteUniform reaches the new program through the
		// current-program binding.
		glUseProgram(newProgram);
		for (GLint index = 0; index < numUniforms; index++) {
			GLsizei length = 0;
			GLint size = 0;
			GLenum type = 0;
			glGetActiveUniform(newProgram, static_cast<GLuint>(index), maxLength, &length, &size, &type,
			                   nameBuffer.data());
			// The reported length leaves out the terminator. The clamp keeps the string inside the
			// buffer, and a length still at 0 after a failed query gives an empty name, which is
			// skipped.
			const std::string uniformName(nameBuffer.data(),
			                              static_cast<std::size_t>(std::clamp(length, 0, maxLength)));
			if (uniformName.empty())
				continue;
			// Members of uniform blocks and built-in gl_ names can be active without having a
			// location; GL answers -1 and they get no state here.
			const GLint newLocation = glGetUniformLocation(newProgram, uniformName.c_str());
			if (newLocation < 0)
				continue;

			// An existing state keeps its cached value and its address, so pointers held to it
			// stay usable. A name met for the first time gets a new state.
			UniformState& state = uniformStates->try_emplace(HashName(uniformName), uniformName.c_str()).first->second;
			state.SetLocation(newLocation);

			// The cached value wins over the old program's: it may have been stored while the
			// uniform had no valid location, and then GL has never seen it.
			if (!state.IsNeverSet()) {
				if (const int kind = KindOf(type, uniformName.c_str()); kind != 0 && kind != 16)
					WriteUniform(kind, newLocation, state.GetIntValues());
				continue;
			}
			if (oldProgram == 0)
				continue;
			// The linker may number the same name differently, for example 3 in the old program
			// and 5 in the new, so the location is looked up in each program.
			const GLint oldLocation = glGetUniformLocation(oldProgram, uniformName.c_str());
			if (oldLocation < 0)
				continue;
			const int kind = KindOf(type, uniformName.c_str());
			if (kind == 0 || kind == 16)
				continue;
			// Sixteen words hold the largest kind, a 4x4 float matrix of 64 bytes.
			std::int32_t value[16] = {};
			ReadUniform(kind, oldProgram, oldLocation, value);
			WriteUniform(kind, newLocation, value);
		}
		glUseProgram(0);
	}

	/// The names of the old program's resources, by a reader of one name into a buffer.
	template <typename ReadName> std::vector<std::string> ReadNames(GLint count, GLint maxLength, ReadName readName)
	{
		std::vector<std::string> names;
		if (maxLength < 1)
			return names;
		std::vector<char> buffer(static_cast<std::size_t>(maxLength), '\0');
		for (GLint i = 0; i < count; i++) {
			// Clearing before each read makes a failed call yield an empty name instead of the
			// previous one again. The last byte is forced to zero below because the string is
			// built up to its terminator.
			std::fill(buffer.begin(), buffer.end(), '\0');
			readName(static_cast<GLuint>(i), maxLength, buffer.data());
			buffer.back() = '\0';
			names.emplace_back(buffer.data());
		}
		return names;
	}

	// A link puts block bindings back to what the shader declares, or to 0, so a binding made
	// through the API has to be carried over.
	void CopyUniformBlocks(GLuint newProgram, GLuint oldProgram)
	{
		GLint count = 0;
		GLint maxLength = 0;
		glGetProgramiv(oldProgram, GL_ACTIVE_UNIFORM_BLOCKS, &count);
		glGetProgramiv(oldProgram, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &maxLength);
		const auto names = ReadNames(count, maxLength, [&](GLuint i, GLint length, char* buffer) {
			glGetActiveUniformBlockName(oldProgram, i, length, nullptr, buffer);
		});
		for (const std::string& blockName : names) {
			if (blockName.empty())
				continue;
			const GLuint oldIndex = glGetUniformBlockIndex(oldProgram, blockName.c_str());
			const GLuint newIndex = glGetUniformBlockIndex(newProgram, blockName.c_str());
			// A block that the new program lacks, or that was optimised out of it, is passed over.
			if (oldIndex == GL_INVALID_INDEX || newIndex == GL_INVALID_INDEX)
				continue;
			GLint binding = 0;
			glGetActiveUniformBlockiv(oldProgram, oldIndex, GL_UNIFORM_BLOCK_BINDING, &binding);
			glUniformBlockBinding(newProgram, newIndex, static_cast<GLuint>(binding));
		}
	}

	void CopyStorageBlocks(GLuint newProgram, GLuint oldProgram)
	{
		GLint count = 0;
		GLint maxLength = 0;
		glGetProgramInterfaceiv(oldProgram, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
		glGetProgramInterfaceiv(oldProgram, GL_SHADER_STORAGE_BLOCK, GL_MAX_NAME_LENGTH, &maxLength);
		const auto names = ReadNames(count, maxLength, [&](GLuint i, GLint length, char* buffer) {
			glGetProgramResourceName(oldProgram, GL_SHADER_STORAGE_BLOCK, i, length, nullptr, buffer);
		});
		for (const std::string& blockName : names) {
			if (blockName.empty())
				continue;
			const GLuint oldIndex = glGetProgramResourceIndex(oldProgram, GL_SHADER_STORAGE_BLOCK, blockName.c_str());
			const GLuint newIndex = glGetProgramResourceIndex(newProgram, GL_SHADER_STORAGE_BLOCK, blockName.c_str());
			if (oldIndex == GL_INVALID_INDEX || newIndex == GL_INVALID_INDEX)
				continue;
			// The query takes an array of properties and is given the address of this one-element
			// list, so it writes one int.
			const GLenum property = GL_BUFFER_BINDING;
			GLint binding = 0;
			glGetProgramResourceiv(oldProgram, GL_SHADER_STORAGE_BLOCK, oldIndex, 1, &property, 1, nullptr, &binding);
			glShaderStorageBlockBinding(newProgram, newIndex, static_cast<GLuint>(binding));
		}
	}

	void CopyAttributes(GLuint newProgram, GLuint oldProgram)
	{
		GLint count = 0;
		GLint maxLength = 0;
		glGetProgramiv(oldProgram, GL_ACTIVE_ATTRIBUTES, &count);
		glGetProgramiv(oldProgram, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
		const auto names = ReadNames(count, maxLength, [&](GLuint i, GLint length, char* buffer) {
			GLint size = 0;
			GLenum type = 0;
			glGetActiveAttrib(oldProgram, i, length, nullptr, &size, &type, buffer);
		});
		for (const std::string& attribName : names) {
			if (attribName.empty())
				continue;
			// Built-in inputs such as gl_VertexID can be active but have location -1 and cannot be
			// bound. GL applies a binding made here at the next link of the new program.
			const GLint location = glGetAttribLocation(oldProgram, attribName.c_str());
			if (location >= 0)
				glBindAttribLocation(newProgram, static_cast<GLuint>(location), attribName.c_str());
		}
	}

	void CopyTransformFeedback(GLuint newProgram, GLuint oldProgram)
	{
		GLint bufferMode = 0;
		GLint count = 0;
		GLint maxLength = 0;
		glGetProgramiv(oldProgram, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &bufferMode);
		glGetProgramiv(oldProgram, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
		glGetProgramiv(oldProgram, GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &maxLength);
		if (count == 0 || maxLength <= 0)
			return;
		const auto names = ReadNames(count, maxLength, [&](GLuint i, GLint length, char* buffer) {
			GLsizei size = 0;
			GLenum type = 0;
			glGetTransformFeedbackVarying(oldProgram, i, length, nullptr, &size, &type, buffer);
		});
		// These pointers lead into the strings of `names`, which therefore has to stay alive and
		// unchanged until the GL call below returns.
		std::vector<const char*> varyings;
		for (const std::string& varying : names)
			varyings.push_back(varying.c_str());
		glTransformFeedbackVaryings(newProgram, static_cast<GLsizei>(varyings.size()), varyings.data(),
		                            static_cast<GLenum>(bufferMode));
	}

	void CopyGeometryParameters(GLuint newProgram, GLuint oldProgram)
	{
		GLuint shaders[3] = {};
		GLsizei count = 0;
		glGetAttachedShaders(oldProgram, 3, &count, shaders);
		bool hasGeometry = false;
		for (GLsizei i = 0; i < count && !hasGeometry; i++) {
			GLint type = 0;
			glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
			hasGeometry = (type == GL_GEOMETRY_SHADER);
		}
		// GL raises an error when the geometry parameters are queried on a program that has no
		// geometry stage.
		if (!hasGeometry)
			return;
		for (const GLenum parameter : {GL_GEOMETRY_INPUT_TYPE, GL_GEOMETRY_OUTPUT_TYPE, GL_GEOMETRY_VERTICES_OUT}) {
			GLint value = 0;
			glGetProgramiv(oldProgram, parameter, &value);
			if (value != 0)
				glProgramParameteri(newProgram, parameter, value);
		}
	}
} // namespace

int GetBindingType(GLenum uniformType)
{
	// Uses find rather than KindOf's insertion, so asking about an unknown type neither adds an
	// entry nor logs.
	const auto it = BindingTypes().find(uniformType);
	return (it != BindingTypes().end()) ? it->second : 0;
}

void GLSLCopyState(GLuint newProgram, GLuint oldProgram, UniformStates* uniformStates)
{
	// Runs even without an old program, because the states still need their new locations and
	// their cached values sent. The passes after the check have nothing to read from when the old
	// program is 0.
	CopyShaderState_Uniforms(newProgram, oldProgram, uniformStates);
	if (oldProgram == 0)
		return;
	if (GL::ext.ARB_uniform_buffer_object)
		CopyUniformBlocks(newProgram, oldProgram);
	if (GL::ext.ARB_program_interface_query)
		CopyStorageBlocks(newProgram, oldProgram);
	CopyAttributes(newProgram, oldProgram);
	if (GL::ext.ARB_transform_feedback3)
		CopyTransformFeedback(newProgram, oldProgram);
	if (GL::ext.ARB_geometry_shader4)
		CopyGeometryParameters(newProgram, oldProgram);
}
} // namespace Shader
