// FormatText: the program's own printf subset (format.h).
#include "base/format.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Where the text goes: every character is counted, those that fit are stored.
struct SINK {
  // Out may be nullptr when Room is 0, because Put stores only while Length is below Room. Room is
  // one less than the caller's size, which keeps the last byte for the terminator.
  char* Out;
  size_t Room;
  // Counts every character, stored or dropped, so the result is the length of the whole text, as
  // snprintf returns.
  size_t Length;

  void Put(char c) {
    if (Length < Room) Out[Length] = c;
    ++Length;
  }
  void Write(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(text[i]);
  }
  void Repeat(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
};

// The flag characters in the order of their bits.
const char FLAGS[] = "-+ #0";
// Each bit is 1 shifted by the flag's index in FLAGS, e.g. '0' at index 4 gives 16, FLAG_ZERO.
constexpr unsigned FLAG_LEFT = 1, FLAG_PLUS = 2, FLAG_SPACE = 4, FLAG_ALTERNATE = 8, FLAG_ZERO = 16;

enum LENGTH { LENGTH_INT, LENGTH_CHAR, LENGTH_SHORT, LENGTH_LONG, LENGTH_LONGLONG, LENGTH_INTMAX, LENGTH_SIZE,
              LENGTH_PTRDIFF };

struct MODIFIER {
  const char* Text;
  LENGTH Length;
};

// "hh" before "h" and "ll" before "l": the first match wins.
const MODIFIER MODIFIERS[] = {{"hh", LENGTH_CHAR}, {"h", LENGTH_SHORT},   {"ll", LENGTH_LONGLONG}, {"l", LENGTH_LONG},
                              {"j", LENGTH_INTMAX}, {"z", LENGTH_SIZE}, {"t", LENGTH_PTRDIFF}};

enum KIND { KIND_SIGNED, KIND_UNSIGNED, KIND_CHARACTER, KIND_STRING, KIND_POINTER, KIND_DOUBLE, KIND_PERCENT };

struct CONVERSION {
  char Letter;
  KIND Kind;
  uint8_t Base;
  bool Upper;
  // A conversion with Sized false (c, s, p, %) matches only when no length modifier was read, so
  // "%ls" finds no conversion and is copied.
  bool Sized;  // takes a length modifier ("%lf" is a double); "%ls" would be wide text
};

const CONVERSION CONVERSIONS[] = {
    {'d', KIND_SIGNED, 10, false, true},     {'i', KIND_SIGNED, 10, false, true},
    {'u', KIND_UNSIGNED, 10, false, true},   {'o', KIND_UNSIGNED, 8, false, true},
    {'x', KIND_UNSIGNED, 16, false, true},   {'X', KIND_UNSIGNED, 16, true, true},
    {'f', KIND_DOUBLE, 10, false, true},     {'F', KIND_DOUBLE, 10, true, true},
    {'c', KIND_CHARACTER, 0, false, false},  {'s', KIND_STRING, 0, false, false},
    {'p', KIND_POINTER, 16, true, false},    {'%', KIND_PERCENT, 0, false, false}};

struct DIRECTIVE {
  unsigned Flags = 0;
  int Width = 0;
  int Precision = -1;  // none
  bool StarWidth = false;
  bool StarPrecision = false;
  LENGTH Length = LENGTH_INT;
  const CONVERSION* Conversion = nullptr;  // unknown: the directive is copied
};

// Digits saturate rather than overflow.
const char* ReadNumber(const char* p, int* value) {
  *value = 0;
  // Once the value passes (INT_MAX - 9) / 10 = 214748363, the next digit gives INT_MAX, e.g.
  // 214748364 followed by any digit.
  for (; *p >= '0' && *p <= '9'; ++p) *value = *value > (INT_MAX - 9) / 10 ? INT_MAX : *value * 10 + (*p - '0');
  return p;
}

// Reads the directive after its "%"; returns where the text goes on.
const char* ParseDirective(const char* p, DIRECTIVE& directive) {
  // The *p test matters because strchr also finds the terminator in FLAGS, which would set an
  // unknown bit 32 and run past the end of the text.
  for (const char* flag; *p && (flag = std::strchr(FLAGS, *p)); ++p) directive.Flags |= 1u << (flag - FLAGS);
  directive.StarWidth = *p == '*';
  // A "*" width is fetched from the arguments in Convert. Without digits, ReadNumber leaves the
  // width at 0.
  p = directive.StarWidth ? p + 1 : ReadNumber(p, &directive.Width);
  if (*p == '.') {
    directive.StarPrecision = p[1] == '*';
    // A "." with no digits gives precision 0, so "%.f" prints no decimals.
    p = directive.StarPrecision ? p + 2 : ReadNumber(p + 1, &directive.Precision);
  }
  for (const MODIFIER& modifier : MODIFIERS) {
    const size_t length = std::strlen(modifier.Text);
    if (std::strncmp(p, modifier.Text, length) != 0) continue;
    directive.Length = modifier.Length;
    p += length;
    break;
  }
  // A format ending inside a directive, as in "50%", leaves Conversion null and stops at the
  // terminator, so the caller copies the unfinished directive.
  if (!*p) return p;
  // An unknown letter such as 'e' leaves Conversion null but is still skipped, so the whole "%e"
  // is copied and no argument is taken.
  for (const CONVERSION& conversion : CONVERSIONS)
    if (conversion.Letter == *p && (conversion.Sized || directive.Length == LENGTH_INT))
      directive.Conversion = &conversion;
  return p + 1;
}

int64_t SignedArgument(LENGTH length, va_list* args) {
  switch (length) {
    // char and short arrive promoted to int; the cast truncates as printf does, so "%hhd" of 300
    // prints 44.
    case LENGTH_CHAR: return static_cast<signed char>(va_arg(*args, int));
    case LENGTH_SHORT: return static_cast<short>(va_arg(*args, int));
    case LENGTH_LONG: return va_arg(*args, long);
    case LENGTH_LONGLONG: return va_arg(*args, long long);
    case LENGTH_INTMAX: return va_arg(*args, intmax_t);
    // The size_t bits are read back as signed, so "%zd" of SIZE_MAX prints -1.
    case LENGTH_SIZE: return static_cast<ptrdiff_t>(va_arg(*args, size_t));
    case LENGTH_PTRDIFF: return va_arg(*args, ptrdiff_t);
    default: return va_arg(*args, int);
  }
}

uint64_t UnsignedArgument(LENGTH length, va_list* args) {
  switch (length) {
    case LENGTH_CHAR: return static_cast<unsigned char>(va_arg(*args, unsigned));
    case LENGTH_SHORT: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case LENGTH_LONG: return va_arg(*args, unsigned long);
    case LENGTH_LONGLONG: return va_arg(*args, unsigned long long);
    case LENGTH_INTMAX: return va_arg(*args, uintmax_t);
    case LENGTH_SIZE: return va_arg(*args, size_t);
    case LENGTH_PTRDIFF: return static_cast<size_t>(va_arg(*args, ptrdiff_t));
    default: return va_arg(*args, unsigned);
  }
}

const char* SignPrefix(bool negative, unsigned flags) {
  if (negative) return "-";
  if (flags & FLAG_PLUS) return "+";
  return flags & FLAG_SPACE ? " " : "";
}

// One converted field: prefix, zeros, text and trailing zeros, padded to the width.
void PutField(SINK& sink, const DIRECTIVE& directive, const char* prefix, size_t zeros, const char* text,
              size_t length, size_t trailing, bool zeroPad) {
  const size_t prefixLength = std::strlen(prefix);
  const size_t used = prefixLength + zeros + length + trailing;
  // A width at or below the used length gives no padding; the field is never cut.
  const size_t pad = size_t(directive.Width) > used ? size_t(directive.Width) - used : 0;
  const bool left = directive.Flags & FLAG_LEFT;
  if (!left && !zeroPad) sink.Repeat(' ', pad);
  sink.Write(prefix, prefixLength);
  // Zero padding goes between the prefix and the digits. "%05d" of -42: used 3, pad 2, giving
  // "-0042".
  sink.Repeat('0', zeros + (!left && zeroPad ? pad : 0));
  sink.Write(text, length);
  sink.Repeat('0', trailing);
  // "-" beats "0": with FLAG_LEFT the pad is spaces after the text.
  if (left) sink.Repeat(' ', pad);
}

void PutInteger(SINK& sink, const DIRECTIVE& directive, uint64_t magnitude, bool negative) {
  const CONVERSION& conversion = *directive.Conversion;
  const char* digitSet = conversion.Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const bool alternate = directive.Flags & FLAG_ALTERNATE;
  const char* prefix = conversion.Kind == KIND_SIGNED ? SignPrefix(negative, directive.Flags) : "";
  // "#" adds 0x only to a nonzero value, so "%#x" of 0 prints "0".
  if (alternate && conversion.Base == 16 && magnitude) prefix = conversion.Upper ? "0X" : "0x";
  char digits[24];
  size_t count = 0;
  // Zero yields no digits here. The default of one fewest digit then supplies "0", while an
  // explicit precision 0 prints nothing for zero, as in C.
  while (magnitude) {
    // One division, not a quotient and a remainder: no 64-bit divmod routine on 32-bit builds.
    const uint64_t quotient = magnitude / conversion.Base;
    // Digits fill from the end of the array; 24 places hold the 22 octal digits of 2^64-1.
    digits[sizeof(digits) - ++count] = digitSet[magnitude - quotient * conversion.Base];
    magnitude = quotient;
  }
  const size_t fewest = directive.Precision < 0 ? 1 : size_t(directive.Precision);
  size_t zeros = fewest > count ? fewest - count : 0;
  // "#" makes an octal number start with 0.
  if (alternate && conversion.Base == 8 && !zeros) zeros = 1;
  PutField(sink, directive, prefix, zeros, digits + sizeof(digits) - count, count, 0,
           (directive.Flags & FLAG_ZERO) && directive.Precision < 0);
}

void PutPointer(SINK& sink, DIRECTIVE directive, const void* pointer) {
  // Only "-" and the width survive. A precision of two digits per byte pads, e.g. 0x1A on a 64-bit
  // build prints 000000000000001A.
  directive.Flags &= FLAG_LEFT;
  directive.Precision = int(2 * sizeof(pointer));
  PutInteger(sink, directive, uintptr_t(pointer), false);
}

void PutString(SINK& sink, const DIRECTIVE& directive, const char* text) {
  if (!text) text = "(null)";
  size_t length = 0;
  while ((directive.Precision < 0 || length < size_t(directive.Precision)) && text[length]) ++length;
  PutField(sink, directive, "", 0, text, length, 0, false);
}

// A double is m * 2^e. With e < 0 its value times 10^p is m * 10^p / 2^-e, so a
// big integer gives the quotient's digits and the remainder rounds them. The
// most limbs: m * 10^1074 (a double has at most 1074 binary places) or m * 2^971.
constexpr int BIG_LIMBS = 116;

// An unsigned integer in 32-bit limbs, the lowest first.
struct BIG {
  uint32_t Limbs[BIG_LIMBS];
  int Count;

