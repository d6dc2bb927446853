/*
 * Builds the main window in code: every widget is created, named and placed at fixed pixel
 * coordinates, and then the handlers are connected. buildWindow sets the fixed size and font,
 * builds the selection strip, creates the page control and its six pages, fills each page, and
 * adds the status strip and the non-visual components. It calls wireHandlers last, because that
 * step connects to widgets made in the earlier ones. The page builders size their grids from
 * pc_Server->pageArea(), so they run after the page control is set up. Small helpers each create
 * one widget, name it and position it.
 */
#include "main.h"

#include "codepage.h"
#include "debug_log.h"
#include "page_control.h"
#include "pictures.h"
#include "string_grid.h"
#include "up_down.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The status strip and the debug log are placed below this height, so they lie outside the window
// until the debug toggle enlarges it.
constexpr int kClientWidth = 689;
constexpr int kClientHeight = 456;
constexpr int kHoverSelectMs = 400;  // how long the mouse rests on a row before it is selected

// The About page's texts, as Windows-1252 bytes.
const char *const kAboutContact = "Bugmeldungen, Kritik, Vorschl\xE4ge bitte per email an";
const char *const kAboutAddress = "ostrel@example.org";
const char *const kAboutDisclaimer =
    "Keine Haftung f\xFCr evtl Sch\xE4" "den, die durch dies Programm enstanden sind. Ich gebe keine "
    "Garantie, dass das Programm fehlerfrei ist!!!!!";

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The label is sized to its text before it is moved; without a name argument its object name stays
// empty.
QLabel *label(QWidget *parent, const QString &text, int x, int y, const char *name = "")
{
    auto *l = named(new QLabel(text, parent), name);
    l->adjustSize();
    l->move(x, y);
    return l;
}

QToolButton *flatButton(QWidget *parent, const QString &text, const QRect &geometry, const char *name)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(text);
    // Auto-raise draws the button's frame only while the mouse is over it.
    b->setAutoRaise(true);
    b->setGeometry(geometry);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const QString &text, int x, int y, const char *name)
{
    auto *c = named(new QCheckBox(text, parent), name);
    c->adjustSize();
    c->move(x, y);
    return c;
}

QLineEdit *edit(QWidget *parent, const QString &text, const QRect &geometry, const char *name)
{
    auto *e = named(new QLineEdit(text, parent), name);
    e->setGeometry(geometry);
    return e;
}

