/*
 * Tests SingleInstance by taking its lock in this process and asking a separate probe program,
 * started through run or Running with env, which state it gets for the same name. The cases check
 * that the lock is per name and is freed both by the destructor and by the holder's death. They
 * also check that a program launched by the holder does not keep the lock, and that the result is
 * Unavailable when a folder or link sits at the lock path. The last test checks the
 * /tmp/ostrel-<uid> fallback inside a private mount namespace.
 */
#include "process_runner.h"
#include "single_instance.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string kProbe = OSTREL_PROBE;

// Each test locks in a runtime folder of its own.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    TempDir runtime;
    // Built from runtime.path() during member initialization, so runtime must stay declared before
    // env.
    EnvChanges env{{"XDG_RUNTIME_DIR", runtime.path()}};
};

TEST_F(SingleInstanceTest, SecondStartSeesTheFirst)
{
    SingleInstance first("Ostrel");
    ASSERT_EQ(first.state(), SingleInstance::State::First);
    // The probe prints the state it got; first still holds the lock, so the same name from another
    // process gives AlreadyRunning.
    EXPECT_EQ(run({kProbe, "lock", "Ostrel"}, env).output, "AlreadyRunning\n");
    // Another name is another lock.
    EXPECT_EQ(run({kProbe, "lock", "Ostreltalk"}, env).output, "First\n");
}

TEST_F(SingleInstanceTest, TheLockEndsWithItsHolder)
{
    {
        SingleInstance first("Ostrel");
        ASSERT_EQ(first.state(), SingleInstance::State::First);
    }
    // first went out of scope just above, so a fresh process must get the lock.
    EXPECT_EQ(run({kProbe, "lock", "Ostrel"}, env).output, "First\n") << "not freed by the destructor";

    Running holder({kProbe, "hold-lock", "Ostrel"}, env);
    // Reading First before the check makes sure the probe already holds the lock.
    ASSERT_EQ(holder.readLine(), "First");
    EXPECT_EQ(SingleInstance("Ostrel").state(), SingleInstance::State::AlreadyRunning);
    holder.kill();  // SIGKILL: no destructor runs, the kernel drops the lock
    EXPECT_EQ(SingleInstance("Ostrel").state(), SingleInstance::State::First);
}

TEST_F(SingleInstanceTest, AProgramItStartsDoesNotKeepTheLock)
{
    const std::string pidFile = runtime.file("sleeper.pid");
    Running holder({kProbe, "hold-lock-and-launch", "Ostrel", pidFile}, env);
    ASSERT_EQ(holder.readLine(), "First");
    ASSERT_EQ(holder.readLine(), "launched");
    int sleeper = 0;
    std::ifstream(pidFile) >> sleeper;
    // sleeper stays 0 when the file cannot be read; requiring more than 1 also keeps the final
    // kill away from pid 0, which would signal this whole process group, and from pid 1.
    ASSERT_GT(sleeper, 1);
    // Only the holder dies and the sleeper it launched keeps running, so the lock is free here
    // only if the sleeper did not get it.
    holder.kill();
    EXPECT_EQ(SingleInstance("Ostrel").state(), SingleInstance::State::First)
        << "the started program inherited the lock";
    ::kill(sleeper, SIGKILL);
}

TEST_F(SingleInstanceTest, UnavailableWhenTheLockFileCannotBeMade)
{
    const struct {
        const char *what;
        void (*prepare)(const std::string &path);
    } cases[] = {
        {"a folder in its place", [](const std::string &p) { ::mkdir(p.c_str(), 0700); }},
        {"a symbolic link in its place", [](const std::string &p) { ::symlink("/etc/passwd", p.c_str()); }},
    };
    for (const auto &c : cases) {
        // A fresh folder per case replaces the fixture's runtime folder for this process, so one
        // case's obstacle never meets the next.
        TempDir folder;
        ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        // Puts the obstacle at the path that the lock file for "Ostrel" uses in the new folder.
        c.prepare(folder.file("Ostrel"));
        EXPECT_EQ(SingleInstance("Ostrel").state(), SingleInstance::State::Unavailable) << c.what;
    }
}

// Without a runtime folder the lock goes to /tmp/ostrel-<uid>, which must be ours alone.
// Each case runs with a /tmp of its own (a private mount namespace).
TEST(SingleInstanceFallback, PrivateFolderUnderTmp)
{
    // Checks once that unshare can make a private mount namespace, since every case below needs
    // one.
    if (run({"unshare", "-m", "--propagation", "private", "true"}).exitCode != 0)
        GTEST_SKIP() << "cannot make a mount namespace here";
    const std::string uid = std::to_string(::geteuid());
    const std::string own = "/tmp/ostrel-" + uid;
    const struct {
        const char *what;
        std::string prepare;
        const char *runtimeDir;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {"made with mode 0700", "", nullptr, "First\n700\n"},
        {"a relative runtime folder is not used", "", "run", "First\n700\n"},
        {"kept when private", "mkdir -m 700 " + own, nullptr, "First\n700\n"},
        {"others may write to it", "mkdir -m 777 " + own, nullptr, "Unavailable\n777\n"},
        {"owned by someone else", "mkdir -m 700 " + own + " && chown 65534 " + own, nullptr,
         "Unavailable\n700\n"},
        {"a symbolic link to a private folder", "mkdir -m 700 /tmp/elsewhere && ln -s /tmp/elsewhere " + own,
         nullptr, "Unavailable\n777\n"},
    };
    for (const auto &c : cases) {
        // A null runtimeDir removes XDG_RUNTIME_DIR from the child's environment; "run" sets it to
        // a relative path.
        EnvChanges env{{"XDG_RUNTIME_DIR", c.runtimeDir ? std::optional<std::string>(c.runtimeDir) : std::nullopt}};
        // The probe is opened before the new /tmp hides it: the build may itself lie under /tmp.
        const std::string script = "exec 3<\"$0\" && mount -t tmpfs tmpfs /tmp && " +
                                   (c.prepare.empty() ? "true" : c.prepare) +
                                   " && /proc/self/fd/3 lock Ostrel && stat -c %a " + own;
        // Private propagation keeps the tmpfs over /tmp inside the namespace, so the real /tmp is
        // untouched.
        const RunResult r = run({"unshare", "-m", "--propagation", "private", "sh", "-c", script, kProbe}, env);
        EXPECT_EQ(r.output, c.expected) << c.what;
    }
}

}  // namespace
