/*
 * Wraps the problem's readers so that running out of memory becomes an ordinary failed ReadResult
 * instead of an exception, and loads a file's raw bytes, with an empty optional for failure.
 */
#include "gui/InputRead.h"

#include <fstream>
#include <iterator>
#include <new>

namespace quorl {

namespace {

/// The outcome of a read the memory ended; the model is emptied.
ReadResult OutOfMemory(Problem& problem, const TextSink& report) {
    // Emptying comes first: it drops a partly read model and may free the memory that building the
    // message needs.
    problem.clear();
    try {
        report(std::string("\n") + kInputTooLargeMessage + "\n");
    } catch (const std::bad_alloc&) {
        // The message still reaches the window through the result.
    }
    return ReadResult{ReadStatus::CannotOpen, 0, kInputTooLargeMessage, {}};
}

}  // namespace

ReadResult ReadInputFile(Problem& problem, const std::string& path, const TextSink& report) {
    try {
        return problem.read(path, report);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(problem, report);
    }
}

ReadResult ReadInputText(Problem& problem, const std::string& text, const std::string& name,
                         const TextSink& report) {
    try {
        return problem.readText(text, name, report);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(problem, report);
    }
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    try {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (!in) return std::nullopt;
        // Binary mode and stream buffer iterators keep line ends and whitespace as they are in the
        // file. An empty file gives an empty string, not nullopt.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

}  // namespace quorl
