// mainwindow-screenshots: draws the main window in its states (waiting for Skype, ready,
// recording, stuck under Skype's window), the popup, the history window with a few days of
// records and the options dialog's pages into PNG files, as the desktop would show them: what
// a window's shape cuts away is transparent. Runs offscreen in a home of its own. With --scale 2
// it draws the recording bar and the history window as a screen of twice the pixel density
// shows them. With --x11 the windows are shown on the X server of DISPLAY (a virtual one, as
// scripts/screenshots --xvfb starts) and taken from the server as it holds them.
//
//     mainwindow-screenshots [--scale 2] [--x11] <folder>

#include "MainWindowFixture.h"

#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "settings/CDlgOptions.h"
#include "ui/CTaskbarNotifier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The window as the display shows it. On an X server that is what the server holds for the
// window, once the window is shown and has drawn itself; elsewhere (offscreen) the window's own
// drawing of itself.
QImage windowPicture(QWidget& widget)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return widget.grab().toImage();
    if (!widget.isVisible())
        widget.show(); // as the program shows it
    widget.raise();
    if (!QTest::qWaitForWindowExposed(&widget))
        std::fprintf(stderr, "mainwindow-screenshots: %s was never shown\n", qPrintable(widget.windowTitle()));
    widget.repaint();
    QApplication::sync();
    settle();
    const QPixmap shot = widget.screen()->grabWindow(widget.winId());
    return shot.isNull() ? widget.grab().toImage() : shot.toImage();
}

// The widget's picture with everything outside its window shape left transparent.
QImage shapedShot(QWidget& widget)
{
    QImage shot = windowPicture(widget).convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = widget.mask();
    if (shape.isEmpty())
        return shot;
    QImage result(shot.size(), QImage::Format_ARGB32);
    result.setDevicePixelRatio(shot.devicePixelRatio()); // the shape is in the window's own units
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setClipRegion(shape);
    p.drawImage(0, 0, shot);
    return result;
}

bool save(QWidget& widget, const QString& folder, const QString& name)
{
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!shapedShot(widget).save(file)) {
        std::fprintf(stderr, "mainwindow-screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

void becomeReady(CHelloWorldDlg& window)
{
    SkypeLink::LinkInstance().setCurrentUserHandle(QStringLiteral("alice.archer"));
    PostWindowMessage(&window, WM_LINK_USERHANDLE);
    PostWindowMessage(&window, WM_LINK_USERSTATUS, 3); // online
    settle();
}

// A call in its twelfth minute, both sides talking.
void record(CHelloWorldDlg& window)
{
    window.setRecordButtonEnabled(true);
    window.setRecordLook(RecordingView::RecordLook::Stop);
    window.setPauseLook(RecordingView::PauseLook::Pause);
    window.setRecordingStatus(QStringLiteral("Recording in progress ..."), RecordingView::AlertColour);
    window.recordingCounters().statusCode = RecordingCounters::Recording;
    window.recordingCounters().durationSeconds = 11 * 60 + 42;
    PostWindowMessage(&window, WM_LEVEL_MY_SIDE, 330);
    PostWindowMessage(&window, WM_LEVEL_REMOTE_SIDE, 190);
    settle();
}

bool shootMainWindow(const QString& folder)
{
    MainWindowFixture f;
    CHelloWorldDlg& window = f.start();
    bool saved = save(window, folder, QStringLiteral("main-waiting"));
    becomeReady(window);
    saved &= save(window, folder, QStringLiteral("main-ready"));
    record(window);
    saved &= save(window, folder, QStringLiteral("main-recording"));
    return saved;
}

bool shootDockedBar(const QString& folder)
{
    MainWindowFixture f([](CGeneralProfile& p) { p.sticksky = true; });
    f.desktop.openSkype(QRect(100, 120, 760, 480));
    CHelloWorldDlg& window = f.start();
    window.onSkypeWindowTick();
    becomeReady(window);
    record(window);
    return save(window, folder, QStringLiteral("docked-bar"));
}

// The popup fully out, as it stays for six seconds.
bool shootPopup(const QString& folder)
{
    MainWindowFixture f;
    CHelloWorldDlg& window = f.start();
    CTaskbarNotifier* popup = window.notifier();
    popup->ShowMessage(CHelloWorldDlg::runningMessage());
    for (int step = 0; step < 100 && popup->state() != CTaskbarNotifier::AnimState::Waiting; ++step)
        popup->onAppearTick();
    return save(*popup, folder, QStringLiteral("popup"));
}

// Calls of four days, newest first in the window, one still unplayed; the second newest
// record is selected.
QList<RecordEntry> fewDaysOfCalls()
{
    struct Call {
        int daysAgo, hour, minute, seconds, type;
        const char* who;
        bool isNew;
    };
    const Call calls[] = {
        {3, 9, 12, 754, 2, "bob.baker", false},
        {3, 14, 5, 187, 1, "alice.archer", false},
        {2, 10, 41, 1325, 1, "carol.chen", false},
        {2, 16, 20, 96, 2, "dave.diaz", false},
        {1, 11, 2, 2410, 2, "erin.evans,frank.fox", false},
        {0, 8, 47, 302, 1, "alice.archer", false},
        {0, 9, 30, 65, 1, "bob.baker", true},
    };
    const QDate today = QDate::currentDate();
    QList<RecordEntry> entries;
    for (const Call& call : calls) {
        const QDateTime start(today.addDays(-call.daysAgo), QTime(call.hour, call.minute));
        RecordEntry entry;
        entry.type = call.type;
        entry.isNew = call.isNew;
        entry.duration = call.seconds;
        entry.name = QString::fromLatin1(call.who);
        entry.time = QString::number(start.toSecsSinceEpoch());
        entry.file = QDir::home().filePath(QStringLiteral("Documents/%1.mp3").arg(entry.time));
        entries << entry;
    }
    return entries;
}

// The rows without rows under them (the records), top to bottom.
QModelIndexList leafRows(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QModelIndexList leaves;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.rowCount(index) == 0 && parent.isValid())
            leaves << index;
        else
            leaves << leafRows(model, index);
    }
    return leaves;
}

