#include "main.h"

#include "codepage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

constexpr int kUsualFrameHeight = 27;  // caption and borders of an ordinary window
constexpr int kHeightLogShown = 579;
constexpr int kHeightLogHidden = 483;

}  // namespace

void Tfrm_main::LogDebugLine(const std::string &s)
{
    mem_status->appendPlainText(FromCp1252(s));
}

void Tfrm_main::setFrameHeight(int height)
{
    int frame = frameGeometry().height() - geometry().height();
    if (frame <= 0)
        frame = kUsualFrameHeight;
    setFixedSize(width(), height - frame);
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