// Report-style list view: fixed columns, headers that do not react to clicks, a hand
// cursor, and the row under a resting mouse becomes the selected one.
QTreeWidget *reportView(QWidget *parent, const QRect &geometry, const QStringList &columns,
                        const std::vector<int> &widths, const char *name)
{
    auto *v = named(new QTreeWidget(parent), name);
    v->setGeometry(geometry);
    v->setColumnCount(static_cast<int>(columns.size()));
    v->setHeaderLabels(columns);
    // Columns that have no entry in widths keep their default width.
    for (std::size_t i = 0; i < widths.size(); ++i)
        v->setColumnWidth(static_cast<int>(i), widths[i]);
    v->header()->setSectionsClickable(false);
    v->header()->setSectionsMovable(false);
    v->header()->setStretchLastSection(false);
    v->setRootIsDecorated(false);
    v->setIndentation(0);
    v->setUniformRowHeights(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setAllColumnsShowFocus(true);
    // Mouse tracking makes itemEntered fire without a pressed button, which the hover selection
    // below relies on.
    v->setMouseTracking(true);
    v->viewport()->setCursor(Qt::PointingHandCursor);

    // The timer is single-shot and restarted on each entered row, so only the row the mouse
    // reached last, and rested on for 400 ms, is checked. The timer belongs to the view and is
    // deleted with it.
    auto *hover = new QTimer(v);
    hover->setSingleShot(true);
    hover->setInterval(kHoverSelectMs);
    // Shared by both lambdas. A persistent index becomes invalid when its row is removed, as when
    // the list is cleared, so a timeout after that selects nothing.
    auto entered = std::make_shared<QPersistentModelIndex>();
    QObject::connect(v, &QTreeWidget::itemEntered, v, [v, hover, entered](QTreeWidgetItem *item) {
        *entered = QPersistentModelIndex(v->indexFromItem(item));
        hover->start();
    });
    QObject::connect(hover, &QTimer::timeout, v, [v, entered] {
        // The row is looked up again from the cursor's current position. Entering row 3 and
        // leaving the view before the timeout selects nothing, and a row that is already current
        // is not set again.
        const QModelIndex under = v->indexAt(v->viewport()->mapFromGlobal(QCursor::pos()));
        if (entered->isValid() && under.isValid() && under.row() == entered->row() &&
            v->currentIndex().row() != under.row())
            v->setCurrentIndex(under);
    });
    return v;
}

StringGrid *grid(QWidget *parent, const QRect &geometry, int cols, int rows, int colWidth, int fixedRows,
                 int fixedCols, int lineWidth, const char *name)
{
    auto *g = named(new StringGrid(parent), name);
    g->setGeometry(geometry);
    // Every grid gets rows 15 pixels high; the other values are passed on as given.
    g->setDefaultRowHeight(15);
    g->setDefaultColWidth(colWidth);
    g->setColCount(cols);
    g->setRowCount(rows);
    g->setFixedRows(fixedRows);
    g->setFixedCols(fixedCols);
    g->setGridLineWidth(lineWidth);
    return g;
}

// A group box framed by a line that runs through the middle of its caption. Only the box
// takes that style; its children keep the window's.
QGroupBox *groupBox(QWidget *parent, const QString &caption, const QRect &geometry, const char *name)
{
    // Created once on first use and parented to the application, so one style object serves every
    // box and outlives them all. If no "Windows" style is available, the pointer stays null and
    // the boxes keep the window's style.
    static QStyle *const framed = [] {
        QStyle *s = QStyleFactory::create(QStringLiteral("Windows"));
        if (s)
            s->setParent(qApp);
        return s;
    }();
    auto *g = named(new QGroupBox(caption, parent), name);
    g->setGeometry(geometry);
    if (framed)
        g->setStyle(framed);
    return g;
}

QFont boldFont(const QFont &base, int pixelSize = 0)
{
    QFont f = base;
    f.setBold(true);
    // A pixelSize of 0 or below keeps the base font's size.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    return f;
}

}  // namespace

void Tfrm_main::buildWindow()
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QStringLiteral("Ostrel"));
    setWindowIcon(ProgramIcon());
    // CustomizeWindowHint with this explicit list leaves out the maximize button; together with
    // the fixed size, this means the window cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("MS Sans Serif"));
    // The later families serve where the earlier ones are not installed.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                   QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(kClientWidth, kClientHeight);

    buildSelectionStrip();
    pc_Server = named(new PageControl(this), "pc_Server");
    pc_Server->setGeometry(3, 45, 683, 393);
    ts_details = named(new QWidget, "ts_details");
    ts_players = named(new QWidget, "ts_players");
    ts_rules = named(new QWidget, "ts_rules");
    tb_admin = named(new QWidget, "tb_admin");
    tb_options = named(new QWidget, "tb_options");
    tb_about = named(new QWidget, "tb_about");
    // Pages are added in tab order; the builders below fill the page widgets created here.
    pc_Server->addPage(ts_details, QStringLiteral("Server"), TabPicture(0), 1);
    pc_Server->addPage(ts_players, QStringLiteral("Players"), TabPicture(1), 2);
    pc_Server->addPage(ts_rules, QStringLiteral("Rules"), TabPicture(2), 3);
    pc_Server->addPage(tb_admin, QStringLiteral("Admin"), TabPicture(7), 0);
    pc_Server->addPage(tb_options, QStringLiteral("Options"), TabPicture(6), 0);
    pc_Server->addPage(tb_about, QStringLiteral("About"), TabPicture(5), 0);
    buildServerPage();
    buildPlayersPage();
    buildRulesPage();
    buildAdminPage();
    buildOptionsPage();
    buildAboutPage();
    buildStatusStrip();
    buildComponents();
    wireHandlers();
}

