// The C++ library reports a broken precondition (an index out of range, a length past the
// maximum) through these functions. Its own versions throw its standard
// exception classes, whose copy-on-write message strings pull about 60 KB of library code into
// the installer for errors it never expects to see. Defined here, they throw the program's own
// errors instead, which the top-level handler reports like any other: the statically linked
// library then takes none of its own definitions.
#include <cstdarg>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "base/error.h"
#include "base/utf8.h"

namespace {

[[noreturn]] void throwDataError(const char* message) {
  throw fero::DataError(fero::fromUtf8(message != nullptr ? message : ""));
}

}  // namespace

namespace std {

void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }

void __throw_logic_error(const char* message) { throwDataError(message); }
void __throw_domain_error(const char* message) { throwDataError(message); }
void __throw_invalid_argument(const char* message) { throwDataError(message); }
void __throw_length_error(const char* message) { throwDataError(message); }
void __throw_out_of_range(const char* message) { throwDataError(message); }
void __throw_runtime_error(const char* message) { throwDataError(message); }
void __throw_range_error(const char* message) { throwDataError(message); }
void __throw_overflow_error(const char* message) { throwDataError(message); }
void __throw_underflow_error(const char* message) { throwDataError(message); }

// The library's format holds only "%zu" and "%s"; anything else is copied as it stands.
void __throw_out_of_range_fmt(const char* format, ...) {
  std::string message;
  va_list arguments;
  va_start(arguments, format);
  for (const char* at = format; *at != '\0'; ++at) {
    if (at[0] == '%' && at[1] == 'z' && at[2] == 'u') {
      message += std::to_string(va_arg(arguments, size_t));
      at += 2;
    } else if (at[0] == '%' && at[1] == 's') {
      const char* text = va_arg(arguments, const char*);
      message += text != nullptr ? text : "";
      at += 1;
    } else {
      message += *at;
    }
  }
  va_end(arguments);
  throwDataError(message.c_str());
}

}  // namespace std
