/*
 * Formats text of any length by measuring it first and then writing into a string of that size.
 */
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quorl {

/// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string Format(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the writing pass needs one of its own.
    std::va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace quorl
