#include "main.h"

#include "debug_log.h"

#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kUsualFrameHeight = 27;  // caption and borders of an ordinary window
constexpr int kHeightLogShown = 579;
constexpr int kHeightLogHidden = 483;

}  // namespace

void Tfrm_main::LogDebugLine(const std::string &s)
{
    mem_status->appendLine(s);
}

void Tfrm_main::LogDebugDump(const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to)
{
    mem_status->appendDump(data, n, from, to);
}

void Tfrm_main::setFrameHeight(int height)
{
    // The layout needs the client heights that these give with the usual frame (456 and
    // 552); a window manager's own frame must not uncover a sliver of the status line.
    setFixedSize(width(), height - kUsualFrameHeight);
}

void Tfrm_main::SpeedButton1Click()
{
    if (SpeedButton1Tag != 0) {
        SpeedButton1->setText(QStringLiteral(" hide Debuginfos"));
        mem_status->setVisible(true);
        Label4->setVisible(true);
        setFrameHeight(kHeightLogShown);
        SpeedButton1Tag = 0;
    } else {
        SpeedButton1->setText(QStringLiteral("show Debuginfos"));
        mem_status->setVisible(false);
        Label4->setVisible(false);
        setFrameHeight(kHeightLogHidden);
        SpeedButton1Tag = 1;
    }
}

void Tfrm_main::ClearLog1Click()
{
    mem_status->clear();
}
