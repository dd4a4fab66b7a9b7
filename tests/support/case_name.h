// Names a value-parameterized case after its `name` field: in test names (pass case_name<Case>
// to INSTANTIATE_TEST_SUITE_P) and, through PrintTo, in failure messages.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace sorvane::testing {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return std::string(param.param.name);
}

template <typename Case>
requires requires(const Case& c) {
    std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Each test file declares its cases in its own unnamed namespace, the only one that
// GoogleTest's argument-dependent lookup searches for them; this brings the printer there.
namespace {
using sorvane::testing::PrintTo;
}  // namespace

}  // namespace sorvane::testing
