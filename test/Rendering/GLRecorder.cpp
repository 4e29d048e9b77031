/*
 * Swaps glGetError for its own version while a recorder lives and collects the calls that the
 * shims report. The shims find the one live instance through `current` and hand their arguments to
 * Log, which may also move an injected error into the pending queue. InjectedGetError empties that
 * queue in order before it asks the real function.
 */
#include "GLRecorder.h"

#include "System/TarnelAssert.h"

namespace {
CGLRecorder* current = nullptr;
} // namespace

std::string SGLCall::Text() const
{
	std::string text = name + "(";
	for (std::size_t i = 0; i < args.size(); i++)
		text += (i == 0 ? "" : ", ") + args[i];
	return text + ")";
}

// All three copies are taken before the body swaps GetError, so the real function is the one kept.
CGLRecorder::CGLRecorder() : savedFn(GL::fn), savedExt(GL::ext), realGetError(GL::fn.GetError)
{
	TARNEL_ASSERT(current == nullptr);
	current = this;
	GL::fn.GetError = &InjectedGetError;
	// What the table answers is about to change: nothing learned from the old
	// answers may stay.
	GL::ResetContextRecord();
}

CGLRecorder::~CGLRecorder()
{
	GL::fn = savedFn;
	GL::ext = savedExt;
	GL::ResetContextRecord();
	current = nullptr;
}

CGLRecorder& CGLRecorder::Current()
{
	TARNEL_ASSERT(current != nullptr);
	return *current;
}

void CGLRecorder::ClearExtensions()
{
	GL::ext = GL::ExtensionFlags{};
	GL::ResetContextRecord();
}

void CGLRecorder::InjectErrorAfter(const std::string& name, GLenum error)
{
	errorsAfter[name].push_back(error);
}

void CGLRecorder::Log(const char* name, std::vector<std::string>&& args)
{
	calls.push_back({name, std::move(args)});
	// One call releases one error: two injected for the same name need two recorded calls, and an
	// entry that is not recorded releases none.
	if (const auto it = errorsAfter.find(name); it != errorsAfter.end() && !it->second.empty()) {
		pendingErrors.push_back(it->second.front());
		it->second.pop_front();
	}
}

GLenum CGLRecorder::InjectedGetError()
{
	CGLRecorder& r = Current();
	if (!r.pendingErrors.empty()) {
		const GLenum error = r.pendingErrors.front();
		r.pendingErrors.pop_front();
		return error;
	}
	return r.realGetError != nullptr ? r.realGetError() : GL_NO_ERROR;
}

std::vector<std::string> CGLRecorder::Texts(const std::string& name) const
{
	std::vector<std::string> texts;
	for (const SGLCall& c : calls) {
		if (name.empty() || c.name == name)
			texts.push_back(c.Text());
	}
	return texts;
}

std::vector<SGLCall> CGLRecorder::CallsOf(const std::string& name) const
{
	std::vector<SGLCall> of;
	for (const SGLCall& c : calls) {
		if (c.name == name)
			of.push_back(c);
	}
	return of;
}

std::size_t CGLRecorder::Count(const std::string& name) const
{
	std::size_t n = 0;
	for (const SGLCall& c : calls)
		n += c.name == name ? 1 : 0;
	return n;
}
