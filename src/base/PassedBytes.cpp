#include "PassedBytes.h"

namespace zandrel {

namespace {

thread_local PassedBytesListener* tListener = nullptr;

}  // namespace

ListenForPassedBytes::ListenForPassedBytes(PassedBytesListener& listener) : previous_(tListener) {
    tListener = &listener;
}

ListenForPassedBytes::~ListenForPassedBytes() {
    tListener = previous_;
}

void PassedOver(const std::uint8_t* begin, const std::uint8_t* end) {
    if (tListener && begin < end) tListener->Passed(begin, end);
}

}  // namespace zandrel
