// The platform tests need an application object for the sound; without a display Qt runs
// on its offscreen platform. No test may run with DISPLAY set: a keyring prompt would block.
#include <QGuiApplication>

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("DISPLAY");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
