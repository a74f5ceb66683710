#include "ErrorText.h"

namespace zandrel {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Any byte of a multi-byte UTF-8 character is above 0x7F and so sorts after ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace zandrel
