#include "skype/DBusSkypeCall.h"

#include <mutex>
#include <vector>

namespace {
// The calls still out, for dropCallsOf.
std::mutex openCallsMutex;
std::vector<DBusSkypeCall*> openCalls;
} // namespace

// The call object is made to live on the context's thread, and its handlers are connected,
// before the call goes out: no outcome can come before there is somewhere to hand it.
bool DBusSkypeCall::send(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
                         AnswerHandler onAnswer, ErrorHandler onError)
{
    auto* pending = new DBusSkypeCall(context);
    pending->moveToThread(context->thread());
    connect(pending, &DBusSkypeCall::answered, context, std::move(onAnswer));
    connect(pending, &DBusSkypeCall::failed, context, std::move(onError));
    // What was set up here is handed to the context's thread through Qt's event queue; the flag
    // makes that hand-over one the thread checker can see.
    pending->m_sent.store(true, std::memory_order_release);
    if (bus.callWithCallback(call, pending, SLOT(onReply(QDBusMessage)), SLOT(onError(QDBusError, QDBusMessage)),
                             timeoutMs))
        return true;
    pending->deleteLater();
    return false;
}

// On the context's thread, as it goes: a call Skype never answered goes with it.
void DBusSkypeCall::dropCallsOf(QObject* context)
{
    std::vector<DBusSkypeCall*> dropped;
    {
        std::lock_guard lock(openCallsMutex);
        for (DBusSkypeCall* call : openCalls)
            if (call->m_context == context)
                dropped.push_back(call);
    }
    for (DBusSkypeCall* call : dropped)
        delete call;
}

DBusSkypeCall::DBusSkypeCall(QObject* context) : m_context(context)
{
    std::lock_guard lock(openCallsMutex);
    openCalls.push_back(this);
}

DBusSkypeCall::~DBusSkypeCall()
{
    std::lock_guard lock(openCallsMutex);
    std::erase(openCalls, this);
}

void DBusSkypeCall::onReply(const QDBusMessage& reply)
{
    m_sent.load(std::memory_order_acquire);
    emit answered(reply);
    deleteLater();
}

void DBusSkypeCall::onError(const QDBusError& error, const QDBusMessage&)
{
    m_sent.load(std::memory_order_acquire);
    emit failed(error);
    deleteLater();
}
