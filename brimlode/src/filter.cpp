/*
 * Turns the text of a filter into a tree of typed nodes for one table and evaluates that tree
 * against one row's values. The Parser reads one token ahead and descends by precedence: .OR.,
 * then .AND., then .NOT., then a single comparison, then + and -, then unary minus, then
 * constants, fields, calls and parentheses. Every node's type is checked as it is built. Make and
 * Deepen count the nodes and sum each node's depth, longest string and work, so an expression that
 * is too large or too costly is refused before it ever runs. Each distinct field is given a slot
 * in the filter's field list, and Matches expects the row's values in that slot order.
 */
#include "filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brimlode {

enum class ValueType { kString, kNumber, kLogical };

// Only the member that matches `type` carries the value; the other members keep their defaults.
struct Value {
  ValueType type = ValueType::kLogical;
  std::string text;
  double number = 0;
  bool logical = false;
};

enum class Op {
  kString, kNumber, kLogical, kField,
  kOr, kAnd, kNot, kNegate, kAdd, kSubtract,
  kEqual, kExactEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual, kContainedIn,
  kUpper, kLower, kRTrim, kLTrim, kAllTrim, kSubstr, kLeft, kRight, kLen, kEmpty, kAt,
};

struct FilterExpression::Node {
  Op op;
  ValueType type;
  Value constant;
  int slot = 0;  // for kField: the position in Fields()
  // A leaf has depth 1.
  int depth = 1;  // levels of nodes from this one down to its deepest operand
  size_t longest = 0;  // the most bytes a string value of this node can hold
  // Deepen computes this as 1, plus the work of every operand, plus this node's own longest; see
  // the example there.
  size_t work = 1;     // bytes made while evaluating this node and its operands, at most
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = FilterExpression::Node;
using NodePtr = std::unique_ptr<Node>;

// Parsing, evaluating and freeing an expression recurse once per level of nesting, and an
// expression may be a mebibyte long: deeper nesting than this is refused, not run off the stack.
constexpr int kMaxDepth = 500;

// The server evaluates a filter for every record of a table while every other conversation
// waits, so a filter is bounded in length, in nodes and in the bytes one evaluation may make;
// beyond these it is refused like any other unusable expression.
constexpr size_t kMaxText = 8192;
// Make counts nodes, and it counts even those that a later failure throws away.
constexpr size_t kMaxNodes = 512;
// ParseAll compares this bound with the root's work once the whole tree is built.
constexpr size_t kMaxWork = 64 * 1024;

// Counts one level of parser recursion for as long as it lives.
struct Nesting {
  // Increments first and keeps the new level, so TooDeep sees the level just entered. The
  // destructor gives the level back on every return path, failures included.
  explicit Nesting(int& level) : level_(++level) {}
  ~Nesting() { --level_; }
  int& level_;
};

// These helpers handle ASCII only, so other bytes pass unchanged; an underscore counts as a
// letter, so a name may begin with one.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Tok { kEnd, kString, kNumber, kName, kDotWord, kSymbol };

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // upper-cased for names and dot words; the bytes for strings
  double number = 0;
};

class Parser {
 public:
  // Keeps only a view of `text`, which must outlive the parse; `fields` is the filter's own list
  // and is filled in place.
  Parser(std::string_view text, const TableDef& table, std::vector<int>& fields)
      : text_(text), table_(table), fields_(fields) {}

  // Next reads the first token. An empty text therefore reaches ParsePrimary with kEnd and fails
  // with "ends too early". A root is returned only when no error was recorded at any point, so a
  // string-valued expression such as 'A' is refused here.
  NodePtr ParseAll(std::string* error) {
    NodePtr root;
    if (Next()) root = ParseOr();
    // Any token left over means the expression stopped short; for example, "A = B = C" stops at
    // the second '='.
    if (root && token_.kind != Tok::kEnd) Fail("unexpected '" + token_.text + "'");
    if (root && root->type != ValueType::kLogical) Fail("the expression is not a logical value");
    if (root && root->work > kMaxWork) Fail("the expression is too costly to evaluate");
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    return root;
  }

