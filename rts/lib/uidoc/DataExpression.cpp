/*
 * Parses small data-binding expressions into a tree of nodes and evaluates them against a data
 * model. Parse builds one tree per statement by recursive descent and keeps nothing on failure.
 * Evaluate returns the value of the first statement, while Run carries out each in turn, including
 * event calls and assignments, which take effect nowhere else. Names pass through ResolveAliases
 * before they reach the model, and Dependencies reports the top-level variables an expression
 * mentions.
 */
#include "lib/uidoc/DataExpression.h"

#include "lib/uidoc/Log.h"
#include "lib/uidoc/StringUtilities.h"

#include <cctype>
#include <cstdlib>

namespace Rml {
struct DataExpression::Node {
	enum class Kind { Literal, Address, Unary, Binary, Ternary, Call, Assign };
	Kind kind = Kind::Literal;
	Variant literal;
	DataAddress address;
	String op;
	// The order matters to Eval and Run: left then right for Binary; condition, true branch, false
	// branch for Ternary; the arguments for Call; the one value for Assign.
	std::vector<Node> children;
};

namespace {
using Node = DataExpression::Node;
constexpr size_t MaxExpressionBytes = 4096;
// Bounds recursion while parsing, and with it much of the nesting that the recursive Eval later
// walks.
constexpr int MaxExpressionDepth = 64;

// Keeps a reference to the text, which must outlive the parser. Errors are not thrown: ok turns
// false and parsing winds down.
class Parser {
public:
	Parser(const String& text) : s(text) {}
	bool ok = true;

	// With allow false, exactly one expression is accepted, so "a; b" fails on what is left over.
	// With it true, a trailing semicolon is fine.
	std::vector<Node> Statements(bool allow)
	{
		std::vector<Node> out;
		do {
			Skip();
			if (AtEnd())
				break;
			out.push_back(allow ? Statement() : Expression());
			if (!allow)
				break;
			Skip();
		} while (Eat(";"));
		Skip();
		if (!AtEnd())
			ok = false;
		return out;
	}

private:
	const String& s;
	size_t i = 0;
	int depth = 0;

	bool AtEnd() const { return i >= s.size(); }
	void Skip()
	{
		while (i < s.size() && StringUtilities::IsWhitespace(s[i]))
			++i;
	}
	// Does not skip whitespace, unlike Eat. The position never passes the end of the text, which
	// compare requires.
	bool Peek(const char* t) const { return s.compare(i, std::char_traits<char>::length(t), t) == 0; }
	bool Eat(const char* t)
	{
		Skip();
		if (!Peek(t))
			return false;
		i += std::char_traits<char>::length(t);
		return true;
	}
	// A hyphen is part of a name, so "a-b" is one identifier; subtraction of names needs a space,
	// as in "a - b".
	static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

