// Measures what a long history costs the user-interface thread: a record.xml of many records
// is loaded into the history store and the history window, then one record is added (as at the
// end of a recording), one marked played (as at the end of its playback) and one deleted (as
// through its row's delete button), and the window is scrolled, a row selected, a day expanded
// and the counts shown again. Each size runs in a child process of its own, so that its peak
// memory is its own, with a time-out that ends a size which takes too long. Then the built
// program itself is started against the stand-in Skype client on a private session bus with a
// history of each size: the time until it has attached, and its peak memory.
//
//   bench_history [time-out per size in s = 600] [sizes... = 1000 10000 100000]
//
// Figures are wall-clock milliseconds of the user-interface thread (with its CPU time beside
// them), including the event pass that follows each step (the tree lays out and paints its
// rows there); "save" is the time from the change until the file on disk has been replaced,
// "shown" until the window shows a change that waits for its save.

#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "platform/MessageBoxService.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_phase = 0;
const char* const phaseNames[] = {"start",       "making the file", "load", "window fill", "window shown", "add",
                                  "mark played", "delete",          "save", "done",        "smoothness"};

void setPhase(int phase)
{
    g_phase = phase;
}

void onTimeOut(int)
{
    char line[160];
    const int n = std::snprintf(line, sizeof line, "  TIMED OUT during: %s\n", phaseNames[g_phase]);
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, size_t(n));
    ::_exit(3);
}

// A field of a /proc/.../status file in kB, such as VmRSS or VmHWM.
long statusFileKilobytes(const std::string& path, const char* field)
{
    std::ifstream status(path);
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    return -1;
}

long statusKilobytes(const char* field)
{
    return statusFileKilobytes("/proc/self/status", field);
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall and user-interface-thread CPU time of one step.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = threadCpuMs();
    Stopwatch() { wall.start(); }
    double wallMs() const { return double(wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return threadCpuMs() - cpu0; }
};

void report(const char* what, const Stopwatch& watch)
{
    std::printf("  %-22s %9.1f ms  (CPU %8.1f ms)\n", what, watch.wallMs(), watch.cpuMs());
    std::fflush(stdout);
}

// What the event loop does on its next pass: the tree's delayed layout and its painting.
void nextEventPass()
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

ino_t inodeOf(const QString& path)
{
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_ino : 0;
}

// Waits until the file has been replaced since `before`; the time from `since` is printed.
void reportSave(const QString& path, ino_t before, const Stopwatch& since)
{
    setPhase(8);
    while (inodeOf(path) == before)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::printf("  %-22s %9.1f ms  (change to file replaced)\n", "save", since.wallMs());
    std::fflush(stdout);
}

QByteArray recordXml(int i, qint64 time, qint64 appended)
{
    const QByteArray stamp = QDateTime::fromSecsSinceEpoch(appended, Qt::UTC).toString("yyyyMMddHHmmss").toLatin1();
    const QByteArray name = "contact" + QByteArray::number(i % 997) + ".someone";
    const QByteArray when = QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd_HH-mm-ss").toLatin1();
    return "<rec" + stamp + "><name>" + name + "</name><time>" + QByteArray::number(time) +
           "</time><file>/home/someone/Documents/Tallowin Skype Recorder/" + name + "_" + when + ".mp3</file><type>" +
           QByteArray::number(1 + i % 2) + "</type><duration>" + QByteArray::number(30 + i % 1800) +
           "</duration><new>" + (i % 100 == 0 ? "true" : "false") + "</new><note/></rec" + stamp + ">";
}

// Ten calls a day, the last one an hour ago, oldest first as the program appends them.
QByteArray historyFile(int count, qint64 now)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?><corvane><list>)";
    xml.reserve(qsizetype(count) * 260 + 200);
    const qint64 first = now - 3600 - qint64(count) * 8640;
    for (int i = 0; i < count; ++i) {
        const qint64 time = first + qint64(i) * 8640;
        xml += recordXml(i, time, time + 60);
    }
    xml += "</list></corvane>";
    return xml;
}

class YesPresenter : public MessagePresenter {
public:
    MessageResult present(const MessageRequest&) override { return MessageResult::Yes; }
};

// The first Record row from the day on, a new one when asked.
QTreeWidgetItem* recordRow(CDlgRecHistory& window, int dayIndex, bool onlyNew = false)
{
    QTreeWidgetItem* summary = window.summaryItem();
    for (int d = qBound(0, dayIndex, summary->childCount() - 1); d < summary->childCount(); ++d)
        for (int r = 0; r < summary->child(d)->childCount(); ++r)
            if (!onlyNew || CTreeCtrlBT::itemData(summary->child(d)->child(r))->entry.isNew)
                return summary->child(d)->child(r);
    return nullptr;
}

// One action done again and again, each with the event pass that follows it and a repaint.
void smooth(const char* what, int repeat, CTreeCtrlBT* tree, const std::function<void()>& action)
{
    double total = 0, worst = 0, cpu = 0;
    for (int i = 0; i < repeat; ++i) {
        Stopwatch watch;
        action();
        nextEventPass();
        tree->viewport()->repaint();
        total += watch.wallMs();
        worst = qMax(worst, watch.wallMs());
        cpu += watch.cpuMs();
    }
    std::printf("  %-22s %9.1f ms  (CPU %8.1f ms; worst %.1f ms of %d)\n", what, total / repeat, cpu / repeat, worst,
                repeat);
    std::fflush(stdout);
}

