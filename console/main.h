// The console's main window `Tfrm_main` and the state the whole console shares.
//
// The class is split over several source files by area, all of them implementing
// members declared here:
//   main.cpp            start-up (FormCreate, FormShow, FormClose), the default error
//                       handler, the exchange guard, the ExchangeHost operations
//   main_layout.cpp     the window's controls, their form values and their wiring
//   frmquery.cpp        the wait window and the time-out notice
//   main_debuglog.cpp   the debug log panel
//   main_displays.cpp   details, players and rules displays, grid drawing, byte counter
//   main_serverlist.cpp server list editor, its files, the ping
//   main_selection.cpp  server selection, page change, automatic query
//   main_options.cpp    the Options page
//   main_rcon.cpp       the Admin page
//   main_players.cpp    player status, kick and ban
//   main_tray.cpp       the notification-area icon and the close query
//   main_launch.cpp     the companion launch
#pragma once

#include "UDPIOfuncs.h"
#include "dialogs.h"
#include "mytypes.h"
#include "optionsfile.h"
#include "platform/icmp_ping.h"
#include "platform/program_launcher.h"
#include "platform/sound_player.h"
#include "player_class.h"
#include "secret_store.h"
#include "udp_endpoint.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Tfrm_query;

class PageControl;
class StringGrid;
class UpDown;

class QCheckBox;
class QPainter;
class QComboBox;
class QGroupBox;
class QItemSelection;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class DebugLog;
class QPlainTextEdit;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the console does with the world outside its window. The real set comes from
// ConsoleServices::real(); tests hand in recorders and fakes.
struct ConsoleServices {
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<SoundPlayer> sound;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<IcmpPinger> pinger;
    std::unique_ptr<ProgramLauncher> launcher;
    std::function<std::vector<std::string>()> localAddresses;
    // The folder of the running program file (config.dat and ostreltalk live there).
    std::string programFolder;
    // Whether the desktop has a notification area; none asks Qt.
    std::function<bool()> systemTrayAvailable;

    // dialogs are made for `parent` once the window exists, so they stay null here.
    static ConsoleServices real();
};

// The folder of the running program file, from /proc/self/exe.
std::string ProgramFolder();

class Tfrm_main : public QWidget, public ExchangeHost {
    Q_OBJECT

public:
    explicit Tfrm_main(ConsoleServices services, QWidget *parent = nullptr);
    ~Tfrm_main() override;

    // ---- shared state of the console (start values as at program start) ----
    std::string RconChallenge_;          // the remote-console challenge of the selected server
    std::string RconPassword_;           // the selected entry's password; empty without one
    std::uint8_t RconEnabled = 0;        // the selected entry has a password and answered
    std::uint8_t ServerSelected = 0;     // a server answered a selection or a timer cycle
    std::string SelectedHost;
    std::int32_t SelectedPort = 0;
    std::int32_t BytesSent = 0;          // both counters saturate instead of overflowing
    std::int32_t BytesReceived = 0;
    TLogProc LogCallback;                // LogDebugLine, and LogDebugDump for the dumps
    TPlayerInfo PlayerInfo;
    std::uint8_t StartupDone = 0;

    std::vector<TServerEntry> ServerEntries;  // row i of lw_serverlist and item i of cb_servers
    std::int32_t ServerCount() const { return static_cast<std::int32_t>(ServerEntries.size()); }
    TOptions Options;                         // the seven option values

    UdpEndpoint UDPClient_;
    Tfrm_query *frm_query = nullptr;          // the wait window while one exists

    // ---- ExchangeHost: what the protocol core calls ----
    UdpEndpoint &UDPClient() override { return UDPClient_; }
    void AddBytesSent(std::int32_t n) override;
    void AddBytesReceived(std::int32_t n) override;
    void UpdateByteCounter() override;
    std::string RconChallenge() const override { return RconChallenge_; }
    void SetRconChallenge(const std::string &challenge) override { RconChallenge_ = challenge; }
    std::string RconPassword() const override { return RconPassword_; }
    bool HasRconPassword() const override { return RconEnabled != 0; }
    void ShowServerDetails(const TDetailInfo &info) override;
    void ShowPlayerList(const TQueryPlayerList &list) override;
    void ShowRules(const TRuleList &list) override;
    std::string RconCommandText() const override;
    void AppendRconOutput(const std::string &line) override;
    void AppendRconOutputLines(const std::vector<std::string> &lines) override;
    void ShowWaitWindow() override;
    void HideWaitWindow() override;
    void PlayResSound(const std::string &name, bool wait) override;
    void ShowTimeoutBox() override;