  explicit BIG(uint64_t value)
      : Limbs{uint32_t(value), uint32_t(value >> 32)}, Count(value >> 32 ? 2 : value ? 1 : 0) {}

  // factor and addend are below 2^32, so the carry fits in one new limb.
  void MultiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < Count; ++i) {
      carry += uint64_t(Limbs[i]) * factor;
      Limbs[i] = uint32_t(carry);
      carry >>= 32;
    }
    if (carry) Limbs[Count++] = uint32_t(carry);
  }

  // Returns the remainder.
  uint32_t Divide(uint32_t divisor) {
    uint64_t rest = 0;
    for (int i = Count; i-- > 0;) {
      rest = rest << 32 | Limbs[i];
      const uint32_t quotient = uint32_t(rest / divisor);  // below 2^32: rest's top half is below divisor
      Limbs[i] = quotient;
      // This is computed modulo 2^32, which is exact because the true remainder is below the
      // divisor; it avoids a 64-bit multiply.
      rest = uint32_t(rest) - quotient * divisor;
    }
    while (Count && !Limbs[Count - 1]) --Count;
    return uint32_t(rest);
  }

  // Divides by 2^bits, rounding half to even.
  void ShiftRightRounded(int bits) {
    bool below = false;  // any bit under the last chunk's top one
    uint32_t last = 0;
    int lastBits = 0;
    // Chunks of at most 31 bits keep each divisor within 32 bits. Remainders of earlier chunks
    // fold into below as a sticky bit. With bits 40, a 31-bit chunk is followed by a 9-bit one
    // whose remainder is compared with 256.
    for (; bits > 0; bits -= lastBits) {
      below = below || last;
      lastBits = bits < 31 ? bits : 31;
      last = Divide(uint32_t(1) << lastBits);
    }
    if (!lastBits) return;
    const uint32_t half = uint32_t(1) << (lastBits - 1);
    below = below || (last & (half - 1));
    const bool odd = Count && (Limbs[0] & 1);
    // Rounds up when the dropped part exceeds half, or equals half and the quotient is odd.
    if ((last & half) && (below || odd)) MultiplyAdd(1, 1);
  }
};

