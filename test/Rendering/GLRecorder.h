// The recording GL table for tests: any entry of GL::fn can be swapped for a
// shim that logs its name and arguments and then forwards to the entry it
// replaced (llvmpipe's under a real context), to a fake, or to nothing (a stub
// answer). glGetError can be made to report an error right after a given call,
// and the extension flags cleared. Everything is put back, and the per-context
// record forgotten, when the recorder goes. One recorder at a time; test thread.
#pragma once

#include "Rendering/GL/myGL.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/// One recorded call.
struct SGLCall {
	std::string name;
	std::vector<std::string> args;
	/// "glName(arg, arg)".
	std::string Text() const;
};

namespace GLRecording {
/// Arguments as the log shows them: unsigned 32-bit values (enums, names,
/// bit fields) in hex, other integers in decimal, pointers as "null", a small
/// number (a buffer offset) or "ptr".
template <typename T> std::string FormatArg(T v)
{
	if constexpr (std::is_pointer_v<T>) {
		const auto bits = reinterpret_cast<std::uintptr_t>(v);
		return v == nullptr ? "null" : (bits < 0x100000 ? std::to_string(bits) : "ptr");
	} else if constexpr (std::is_floating_point_v<T>) {
		std::string s = std::to_string(v);
		s.erase(s.find_last_not_of('0') + 1);
		return s.back() == '.' ? s.substr(0, s.size() - 1) : s;
	} else if constexpr (std::is_same_v<T, GLboolean>) {
		return std::to_string(static_cast<int>(v));
	} else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 4) {
		char text[16];
		std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(v));
		return text;
	} else {
		return std::to_string(v);
	}
}

template <typename Ptr> struct SSignature;
template <typename R, typename... A> struct SSignature<R (*)(A...)> {
	using Result = std::conditional_t<std::is_void_v<R>, int, R>;
	template <auto Entry> struct SSlot {
		static inline R (*target)(A...) = nullptr;
		static inline R (*original)(A...) = nullptr;
		static inline Result answer{};
		static inline const char* name = "";

		static R Call(A... args);
	};
};

template <auto Entry> using EntryPtr = std::remove_cvref_t<decltype(std::declval<GL::FunctionTable&>().*Entry)>;
template <auto Entry> using Slot = typename SSignature<EntryPtr<Entry>>::template SSlot<Entry>;
} // namespace GLRecording

class CGLRecorder {
public:
	CGLRecorder();
	~CGLRecorder();
	CGLRecorder(const CGLRecorder&) = delete;
	CGLRecorder& operator=(const CGLRecorder&) = delete;

	/// Logs every call of the entry and forwards it to the entry it replaced.
	template <auto Entry> void Record(const char* name)
	{
		Install<Entry>(name, nullptr);
		GLRecording::Slot<Entry>::target = GLRecording::Slot<Entry>::original;
	}
	/// Logs every call of the entry and answers `answer` (a value-initialised
	/// result when not given) without calling GL.
	template <auto Entry> void Stub(const char* name) { Install<Entry>(name, nullptr); }
	template <auto Entry, typename R> void Stub(const char* name, R answer)
	{
		Install<Entry>(name, nullptr);
		GLRecording::Slot<Entry>::answer = answer;
	}
	/// Logs every call of the entry and hands it to `fake`.
	template <auto Entry> void Fake(const char* name, GLRecording::EntryPtr<Entry> fake) { Install<Entry>(name, fake); }
	/// The entry as it was before the recorder swapped it (null when there was none).
	template <auto Entry> static GLRecording::EntryPtr<Entry> Original() { return GLRecording::Slot<Entry>::original; }

	/// Every extension and version flag off; a test sets the ones it wants.
	void ClearExtensions();
	/// The next glGetError after the next recorded call of `name` reports `error`.
	void InjectErrorAfter(const std::string& name, GLenum error);

	const std::vector<SGLCall>& Calls() const { return calls; }
	/// The calls of one entry.
	std::vector<SGLCall> CallsOf(const std::string& name) const;
	/// The texts of all calls, or of the calls of one entry.
	std::vector<std::string> Texts(const std::string& name = "") const;
	std::size_t Count(const std::string& name) const;
	void Clear() { calls.clear(); }

	/// The recorder the shims log into.
	static CGLRecorder& Current();
	void Log(const char* name, std::vector<std::string>&& args);

private:
	template <auto Entry> void Install(const char* name, GLRecording::EntryPtr<Entry> target)
	{
		using S = GLRecording::Slot<Entry>;
		if (GL::fn.*Entry != &S::Call)
			S::original = GL::fn.*Entry;
		S::target = target;
		S::name = name;
		S::answer = {};
		GL::fn.*Entry = &S::Call;
	}
	static GLenum InjectedGetError();

	GL::FunctionTable savedFn;
	GL::ExtensionFlags savedExt;
	decltype(GL::fn.GetError) realGetError = nullptr;
	std::vector<SGLCall> calls;
	std::map<std::string, std::deque<GLenum>> errorsAfter;
	std::deque<GLenum> pendingErrors;
};

template <typename R, typename... A>
template <auto Entry>
R GLRecording::SSignature<R (*)(A...)>::SSlot<Entry>::Call(A... args)
{
	CGLRecorder::Current().Log(name, std::vector<std::string>{FormatArg(args)...});
	if (target != nullptr)
		return target(args...);
	if constexpr (!std::is_void_v<R>)
		return answer;
}

/// Record<&GL::FunctionTable::Name>("glName") without repeating the name.
#define GL_RECORD(recorder, Name) (recorder).Record<&GL::FunctionTable::Name>("gl" #Name)
#define GL_STUB(recorder, Name, ...) (recorder).Stub<&GL::FunctionTable::Name>("gl" #Name __VA_OPT__(, ) __VA_ARGS__)
#define GL_FAKE(recorder, Name, fake) (recorder).Fake<&GL::FunctionTable::Name>("gl" #Name, fake)
