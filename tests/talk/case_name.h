// Test names for table rows: the row's name with everything but letters and digits
// turned into "_", and the same name printed for a failing row.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace talktest {

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    }
};

}  // namespace talktest
