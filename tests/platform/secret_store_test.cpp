#include "mytypes.h"
#include "process_runner.h"
#include "secret_store_libsecret.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string kProbe = OSTREL_PROBE;
const std::string kUnreachable = "Der Passwortspeicher ist nicht erreichbar: ";

// Keys of this run only, so runs against one keyring cannot meet.
std::string unique(const std::string &s)
{
    return s + " #" + std::to_string(::getpid());
}

class LibsecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test command starts a private bus with an unlocked keyring; without one
        // there is nothing to talk to.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run the tests through tools/with-session.sh";
        store = CreateLibsecretStore([this] { ++idleRuns; });
    }
    std::optional<std::string> get(const std::string &name, const std::string &address)
    {
        return store->get({{name, address}}).at(0);
    }
    void put(const std::string &name, const std::string &address, const std::string &password)
    {
        store->put({{{name, address}, password}});
    }
    std::unique_ptr<SecretStore> store;
    int idleRuns = 0;
};

TEST_F(LibsecretStoreTest, PutGetReplaceAndMissing)
{
    const std::string name = unique("Clan Server"), address = "192.0.2.7:27015";
    EXPECT_EQ(get(name, address), std::nullopt);
    put(name, address, "erstes");
    EXPECT_EQ(get(name, address), "erstes");
    put(name, address, "zweites");
    EXPECT_EQ(get(name, address), "zweites");
    // Name and address together make the key.
    EXPECT_EQ(get(name, "192.0.2.7:27016"), std::nullopt);
    EXPECT_EQ(get(unique("Clan Server 2"), address), std::nullopt);
    put(name, "192.0.2.7:27016", "anderer Port");
    EXPECT_EQ(get(name, address), "zweites");
    EXPECT_EQ(get(name, "192.0.2.7:27016"), "anderer Port");
}

TEST_F(LibsecretStoreTest, ManyKeysInOneCallComeBackInTheirOrder)
{
    std::vector<std::pair<SecretKey, std::string>> secrets;
    std::vector<SecretKey> keys;
    for (int i = 0; i < 40; ++i) {
        const SecretKey k{unique("Viele " + std::to_string(i)), "10.1.0." + std::to_string(i) + ":27015"};
        keys.push_back(k);
        if (i % 3 != 0)
            secrets.emplace_back(k, "pw" + std::to_string(i));
    }
    store->put(secrets);
    const auto got = store->get(keys);
    ASSERT_EQ(got.size(), keys.size());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(got[i], i % 3 != 0 ? std::optional<std::string>("pw" + std::to_string(i)) : std::nullopt) << i;
    EXPECT_GT(idleRuns, 0) << "the caller did not run its idle work while the store worked";
}

TEST_F(LibsecretStoreTest, WindowsCodePageTextsSurviveTheRoundTrip)
{
    // Umlauts and the code page's own characters in names and passwords, and every byte
    // from 0x80 to 0xFF (the five bytes the code page leaves undefined included).
    std::string everyHighByte;
    for (int c = 0x80; c <= 0xFF; ++c)
        everyHighByte += static_cast<char>(c);
    const struct {
        std::string name, address, password;
    } cases[] = {
        {unique("M\xFCllers \xC4rger-Server \xDF"), "10.0.0.1:27015", "gr\xF6\xDF" "e\x80\x99"},
        {unique("Caf\xE9 \x93quoted\x94"), "10.0.0.2:27015", everyHighByte},
        {unique("Same Name"), "10.0.0.3:27015", "with blank \"and quote\""},
    };
    for (const auto &c : cases)
        put(c.name, c.address, c.password);
    for (const auto &c : cases)
        EXPECT_EQ(get(c.name, c.address), c.password) << c.name;
    // Another process with its own connection finds it too: it is in the keyring.
    const RunResult r = run({kProbe, "secret-get", cases[0].name, cases[0].address});
    EXPECT_EQ(r.output, "found:" + cases[0].password + "\n");
}

TEST_F(LibsecretStoreTest, EmptyPasswordIsStoredAsSuch)
{
    const std::string name = unique("Leer");
    put(name, "10.0.0.9:1", "");
    EXPECT_EQ(get(name, "10.0.0.9:1"), "");
}

