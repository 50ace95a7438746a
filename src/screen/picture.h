// Display pictures (text, number, date, time, pattern), the values they format, and the
// type-erased reference by which screens bind fields to program variables. Pure: nothing here
// touches the screen, so tables and reports format with the same rules.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "files/fields.h"

namespace tillmora {

// A value to show: a number or a code page 437 text.
struct Value {
  bool is_text = false;
  double number = 0;
  std::string text;

  Value() = default;
  Value(double v) : number(v) {}
  Value(int v) : number(v) {}
  Value(long v) : number(static_cast<double>(v)) {}
  Value(long long v) : number(static_cast<double>(v)) {}
  Value(unsigned v) : number(v) {}
  Value(unsigned long v) : number(static_cast<double>(v)) {}
  Value(const Long& v) : number(v.get()) {}
  Value(const Real& v) : number(v.get()) {}
  template <int I, int D>
  Value(const Decimal<I, D>& v) : number(v.get()) {}
  Value(std::string_view s) : is_text(true), text(s) {}
  Value(const char* s) : is_text(true), text(s) {}
  Value(const std::string& s) : is_text(true), text(s) {}
  template <std::size_t N>
  Value(const Text<N>& t) : is_text(true), text(t.view()) {}

  // The value as a number (a text is read as a decimal number, 0 when it is not one) or as a
  // text (a number in its shortest decimal form).
  double as_number() const;
  std::string as_text() const;
};

// A reference to a program variable: a record field or a plain variable. Copies refer to the same
// variable; the variable must outlive every screen that binds it.
class Var {
 public:
  Var() = default;
  template <std::size_t N>
  Var(Text<N>& t) : p_(t.b), kind_(Kind::Chars), width_(N) {}
  Var(Long& v) : p_(&v), kind_(Kind::Long) {}
  Var(Real& v) : p_(&v), kind_(Kind::Real) {}
  template <int I, int D>
  Var(Decimal<I, D>& v)
      : p_(v.b), kind_(Kind::Packed), width_(Decimal<I, D>::size), digits_(I + D), decimals_(D) {}
  Var(int& v) : p_(&v), kind_(Kind::Int) {}
  Var(double& v) : p_(&v), kind_(Kind::Double) {}
  Var(std::string& v) : p_(&v), kind_(Kind::String) {}

  bool bound() const { return kind_ != Kind::None; }
  // What the reference refers to: two references to one variable give the same address.
  const void* address() const { return p_; }
  bool is_text() const { return kind_ == Kind::Chars || kind_ == Kind::String; }
  // The width of a Text<N> variable (0 for others).
  int text_width() const { return kind_ == Kind::Chars ? static_cast<int>(width_) : 0; }
  Value get() const;
  // Stores by the program's rules: a text is cut or padded to a field's width, a number is
  // rounded to a decimal field's decimals and cut toward zero into an integer.
  void set(const Value& v) const;
  // Whether set() keeps the value as it is: a whole-number variable does not take a fraction,
  // which it would cut.
  bool takes(const Value& v) const;

 private:
  enum class Kind { None, Chars, Long, Real, Packed, Int, Double, String };
  void* p_ = nullptr;
  Kind kind_ = Kind::None;
  std::size_t width_ = 0;
  int digits_ = 0, decimals_ = 0;
};

struct NumberOptions {
  bool sign = false;        // kept for declarations that say so: every negative value shows its sign
  bool blank_zero = false;  // a zero value shows as blanks
};

struct Picture {
  enum class Kind { None, Text, Number, Date, Time, Pattern };
  Kind kind = Kind::None;
  int width = 0;     // characters on the screen
  int decimals = 0;  // numbers
  NumberOptions opts;
  std::string pattern;  // '#' is a digit position, anything else is shown as it stands

  bool none() const { return kind == Kind::None; }
};

Picture pic_text(int n);
Picture pic_num(int width, int decimals = 0, NumberOptions opts = {});
Picture pic_date();  // mm/dd/yy, a day number
Picture pic_time();  // hh:mmAM, hundredths since midnight plus one
Picture pic_pattern(std::string_view pattern);

// The value formatted to exactly the picture's width. A number too wide for its picture shows as
// asterisks, so that a cut amount is never read as a plausible wrong one.
std::string format_value(const Picture& pic, const Value& v);

// Reads text as typed into a field of the picture. Blank text reads as 0 (numbers, dates, times)
// or as blanks; false when the text is not a value of the picture (a date that does not exist,
// a number with letters in it).
bool parse_value(const Picture& pic, std::string_view text, Value& out);

// Whether a typed character can go into a field of the picture at all.
bool accepts_char(const Picture& pic, unsigned char c);

}  // namespace tillmora