// At most 309 whole digits, or 16 whole digits and 1074 decimals; made in chunks of 9.
constexpr int DOUBLE_DIGITS = 1120;

void PutDouble(SINK& sink, const DIRECTIVE& directive, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  // The sign comes from the bit itself, so negative zero prints "-0.000000".
  const char* sign = SignPrefix(bits >> 63, directive.Flags);
  const int biased = int(bits >> 52 & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0x7FF) {
    const bool upper = directive.Conversion->Upper;
    PutField(sink, directive, sign, 0, mantissa ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3, 0, false);
    return;
  }
  if (biased) mantissa |= uint64_t(1) << 52;
  // value = mantissa * 2^exponent, with 52 fraction bits over the bias of 1023. For 1.0, biased is
  // 1023, mantissa 2^52 and exponent -52.
  const int exponent = biased ? biased - 1075 : -1074;
  const size_t precision = directive.Precision < 0 ? 6 : size_t(directive.Precision);
  // Decimals past the binary places are zeros: only those up to them are computed.
  const size_t places = exponent < 0 ? size_t(-exponent) : 0;
  // For 0.5 with "%.1f": exponent -53, places 53, exact 1. The number 2^52 * 10 shifted right 53
  // gives 5, padded to "05" and printed as "0.5".
  const size_t exact = precision < places ? precision : places;

  BIG number(mantissa);
  // A positive exponent is applied as factors of at most 2^31; places is then 0 and nothing is
  // shifted.
  for (int shift = exponent; shift > 0; shift -= 31) number.MultiplyAdd(uint32_t(1) << (shift < 31 ? shift : 31), 0);
  for (size_t i = 0; i < exact; ++i) number.MultiplyAdd(10, 0);
  // The result is the value times 10^exact, rounded: the printed digits without the point.
  number.ShiftRightRounded(int(places));

  char digits[DOUBLE_DIGITS];
  const size_t end = sizeof(digits);
  size_t first = end;
  while (number.Count) {
    uint32_t chunk = number.Divide(1000000000);
    // Each division by 10^9 yields nine digits, lowest first. Leading zeros from the top chunk are
    // trimmed next, down to exact+1 digits, so one whole digit precedes the point.
    for (int i = 0; i < 9; ++i, chunk /= 10) digits[--first] = char('0' + chunk % 10);
  }
  while (end - first > exact + 1 && digits[first] == '0') ++first;
  while (end - first < exact + 1) digits[--first] = '0';
  // "#" keeps the point with no decimals: "%#.0f" of 2.0 prints "2.".
  if (precision || (directive.Flags & FLAG_ALTERNATE)) {
    const size_t whole = end - first - exact;
    // Shifts the whole digits one place left to open the slot for the point.
    std::memmove(digits + first - 1, digits + first, whole);
    --first;
    digits[first + whole] = '.';
  }
  // Decimals past the binary places are known zeros and are written as trailing zeros. For 2^53
  // with "%.2f", exact is 0 and two zeros follow "9007199254740992.".
  PutField(sink, directive, sign, 0, digits + first, end - first, precision - exact, directive.Flags & FLAG_ZERO);
}

