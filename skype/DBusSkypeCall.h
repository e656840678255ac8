#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>

#include <atomic>
#include <functional>

// One Invoke on its way to Skype, with what is to be done with its outcome. Qt's D-Bus thread
// reads the answer (or the error) from the bus and posts it to the thread of the call's context,
// where it is handed on: in its place among the other texts the bus brought for that thread, as
// the posting happens in the order the messages were read. The handlers belong to this one call,
// so an answer that comes after its sender stopped waiting is still told apart from the answers
// to later calls. A handler is not called once its context is gone; the call object goes once
// its outcome is in, or with its context.
class DBusSkypeCall : public QObject {
    Q_OBJECT

public:
    // For a call that stays open until Skype answers it or leaves the bus.
    static constexpr int NoTimeout = 0x7fffffff;

    using AnswerHandler = std::function<void(const QDBusMessage& reply)>;
    using ErrorHandler = std::function<void(const QDBusError& error)>;

    // Sends `call` (from any thread); the handlers run on the context's thread. False when the
    // bus is not connected: then no handler is ever called.
    static bool send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
                     AnswerHandler onAnswer, ErrorHandler onError);
    // Deletes the calls still out for the context; on its thread, before it goes.
    static void dropCallsOf(QObject* context);

    ~DBusSkypeCall() override;

signals:
    void answered(const QDBusMessage& reply);
    void failed(const QDBusError& error);

private slots:
    void onReply(const QDBusMessage& reply);
    void onError(const QDBusError& error, const QDBusMessage& call);

private:
    explicit DBusSkypeCall(QObject* context);

    QObject* const m_context;
    std::atomic<bool> m_sent{false};
};
