// Expressions of data bindings: addresses like items[2].name, literals, the
// operators ! - * / + < <= > >= == != && || and ?:; in event bindings also
// calls of the model's event callbacks and assignments, separated by ";".
// Parsed once per view; bounded in length and depth. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/DataModel.h"

namespace Rml {
class DataExpression {
public:
	DataExpression();
	~DataExpression();
	DataExpression(DataExpression&&) noexcept;
	DataExpression& operator=(DataExpression&&) noexcept;

	/// False (with a log line) when the text does not parse. Statements (calls,
	/// assignments, several of them) are accepted only when `statements` is true.
	bool Parse(const String& text, bool statements);
	/// The value of a plain expression.
	Variant Evaluate(DataModel& model, const DataAliases& aliases) const;
	/// Runs the statements of an event binding.
	void Run(DataModel& model, const DataAliases& aliases, Event& event) const;
	/// The top-level variables the expression reads, aliases resolved.
	StringList Dependencies(const DataAliases& aliases) const;

	/// The address text as parsed; empty unless the expression is one address.
	bool IsAddress() const;
	DataAddress ResolvedAddress(const DataAliases& aliases) const;

	static bool IsTruthy(const Variant& v);

	struct Node;

private:
	std::vector<Node> statements;
};

/// Resolves an address's first name through the aliases.
DataAddress ResolveAliases(const DataAddress& address, const DataAliases& aliases, bool* is_index, int* index);
} // namespace Rml
