#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zandrel::test {

// The message of the Error that call throws; a test failure when it throws none.
template <typename Error, typename Call>
std::string MessageOf(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

}  // namespace zandrel::test
