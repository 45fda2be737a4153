/*
 * Picks one line of advice from how the start-up read ended. A missing input is tested first,
 * because the read then counts as Ok and the advice would speak of a file nobody named.
 */
#include "app/WindowHint.h"

#include "core/Format.h"

namespace quorl {

std::string WindowHint(bool hasInput, const ReadResult& read) {
    if (!hasInput) {
        return "no input file was named: name one that contains \"invisible\" (or give "
               "--batch) to compute without a window";
    }
    switch (read.status) {
        case ReadStatus::CannotOpen:
            return "the input file cannot be opened: name one that exists and can be read";
        case ReadStatus::LineError:
            return "the input file has an error in line " + LongToString(read.line) +
                   " (see the report): correct it to compute in batch";
        case ReadStatus::Refused:
            return "the input file was refused (" + read.message +
                   "): correct it to compute in batch";
        // The file itself is fine here and only the request for batch is lacking.
        case ReadStatus::Ok:
            break;
    }
    return "add \"invisible\" to the input file (or give --batch) to compute without a window";
}

}  // namespace quorl