void Convert(SINK& sink, DIRECTIVE directive, va_list* args) {
  if (directive.StarWidth) {
    const int width = va_arg(*args, int);
    if (width < 0) directive.Flags |= FLAG_LEFT;
    // A negative star width sets "-" and uses its magnitude; INT_MIN cannot be negated, so it
    // becomes INT_MAX.
    directive.Width = width == INT_MIN ? INT_MAX : width < 0 ? -width : width;
  }
  if (directive.StarPrecision) {
    const int precision = va_arg(*args, int);
    directive.Precision = precision < 0 ? -1 : precision;
  }
  switch (directive.Conversion->Kind) {
    case KIND_SIGNED: {
      const int64_t value = SignedArgument(directive.Length, args);
      // 0 - uint64_t(value) gives the magnitude even for INT64_MIN, whose signed negation would
      // overflow.
      PutInteger(sink, directive, value < 0 ? 0 - uint64_t(value) : uint64_t(value), value < 0);
      break;
    }
    case KIND_UNSIGNED: PutInteger(sink, directive, UnsignedArgument(directive.Length, args), false); break;
    case KIND_CHARACTER: {
      const char c = char(va_arg(*args, int));
      PutField(sink, directive, "", 0, &c, 1, 0, false);
      break;
    }
    case KIND_STRING: PutString(sink, directive, va_arg(*args, const char*)); break;
    case KIND_POINTER: PutPointer(sink, directive, va_arg(*args, const void*)); break;
    case KIND_DOUBLE: PutDouble(sink, directive, va_arg(*args, double)); break;
    // "%%" writes one "%" and ignores any width.
    case KIND_PERCENT: sink.Put('%'); break;
  }
}

}  // namespace