// The history window as it opens beside the bar, with a row selected. Only the view's own
// interface is used, whatever item classes the tree is made of.
bool shootHistory(const QString& folder, const QString& name)
{
    MainWindowFixture f;
    CHelloWorldDlg& window = f.start();
    for (const RecordEntry& entry : fewDaysOfCalls()) {
        RecordStore::Instance().Add(entry);
        window.addToHistoryWindow(entry);
    }
    CDlgRecHistory* history = window.historyWindow();
    history->show();
    auto* view = history->findChild<QAbstractItemView*>();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        tree->expandAll();
    if (view && view->model()) {
        const QModelIndexList records = leafRows(*view->model(), QModelIndex());
        if (records.size() > 1)
            view->selectionModel()->setCurrentIndex(records[1], QItemSelectionModel::ClearAndSelect);
    }
    settle();
    return save(*history, folder, name);
}

// The file a page of the options dialog goes to: "options-" and a short name of its tab.
QString optionsPageFile(const QString& tabText)
{
    static const QHash<QString, QString> shortNames{{QStringLiteral("Call Recording"), QStringLiteral("recording")},
                                                    {QStringLiteral("MP3 Quality"), QStringLiteral("quality")},
                                                    {QStringLiteral("Chat Reply"), QStringLiteral("chat")}};
    QString name = shortNames.value(tabText, tabText.toLower());
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("options-") + name;
}

// A few friends with their full names, as Skype names them.
void addFriends()
{
    const std::pair<const char*, const char*> friends[] = {
        {"alice.archer", "Alice Archer"}, {"bob.baker", "Bob Baker"},   {"carol.chen", "Carol Chen"},
        {"dave.diaz", "Dave Diaz"},       {"erin.evans", "Erin Evans"}, {"frank.fox", "Frank Fox"},
    };
    for (const auto& [handle, name] : friends)
        SkypeLink::LinkInstance().contactDirectory().SetFullName(QString::fromLatin1(handle),
                                                                 QString::fromLatin1(name));
}

// Every page of the options dialog, each into a file of its own.
bool shootOptions(const QString& folder)
{
    // The folder as it reads in a user's home rather than in the test's; three friends with a
    // recording rule of their own.
    MainWindowFixture f([](CGeneralProfile& p) {
        p.sfolder = QStringLiteral("/home/alice/Documents/Calls");
        p.contactrules = QStringLiteral("alice.archer=always\nbob.baker=ask\nfrank.fox=never");
    });
    f.start();
    addFriends();
    CDlgOptions dialog;
    dialog.show();
    settle();
    QTabWidget* tabs = dialog.tabControl();
    bool saved = true;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        settle();
        saved &= save(dialog, folder, optionsPageFile(tabs->tabText(page)));
    }
    return saved;
}

bool shootSharpBar(const QString& folder)
{
    MainWindowFixture f;
    CHelloWorldDlg& window = f.start();
    becomeReady(window);
    record(window);
    return save(window, folder, QStringLiteral("main-recording-2x"));
}

// How the pictures are to be drawn, from the command line.
struct Options {
    bool sharp = false; // --scale 2: a screen of twice the pixel density
    bool x11 = false;   // --x11: on the X server of DISPLAY instead of offscreen
    QString folder;
};

std::optional<Options> parseOptions(int argc, char* argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "2") == 0) {
            options.sharp = true;
            ++i;
        } else if (std::strcmp(argv[i], "--x11") == 0) {
            options.x11 = true;
        } else if (argv[i][0] != '-' && options.folder.isEmpty()) {
            options.folder = QString::fromLocal8Bit(argv[i]);
        } else {
            return std::nullopt;
        }
    }
    if (options.folder.isEmpty())
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<Options> options = parseOptions(argc, argv);
    qputenv("QT_QPA_PLATFORM", options && options->x11 ? "xcb" : "offscreen");
    qputenv("TSR_AUDIO_PORTS", "0,0");
    qputenv("TSR_SITE_URL", "http://127.0.0.1:9/");
    if (options && options->sharp)
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: mainwindow-screenshots [--scale 2] [--x11] <folder>\n");
        return 2;
    }
    const QString& folder = options->folder;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mainwindow-screenshots: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    if (options->sharp)
        return shootSharpBar(folder) && shootHistory(folder, QStringLiteral("history-2x")) ? 0 : 1;
    const bool saved = shootMainWindow(folder) && shootDockedBar(folder) && shootPopup(folder) &&
                       shootHistory(folder, QStringLiteral("history")) && shootOptions(folder);
    return saved ? 0 : 1;
}
