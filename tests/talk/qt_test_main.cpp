// Test main of the window suites: offscreen Qt unless the caller chose a platform,
// and a private network namespace so the listen ports are ours alone.
#include "private_network.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    talktest::EnterPrivateNetwork();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