	String Identifier()
	{
		Skip();
		const size_t start = i;
		if (i < s.size() && (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
			while (i < s.size() && IsIdentChar(s[i]))
				++i;
		return s.substr(start, i - start);
	}

	// Jumps to the end so that the loops above run out of input instead of reporting more from the
	// middle of a bad expression.
	Node Fail()
	{
		ok = false;
		i = s.size();
		return {};
	}

	// Calls and assignments are recognised here alone, so neither can appear inside a larger
	// expression.
	Node Statement()
	{
		const size_t save = i;
		const String name = Identifier();
		if (!name.empty() && Eat("(")) {
			Node call;
			call.kind = Node::Kind::Call;
			call.op = name;
			Skip();
			if (!Eat(")")) {
				do
					call.children.push_back(Expression());
				while (ok && Eat(","));
				if (!Eat(")"))
					return Fail();
			}
			return call;
		}
		// Not a call, so the name is read again as the start of an expression.
		i = save;
		Node lhs = Expression();
		Skip();
		if (lhs.kind == Node::Kind::Address && Peek("=") && !Peek("==")) {
			++i;
			Node assign;
			assign.kind = Node::Kind::Assign;
			assign.address = lhs.address;
			assign.children.push_back(Expression());
			return assign;
		}
		return lhs;
	}

	Node Expression()
	{
		if (++depth > MaxExpressionDepth) {
			--depth;
			return Fail();
		}
		Node n = Ternary();
		--depth;
		return n;
	}

	// Both branches are full expressions, so "a ? 1 : b ? 2 : 3" groups as "a ? 1 : (b ? 2 : 3)".
	Node Ternary()
	{
		Node cond = Binary(0);
		if (!Eat("?"))
			return cond;
		Node t;
		t.kind = Node::Kind::Ternary;
		t.children.push_back(std::move(cond));
		t.children.push_back(Expression());
		if (!Eat(":"))
			return Fail();
		t.children.push_back(Expression());
		return t;
	}

	// One level per precedence, loosest first; operands come from the next level up, so "2 + 3 *
	// 4" is 14.
	Node Binary(int level)
	{
		static const std::vector<std::vector<const char*>> levels = {
			{"||"}, {"&&"}, {"==", "!=", "<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/"}};
		if (level >= static_cast<int>(levels.size()))
			return Unary();
		Node lhs = Binary(level + 1);
		while (ok) {
			const char* matched = nullptr;
			Skip();
			// Longer operators come first in each level, so "<=" wins over "<".
			for (const char* op : levels[static_cast<size_t>(level)])
				if (Peek(op)) {
					matched = op;
					break;
				}
			if (!matched)
				return lhs;
			i += std::char_traits<char>::length(matched);
			Node b;
			b.kind = Node::Kind::Binary;
			b.op = matched;
			b.children.push_back(std::move(lhs));
			b.children.push_back(Binary(level + 1));
			// The result becomes the left operand of the next operator, which makes equal levels
			// group to the left: "10 - 4 - 3" is (10 - 4) - 3 = 3.
			lhs = std::move(b);
		}
		return lhs;
	}

	Node Unary()
	{
		Skip();
		if (Peek("!") && !Peek("!=")) {
			++i;
			Node u;
			u.kind = Node::Kind::Unary;
			u.op = "!";
			u.children.push_back(Depth([&] { return Unary(); }));
			return u;
		}
		// A minus directly before a digit is left to Primary, which reads it as part of the
		// number.
		if (Peek("-") && !(i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
			++i;
			Node u;
			u.kind = Node::Kind::Unary;
			u.op = "-";
			u.children.push_back(Depth([&] { return Unary(); }));
			return u;
		}
		return Primary();
	}

	// Counts chains such as "!!!a", which recurse without passing through Expression and would
	// otherwise escape the depth limit.
	template <typename F> Node Depth(F&& f)
	{
		if (++depth > MaxExpressionDepth) {
			--depth;
			return Fail();
		}
		Node n = f();
		--depth;
		return n;
	}

	Node Primary()
	{
		Skip();
		if (AtEnd())
			return Fail();
		const char c = s[i];
		if (c == '(') {
			++i;
			Node n = Expression();
			if (!Eat(")"))
				return Fail();
			return n;
		}
		if (c == '\'' || c == '"') {
			// Ends at the next quote of the same kind. There are no escapes, but the other kind
			// may appear inside.
			const size_t end = s.find(c, i + 1);
			if (end == String::npos)
				return Fail();
			Node n;
			n.literal = Variant(s.substr(i + 1, end - i - 1));
			i = end + 1;
			return n;
		}
		if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
			char* end = nullptr;
			const double v = std::strtod(s.c_str() + i, &end);
			if (end == s.c_str() + i || !(v == v))
				return Fail();
			i = static_cast<size_t>(end - s.c_str());
			Node n;
			n.literal = Variant(v);
			return n;
		}
		return Address();
	}

	Node Address()
	{
		Node n;
		n.kind = Node::Kind::Address;
		const String first = Identifier();
		if (first.empty())
			return Fail();
		if (first == "true" || first == "false") {
			Node lit;
			lit.literal = Variant(first == "true");
			return lit;
		}
		n.address.emplace_back(first);
		// "items[2].name" becomes the parts items, 2 and name. Past 32 parts the rest stays unread
		// and makes the parse fail. No space is allowed before a dot or bracket.
		while (!AtEnd() && n.address.size() < 32) {
			if (s[i] == '.') {
				++i;
				const String member = Identifier();
				if (member.empty())
					return Fail();
				n.address.emplace_back(member);
			} else if (s[i] == '[') {
				++i;
				Skip();
				char* end = nullptr;
				const long index = std::strtol(s.c_str() + i, &end, 10);
				if (end == s.c_str() + i || index < 0 || index > 1000000)
					return Fail();
				i = static_cast<size_t>(end - s.c_str());
				if (!Eat("]"))
					return Fail();
				n.address.emplace_back(static_cast<int>(index));
			} else {
				break;
			}
		}
		return n;
	}
};

double Number(const Variant& v)
{
	return v.Get<double>(0.0);
}

// Strings never count as numbers here, even when they hold digits; BinaryOp relies on this to
// choose between text and arithmetic.
bool IsNumeric(const Variant& v)
{
	double d;
	return v.GetType() != Variant::STRING ? v.GetInto(d) : false;
}

Variant BinaryOp(const String& op, const Variant& a, const Variant& b)
{
	// Both operands were evaluated by the caller, so the logical operators do not short-circuit.
	// They yield a bool, not one of the operands.
	if (op == "&&")
		return Variant(DataExpression::IsTruthy(a) && DataExpression::IsTruthy(b));
	if (op == "||")
		return Variant(DataExpression::IsTruthy(a) || DataExpression::IsTruthy(b));
	const bool numeric = IsNumeric(a) && IsNumeric(b);
	if (op == "+") {
		// One string is enough to join both sides as text, so '5' + 1 is not a sum.
		if (!numeric && (a.GetType() == Variant::STRING || b.GetType() == Variant::STRING))
			return Variant(a.Get<String>() + b.Get<String>());
		return Variant(Number(a) + Number(b));
	}
	if (op == "-")
		return Variant(Number(a) - Number(b));
	if (op == "*")
		return Variant(Number(a) * Number(b));
	// Dividing by zero gives 0 instead of infinity.
	if (op == "/")
		return Variant(Number(b) != 0.0 ? Number(a) / Number(b) : 0.0);
	int cmp;
	if (numeric) {
		const double x = Number(a), y = Number(b);
		cmp = x < y ? -1 : x > y ? 1 : 0;
	} else {
		// Unless both sides are numeric they compare as text, so '10' < '9' is true.
		cmp = a.Get<String>().compare(b.Get<String>());
	}
	if (op == "==")
		return Variant(cmp == 0);
	if (op == "!=")
		return Variant(cmp != 0);
	if (op == "<")
		return Variant(cmp < 0);
	if (op == "<=")
		return Variant(cmp <= 0);
	if (op == ">")
		return Variant(cmp > 0);
	return Variant(cmp >= 0);
}

Variant Eval(const Node& n, DataModel& model, const DataAliases& aliases)
{
	switch (n.kind) {
	case Node::Kind::Literal: return n.literal;
	case Node::Kind::Address: {
		bool isIndex = false;
		int index = 0;
		// An index alias is answered directly, without asking the model.
		const DataAddress resolved = ResolveAliases(n.address, aliases, &isIndex, &index);
		if (isIndex)
			return Variant(index);
		Variant v;
		model.GetVariable(resolved).Get(v);
		return v;
	}
	case Node::Kind::Unary: {
		const Variant v = Eval(n.children[0], model, aliases);
		return n.op == "!" ? Variant(!DataExpression::IsTruthy(v)) : Variant(-Number(v));
	}
	case Node::Kind::Binary:
		return BinaryOp(n.op, Eval(n.children[0], model, aliases), Eval(n.children[1], model, aliases));
	case Node::Kind::Ternary:
		// Only the chosen branch is evaluated.
		return DataExpression::IsTruthy(Eval(n.children[0], model, aliases)) ? Eval(n.children[1], model, aliases)
																			  : Eval(n.children[2], model, aliases);
	default: return Variant();
	}
}

// Gathers the first part of each address, so "items[2].name" gives "items". Both branches of a
// ternary are included, whichever would be taken, and repeated names are kept.
void CollectDependencies(const Node& n, const DataAliases& aliases, StringList& out)
{
	if (n.kind == Node::Kind::Address || n.kind == Node::Kind::Assign) {
		bool isIndex = false;
		const DataAddress resolved = ResolveAliases(n.address, aliases, &isIndex, nullptr);
		if (!isIndex && !resolved.empty() && resolved.front().index < 0)
			out.push_back(resolved.front().name);
	}
	for (const Node& c : n.children)
		CollectDependencies(c, aliases, out);
}
} // namespace

// Replaces a leading alias once: if "it" stands for items[3], "it.name" becomes items[3].name. The
// output pointers may be null.
DataAddress ResolveAliases(const DataAddress& address, const DataAliases& aliases, bool* is_index, int* index)
{
	if (is_index)
		*is_index = false;
	if (address.empty() || address.front().index >= 0)
		return address;
	const String& first = address.front().name;
	// Index aliases are tried first and match a name standing alone. The address comes back
	// unchanged, so the flag is what tells the caller.
	if (const auto it = aliases.indices.find(first); it != aliases.indices.end() && address.size() == 1) {
		if (is_index)
			*is_index = true;
		if (index)
			*index = it->second;
		return address;
	}
	const auto it = aliases.addresses.find(first);
	if (it == aliases.addresses.end())
		return address;
	DataAddress out = it->second;
	out.insert(out.end(), address.begin() + 1, address.end());
	return out;
}

// Node is complete only in this file, so the members that create, move or destroy nodes are
// defined here.
DataExpression::DataExpression() = default;
DataExpression::~DataExpression() = default;
DataExpression::DataExpression(DataExpression&&) noexcept = default;
DataExpression& DataExpression::operator=(DataExpression&&) noexcept = default;

bool DataExpression::Parse(const String& text, bool allow_statements)
{
	statements.clear();
	if (text.size() > MaxExpressionBytes) {
		Log::Message(Log::LT_WARNING, "data expression of %zu bytes is longer than %zu", text.size(), MaxExpressionBytes);
		return false;
	}
	Parser parser(text);
	statements = parser.Statements(allow_statements);
	// Blank text yields no statements and counts as a failure too.
	if (!parser.ok || statements.empty()) {
		Log::Message(Log::LT_WARNING, "could not parse data expression '%.80s'", text.c_str());
		statements.clear();
		return false;
	}
	return true;
}

Variant DataExpression::Evaluate(DataModel& model, const DataAliases& aliases) const
{
	return statements.empty() ? Variant() : Eval(statements.front(), model, aliases);
}

void DataExpression::Run(DataModel& model, const DataAliases& aliases, Event& event) const
{
	// An event called by one statement may remove or destroy the model, so this is checked before
	// each statement and the rest are dropped.
	const ObserverPtr<DataModel> alive = model.GetObserverPtr();
	for (const Node& n : statements) {
		if (!alive || model.IsRemoved())
			return;
		if (n.kind == Node::Kind::Call) {
			VariantList args;
			for (const Node& a : n.children)
				args.push_back(Eval(a, model, aliases));
			if (!model.CallEvent(n.op, event, args))
				Log::Message(Log::LT_WARNING, "data model '%s' has no event '%s'", model.GetName().c_str(), n.op.c_str());
		} else if (n.kind == Node::Kind::Assign) {
			const Variant value = Eval(n.children[0], model, aliases);
			const DataAddress resolved = ResolveAliases(n.address, aliases, nullptr, nullptr);
			// Only a successful write marks the variable, and by its top-level name:
			// "player.health = 5" dirties "player".
			if (model.GetVariable(resolved).Set(value) && !resolved.empty())
				model.DirtyVariable(resolved.front().name);
		} else {
			Eval(n, model, aliases);
		}
	}
}

StringList DataExpression::Dependencies(const DataAliases& aliases) const
{
	StringList out;
	for (const Node& n : statements)
		CollectDependencies(n, aliases, out);
	return out;
}

// True for a single plain address such as "a.b"; "a.b + 1" is not one, nor is "true", which parses
// as a literal.
bool DataExpression::IsAddress() const
{
	return statements.size() == 1 && statements.front().kind == Node::Kind::Address;
}

DataAddress DataExpression::ResolvedAddress(const DataAliases& aliases) const
{
	return IsAddress() ? ResolveAliases(statements.front().address, aliases, nullptr, nullptr) : DataAddress();
}

// A string is true when it is not empty, so '0' is true while the number 0 is false.
bool DataExpression::IsTruthy(const Variant& v)
{
	switch (v.GetType()) {
	case Variant::NONE: return false;
	case Variant::STRING: return !v.GetString().empty();
	case Variant::BOOL: return v.Get<bool>();
	default: return v.Get<double>(0.0) != 0.0;
	}
}
} // namespace Rml