// Runs a command in a fresh D-Bus session. `unlock`: a keyring daemon unlocked first (it
// returns before it serves, so wait for its name). The daemon that serves the secret
// service does not always end with the bus; it is ended after the command.
std::vector<std::string> inSession(bool unlock, const std::vector<std::string> &command)
{
    const std::string ownerPid =
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null "
        "| awk '{print $2}'";
    const std::string script =
        std::string(unlock ? "printf test | gnome-keyring-daemon --unlock --components=secrets "
                             ">/dev/null 2>&1; i=0; while [ $i -lt 250 ] && [ -z \"$(" + ownerPid +
                                 ")\" ]; do sleep 0.02; i=$((i+1)); done; "
                           : "") +
        "rc=0; \"$@\" || rc=$?; pid=$(" + ownerPid + "); [ -z \"$pid\" ] || kill \"$pid\"; exit $rc";
    std::vector<std::string> argv{"dbus-run-session", "--", "sh", "-c", script, "sh"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// The cases where the store cannot be used, each in a process of its own with its own
// session environment. None may read as "no password stored", and none may hang.
class UnusableStoreTest : public ::testing::Test {
protected:
    TempDir data, runtime;
    EnvChanges env{{"DISPLAY", std::nullopt},
                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                   {"XDG_DATA_HOME", data.path()},
                   {"XDG_RUNTIME_DIR", runtime.path()}};

    // `session`: each call in a fresh bus of its own.
    void expectUnusable(bool session)
    {
        for (const std::vector<std::string> &call :
             {std::vector<std::string>{kProbe, "secret-get", "Server", "10.0.0.1:27015"},
              std::vector<std::string>{kProbe, "secret-put", "Server", "10.0.0.1:27015", "pw"}}) {
            const auto start = std::chrono::steady_clock::now();
            const RunResult r = run(session ? inSession(false, call) : call, env, std::chrono::seconds(40));
            EXPECT_FALSE(r.timedOut) << call[1] << " blocked";
            EXPECT_EQ(r.exitCode, 1) << call[1] << ": " << r.output;
            EXPECT_EQ(r.output.rfind("error:" + kUnreachable, 0), 0u) << call[1] << ": " << r.output;
            EXPECT_GT(r.output.size(), ("error:" + kUnreachable + "\n").size())
                << "the reason is missing";
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        }
    }
};

TEST_F(UnusableStoreTest, NoSessionBus)
{
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + runtime.file("no-bus-here");
    expectUnusable(false);
}

TEST_F(UnusableStoreTest, BusWithoutAnUnlockedKeyring)
{
    // A fresh bus: the secret service, started on demand, has no keyring to open.
    expectUnusable(true);
}

TEST_F(UnusableStoreTest, LockedKeyring)
{
    // A keyring made and filled in one session, then met locked in the next one.
    const RunResult made = run(inSession(true, {kProbe, "secret-put", "Server", "10.0.0.1:27015", "pw"}), env);
    ASSERT_EQ(made.output, "ok\n") << "could not make the keyring";
    expectUnusable(true);
}

TEST_F(UnusableStoreTest, AServiceThatDoesNotAnswerIsGivenUpWithinSeconds)
{
    // The keyring daemon serves, then stops (SIGSTOP): every call to it goes unanswered,
    // where D-Bus alone would wait 25 s per call.
    const std::string ownerPid =
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null "
        "| awk '{print $2}'";
    const std::string script =
        "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; i=0; "
        "while [ $i -lt 250 ] && [ -z \"$(" + ownerPid + ")\" ]; do sleep 0.02; i=$((i+1)); done; "
        "pid=$(" + ownerPid + "); [ -n \"$pid\" ] || exit 3; kill -STOP \"$pid\"; "
        "rc=0; \"$@\" || rc=$?; kill -CONT \"$pid\"; kill \"$pid\"; exit $rc";
    for (const std::vector<std::string> &call :
         {std::vector<std::string>{kProbe, "secret-get", "Server", "10.0.0.1:27015"},
          std::vector<std::string>{kProbe, "secret-put", "Server", "10.0.0.1:27015", "pw"}}) {
        std::vector<std::string> argv{"dbus-run-session", "--", "sh", "-c", script, "sh"};
        argv.insert(argv.end(), call.begin(), call.end());
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = run(argv, env, std::chrono::seconds(40));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(r.timedOut) << call[1] << " blocked";
        EXPECT_EQ(r.exitCode, 1) << call[1] << ": " << r.output;
        EXPECT_EQ(r.output, "error:" + kUnreachable + "keine Antwort innerhalb von 3 s\n") << call[1];
        EXPECT_LT(took, std::chrono::seconds(15)) << call[1];
    }
}

}  // namespace