    // ---- the one-exchange-at-a-time rule ----
    // True for the whole span of every handler run through runExchangeHandler (its
    // exchanges, pings, wait windows, notices and error boxes included) and of the status
    // query. A handler that would start an exchange or a ping does nothing then.
    bool Busy() const { return m_busyDepth > 0; }
    // Runs a handler that may start an exchange (or a ping): nothing at all while one is
    // under way; otherwise inside Guarded, the whole handler counting as under way, its
    // error box included.
    void runExchangeHandler(const std::function<void()> &handler);

    // ---- start-up and end ----
    void FormCreate();
    void FormShow();
    void FormClose();
    bool FormCloseQuery(bool sessionEnding);  // false refuses the close

    // ---- default error handler: every handler runs inside it ----
    // Shows the message of an escaping exception in an error box captioned "Ostrel",
    // with "." appended when its last character sorts after "."; the handler ends.
    void Guarded(const std::function<void()> &handler);
    // The default handler's box for a message, without ending the handler.
    void showHandlerError(const QString &message);

    // ---- debug log ----
    void LogDebugLine(const std::string &s);
    // A datagram's dump line, kept as its bytes; the bytes [from, to) are masked.
    void LogDebugDump(const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to);
    void SpeedButton1Click();
    void ClearLog1Click();

