#pragma once

#include <QProcess>
#include <QStringList>
#include <memory>

class ProgramProcess;
class TestEnvironment;

// The stand-in Skype client running as a separate process on the test's session bus, driven
// live through its standard input. Killed when the object goes.
class StandInProcess {
public:
    StandInProcess(const QString& program, const QStringList& arguments = {});
    ~StandInProcess();

    // Waits until the stand-in has taken its bus name (or said it is ready without one).
    bool waitUntilReady();
    // Runs one scenario line in the stand-in.
    void send(const QString& scriptLine);
    // The log lines of one kind ("command", "reply", "notify", "event" ...), without time and kind.
    QStringList lines(const QString& kind);
    QStringList commands() { return lines(QStringLiteral("command")); }
    // Every log line in order, as "kind text", without the time.
    QStringList log();
    // Starts a copy of the program in env's home and waits until it has attached to this
    // stand-in (its start-up has asked for the friends); null when it does not get there.
    std::unique_ptr<ProgramProcess> startAttachedProgram(const QString& program, TestEnvironment& env);
    // Ends the stand-in the hard way.
    void kill();

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QList<std::pair<QString, QString>> m_lines; // kind, text
};