void Tfrm_main::buildSelectionStrip()
{
    Label1 = label(this, QStringLiteral("Select Server"), 4, 3, "Label1");
    cb_servers = named(new QComboBox(this), "cb_servers");
    cb_servers->setEditable(true);
    // Typed text is neither added as an item nor completed from the list; the edit text starts as
    // a placeholder.
    cb_servers->setInsertPolicy(QComboBox::NoInsert);
    cb_servers->setCompleter(nullptr);
    cb_servers->setGeometry(4, 17, 145, 21);
    cb_servers->setEditText(FromCp1252("kein Server gew\xE4hlt"));

    cb_rconctrl = checkBox(this, QStringLiteral("Rcon Control"), 156, 1, "cb_rconctrl");
    cb_autoQuery = checkBox(this, QStringLiteral("Auto Query every"), 156, 20, "cb_autoQuery");
    ed_autoquery = named(new QSpinBox(this), "ed_autoquery");
    ed_autoquery->setRange(1, 120);
    ed_autoquery->setValue(5);
    // The spin box sits 4 pixels right of the check box's right edge, and the seconds label
    // follows the spin box, so both move with the width of the check box's text.
    ed_autoquery->setGeometry(cb_autoQuery->geometry().right() + 4, 17, 44, 21);
    Label2 = label(this, QStringLiteral("seconds"), ed_autoquery->geometry().right() + 5, 21, "Label2");

    Image2 = named(new QLabel(this), "Image2");
    // Right-aligned with a 2-pixel margin: x = 689 - 266 - 2 = 421.
    Image2->setGeometry(kClientWidth - 266 - 2, 0, 266, 42);
    Image2->setPixmap(LogoPicture(266, 42));

    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(0, 42, kClientWidth, 3);
}

void Tfrm_main::buildServerPage()
{
    // The grid fills the page area exactly, starting at the page's top left.
    sg_details = grid(ts_details, QRect(QPoint(0, 0), pc_Server->pageArea().size()), 2, 7, 334, 0, 0, 2,
                      "sg_details");
    sg_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void Tfrm_main::buildPlayersPage()
{
    Label5 = label(ts_players, QStringLiteral("Player"), 5, 4, "Label5");
    btn_refresh = flatButton(ts_players, QStringLiteral("Refresh"), QRect(263, 3, 45, 15), "btn_refresh");

    lv_players = reportView(ts_players, QRect(4, 19, 306, 336), {QStringLiteral("Nick"), QStringLiteral("Frags")},
                            {264, 38}, "lv_players");
    lv_players->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    lv_players->setIconSize(QSize(16, 16));
    lv_players->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = lv_players->header();
    // Keeps the Nick column at least 100 pixels wide. A drag to 60 is answered by resizing the
    // column to 100, and the signal that follows passes the check.
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        if (section == 0 && size < 100)
            header->resizeSection(0, 100);
    });

    GroupBox2 = groupBox(ts_players, QStringLiteral("Player Details"), QRect(317, 15, 358, 160), "GroupBox2");
    // Two columns, eight rows and one fixed column; the grid sits 15 pixels down so the box's
    // caption stays clear.
    sg_addplayerinfo = grid(GroupBox2, QRect(3, 15, 351, 139), 2, 8, 64, 0, 1, 2, "sg_addplayerinfo");
    sg_addplayerinfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GroupBox3 = groupBox(ts_players, QStringLiteral("Banned ID/IPs"), QRect(317, 180, 358, 175), "GroupBox3");
    sg_banoverv = grid(GroupBox3, QRect(3, 15, 222, 155), 2, 10, 100, 1, 0, 1, "sg_banoverv");
    sg_banoverv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg_banoverv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void Tfrm_main::buildRulesPage()
{
    // Starts with 35 rows; ShowRules sets the row count from each rule list it shows.
    sg_rules = grid(ts_rules, QRect(QPoint(0, 0), pc_Server->pageArea().size()), 2, 35, 326, 1, 0, 2, "sg_rules");
    sg_rules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg_rules->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sg_rules->setColMoving(true);
    sg_rules->setRowMoving(true);
}