    // ---- displays ----
    void GridDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed, QPainter &p);
    void sg_addplayerinfoDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed, QPainter &p);
    void sg_banovervDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed, QPainter &p);

    // ---- server list ----
    void RebuildServerLists();
    void RebuildServerCombo();
    void btn_addClick();
    void btn_modClick();
    void btn_removeClick();
    void lw_serverlistSelectItem(QTreeWidgetItem *item, bool selected);
    void ed_servernameChange();
    void ed_ipChange();
    void ed_rconpwdChange();
    void btn_saveslistClick();
    void btn_openserverlistClick();
    void icmpPingReply(std::uint32_t roundTripMs);
    int icmpPingTag = -1;  // the row the running ping reports to
    bool m_icmpRefusalShown = false;  // the system's refusal of ICMP sockets was said

    // ---- selection and query cycle ----
    void cb_serversChange();
    void pc_ServerChange();
    void cb_autoQueryClick();
    void querytimerTimer();

    // ---- Admin page ----
    // What mem_rcondata keeps: the newest lines up to these bounds, whichever comes first,
    // as the companion's log does. A line of the page costs about 470 bytes besides its
    // text, and a character one UTF-16 unit: at most about 40 MiB in all.
    static constexpr int kMaxRconLines = 50000;
    static constexpr int kMaxRconCharacters = 8 << 20;
    int m_maxRconLines = kMaxRconLines;
    int m_maxRconCharacters = kMaxRconCharacters;
    void btn_sendrconcmdClick();
    void ed_rconcmdKeyDown(int key, Qt::KeyboardModifiers shift);
    void btn_clearlogClick();
    void cb_rconctrlClick();

    // ---- player status and administration ----
    void QueryRconStatus();
    void RefreshPlayers();
    void ClearPlayerDetails();
    // With Refused, *Refused tells whether the server refused the command (its text was
    // shown in an error box).
    bool SendRconCommand(const std::string &Cmd, bool *Refused = nullptr);
    // One rcon command to the selected server with the stored challenge, through the
    // exchange sequence and the dispatch of its reply. A refusal of the stale challenge
    // (the server restarted) fetches a new challenge, stores it and sends the command once
    // more; a second one is the server's answer. True when a reply arrived; the reply
    // taken goes to *Reply.
    bool RconExchange(const std::string &command, const TLogProc &Log, bool EchoRcon, bool ShowWait, bool Notice,
                      std::vector<std::uint8_t> *Reply = nullptr);
    void btn_refreshClick();
    // Shows the details of the row's player (PlayerOfRow) in the records as they are, or
    // none when no record is his. With mayFetch, a row whose index holds another's record
    // has the status fetched once, from the event loop (fetchSelectedPlayer).
    void lv_playersSelectItem(QTreeWidgetItem *item, bool selected, bool mayFetch = true);
    // The status record of the player whose name row `row` of lv_players shows. A record
    // is a row's player when its nick names that row and no other row of the list
    // (NickNamesRow). The record at the row's index when it is; otherwise, with mayFetch
    // and an rcon command possible, the status is fetched once; then the one record that
    // is. None when no single record is (the player left, two share the name).
    std::optional<TPlayerRec> PlayerOfRow(int row, bool mayFetch);
    // The status for the row selected now, when its index holds another's record; then
    // the details of the row selected after the wait.
    void fetchSelectedPlayer();
    void showPlayerDetails(const std::optional<TPlayerRec> &player);
    // Whether a status query can be made: a selected server with a password and a challenge.
    bool canFetchStatus() const;
    void kick1Click();
    void ban1min1Click();
    void Ban2min1Click();
    void Ban5min1Click();
    void Ban10min1Click();
    void Banpermanent1Click();
    // Wiring of the Admin and Players pages (main_rcon.cpp), called from wireHandlers().
    void connectRconArea();

    // ---- Options page ----
    void ApplyOptionsToControls();
    void btn_saveoptionsClick();
    void cb_optcbstyleChange();
    void SpeedButton2Click();
    void ed_serverfileChange();
    void cb_trayClick();
    void ud_timeoutChanging(int newPosition);

    // ---- server list, selection and options: wiring and helpers ----
    // (main_serverlist.cpp, main_selection.cpp, main_options.cpp)
    void connectServerArea();
    void connectSelection();
    void connectOptions();
    // Replaces the list by the content of the file and rebuilds both views. A file that
    // cannot be read or breaks the format raises, and the previous list stays. When the
    // secret store cannot be used, the list loads without the passwords kept there and
    // one box says why.
    void loadServerListFile(const QString &path);
    bool editorIsComplete();
    // Runs f with the file's name as the system knows it. The core names files in its
    // messages by those bytes; the error that leaves names the file as the operator sees it.
    static void callWithFileName(const QString &path, const std::function<void(const std::string &)> &f);
    // "details", "players", "rules" to the selected server, each only after the one
    // before was answered; true when all three were.
    bool queryCycle(bool showWait);
    // The box of the handlers that need a selected server: warning "Kein Server gewählt!!!".
    void NoServerSelectedBox();
    // For the handlers that send an rcon command: true when a server is selected and its
    // entry has a password; otherwise the box for the first that is missing (the one
    // above, or error "Kein Rcon password angegeben!"), and false.
    bool RconTargetReady();
    // For the handlers that send rcon commands with the stored challenge: true when
    // RconTargetReady holds and a challenge is known. Without a challenge, one exchange
    // fetches it and the result is false: its reply sends the command that the challenge
    // chains (the Admin page's field with chainCommandField, else an empty command),
    // echoed, with its output shown.
    bool RconChallengeKnown(bool chainCommandField);
    // The combo without a selected item, showing "kein Server gewählt".
    void showNoServerSelected();
    void serverRowsSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void autoQueryToggled(bool ticked);
    bool m_revertingServerRow = false;  // the row selection is being put back
    // Entries of the loaded list whose password is in the secret store but could not be
    // read: a save keeps their reference to it, until the operator edits them.
    std::set<SecretKey> m_unreadPasswords;

    // ---- notification-area icon (main_tray.cpp) ----
    void AddTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayMenu();
    // The mouse message that happened over the icon: a button released on it, or else.
    enum class TrayMouse { LeftButtonUp, RightButtonUp, Other };
    void WMTrayIcon(TrayMouse message);
    void tray_RestoreClick();
    void tray_CloseClick();
    void connectTrayArea();
    // The end of the desktop session (the session manager's quit, SIGTERM): the program
    // ends whatever the tray option; an exchange under way finishes first, its boxes
    // not waiting for the operator.
    void endSession();
    // Stops the query timer and the sounds, so that nothing runs from the event loop
    // while the window goes; a sound that still loads may finish loading meanwhile.
    void stopTimersAndSounds();

    // ---- companion launch (main_launch.cpp) ----
    void btn_chtClick();
    void connectLaunchArea();

    // ---- controls (names as the window's design gives them) ----
    QLabel *Label1 = nullptr;
    QComboBox *cb_servers = nullptr;
    QCheckBox *cb_rconctrl = nullptr;
    QCheckBox *cb_autoQuery = nullptr;
    int cb_autoQueryTag = 0;
    QSpinBox *ed_autoquery = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Image2 = nullptr;

    PageControl *pc_Server = nullptr;
    QWidget *ts_details = nullptr;
    QWidget *ts_players = nullptr;
    QWidget *ts_rules = nullptr;
    QWidget *tb_admin = nullptr;
    QWidget *tb_options = nullptr;
    QWidget *tb_about = nullptr;

    StringGrid *sg_details = nullptr;

    QLabel *Label5 = nullptr;
    QToolButton *btn_refresh = nullptr;
    QTreeWidget *lv_players = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    StringGrid *sg_addplayerinfo = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    StringGrid *sg_banoverv = nullptr;

    StringGrid *sg_rules = nullptr;

    QLabel *Label7 = nullptr;
    QLineEdit *ed_rconcmd = nullptr;
    QToolButton *btn_sendrconcmd = nullptr;
    QToolButton *btn_cht = nullptr;
    QToolButton *btn_clearlog = nullptr;
    QPlainTextEdit *mem_rcondata = nullptr;

    QTreeWidget *lw_serverlist = nullptr;
    QLineEdit *ed_servername = nullptr;
    QLineEdit *ed_ip = nullptr;
    QLineEdit *ed_rconpwd = nullptr;
    QToolButton *btn_add = nullptr;
    QToolButton *btn_mod = nullptr;
    QToolButton *btn_remove = nullptr;
    int btn_modTag = -1;
    int btn_removeTag = -1;
    QToolButton *btn_saveslist = nullptr;
    QToolButton *btn_openserverlist = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label17 = nullptr;
    QLineEdit *ed_timeout = nullptr;
    UpDown *ud_timeout = nullptr;
    QLabel *Label6 = nullptr;
    QComboBox *cb_optcbstyle = nullptr;
    QLabel *Label18 = nullptr;
    QLineEdit *ed_serverfile = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QCheckBox *cb_loadslist = nullptr;
    QCheckBox *cb_Startupquery = nullptr;
    QLineEdit *ed_quser = nullptr;
    UpDown *ud_queryserver = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QComboBox *cb_ip = nullptr;
    QCheckBox *cb_tray = nullptr;
    QToolButton *btn_saveoptions = nullptr;

    QLabel *lbl_bytes = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    int SpeedButton1Tag = 1;  // 1 while the debug panel is hidden
    QLabel *Label4 = nullptr;
    DebugLog *mem_status = nullptr;

    QTimer *querytimer = nullptr;
    FileDialogSetup dlg_openfile;  // "Open Serverlist"
    FileDialogSetup dlgSavefile;   // "Save Serverlist"
    QMenu *pop_tray = nullptr;
    QAction *tray_Restore = nullptr;
    QAction *tray_Close = nullptr;
    QMenu *pop_player = nullptr;
    QAction *kick1 = nullptr;
    QAction *ban1min1 = nullptr;
    QAction *Ban2min1 = nullptr;
    QAction *Ban5min1 = nullptr;
    QAction *Ban10min1 = nullptr;
    QAction *Banpermanent1 = nullptr;
    QMenu *pop_debug = nullptr;
    QAction *ClearLog1 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    ConsoleServices &services() { return m_services; }

