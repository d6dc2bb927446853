// Test main of the process suite: a private network namespace per test process, so the
// companion's fixed port 3305 is ours alone; the programs started inherit it.
#include "private_network.h"

#include <gtest/gtest.h>

bool g_privateNetwork = false;

int main(int argc, char **argv)
{
    g_privateNetwork = talktest::EnterPrivateNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