// Scrolling, selecting, a day collapsed and expanded, the counts shown again.
void measureSmoothness(CDlgRecHistory& window)
{
    setPhase(10);
    CTreeCtrlBT* tree = window.tree();
    QScrollBar* bar = tree->verticalScrollBar();
    bar->setValue(0);
    nextEventPass();
    smooth("scroll 3 rows", 50, tree, [&] { bar->setValue(bar->value() + 3); });
    smooth("page down", 50, tree, [&] { bar->setValue(bar->value() + bar->pageStep()); });
    smooth("jump to end", 3, tree, [&] { bar->setValue(bar->value() == 0 ? bar->maximum() : 0); });
    QTreeWidgetItem* summary = window.summaryItem();
    QTreeWidgetItem* day = summary->child(summary->childCount() / 2);
    tree->scrollToItem(day);
    nextEventPass();
    int k = 0;
    smooth("select a row", 20, tree, [&] { tree->setCurrentItem(day->child(k++ % qMax(1, day->childCount()))); });
    smooth("key Down", 20, tree, [&] { QTest::keyClick(tree, Qt::Key_Down); });
    smooth("collapse/expand a day", 10, tree, [&] { day->setExpanded(!day->isExpanded()); });
    smooth("collapse/expand all", 2, tree, [&] { summary->setExpanded(!summary->isExpanded()); });
    smooth("recount", 10, tree, [&] { window.Recount(); });
}

int runSize(int count)
{
    std::printf("%d records\n", count);
    std::fflush(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath("record.xml");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    setPhase(1);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(historyFile(count, now)) < 0)
            return 1;
    }
    std::printf("  file: %lld bytes; VmRSS before loading %ld kB\n", static_cast<long long>(QFile(path).size()),
                statusKilobytes("VmRSS"));

    RecordStore& store = RecordStore::Instance();
    setPhase(2);
    Stopwatch startUp;
    {
        Stopwatch watch;
        store.Open(path);
        report("load", watch);
    }
    std::printf("  VmRSS after load %ld kB\n", statusKilobytes("VmRSS"));
    QWidget mainWindow;
    setPhase(3);
    CDlgRecHistory* window = nullptr;
    {
        Stopwatch watch;
        window = new CDlgRecHistory(&mainWindow);
        window->FillFromStore();
        report("window fill", watch);
    }
    report("start-up (load + fill)", startUp);
    std::printf("  VmRSS after fill %ld kB, VmHWM %ld kB\n", statusKilobytes("VmRSS"), statusKilobytes("VmHWM"));
    setPhase(4);
    {
        Stopwatch watch;
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        QApplication::processEvents();
        report("window shown", watch);
    }

    setPhase(5);
    RecordEntry added;
    added.name = "newcontact";
    added.time = QString::number(now);
    added.file = dir.filePath("newcontact.mp3");
    added.type = 2;
    added.duration = 95;
    ino_t before = inodeOf(path);
    {
        // What the end of a recording does: the store first, then the window.
        Stopwatch watch;
        store.Add(added);
        window->AddToTree(added);
        window->Recount();
        nextEventPass();
        report("add", watch);
        reportSave(path, before, watch);
    }

    setPhase(6);
    QTreeWidgetItem* played = recordRow(*window, window->summaryItem()->childCount() / 2, true);
    HistoryItemData* playedData = CTreeCtrlBT::itemData(played);
    before = inodeOf(path);
    {
        // What the end of a playback does; the row shows it once it is on disk.
        Stopwatch watch;
        window->markPlayed(played);
        nextEventPass();
        report("mark played", watch);
        reportSave(path, before, watch);
        while (playedData->entry.isNew)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        nextEventPass();
        report("mark played shown", watch);
    }

    setPhase(7);
    YesPresenter yes;
    MessageBoxService::install(&yes);
    QTreeWidgetItem* doomed = recordRow(*window, window->summaryItem()->childCount() / 3);
    const qintptr dataAddress = reinterpret_cast<qintptr>(CTreeCtrlBT::itemData(doomed));
    const int totalBefore = window->counts().total;
    const int storedBefore = store.Count();
    before = inodeOf(path);
    {
        // The row's delete button posts this; the answer to the question is Yes. The row goes
        // once the record's removal is on disk.
        Stopwatch watch;
        PostWindowMessage(window, WM_DELETE_RECORD, reinterpret_cast<qintptr>(doomed), dataAddress);
        while (store.Count() == storedBefore)
            QApplication::processEvents(QEventLoop::AllEvents);
        nextEventPass();
        report("delete", watch);
        reportSave(path, before, watch);
        while (window->counts().total == totalBefore)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        nextEventPass();
        report("delete shown", watch);
    }
    MessageBoxService::install(nullptr);
    measureSmoothness(*window);

    setPhase(9);
    std::printf("  peak memory (VmHWM)    %9ld kB; VmRSS now %ld kB\n", statusKilobytes("VmHWM"),
                statusKilobytes("VmRSS"));
    std::fflush(stdout);
    delete window;
    RecordStore::DestroyInstance();
    return 0;
}