signals:
    // The program is to end: an agreed close, the end of the session, or "Close" of the
    // icon's menu (which ends it without FormClose). Connected queued to the loop's end.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class BusyScope;
    void keepRconCapacity();
    void buildWindow();
    void buildSelectionStrip();
    void buildServerPage();
    void buildPlayersPage();
    void buildRulesPage();
    void buildAdminPage();
    void buildOptionsPage();
    void buildAboutPage();
    void buildStatusStrip();
    void buildComponents();
    void wireHandlers();
    // The window's height with the usual frame of 27 pixels (caption and borders).
    void setFrameHeight(int height);
    void centreOnDesktop();

    ConsoleServices m_services;
    // A challenge reply chains the text of ed_rconcmd only while this is set: during the
    // challenge fetch of the Admin page's own Send.
    bool m_chainCommandField = false;
    // A players reply refills lv_players and puts the selection back on its player: that
    // is no selection of the operator's, and the details stay as they are.
    bool m_keepingPlayerRow = false;
    bool m_playerFetchQueued = false;  // fetchSelectedPlayer waits for the event loop
    int m_busyDepth = 0;
    bool m_closePending = false;
    bool m_sessionEnding = false;  // a close now agrees whatever the tray option
    bool m_placed = false;  // centred on the desktop at the first showing
};

// Marks an exchange (or a ping) as under way for its whole span, on every way out.
// A close that arrived meanwhile is carried out when the outermost scope ends.
class BusyScope {
public:
    explicit BusyScope(Tfrm_main &form);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    Tfrm_main &m_form;
};
