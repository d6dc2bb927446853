// The Admin page's output under the largest console output a server sends, and the
// bounds of what the page keeps.
#include "rcon_helpers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>


using namespace consoletest;

namespace {

class AdminOutput : public ConsoleFixture {
protected:
    void send(const std::string &command)
    {
        Tfrm_main &f = form();
        f.ed_rconcmd->setText(QString::fromStdString(command));
        f.btn_sendrconcmd->click();
    }
    std::string shown() { return form().mem_rcondata->toPlainText().toStdString(); }
};

TEST_F(AdminOutput, TheLargestOutputShowsToItsLastLineAndThePageKeepsItsBound)
{
    Tfrm_main &f = form();
    selectServer(f, server);
    // 63 datagrams of 8 KiB of "ab" lines, then a short one that ends the output with
    // the reply's own last line: far more lines than the page keeps.
    const std::size_t chunk = 8192 - 7;
    const std::size_t abLines = 63 * chunk / 3;
    std::string body;
    for (std::size_t i = 0; i < abLines; ++i)
        body += "ab\n";
    int replies = 0;
    server.setResponder([&, script = server.defaultResponder()](const std::string &cmd) {
        if (cmd.find(" cvarlist") == std::string::npos)
            return script(cmd);
        return fake::textChunks(body + "end " + std::to_string(++replies) + "\n", chunk);
    });
    ASSERT_EQ(fake::textChunks(body + "end 1\n", chunk).size(), 64u);
    send("users");  // the socket gets its port
    // Room for the whole reply in the socket's queue: the server sends it back to back.
    ASSERT_TRUE(RoomInReceiveQueue(f.UDPClient_.localPort(), 8 << 20));

    for (int i = 1; i <= 3; ++i) {
        send("cvarlist");
        ASSERT_EQ(replies, i);
        const QTextDocument *doc = f.mem_rcondata->document();
        EXPECT_EQ(doc->lastBlock().text(), QString::fromStdString("end " + std::to_string(i))) << i;
        EXPECT_EQ(doc->blockCount(), Tfrm_main::kMaxRconLines) << i;
        EXPECT_LE(doc->characterCount(), Tfrm_main::kMaxRconCharacters) << i;
    }
    // What is kept is the newest lines, line for line.
    std::string expected;
    for (int i = 1; i < Tfrm_main::kMaxRconLines; ++i)
        expected += "ab\n";
    EXPECT_TRUE(shown() == expected + "end 3");
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(AdminOutput, TheOldestLinesGoFirstAtLeastOneStays)
{
    const struct {
        const char *name;
        int lines, characters;  // the bounds
        std::string reply;      // to the command "x"
        const char *shown;      // after the echo line and the reply
    } cases[] = {
        {"the line bound", 3, 1000, "a1\na2\na3\na4\n", "a2\na3\na4"},
        {"the echo line counts", 3, 1000, "a1\na2\n", "Sending :\"x\"\na1\na2"},
        // A line takes its characters and one for its end.
        {"the character bound", 100, 10, "aaaa\nbbbb\ncccc\n", "bbbb\ncccc"},
        {"a line beyond the character bound alone", 100, 4, "ab\nabcdefgh\n", "abcdefgh"},
    };
    Tfrm_main &f = form();
    selectServer(f, server);
    std::string reply;
    server.setResponder([&, script = server.defaultResponder()](const std::string &cmd) {
        return cmd == "rcon " + server.challenge + " " + server.password + " x"
                   ? std::vector<fake::Bytes>{fake::textReply(reply)}
                   : script(cmd);
    });
    for (const auto &c : cases) {
        f.btn_clearlog->click();
        f.m_maxRconLines = c.lines;
        f.m_maxRconCharacters = c.characters;
        reply = c.reply;
        send("x");
        EXPECT_EQ(shown(), c.shown) << c.name;
    }
}

}  // namespace
