#pragma once

#include <stdexcept>
#include <string>

namespace zandrel {

// Base of every error the conversion core raises. what() is the message a user sees (UTF-8);
// Reason() says what exactly failed, for a developer or a verbose run ("PNG: CRC mismatch in
// IDAT"), and is empty where the message says it all.
class EConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    EConversionError(const std::string& message, const std::string& reason)
        : std::runtime_error(message), reason_(reason) {}

    const char* Reason() const noexcept { return reason_.what(); }

private:
    // A runtime_error because copying one cannot throw, as an exception's copy must not.
    std::runtime_error reason_{""};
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

// The bytes hold no picture that can be decoded in full. The reason names the container and
// what in it was wrong; the user sees only the message.
class EInvalidGraphic : public EConversionError {
public:
    explicit EInvalidGraphic(const std::string& reason)
        : EConversionError("Invalid image", reason) {}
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