void Tfrm_main::buildAdminPage()
{
    Label7 = label(tb_admin, QStringLiteral("RCon Command: (ohne rcon eingeben!)"), 4, 4, "Label7");
    ed_rconcmd = edit(tb_admin, QString(), QRect(4, 20, 192, 21), "ed_rconcmd");
    btn_sendrconcmd = flatButton(tb_admin, QStringLiteral("Send"), QRect(200, 20, 50, 21), "btn_sendrconcmd");
    btn_sendrconcmd->setToolTip(QStringLiteral("Send rcon-command"));
    btn_cht = flatButton(tb_admin, QStringLiteral("Chat"), QRect(254, 20, 64, 21), "btn_cht");
    btn_cht->setIcon(ChatPicture());
    btn_cht->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_clearlog = flatButton(tb_admin, QStringLiteral("Clear Log "), QRect(611, 20, 60, 21), "btn_clearlog");
    mem_rcondata = named(new QPlainTextEdit(tb_admin), "mem_rcondata");
    mem_rcondata->setGeometry(0, 50, 675, 306);
    // With no wrapping, long reply lines scroll sideways.
    mem_rcondata->setLineWrapMode(QPlainTextEdit::NoWrap);
    mem_rcondata->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_rcondata->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An undo stack would keep every reply's lines again, the dropped ones too.
    mem_rcondata->setUndoRedoEnabled(false);
}

void Tfrm_main::buildOptionsPage()
{
    QWidget *page = tb_options;
    // The stored servers and their editor.
    label(page, QStringLiteral("Server:"), 4, 2);
    lw_serverlist = reportView(page, QRect(4, 16, 265, 314),
                               {QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Ping")},
                               {100, 121, 40}, "lw_serverlist");
    btn_saveslist = flatButton(page, QStringLiteral("Save Serverlist "), QRect(4, 334, 100, 22), "btn_saveslist");
    btn_openserverlist =
        flatButton(page, QStringLiteral("Load Serverlist"), QRect(110, 334, 100, 22), "btn_openserverlist");

    constexpr int labelX = 282;
    constexpr int fieldX = 384;
    label(page, QStringLiteral("Name: "), labelX, 19);
    ed_servername = edit(page, QString(), QRect(fieldX, 16, 200, 21), "ed_servername");
    label(page, QStringLiteral("IP:"), labelX, 43);
    ed_ip = edit(page, QString(), QRect(fieldX, 40, 200, 21), "ed_ip");
    label(page, QStringLiteral("rcon password:"), labelX, 67);
    ed_rconpwd = edit(page, QString(), QRect(fieldX, 64, 200, 21), "ed_rconpwd");
    // The rcon password is shown masked.
    ed_rconpwd->setEchoMode(QLineEdit::Password);
    btn_add = flatButton(page, QStringLiteral("Add"), QRect(fieldX, 91, 60, 22), "btn_add");
    btn_mod = flatButton(page, QStringLiteral("Modify"), QRect(fieldX + 64, 91, 60, 22), "btn_mod");
    btn_remove = flatButton(page, QStringLiteral("Remove"), QRect(fieldX + 128, 91, 60, 22), "btn_remove");
    // Modify and Remove start disabled.
    btn_mod->setEnabled(false);
    btn_remove->setEnabled(false);

    auto *line = new QFrame(page);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The separator runs from 2 pixels left of the labels to the page's right edge at 675, making
    // it 393 pixels wide.
    line->setGeometry(labelX - 2, 119, 675 - labelX, 3);

    // The options.
    Label3 = label(page, QStringLiteral("Options"), labelX, 126, "Label3");
    // adjustSize is called again because the label was sized for the regular font before it became
    // bold.
    Label3->setFont(boldFont(font()));
    Label3->adjustSize();

    Label17 = label(page, QStringLiteral("Timeout"), labelX, 149, "Label17");
    // The edit's starting text matches the up-down's position of 5000, within its range of 1000 to
    // 10000.
    ed_timeout = edit(page, QStringLiteral("5000"), QRect(fieldX, 146, 50, 21), "ed_timeout");
    ud_timeout = named(new UpDown(ed_timeout, page), "ud_timeout");
    ud_timeout->setRange(1000, 10000);
    ud_timeout->setIncrement(1);
    ud_timeout->setPosition(5000);

    Label6 = label(page, QStringLiteral("Show in ComboBox"), labelX, 173, "Label6");
    cb_optcbstyle = named(new QComboBox(page), "cb_optcbstyle");
    cb_optcbstyle->addItems({QStringLiteral("IP"), QStringLiteral("Servername")});
    cb_optcbstyle->setCurrentIndex(0);
    cb_optcbstyle->setGeometry(fieldX, 170, 100, 21);

    Label18 = label(page, QStringLiteral("Standard Serverlist"), labelX, 197, "Label18");
    ed_serverfile = edit(page, QStringLiteral("none"), QRect(fieldX, 194, 263, 21), "ed_serverfile");
    SpeedButton2 = flatButton(page, QString(), QRect(fieldX + 263 + 1, 194, 22, 21), "SpeedButton2");
    SpeedButton2->setIcon(FolderPicture());

    cb_loadslist = checkBox(page, QStringLiteral("Load on Startup"), labelX, 222, "cb_loadslist");
    cb_Startupquery = checkBox(page, QStringLiteral("Query Server                  on Startup"), labelX, 245,
                               "cb_Startupquery");
    // The number field sits in the gap of the box's caption.
    const int textLeft = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, cb_Startupquery) +
                         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, cb_Startupquery);
    const QFontMetrics fm(cb_Startupquery->font());
    // The gap starts after the indicator, the label spacing and the advance of "Query Server ",
    // and it is as wide as 17 blanks in the check box's font, so it follows whatever font is in
    // use.
    const int gapLeft = labelX + textLeft + fm.horizontalAdvance(QStringLiteral("Query Server "));
    const int gapWidth = fm.horizontalAdvance(QString(17, u' '));
    const int editHeight = 19;
    // Centred on the check box: if its centre is at y 254, the 19-pixel edit starts at 254 - 9 =
    // 245.
    const int editTop = cb_Startupquery->geometry().center().y() - editHeight / 2;
    ed_quser = edit(page, QStringLiteral("0"),
                    QRect(gapLeft + 1, editTop, gapWidth - UpDown::ButtonWidth - 4, editHeight), "ed_quser");
    ud_queryserver = named(new UpDown(ed_quser, page), "ud_queryserver");
    ud_queryserver->setRange(0, 0);
    ud_queryserver->setPosition(0);
    // Raised so the edit and its up-down stay above the check box, whose area covers the gap, both
    // for drawing and for clicks.
    ed_quser->raise();
    ud_queryserver->raise();

    cb_tray = checkBox(page, QStringLiteral("Enable Trayicon"), labelX, 268, "cb_tray");

    GroupBox1 = groupBox(page, QStringLiteral("Select your IP"), QRect(500, 222, 172, 50), "GroupBox1");
    cb_ip = named(new QComboBox(GroupBox1), "cb_ip");
    cb_ip->setGeometry(8, 20, 156, 21);

    btn_saveoptions = flatButton(page, QStringLiteral("Save Options"), QRect(592, 334, 80, 22), "btn_saveoptions");
}

