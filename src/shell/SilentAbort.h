#pragma once

#include <exception>

// Ends the current user command without a message: the application's error handler passes it
// over in silence. Raised, for instance, when the user cancels the folder chooser.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
