// Test main of the console's process suite: a network namespace of its own per test
// process, so the companion's fixed port 3305 is ours alone; the programs it starts
// inherit it. The process adopts the companion that the launcher leaves behind, so the
// test can reap it. Qt runs offscreen; no test runs with DISPLAY set.
#include "private_network.h"

#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/prctl.h>

bool g_privateNetwork = false;

int main(int argc, char **argv)
{
    g_privateNetwork = talktest::EnterPrivateNetwork();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
