/*
 * Keeps one uniform record per world object in a growing array whose index is the slot shaders
 * use, and generates the GLSL block that describes a record. A hash map leads from object to slot,
 * and freed slots are handed out again before the array grows. Each change to a record also marks
 * its slot, which tells the attached uploader what to send. Init has to run on an empty store,
 * before any object is added, so that slot 0 falls to the null object.
 */
#include "Rendering/Common/ModelUniformsStorage.h"

#include <cstdlib>
#include <fmt/format.h>
#include <map>

// The names registered here also become the member names in the generated GLSL, so renaming a
// field changes what shaders must write.
CR_BIND(ModelUniformData)
CR_REG_METADATA(ModelUniformData, (CR_MEMBER(composite1), CR_MEMBER(composite2), CR_MEMBER(unused4), CR_MEMBER(unused5),
                                   CR_MEMBER(maxHealth), CR_MEMBER(health), CR_MEMBER(unused6), CR_MEMBER(unused7),
                                   CR_MEMBER(drawPos), CR_MEMBER(speed), CR_MEMBER(userDefined)))

std::string ModelUniformData::glslDefinition;

ModelUniformsStorage modelUniformsStorage;

namespace {
/// The GLSL type of a registry type name; the first matching rule wins.
std::string GlslTypeOf(const std::string& cregType)
{
	// Matching is by substring, so order counts: "float4" also contains "float" and has to be
	// tested before it.
	const auto has = [&](const char* s) { return cregType.find(s) != std::string::npos; };
	if (cregType.size() >= 10 && has("CMatrix44f"))
		return "mat4";
	if (cregType.size() >= 6) {
		if (has("float4"))
			return "vec4";
		if (has("float3"))
			return "vec3";
		if (has("float2"))
			return "vec2";
	}
	if (cregType.size() >= 3 && has("int"))
		return "uint";
	if (cregType.size() >= 5 && has("float"))
		return "float";
	return "";
}

std::string GlslMemberLine(const std::string& name, const std::string& cregType)
{
	std::string type = GlslTypeOf(cregType);
	const std::size_t open = cregType.rfind('[');
	const std::size_t close = cregType.rfind(']');
	if (open == std::string::npos || close == std::string::npos || close < open)
		return fmt::format("\t{} {};\n", type, name);

	// arrays of scalars are packed four to a vector, as std140 pads scalars in arrays
	int count = std::atoi(cregType.substr(open + 1, close - open - 1).c_str());
	if (type == "uint")
		type = "uvec4";
	else if (type == "float")
		type = "vec4";
	// An element type of float with 16 entries gives "vec4 name[4]", while 4 entries give a plain
	// "vec4 name".
	count /= 4;
	if (count != 1)
		return fmt::format("\t{} {}[{}];\n", type, name, count);
	return fmt::format("\t{} {};\n", type, name);
}
} // namespace

void ModelUniformData::SetGLSLDefinition(int binding)
{
	// Sorting by offset puts the GLSL members in memory order, whatever order they were registered
	// in.
	std::map<std::uint32_t, const creg::Class::Member*> byOffset;
	for (const creg::Class::Member& m : creg_class.members)
		byOffset.emplace(m.offset, &m);

	std::string text = fmt::format("layout(std140, binding = {}) readonly buffer {} {{\n", binding, creg_class.name);
	for (const auto& [offset, member] : byOffset)
		text += GlslMemberLine(member->name, member->type->GetName());
	text += "};\n";
	glslDefinition = std::move(text);
}

void ModelUniformsStorage::SetUpdateMarks(IUpdateMarks* marks)
{
	// Null is replaced by a shared do-nothing object, so updateMarks can be used without a test. A
	// newly attached uploader has received nothing yet, so everything is marked.
	updateMarks = (marks != nullptr) ? marks : &IUpdateMarks::Null();
	updateMarks->Trim(storage.size());
	updateMarks->SetNeedUpdateAll();
}

void ModelUniformsStorage::MarkSlot(std::size_t slot)
{
	if (updateMarks->Size() < storage.size())
		updateMarks->Trim(storage.size());
	updateMarks->SetUpdate(slot);
}

void ModelUniformsStorage::Init()
{
	AddObject(nullptr);
}

void ModelUniformsStorage::Kill()
{
	updateMarks->Reset();
	storage.clear();
	freeSlots.clear();
	// Numbering restarts at 0, so a following Init gives the null object slot 0 again.
	nextSlot = 0;
	objectSlots.clear();
}

std::size_t ModelUniformsStorage::AddObject(const CWorldObject* obj)
{
	// a second add must not take a second slot: the first would never be freed
	if (const auto it = objectSlots.find(obj); it != objectSlots.end())
		return it->second;

	std::size_t slot = nextSlot;
	// Last freed, first reused: with slots 0 to 3 handed out and 1 then 2 freed, the next adds get
	// 2, 1 and 4.
	if (!freeSlots.empty()) {
		slot = freeSlots.back();
		freeSlots.pop_back();
	} else {
		++nextSlot;
	}
	if (storage.size() <= slot)
		storage.resize(slot + 1);
	storage[slot] = ModelUniformData();
	objectSlots.insert_or_assign(obj, slot);
	if (updateMarks->Size() < storage.size())
		updateMarks->EmplaceBackUpdate();
	MarkSlot(slot);
	return slot;
}

void ModelUniformsStorage::DelObject(const CWorldObject* obj)
{
	const auto it = objectSlots.find(obj);
	if (it == objectSlots.end())
		return;
	const std::size_t slot = it->second;
	// The array does not shrink, so the slots of other objects stay valid.
	freeSlots.push_back(slot);
	storage[slot] = ModelUniformData();
	MarkSlot(slot);
	objectSlots.erase(it);
}

std::size_t ModelUniformsStorage::GetObjOffset(const CWorldObject* obj)
{
	if (const auto it = objectSlots.find(obj); it != objectSlots.end())
		return it->second;
	return AddObject(obj);
}

std::size_t ModelUniformsStorage::GetObjOffset(const CWorldObject* obj) const
{
	if (const auto it = objectSlots.find(obj); it != objectSlots.end())
		return it->second;
	// The same value as the null object's slot, so the caller reads the zero record.
	return NoSlot;
}

ModelUniformData& ModelUniformsStorage::GetObjUniformsArray(const CWorldObject* obj)
{
	return GetUniformsAt(GetObjOffset(obj));
}

// The reference holds until the array next grows, since a resize may move the records. Write
// through it before the next upload, which consumes the mark set here.
ModelUniformData& ModelUniformsStorage::GetUniformsAt(std::size_t slot)
{
	if (storage.size() <= slot)
		storage.resize(slot + 1);
	MarkSlot(slot);
	return storage[slot];
}

const ModelUniformData& ModelUniformsStorage::GetObjUniformsArray(const CWorldObject* obj) const
{
	// Covers a store that is still empty, before Init or after Kill.
	static const ModelUniformData zero;
	const std::size_t slot = GetObjOffset(obj);
	return (slot < storage.size()) ? storage[slot] : zero;
}
