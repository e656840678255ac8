/*
 * Starts the program as a child process, offscreen, with HOME and the XDG folders under the given
 * home and the given runtime folder. The child is killed on destruction if it is still running.
 * Readiness is judged by the recording folder appearing. records reads the history file through
 * the RecordStore singleton, which it opens and then destroys.
 */
#include "support/ProgramProcess.h"

#include "history/RecordStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

ProgramProcess::ProgramProcess(const QString& program, const QString& home, const QString& runtime) : m_home(home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TSR_AUDIO_PORTS", "0,0");
    m_process.setProcessEnvironment(env);
    m_process.start(program, QStringList{});
}

ProgramProcess::~ProgramProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ProgramProcess::waitUntilRunning()
{
    // The wait also stops if the process exits, so success needs the process still running when
    // the folder exists.
    return QTest::qWaitFor(
               [this] { return QFileInfo::exists(recordingFolder()) || m_process.state() == QProcess::NotRunning; },
               20000) &&
           m_process.state() == QProcess::Running;
}

bool ProgramProcess::endsWhenAsked()
{
    m_process.terminate();
    // Success needs a normal exit with code 0 within 20 s of the terminate request.
    return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

QStringList ProgramProcess::mp3Files() const
{
    return QDir(recordingFolder()).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
}

QList<RecordEntry> ProgramProcess::records() const
{
    RecordStore& store = RecordStore::Instance();
    store.Open(historyFile());
    QList<RecordEntry> entries;
    // Entries that GetAt rejects are skipped rather than ending the loop.
    for (int i = 0; i < store.Count(); ++i) {
        RecordEntry entry;
        if (store.GetAt(i, entry))
            entries.append(entry);
    }
    // Destroying the singleton leaves no open store behind for later calls.
    RecordStore::DestroyInstance();
    return entries;
}