long statusKilobytesOf(pid_t pid, const char* field)
{
    return statusFileKilobytes("/proc/" + std::to_string(pid) + "/status", field);
}

// The built program in a home of its own, as a user starts it; its output is dropped.
pid_t startProgram(const QString& home)
{
    const QByteArray homePath = QFile::encodeName(home);
    const pid_t child = fork();
    if (child != 0)
        return child;
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (homePath + "/.cache").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (homePath + "/run").constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TSR_AUDIO_PORTS", "0,0", 1);
    if (std::FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(fileno(null), STDOUT_FILENO);
        ::dup2(fileno(null), STDERR_FILENO);
    }
    ::execl(TSR_PROGRAM, TSR_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
}

// Waits until the stand-in's log shows the text; false after the time-out.
bool waitForLog(QProcess& standIn, QByteArray& log, const QByteArray& text, int timeOutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!log.contains(text)) {
        if (waited.elapsed() > timeOutMs || standIn.state() != QProcess::Running)
            return false;
        standIn.waitForReadyRead(2);
        log += standIn.readAllStandardOutput();
    }
    return true;
}

// Runs on a private session bus: the stand-in first, then the program with a history of count
// records, timed until it has asked the stand-in for the friends (its start-up has run and the
// link is attached). Its peak memory is read then, again once it has settled, and at its end.
int runWholeProgram(int count, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString data = home.filePath(".local/share/Tallowin");
    QDir().mkpath(data);
    QDir().mkpath(home.filePath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile file(data + "/record.xml");
        if (!file.open(QIODevice::WriteOnly) || file.write(historyFile(count, QDateTime::currentSecsSinceEpoch())) < 0)
            return 1;
    }
    QProcess standIn;
    standIn.start(QStringLiteral(TSR_SKYPE_STANDIN), {});
    QByteArray log;
    if (!standIn.waitForStarted(30000) || !waitForLog(standIn, log, "event ready", 30000)) {
        std::printf("  %d records: the stand-in did not start\n", count);
        return 1;
    }
    Stopwatch watch;
    const pid_t program = startProgram(home.path());
    const bool attached = waitForLog(standIn, log, "search friends", 120000);
    const double attachMs = watch.wallMs();
    const long atAttach = statusKilobytesOf(program, "VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long settled = statusKilobytesOf(program, "VmHWM");
    ::kill(program, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(program, &status, 0, &usage);
    standIn.kill();
    standIn.waitForFinished();
    if (!attached) {
        std::printf("  %d records: the program did not attach\n", count);
        return 1;
    }
    std::printf("  %6d records: attached %7.1f ms; VmHWM %ld kB then, %ld kB 2 s later; max RSS %ld kB to its end\n",
                count, attachMs, atAttach, settled, usage.ru_maxrss);
    std::fflush(stdout);
    return 0;
}

// The whole program for each size, each on a session bus of its own.
int runWholePrograms(const char* self, int timeOutSeconds, const std::vector<int>& sizes)
{
    std::printf("whole program: start to the link attached, peak memory\n");
    const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (!QFileInfo(QStringLiteral(TSR_PROGRAM)).isExecutable() ||
        !QFileInfo(QStringLiteral(TSR_SKYPE_STANDIN)).isExecutable() || busRunner.isEmpty()) {
        std::printf("  skipped: build tallowin-skype-recorder and skype-standin, and install dbus-run-session\n");
        return 0;
    }
    std::fflush(stdout);
    int failures = 0;
    for (int count : sizes) {
        const QByteArray runner = QFile::encodeName(busRunner);
        const QByteArray size = QByteArray::number(count);
        const QByteArray timeOut = QByteArray::number(timeOutSeconds);
        const pid_t child = fork();
        if (child == 0) {
            ::execl(runner.constData(), runner.constData(), "--", self, "--whole-program", timeOut.constData(),
                    size.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    return failures;
}

int runChild(int count, int timeOutSeconds, int argc, char** argv)
{
    std::signal(SIGALRM, onTimeOut);
    alarm(unsigned(timeOutSeconds));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // The window keeps its place in the settings: they go to a folder of this run.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication app(argc, argv);
    return runSize(count);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--whole-program") == 0) {
        std::signal(SIGALRM, onTimeOut);
        alarm(unsigned(std::atoi(argv[2])));
        return runWholeProgram(std::atoi(argv[3]), 1, argv);
    }
    const int timeOut = argc > 1 ? std::atoi(argv[1]) : 600;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    std::printf("history: load, window fill, add, mark played, delete (UI thread), save, peak memory\n");
    std::fflush(stdout);
    int failures = 0;
    for (int count : sizes) {
        const pid_t child = fork();
        if (child == 0)
            return runChild(count, timeOut, 1, argv);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    failures += runWholePrograms(argv[0], timeOut, sizes);
    return failures == 0 ? 0 : 1;
}