 private:
  // Only the first message is kept, so the failures reported while the recursion unwinds cannot
  // hide the real cause. It returns nullptr so that a caller can write `return Fail(...)`.
  NodePtr Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return nullptr;
  }

  // Reads the next token into token_; false on a lexical error.
  bool Next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\n'))
      ++pos_;
    token_ = Token{};
    // At the end of the text, the token stays kEnd and the call succeeds.
    if (pos_ >= text_.size()) return true;
    char c = text_[pos_];
    // A string ends at the next copy of its own quote and has no escapes, so "it's" holds an
    // apostrophe.
    if (c == '\'' || c == '"') {
      size_t end = text_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return Fail("a string is not closed"), false;
      token_.kind = Tok::kString;
      token_.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return true;
    }
    // A number is digits with an optional fraction, and may begin with a dot, as in .5. It has no
    // sign or exponent; in "5." the dot is left for the dot-word rule, which fails with "a stray
    // '.'".
    if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      size_t start = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
        ++pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      }
      token_.kind = Tok::kNumber;
      token_.text = std::string(text_.substr(start, pos_ - start));
      token_.number = std::strtod(token_.text.c_str(), nullptr);
      return true;
    }
    if (IsAlpha(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && (IsAlpha(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
      token_.kind = Tok::kName;
      // Names are upper-cased, so field and function names are matched whatever their case.
      for (char ch : text_.substr(start, pos_ - start)) token_.text += Upper(ch);
      return true;
    }
    if (c == '.') {
      size_t end = pos_ + 1;
      while (end < text_.size() && IsAlpha(text_[end])) ++end;
      // A dot word needs at least one letter and a closing dot, so ".." and ".X" are both refused.
      if (end >= text_.size() || text_[end] != '.' || end == pos_ + 1) return Fail("a stray '.'"), false;
      token_.kind = Tok::kDotWord;
      for (char ch : text_.substr(pos_, end + 1 - pos_)) token_.text += Upper(ch);
      pos_ = end + 1;
      if (token_.text != ".AND." && token_.text != ".OR." && token_.text != ".NOT." && token_.text != ".T." &&
          token_.text != ".F.")
        return Fail("unknown operator " + token_.text), false;
      return true;
    }
    // Two-character symbols are tried before single ones, so "<=" is not read as "<" followed by
    // "=".
    static const char* const kTwo[] = {"==", "<>", "<=", ">=", "!="};
    for (const char* two : kTwo) {
      if (text_.substr(pos_, 2) == two) {
        token_.kind = Tok::kSymbol;
        token_.text = two;
        pos_ += 2;
        return true;
      }
    }
    if (std::string_view("=<>#$+-(),").find(c) != std::string_view::npos) {
      token_.kind = Tok::kSymbol;
      token_.text = std::string(1, c);
      ++pos_;
      return true;
    }
    return Fail(std::string("unexpected character '") + c + "'"), false;
  }

  bool Is(Tok kind, std::string_view text) const { return token_.kind == kind && token_.text == text; }
  bool Advance() { return Next(); }

  NodePtr Make(Op op, ValueType type) {
    if (++nodes_ > kMaxNodes) return Fail("the expression has too many terms");
    auto n = std::make_unique<Node>();
    n->op = op;
    n->type = type;
    return n;
  }
  // Operands are stored in order and a null b or c is skipped. Deepen then sets the sizes, and it
  // may still refuse the node.
  NodePtr Make(Op op, ValueType type, NodePtr a, NodePtr b = nullptr, NodePtr c = nullptr) {
    NodePtr n = Make(op, type);
    if (!n) return nullptr;
    n->args.push_back(std::move(a));
    if (b) n->args.push_back(std::move(b));
    if (c) n->args.push_back(std::move(c));
    return Deepen(std::move(n));
  }

  // Sets a node's depth, longest value and work from its operands; nullptr when the tree grows
  // too deep.
  NodePtr Deepen(NodePtr n) {
    for (const NodePtr& arg : n->args) {
      n->depth = std::max(n->depth, arg->depth + 1);
      n->work += arg->work;
    }
    // A node whose value is a number or a logical keeps longest 0, so its work covers only its
    // operands.
    if (n->type == ValueType::kString && !n->args.empty()) {
      // A sum holds both operands; every other string function at most its first.
      n->longest = n->args[0]->longest;
      if (n->op == Op::kAdd) n->longest += n->args[1]->longest;
    }
    n->work += n->longest;
    if (n->depth > kMaxDepth) return Fail("the expression is nested too deeply");
    return n;
  }

  // Levels are counted only in ParseOr, ParseNot and ParseUnary. Every cycle of the recursion
  // (parentheses, arguments, stacked .NOT. and stacked minus) passes through one of them.
  bool TooDeep() {
    if (nesting_ <= kMaxDepth) return false;
    Fail("the expression is nested too deeply");
    return true;
  }

  // The lowest precedence. It groups to the left, and the types are checked only after both sides
  // have been parsed.
  NodePtr ParseOr() {
    Nesting nest(nesting_);
    if (TooDeep()) return nullptr;
    NodePtr left = ParseAnd();
    while (left && Is(Tok::kDotWord, ".OR.")) {
      if (!Advance()) return nullptr;
      NodePtr right = ParseAnd();
      if (!right) return nullptr;
      if (left->type != ValueType::kLogical || right->type != ValueType::kLogical)
        return Fail(".OR. needs logical values on both sides");
      left = Make(Op::kOr, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  // Binds tighter than .OR. It is reached only from ParseOr, which has already counted the level.
  NodePtr ParseAnd() {
    NodePtr left = ParseNot();
    while (left && Is(Tok::kDotWord, ".AND.")) {
      if (!Advance()) return nullptr;
      NodePtr right = ParseNot();
      if (!right) return nullptr;
      if (left->type != ValueType::kLogical || right->type != ValueType::kLogical)
        return Fail(".AND. needs logical values on both sides");
      left = Make(Op::kAnd, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  // Each stacked .NOT. costs one level of nesting and one node.
  NodePtr ParseNot() {
    if (Is(Tok::kDotWord, ".NOT.")) {
      Nesting nest(nesting_);
      if (TooDeep() || !Advance()) return nullptr;
      NodePtr operand = ParseNot();
      if (!operand) return nullptr;
      if (operand->type != ValueType::kLogical) return Fail(".NOT. needs a logical value");
      return Make(Op::kNot, ValueType::kLogical, std::move(operand));
    }
    return ParseComparison();
  }

  // At most one comparison is taken. A symbol that is not a comparison operator, such as ')' or
  // ',', is left in place for the caller.
  NodePtr ParseComparison() {
    NodePtr left = ParseSum();
    if (!left || token_.kind != Tok::kSymbol) return left;
    static const struct {
      const char* text;
      Op op;
    } kOps[] = {{"=", Op::kEqual},     {"==", Op::kExactEqual}, {"<>", Op::kNotEqual}, {"#", Op::kNotEqual},
                {"!=", Op::kNotEqual}, {"<", Op::kLess},        {"<=", Op::kLessEqual}, {">", Op::kGreater},
                {">=", Op::kGreaterEqual}, {"$", Op::kContainedIn}};
    for (const auto& entry : kOps) {
      if (token_.text != entry.text) continue;
      if (!Advance()) return nullptr;
      NodePtr right = ParseSum();
      if (!right) return nullptr;
      // Both sides must have the same type and must not be logical, and $ needs strings.
      if (left->type != right->type || left->type == ValueType::kLogical ||
          (entry.op == Op::kContainedIn && left->type != ValueType::kString))
        return Fail(std::string("the two sides of ") + entry.text + " cannot be compared");
      return Make(entry.op, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  // With two strings, + joins them; with two numbers, it adds them. - takes numbers only. Both
  // group to the left.
  NodePtr ParseSum() {
    NodePtr left = ParseUnary();
    while (left && (Is(Tok::kSymbol, "+") || Is(Tok::kSymbol, "-"))) {
      bool add = token_.text == "+";
      if (!Advance()) return nullptr;
      NodePtr right = ParseUnary();
      if (!right) return nullptr;
      if (left->type != right->type || left->type == ValueType::kLogical ||
          (!add && left->type != ValueType::kNumber))
        return Fail(add ? "+ needs two strings or two numbers" : "- needs two numbers");
      ValueType type = left->type;
      left = Make(add ? Op::kAdd : Op::kSubtract, type, std::move(left), std::move(right));
    }
    return left;
  }

  // There is no unary plus; a leading '+' reaches ParsePrimary and is refused there.
  NodePtr ParseUnary() {
    if (Is(Tok::kSymbol, "-")) {
      Nesting nest(nesting_);
      if (TooDeep() || !Advance()) return nullptr;
      NodePtr operand = ParseUnary();
      if (!operand) return nullptr;
      if (operand->type != ValueType::kNumber) return Fail("- needs a number");
      return Make(Op::kNegate, ValueType::kNumber, std::move(operand));
    }
    return ParsePrimary();
  }

  NodePtr ParsePrimary() {
    // The token is copied because Advance overwrites token_.
    Token t = token_;
    switch (t.kind) {
      case Tok::kEnd:
        return Fail("the expression ends too early");
      case Tok::kString: {
        NodePtr n = Make(Op::kString, ValueType::kString);
        if (!n) return nullptr;
        n->constant.type = ValueType::kString;
        n->constant.text = t.text;
        // A string constant's longest is its own length, and its work adds that length once.
        n->longest = t.text.size();
        n->work += n->longest;
        return Advance() ? std::move(n) : nullptr;
      }
      case Tok::kNumber: {
        NodePtr n = Make(Op::kNumber, ValueType::kNumber);
        if (!n) return nullptr;
        n->constant.type = ValueType::kNumber;
        n->constant.number = t.number;
        return Advance() ? std::move(n) : nullptr;
      }
      case Tok::kDotWord: {
        if (t.text != ".T." && t.text != ".F.") return Fail("unexpected " + t.text);
        NodePtr n = Make(Op::kLogical, ValueType::kLogical);
        if (!n) return nullptr;
        n->constant.logical = t.text == ".T.";
        return Advance() ? std::move(n) : nullptr;
      }
      case Tok::kSymbol:
        if (t.text == "(") {
          if (!Advance()) return nullptr;
          // Parentheses parse a whole expression again through ParseOr, which counts the level.
          NodePtr inner = ParseOr();
          if (!inner) return nullptr;
          if (!Is(Tok::kSymbol, ")")) return Fail("a ')' is missing");
          return Advance() ? std::move(inner) : nullptr;
        }
        return Fail("unexpected '" + t.text + "'");
      case Tok::kName:
        // After a name, the next token decides: a '(' makes a call, and anything else makes a
        // field.
        if (!Advance()) return nullptr;
        if (Is(Tok::kSymbol, "(")) return ParseCall(t.text);
        return FieldNode(t.text);
    }
    return Fail("unexpected input");
  }

  // A negative index from FindField is taken to mean an unknown field. Longest is the field's
  // declared length. Repeated fields share one slot in first-appearance order: for "NAME = 'A'
  // .OR. CITY = NAME", the list is NAME then CITY, and both NAME nodes read slot 0.
  NodePtr FieldNode(const std::string& name) {
    int field = FindField(table_, name);
    if (field < 0) return Fail("unknown field " + name);
    NodePtr n = Make(Op::kField, ValueType::kString);
    if (!n) return nullptr;
    n->longest = static_cast<size_t>(table_.fields[static_cast<size_t>(field)].length);
    n->work += n->longest;
    size_t slot = 0;
    while (slot < fields_.size() && fields_[slot] != field) ++slot;
    if (slot == fields_.size()) fields_.push_back(field);
    n->slot = static_cast<int>(slot);
    return n;
  }

  NodePtr ParseCall(const std::string& name) {
    struct Signature {
      const char* name;
      Op op;
      ValueType result;
      std::vector<ValueType> params;
      size_t optional;  // how many trailing params may be left out
    };
    using V = ValueType;
    static const Signature kFunctions[] = {
        {"UPPER", Op::kUpper, V::kString, {V::kString}, 0},
        {"LOWER", Op::kLower, V::kString, {V::kString}, 0},
        {"TRIM", Op::kRTrim, V::kString, {V::kString}, 0},
        {"RTRIM", Op::kRTrim, V::kString, {V::kString}, 0},
        {"LTRIM", Op::kLTrim, V::kString, {V::kString}, 0},
        {"ALLTRIM", Op::kAllTrim, V::kString, {V::kString}, 0},
        {"SUBSTR", Op::kSubstr, V::kString, {V::kString, V::kNumber, V::kNumber}, 1},
        {"LEFT", Op::kLeft, V::kString, {V::kString, V::kNumber}, 0},
        {"RIGHT", Op::kRight, V::kString, {V::kString, V::kNumber}, 0},
        {"LEN", Op::kLen, V::kNumber, {V::kString}, 0},
        {"EMPTY", Op::kEmpty, V::kLogical, {V::kString}, 0},
        {"AT", Op::kAt, V::kNumber, {V::kString, V::kString}, 0},
    };
    const Signature* sig = nullptr;
    for (const Signature& s : kFunctions)
      if (name == s.name) sig = &s;
    if (!sig) return Fail("unknown function " + name);
    if (!Advance()) return nullptr;  // past '('
    // The call node is made and counted before its arguments, but Deepen runs only once they are
    // all in place.
    NodePtr call = Make(sig->op, sig->result);
    if (!call) return nullptr;
    if (!Is(Tok::kSymbol, ")")) {
      while (true) {
        // Each argument is a full expression and may be of any type until the checks below.
        NodePtr arg = ParseOr();
        if (!arg) return nullptr;
        call->args.push_back(std::move(arg));
        if (!Is(Tok::kSymbol, ",")) break;
        if (!Advance()) return nullptr;
      }
    }
    if (!Is(Tok::kSymbol, ")")) return Fail("a ')' is missing after the arguments of " + name);
    size_t n = call->args.size();
    // The count must lie between params minus optional and params. For SUBSTR, 2 or 3 arguments
    // pass and 1 fails; a call with no arguments at all, such as UPPER(), fails the same way.
    if (n > sig->params.size() || n + sig->optional < sig->params.size())
      return Fail("wrong number of arguments for " + name);
    for (size_t i = 0; i < n; ++i) {
      // EMPTY takes a value of any type.
      if (sig->op != Op::kEmpty && call->args[i]->type != sig->params[i])
        return Fail("wrong type of argument for " + name);
    }
    call = Deepen(std::move(call));
    // Advance moves past the closing ')'.
    return call && Advance() ? std::move(call) : nullptr;
  }

  std::string_view text_;
  size_t pos_ = 0;
  const TableDef& table_;
  std::vector<int>& fields_;
  Token token_;
  std::string error_;
  int nesting_ = 0;
  size_t nodes_ = 0;
};

// dBASE comparison with exact matching off: the left side is cut to the right side's length.
int CompareInexact(const std::string& left, const std::string& right) {
  std::string_view l(left);
  if (l.size() > right.size()) l = l.substr(0, right.size());
  return l.compare(right);
}

// A count or position from a number: whole part, never below zero.
size_t Count(double n) { return n <= 0 || std::isnan(n) ? 0 : static_cast<size_t>(std::floor(std::min(n, 1e9))); }

void Evaluate(const Node& node, const std::vector<std::string>& row, Value& out);

// Each helper evaluates into a fresh Value and returns only the member that its caller's type
// needs.
std::string EvalString(const Node& node, const std::vector<std::string>& row) {
  Value v;
  Evaluate(node, row, v);
  return std::move(v.text);
}
double EvalNumber(const Node& node, const std::vector<std::string>& row) {
  Value v;
  Evaluate(node, row, v);
  return v.number;
}
bool EvalLogical(const Node& node, const std::vector<std::string>& row) {
  Value v;
  Evaluate(node, row, v);
  return v.logical;
}

// Writes only the member for the node's type and leaves the others as they were; the types were
// checked at parse time, so no type check is made here.
void Evaluate(const Node& node, const std::vector<std::string>& row, Value& out) {
  out.type = node.type;
  const auto& a = node.args;
  switch (node.op) {
    case Op::kString:
    case Op::kNumber:
    case Op::kLogical:
      out = node.constant;
      out.type = node.type;
      return;
    case Op::kField:
      // The row must hold a value for every slot; the index is not checked.
      out.text = row[static_cast<size_t>(node.slot)];
      return;
    case Op::kOr:
      // The built-in || and && skip the second operand once the first decides the result.
      out.logical = EvalLogical(*a[0], row) || EvalLogical(*a[1], row);
      return;
    case Op::kAnd:
      out.logical = EvalLogical(*a[0], row) && EvalLogical(*a[1], row);
      return;
    case Op::kNot:
      out.logical = !EvalLogical(*a[0], row);
      return;
    case Op::kNegate:
      out.number = -EvalNumber(*a[0], row);
      return;
    case Op::kAdd:
      if (node.type == ValueType::kString)
        out.text = EvalString(*a[0], row) + EvalString(*a[1], row);
      else
        out.number = EvalNumber(*a[0], row) + EvalNumber(*a[1], row);
      return;
    case Op::kSubtract:
      out.number = EvalNumber(*a[0], row) - EvalNumber(*a[1], row);
      return;
    case Op::kEqual:
    case Op::kExactEqual:
    case Op::kNotEqual:
    case Op::kLess:
    case Op::kLessEqual:
    case Op::kGreater:
    case Op::kGreaterEqual: {
      int order;
      // The parser made both sides the same type, so the left side's type decides how they
      // compare.
      if (a[0]->type == ValueType::kString) {
        std::string l = EvalString(*a[0], row);
        std::string r = EvalString(*a[1], row);
        order = node.op == Op::kExactEqual ? l.compare(r) : CompareInexact(l, r);
      } else {
        double l = EvalNumber(*a[0], row);
        double r = EvalNumber(*a[1], row);
        order = l < r ? -1 : (l > r ? 1 : 0);
      }
      switch (node.op) {
        case Op::kEqual:
        case Op::kExactEqual: out.logical = order == 0; break;
        case Op::kNotEqual: out.logical = order != 0; break;
        case Op::kLess: out.logical = order < 0; break;
        case Op::kLessEqual: out.logical = order <= 0; break;
        case Op::kGreater: out.logical = order > 0; break;
        default: out.logical = order >= 0; break;
      }
      return;
    }
    case Op::kContainedIn: {
      // An empty text is contained in nothing, so a blank search never selects every record.
      std::string needle = EvalString(*a[0], row);
      // The left operand is searched for in the right one: 'ab' $ 'xabc' is true.
      out.logical = !needle.empty() && EvalString(*a[1], row).find(needle) != std::string::npos;
      return;
    }
    case Op::kUpper:
      out.text = EvalString(*a[0], row);
      for (char& c : out.text) c = Upper(c);
      return;
    case Op::kLower:
      out.text = EvalString(*a[0], row);
      for (char& c : out.text) c = Lower(c);
      return;
    case Op::kRTrim:
    case Op::kLTrim:
    case Op::kAllTrim: {
      std::string s = EvalString(*a[0], row);
      size_t begin = 0;
      size_t end = s.size();
      // Only spaces are trimmed; tabs and line ends stay.
      if (node.op != Op::kRTrim)
        while (begin < end && s[begin] == ' ') ++begin;
      if (node.op != Op::kLTrim)
        while (end > begin && s[end - 1] == ' ') --end;
      out.text = s.substr(begin, end - begin);
      return;
    }
    case Op::kSubstr: {
      std::string s = EvalString(*a[0], row);
      size_t start = Count(EvalNumber(*a[1], row));
      size_t length = a.size() > 2 ? Count(EvalNumber(*a[2], row)) : s.size();
      // SUBSTR counts from 1. For example, SUBSTR('HELLO', 2, 3) gives 'ELL'. A start of 0, or one
      // past the end, gives an empty result, and a length that runs past the end is cut at the
      // end.
      out.text = (start == 0 || start > s.size()) ? std::string() : s.substr(start - 1, length);
      return;
    }
    case Op::kLeft: {
      std::string s = EvalString(*a[0], row);
      out.text = s.substr(0, Count(EvalNumber(*a[1], row)));
      return;
    }
    case Op::kRight: {
      std::string s = EvalString(*a[0], row);
      // The count is capped at the length first. For example, RIGHT('HELLO', 2) takes substr(3),
      // giving 'LO'.
      size_t n = std::min(Count(EvalNumber(*a[1], row)), s.size());
      out.text = s.substr(s.size() - n);
      return;
    }
    case Op::kLen:
      // Counts bytes, not characters.
      out.number = static_cast<double>(EvalString(*a[0], row).size());
      return;
    case Op::kEmpty: {
      Value v;
      Evaluate(*a[0], row, v);
      // A string is empty when it holds nothing but blanks, tabs or line ends, a number when it is
      // zero, and a logical when it is false.
      if (a[0]->type == ValueType::kString)
        out.logical = v.text.find_first_not_of(" \t\r\n") == std::string::npos;
      else if (a[0]->type == ValueType::kNumber)
        out.logical = v.number == 0;
      else
        out.logical = !v.logical;
      return;
    }
    case Op::kAt: {
      std::string needle = EvalString(*a[0], row);
      std::string hay = EvalString(*a[1], row);
      // Returns a position counted from 1, or 0 when the needle is absent or empty. For example,
      // AT('L', 'HELLO') gives 3.
      size_t at = needle.empty() ? std::string::npos : hay.find(needle);
      out.number = at == std::string::npos ? 0 : static_cast<double>(at + 1);
      return;
    }
  }
}

}  // namespace

// Defined here, where Node is a complete type, so that the unique_ptr to the root can delete it.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(std::string_view text, const TableDef& table,
                                                          std::string* error) {
  // The length is checked before any parsing, so an overlong text costs no work.
  if (text.size() > kMaxText) {
    *error = "the expression is too long";
    return nullptr;
  }
  std::unique_ptr<FilterExpression> filter(new FilterExpression());
  // The parser fills the filter's own field list as it meets fields; on failure the half-built
  // filter is discarded along with it.
  Parser parser(text, table, filter->fields_);
  filter->root_ = parser.ParseAll(error);
  if (!filter->root_) return nullptr;
  return filter;
}

// `values` must follow the slot order of the field list built while parsing.
bool FilterExpression::Matches(const std::vector<std::string>& values) const {
  return EvalLogical(*root_, values);
}

}  // namespace brimlode
