// Plain bytes for the save code of objects outside the class registry: writing
// appends to `bytes`, reading takes from the front and throws content_error when
// a value would run past the end, as a cut save does.
#pragma once

#include "System/Exceptions.h"
#include "System/creg/ISerializer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

class CSaveBytes : public creg::ISerializer {
public:
	/// A writer.
	CSaveBytes() = default;
	/// A reader of the bytes.
	explicit CSaveBytes(std::string data) : bytes(std::move(data)), writing(false) {}

	bool IsWriting() override { return writing; }
	void Serialize(void* data, int byteSize) override
	{
		const size_t n = static_cast<size_t>(byteSize);
		if (writing) {
			bytes.append(static_cast<const char*>(data), n);
			return;
		}
		if (n > bytes.size() - pos)
			throw content_error("the bytes end");
		std::memcpy(data, bytes.data() + pos, n);
		pos += n;
	}
	void SerializeInt(void* data, int byteSize) override { Serialize(data, byteSize); }
	void SerializeObjectPtr(void**, creg::Class*) override {}
	void SerializeObjectInstance(void*, creg::Class*) override {}
	void AddPostLoadCallback(void (*)(void*), void*) override {}
	void CheckElementCount(std::uint64_t count) override
	{
		if (!writing && count > bytes.size() - pos)
			throw content_error("more elements than bytes");
	}

	std::string bytes;
	size_t pos = 0;

private:
	bool writing = true;
};
