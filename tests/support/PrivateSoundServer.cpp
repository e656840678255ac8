/*
 * Runs a PulseAudio daemon of the test's own from a generated script in a temporary folder.
 * PULSE_SERVER points at the daemon's socket from construction until destruction, when the earlier
 * value is put back or removed. start writes the script, launches the daemon, and polls pactl
 * until the daemon answers or exits. pactl and streamClients ask whatever server PULSE_SERVER
 * names. play and record start pacat and parec clients, which the object owns and kills before the
 * daemon.
 */
#include "support/PrivateSoundServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int StartTimeoutMs = 20000;
} // namespace

// qgetenv gives a null array when the variable is unset, which lets the destructor tell "unset"
// from "set to empty".
PrivateSoundServer::PrivateSoundServer() : m_savedServer(qgetenv("PULSE_SERVER"))
{
    // Set before any daemon runs, so every process started afterwards inherits the address.
    qputenv("PULSE_SERVER", address().toUtf8());
}

PrivateSoundServer::~PrivateSoundServer()
{
    // Clients are ended before the daemon they are connected to.
    for (auto& client : m_clients) {
        client->kill();
        client->waitForFinished();
    }
    kill();
    // Null means the variable was not set before construction, so it is removed rather than set to
    // an empty value.
    if (m_savedServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_savedServer);
}

bool PrivateSoundServer::isInstalled()
{
    // All four programs must be found on PATH; one missing makes the result false.
    for (const char* program : {"pulseaudio", "pactl", "pacat", "parec"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    }
    return true;
}

QString PrivateSoundServer::address() const
{
    // The same socket file the script tells the native-protocol module to listen on.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

// Tests may run as root (as in CI): the daemon then only warns. No shared memory, no cookie:
// the programs of the test are all it serves.
bool PrivateSoundServer::start()
{
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // What is played into micsink comes out of "mic", a source remapped from micsink's monitor,
    // and anonymous auth lets clients connect without a cookie.
    script.write("load-module module-null-sink sink_name=speaker\n"
                 "load-module module-null-sink sink_name=micsink\n"
                 "load-module module-remap-source source_name=mic master=micsink.monitor\n"
                 "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                 m_dir.filePath(QStringLiteral("native")).toUtf8() +
                 "\n"
                 "set-default-sink speaker\n"
                 "set-default-source mic\n");
    script.close();
    // HOME, runtime and state paths all lie inside the temporary folder, so the daemon does not
    // use the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir.path());
    env.insert("PULSE_RUNTIME_PATH", m_dir.filePath(QStringLiteral("run")));
    env.insert("PULSE_STATE_PATH", m_dir.filePath(QStringLiteral("state")));
    // The daemon's own environment drops the PULSE_SERVER that the constructor set for the test's
    // processes.
    env.remove("PULSE_SERVER");
    m_daemon.setProcessEnvironment(env);
    // With --log-target=stderr and merged channels, log() reads the daemon's messages from one
    // stream.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                    "--disable-shm=yes", "--log-target=stderr"});
    if (!m_daemon.waitForStarted())
        return false;
    // The wait ends early if the daemon exits, and the trailing isRunning turns that case into
    // failure. A timeout also returns false.
    return QTest::qWaitFor([this] { return !isRunning() || !pactl({"info"}).isEmpty(); }, StartTimeoutMs) &&
           isRunning();
}

void PrivateSoundServer::kill()
{
    // Nothing to do if the daemon was never started or has already ended.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QString PrivateSoundServer::log() const
{
    // readAll consumes what it returns, so each call gives only the output since the previous
    // call.
    return QString::fromLocal8Bit(const_cast<QProcess&>(m_daemon).readAll());
}

QString PrivateSoundServer::pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // A timeout or a nonzero exit gives the same empty result as empty output.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// "pactl list sink-inputs" names each stream's client in its application.name.
QStringList PrivateSoundServer::streamClients(const QString& kind)
{
    QStringList names;
    for (const QString& line : pactl({"list", kind}).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // The text between the first two double quotes, e.g. application.name = "caller" gives
        // caller.
        if (trimmed.startsWith(QLatin1String("application.name = ")))
            names << trimmed.section(QLatin1Char('"'), 1, 1);
    }
    return names;
}

QProcess* PrivateSoundServer::play(const QString& clientName, const QString& device)
{
    return client(QStringLiteral("pacat"), clientName, device);
}

QProcess* PrivateSoundServer::record(const QString& clientName, const QString& device)
{
    QProcess* process = client(QStringLiteral("parec"), clientName, device);
    return process;
}

QProcess* PrivateSoundServer::client(const QString& program, const QString& clientName, const QString& device)
{
    auto process = std::make_unique<QProcess>();
    // parec asks for 10 ms pieces, pacat for 60 ms.
    const int latencyMs = program == QLatin1String("parec") ? RecordLatencyMs : LatencyMs;
    QStringList arguments = {"--client-name=" + clientName,
                             "--rate=16000",
                             "--channels=1",
                             "--format=s16le",
                             "--raw",
                             "--latency-msec=" + QString::number(latencyMs)};
    // Without --device the client uses the default device: speaker for pacat, mic for parec.
    if (!device.isEmpty())
        arguments << "--device=" + device;
    // The recorder's stdout goes to the null device, so its sound is never buffered in this
    // process.
    if (program == QLatin1String("parec"))
        process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted();
    // The server keeps ownership, so the returned pointer stays valid until the server object is
    // destroyed.
    m_clients.push_back(std::move(process));
    return m_clients.back().get();
}
