// Window tests run on Qt's offscreen platform unless a platform is chosen, also when
// gtest_discover_tests lists them at build time. No test may run with DISPLAY set: a
// keyring prompt would block.
#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("DISPLAY");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
