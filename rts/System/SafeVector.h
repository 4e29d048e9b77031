// safe_vector: a std::vector whose out-of-range element access is reported
// once and answered with a default element instead of undefined behaviour.
// The vector is owned like any std::vector and follows its thread rules; the
// default elements are per thread, so concurrent bad reads cannot race.
#pragma once

#include <cstddef>
#include <vector>

namespace safe_vector_detail {
/// Logs the out-of-range index once per vector; `constForm` names the accessor.
void ReportOutOfBounds(bool constForm, std::size_t index, std::size_t size);
} // namespace safe_vector_detail

template <typename T> class safe_vector : public std::vector<T> {
public:
	using std::vector<T>::vector;

	T& operator[](std::size_t index)
	{
		if (index < this->size())
			return std::vector<T>::operator[](index);
		return safe_element(index);
	}
	const T& operator[](std::size_t index) const
	{
		if (index < this->size())
			return std::vector<T>::operator[](index);
		return safe_element(index);
	}

	/// A default element for an index past the end; the first such access logs.
	T& safe_element(std::size_t index)
	{
		Report(false, index);
		// Reset on every hand-out: a write through an earlier reference must not
		// leak into later out-of-range reads.
		static thread_local T defaultElement;
		defaultElement = T();
		return defaultElement;
	}
	const T& safe_element(std::size_t index) const
	{
		Report(true, index);
		static thread_local T defaultConstElement;
		defaultConstElement = T();
		return defaultConstElement;
	}

private:
	void Report(bool constForm, std::size_t index) const
	{
		if (!showError)
			return;
		showError = false;
		safe_vector_detail::ReportOutOfBounds(constForm, index, this->size());
	}

	/// Set on construction; cleared by the first report.
	mutable bool showError = true;
};
