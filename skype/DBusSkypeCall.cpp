#include "skype/DBusSkypeCall.h"

// The call object is made to live on the context's thread, and its handlers are connected,
// before the call goes out: no outcome can come before there is somewhere to hand it.
bool DBusSkypeCall::send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
                         AnswerHandler onAnswer, ErrorHandler onError)
{
    auto* pending = new DBusSkypeCall;
    pending->moveToThread(context->thread());
    connect(pending, &DBusSkypeCall::answered, context, std::move(onAnswer));
    connect(pending, &DBusSkypeCall::failed, context, std::move(onError));
    // A call Skype never answers goes with its context (at the program's end at the latest).
    connect(context, &QObject::destroyed, pending, [pending] { delete pending; });
    if (bus.callWithCallback(call, pending, SLOT(onReply(QDBusMessage)), SLOT(onError(QDBusError, QDBusMessage)),
                             timeoutMs))
        return true;
    pending->deleteLater();
    return false;
}

void DBusSkypeCall::onReply(const QDBusMessage& reply)
{
    emit answered(reply);
    deleteLater();
}

void DBusSkypeCall::onError(const QDBusError& error, const QDBusMessage&)
{
    emit failed(error);
    deleteLater();
}
