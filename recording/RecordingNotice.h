#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class SkypeLink;

// Tells the partners of a recorded call that it is being recorded: for each partner, in turn,
// Skype is asked to create a chat with that partner ("chat create <handle>") and the notice
// goes to the chat Skype names ("chatmessage"), without opening a chat window. Every partner is
// told once per recording. A notice that cannot be delivered (no link, no chat named in time)
// is dropped, never repeated, and never holds up the recording.
//
// Skype's answer does not say which handle a chat was made for, so one chat is asked for at a
// time, and none while the history window's Send IM waits for its own chat.
//
// Used on the user-interface thread only.
class RecordingNotice : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxTextLength = 512;
    static constexpr int ChatWaitMs = 10000;
    // Retry pause while Send IM waits for its chat.
    static constexpr int BusyPauseMs = 250;

    explicit RecordingNotice(QObject* parent = nullptr);

    // A new recording: its partners are told again.
    void BeginRecording();
    // Tells those of the handles not told yet in this recording; an empty text tells nobody.
    void Tell(const QStringList& handles, const QString& text);

    // The text as it is sent: at most MaxTextLength characters.
    static QString noticeText(const QString& text);
    bool isWaiting() const { return !m_current.isEmpty(); }
    const QStringList& told() const { return m_told; }

private:
    struct Pending {
        QString handle;
        QString text;
    };

    void next();
    void onChatNamed(const QString& chatName);
    void giveUp();
    void connectTo(SkypeLink& link);

    QStringList m_told;
    QList<Pending> m_pending;
    Pending m_currentItem;
    QString m_current; // the handle whose chat is awaited
    QTimer m_wait;
    QTimer m_busy;
    QPointer<SkypeLink> m_link;
};
