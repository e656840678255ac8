#include "support/StandInProcess.h"

#include "support/ProgramProcess.h"
#include "support/TestEnvironment.h"

#include <QTest>

StandInProcess::StandInProcess(const QString& program, const QStringList& arguments)
{
    // Stderr goes to the test's own stderr, so only stdout is parsed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, QStringList{QStringLiteral("--stdin")} + arguments);
}

StandInProcess::~StandInProcess()
{
    kill();
}

bool StandInProcess::waitUntilReady()
{
    // Ready once an event line reading "ready" has arrived, within 10 s.
    return QTest::qWaitFor([this] { return lines(QStringLiteral("event")).contains(QStringLiteral("ready")); }, 10000);
}

void StandInProcess::send(const QString& scriptLine)
{
    m_process.write(scriptLine.toUtf8() + '\n');
}

QStringList StandInProcess::lines(const QString& kind)
{
    readOutput();
    QStringList texts;
    for (const auto& [lineKind, text] : std::as_const(m_lines)) {
        if (lineKind == kind)
            texts.append(text);
    }
    return texts;
}

QStringList StandInProcess::log()
{
    readOutput();
    QStringList texts;
    for (const auto& [kind, text] : std::as_const(m_lines))
        texts.append(kind + QLatin1Char(' ') + text);
    return texts;
}

void StandInProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void StandInProcess::readOutput()
{
    // An unfinished last line stays in m_partial until its newline arrives.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        // "HH:mm:ss.zzz kind text"
        const QStringList parts = line.split(QLatin1Char(' '));
        // Lines with fewer than two fields are dropped. "12:00:00.000 reply PONG" gives kind
        // "reply" and text "PONG".
        if (parts.size() >= 2)
            m_lines.append({parts[1], line.section(QLatin1Char(' '), 2)});
    }
}

// Generous: the program starts beside other work on a loaded machine. A copy started again
// finds its folders there from before, so attaching is what tells it has started.
std::unique_ptr<ProgramProcess> StandInProcess::startAttachedProgram(const QString& program, TestEnvironment& env)
{
    constexpr int AttachTimeoutMs = 60000;
    // Counted before the copy starts, so searches from earlier copies do not count as this one
    // attaching.
    const qsizetype searches = commands().count(QStringLiteral("search friends"));
    auto copy = std::make_unique<ProgramProcess>(program, env.home(), env.path(QStringLiteral("run")));
    if (!copy->process().waitForStarted(AttachTimeoutMs) || !copy->waitUntilRunning())
        return nullptr;
    const bool attached = QTest::qWaitFor(
        [&] { return commands().count(QStringLiteral("search friends")) > searches; }, AttachTimeoutMs);
    // On a start failure or timeout the copy is dropped here and its destructor kills it.
    return attached ? std::move(copy) : nullptr;
}
