#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// An error message as the error box shows it: a "." is added when the message's last
// character sorts after ".".
std::string ErrorBoxText(std::string_view message);

}  // namespace zandrel