void Tfrm_main::buildAboutPage()
{
    auto *panel = new QFrame(tb_about);
    panel->setObjectName(QStringLiteral("pn_about"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, 659, 345);

    auto *logo = named(new QLabel(panel), "img_about");
    // Centred in the 659-pixel panel: (659 - 266) / 2 = 196.
    logo->setGeometry((659 - 266) / 2, 24, 266, 46);
    logo->setPixmap(LogoPicture(266, 46));

    auto *beta = named(new QLabel(QStringLiteral("BETA 7"), panel), "lbl_beta");
    beta->setFont(boldFont(font(), 20));
    beta->setAlignment(Qt::AlignCenter);
    beta->setGeometry(0, 84, 659, 28);

    // Bold, centred, word-wrapped labels 539 pixels wide starting at x 60, which leaves 60 pixels
    // on each side of the 659-pixel panel.
    auto centred = [&](const char *text, int top, int height, const char *name) {
        auto *l = named(new QLabel(FromCp1252(text), panel), name);
        l->setFont(boldFont(font()));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setGeometry(60, top, 539, height);
        return l;
    };
    centred(kAboutContact, 140, 18, "lbl_contact");
    QLabel *address = centred(kAboutAddress, 158, 18, "lbl_address");
    // The address can be selected with the mouse, for copying.
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    centred(kAboutDisclaimer, 220, 40, "lbl_disclaimer");
}

void Tfrm_main::buildStatusStrip()
{
    // Below the client area until the debug panel is shown.
    Label4 = label(this, QStringLiteral("Status"), 2, 457, "Label4");
    lbl_bytes = label(this, QString(), 57, 457, "lbl_bytes");
    // Widened to 420 pixels and given the status label's height, because its text starts empty and
    // adjustSize sized it to that.
    lbl_bytes->setGeometry(57, 457, 420, Label4->height());
    // Unlike the status labels, this button lies inside the 456-pixel client area, from y 439 to
    // 455.
    SpeedButton1 = flatButton(this, QStringLiteral("show Debuginfos"), QRect(577, 439, 91, 16), "SpeedButton1");
    Label4->hide();
    mem_status = named(new DebugLog(this), "mem_status");
    // With the log shown, the client height is 579 - 27 = 552, and the log's bottom at 471 + 76 =
    // 547 lies inside it.
    mem_status->setGeometry(3, 471, 680, 76);
    mem_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_status->setContextMenuPolicy(Qt::CustomContextMenu);
    mem_status->hide();
}

void Tfrm_main::buildComponents()
{
    querytimer = named(new QTimer(this), "querytimer");

    // Both dialogs share these filters and the default suffix orq.
    const QStringList filters{QStringLiteral("Ostrel Serverlist [*.orq] (*.orq)"),
                              QStringLiteral("All Files [*.*] (*)")};
    dlg_openfile = {QStringLiteral("Open Serverlist"), filters, QStringLiteral("orq")};
    dlgSavefile = {QStringLiteral("Save Serverlist"), filters, QStringLiteral("orq")};

    pop_tray = named(new QMenu(this), "pop_tray");
    tray_Restore = pop_tray->addAction(TrayMenuPicture(1), QStringLiteral("Restore"));
    pop_tray->addSeparator();
    tray_Close = pop_tray->addAction(TrayMenuPicture(0), QStringLiteral("Close"));

    pop_player = named(new QMenu(this), "pop_player");
    kick1 = pop_player->addAction(QStringLiteral("Kick"));
    ban1min1 = pop_player->addAction(QStringLiteral("Ban 1min"));
    Ban2min1 = pop_player->addAction(QStringLiteral("Ban 2min"));
    Ban5min1 = pop_player->addAction(QStringLiteral("Ban 5min"));
    Ban10min1 = pop_player->addAction(QStringLiteral("Ban 10min"));
    Banpermanent1 = pop_player->addAction(QStringLiteral("Ban permanent"));

    pop_debug = named(new QMenu(this), "pop_debug");
    ClearLog1 = pop_debug->addAction(QStringLiteral("Clear Log"));

    // The tray icon is created but not shown here.
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setToolTip(QStringLiteral("Ostrel"));
}

void Tfrm_main::wireHandlers()
{
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton1Click(); }); });
    connect(ClearLog1, &QAction::triggered, this, [this] { Guarded([this] { ClearLog1Click(); }); });
    // customContextMenuRequested reports positions in viewport coordinates for these scroll areas,
    // so each is mapped from the viewport to screen coordinates.
    connect(mem_status, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pop_debug->popup(mem_status->viewport()->mapToGlobal(pos)); });
    // The player menu opens on a right click whether or not a row is selected.
    connect(lv_players, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pop_player->popup(lv_players->viewport()->mapToGlobal(pos)); });

    // Turns a draw-cell member function into a callback that runs it on this window inside
    // Guarded; sg_details and sg_rules share GridDrawCell.
    auto draw = [this](void (Tfrm_main::*handler)(StringGrid *, int, int, const QRect &, bool, QPainter &)) {
        return [this, handler](StringGrid *g, int c, int r, const QRect &rect, bool fixed, QPainter &p) {
            Guarded([&] { (this->*handler)(g, c, r, rect, fixed, p); });
        };
    };
    sg_details->setOnDrawCell(draw(&Tfrm_main::GridDrawCell));
    sg_rules->setOnDrawCell(draw(&Tfrm_main::GridDrawCell));
    sg_addplayerinfo->setOnDrawCell(draw(&Tfrm_main::sg_addplayerinfoDrawCell));
    sg_banoverv->setOnDrawCell(draw(&Tfrm_main::sg_banovervDrawCell));

    // The area connections come last, after the widgets and components they connect to exist.
    connectRconArea();
    connectServerArea();
    connectTrayArea();
    connectLaunchArea();
}
