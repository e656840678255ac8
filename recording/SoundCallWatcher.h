#pragma once

#include "audio/SoundStream.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

// Finds the calls of other programs in the sound server's streams: a program of the call app
// list counts as in a call while it has a recording stream and a playback stream open at once.
// The call ends EndDelayMs after either of them has closed, unless both are open again by then
// (a call app reopening a device mid-call does not end the recording). Runs on the
// user-interface thread; the sound server's stream lists are handed to it there.
class SoundCallWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int EndDelayMs = 3000;

    struct Call {
        QString app;  // the entry of the call app list the streams belong to
        QString name; // the program's application name as the server reports it
    };

    explicit SoundCallWatcher(QObject* parent = nullptr);
    ~SoundCallWatcher() override;

    // The `callapps` setting: one name a line; blank lines and surrounding blanks are ignored.
    static QStringList parseCallApps(const QString& text);

    void setCallApps(const QStringList& apps);
    void setEndDelay(int ms) { m_endDelayMs = ms; }

    // Every program's streams, as the server reports them now.
    void onStreams(const SoundStreams& streams, bool connected);

    bool isConnected() const { return m_connected; }
    bool isInCall(const QString& app) const;
    // The calls going on now, in the order of the list.
    QList<Call> activeCalls() const;

signals:
    void callStarted(const QString& app, const QString& name);
    void callEnded(const QString& app);
    void connectedChanged(bool connected);

private:
    struct AppState {
        bool inCall = false;
        QString name;
        std::unique_ptr<QTimer> endTimer;
    };

    void evaluate();
    void endCall(const QString& app);

    QStringList m_apps;
    SoundStreams m_streams;
    std::map<QString, AppState> m_states;
    bool m_connected = false;
    int m_endDelayMs = EndDelayMs;
};
