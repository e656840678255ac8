// Measures what a long history costs the user-interface thread: a record.xml of many records
// is loaded into the history store and the history window, then one record is added (as at the
// end of a recording), one marked played (as at the end of its playback) and one deleted (as
// through its row's delete button). Each size runs in a child process of its own, so that its
// peak memory is its own, with a time-out that ends a size which takes too long.
//
//   bench_history [time-out per size in s = 600] [sizes... = 1000 10000 100000]
//
// Figures are wall-clock milliseconds of the user-interface thread (with its CPU time beside
// them); "save" is the time from the change until the file on disk has been replaced.

#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "platform/MessageBoxService.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_phase = 0;
const char* const phaseNames[] = {"start", "making the file", "load",   "window fill", "window shown",
                                  "add",   "mark played",     "delete", "save",        "done"};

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

// A field of /proc/self/status in kB, such as VmRSS or VmHWM.
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    return -1;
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

QTreeWidgetItem* recordRow(CDlgRecHistory& window, int dayIndex)
{
    QTreeWidgetItem* summary = window.summaryItem();
    for (int d = qBound(0, dayIndex, summary->childCount() - 1); d < summary->childCount(); ++d)
        if (summary->child(d)->childCount() > 0)
            return summary->child(d)->child(0);
    return nullptr;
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
        report("add", watch);
        reportSave(path, before, watch);
    }

    setPhase(6);
    QTreeWidgetItem* played = recordRow(*window, window->summaryItem()->childCount() / 2);
    before = inodeOf(path);
    {
        // What the end of a playback does.
        Stopwatch watch;
        HistoryItemData* data = CTreeCtrlBT::itemData(played);
        store.MarkPlayed(data->entry.name, data->entry.time);
        data->entry.isNew = false;
        window->Recount();
        report("mark played", watch);
        reportSave(path, before, watch);
    }

    setPhase(7);
    YesPresenter yes;
    MessageBoxService::install(&yes);
    QTreeWidgetItem* doomed = recordRow(*window, window->summaryItem()->childCount() / 3);
    const qintptr dataAddress = reinterpret_cast<qintptr>(CTreeCtrlBT::itemData(doomed));
    const int totalBefore = window->counts().total;
    before = inodeOf(path);
    {
        // The row's delete button posts this; the answer to the question is Yes.
        Stopwatch watch;
        PostWindowMessage(window, WM_DELETE_RECORD, reinterpret_cast<qintptr>(doomed), dataAddress);
        while (window->counts().total == totalBefore)
            QApplication::processEvents(QEventLoop::AllEvents);
        report("delete", watch);
        reportSave(path, before, watch);
    }
    MessageBoxService::install(nullptr);

    setPhase(9);
    std::printf("  peak memory (VmHWM)    %9ld kB; VmRSS now %ld kB\n", statusKilobytes("VmHWM"),
                statusKilobytes("VmRSS"));
    std::fflush(stdout);
    delete window;
    RecordStore::DestroyInstance();
    return 0;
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
    return failures == 0 ? 0 : 1;
}
