#pragma once

#include <stdexcept>
#include <string>

namespace zandrel {

// Base of every error the conversion core raises. what() is the message a user sees (UTF-8).
class EConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source file cannot be opened.
class EFOpenError : public EConversionError {
public:
    using EConversionError::EConversionError;
};

// Reading the source delivered fewer bytes than the file holds.
class EReadError : public EConversionError {
public:
    EReadError() : EConversionError("Stream read error") {}
};

// The bytes hold no picture that can be decoded in full.
class EInvalidGraphic : public EConversionError {
public:
    EInvalidGraphic() : EConversionError("Invalid image") {}
};

// The destination file cannot be created or emptied.
class EFCreateError : public EConversionError {
public:
    using EConversionError::EConversionError;
};

// Writing the destination fell short, or the encoder failed.
class EWriteError : public EConversionError {
public:
    EWriteError() : EConversionError("Stream write error") {}
};

}  // namespace zandrel