int FormatTextV(char* out, size_t size, const char* format, va_list args) {
  // With size 0 nothing is stored, so out may be nullptr for measuring.
  SINK sink{out, size ? size - 1 : 0, 0};
  va_list list;
  va_copy(list, args);
  for (const char* p = format ? format : ""; *p;) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    DIRECTIVE directive;
    const char* next = ParseDirective(p + 1, directive);
    if (directive.Conversion) Convert(sink, directive, &list);
    else sink.Write(p, size_t(next - p));
    p = next;
  }
  va_end(list);
  // The terminator goes after the text when it fits, otherwise in the last byte: size 4 with
  // "hello" stores "hel" and returns 5.
  if (size) out[sink.Length < size ? sink.Length : size - 1] = '\0';
  // Lengths past INT_MAX are reported as INT_MAX.
  return sink.Length > size_t(INT_MAX) ? INT_MAX : int(sink.Length);
}

int FormatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = FormatTextV(out, size, format, args);
  va_end(args);
  return length;
}

std::vector<char> FormatWholeV(const char* format, va_list args) {
  const int length = FormatTextV(nullptr, 0, format, args);
  // An empty text still gets a one-byte vector holding the terminator.
  std::vector<char> text(length > 0 ? size_t(length) + 1 : 1, '\0');
  // Both passes read the same args, which works because each FormatTextV call walks its own copy.
  if (length > 0) FormatTextV(text.data(), text.size(), format, args);
  return text;
}
