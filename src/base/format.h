// FormatText: the printf subset the program uses, of its own, so that the C
// library's formatter and its floating-point machinery stay out of setup.exe.
//
// Like C99 snprintf: at most size-1 characters and a terminator are stored when
// size > 0 (out may be nullptr when size is 0), and the result is the length of
// the whole text, whatever fitted. FormatTextV works on a copy of args, so a
// caller may measure and then format with the same list.
//
//   flags      - + space # 0
//   width      digits or *      (a negative * is "-" and its magnitude)
//   precision  .digits or .*   (s: most characters; integers: fewest digits;
//                                f: decimals, 6 when absent; a negative * is none)
//   length     hh h l ll j z t  (integers and f only)
//   conversion d i u o x X c s f F p %
//
// %f is exact: the double's decimal value rounded half to even, as glibc does;
// infinities and NaNs print "inf" and "nan" ("INF", "NAN" with %F), signed like
// numbers. %s of a null pointer prints "(null)". %p prints the pointer's value
// in upper-case hex digits, zero-padded to the pointer's size and without "0x",
// as Windows does; only the width and "-" apply to it. Any other directive (%e,
// %g, %n, %ls ...) is copied as it stands and takes no argument.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <vector>

#if defined(__clang__)
#define ARVEX_FORMAT_CHECK(index, first) __attribute__((format(printf, index, first)))
#elif defined(__GNUC__)
#define ARVEX_FORMAT_CHECK(index, first) __attribute__((format(gnu_printf, index, first)))
#else
#define ARVEX_FORMAT_CHECK(index, first)
#endif

int FormatText(char* out, size_t size, const char* format, ...) ARVEX_FORMAT_CHECK(3, 4);
int FormatTextV(char* out, size_t size, const char* format, va_list args) ARVEX_FORMAT_CHECK(3, 0);
// The whole text however long, with its terminator.
std::vector<char> FormatWholeV(const char* format, va_list args) ARVEX_FORMAT_CHECK(1, 0);
