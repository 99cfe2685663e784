#pragma once

#include <stdexcept>

namespace morvik {

// Every failure a user may see carries its final UTF-8 message in what().
struct UserError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bad symbol, date, market or export option.
struct InputError : UserError {
    using UserError::UserError;
};

// The download could not be completed: no data, missing columns, nothing to save, ...
struct ProcessingError : UserError {
    using UserError::UserError;
};

// A data file (terms, licence notices, settings) could not be opened or read, or is not valid UTF-8.
struct FileAccessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace morvik
