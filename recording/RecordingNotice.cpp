/*
 * Queues recording notices for the call's partners and delivers them through the Skype link one
 * chat at a time. Tell filters handles against m_told and appends them to m_pending. next sends a
 * chat-create command for the head of the queue and arms m_wait. onChatNamed sends the text to the
 * named chat and moves on, while giveUp drops the item when the wait runs out. m_busy retries
 * while the link is opening a chat of its own.
 */
#include "recording/RecordingNotice.h"

#include "skype/SkypeCommands.h"
#include "skype/SkypeLink.h"

RecordingNotice::RecordingNotice(QObject* parent) : QObject(parent)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &RecordingNotice::giveUp);
    m_busy.setSingleShot(true);
    connect(&m_busy, &QTimer::timeout, this, &RecordingNotice::next);
}

void RecordingNotice::BeginRecording()
{
    m_told.clear();
}

void RecordingNotice::Tell(const QStringList& handles, const QString& text)
{
    const QString notice = noticeText(text);
    // A blank text neither queues anything nor marks any handle as told.
    if (notice.trimmed().isEmpty())
        return;
    for (const QString& piece : handles) {
        const QString handle = piece.trimmed();
        // Matched ignoring case; a handle repeated in one list is queued once, because it joins
        // m_told at once.
        if (handle.isEmpty() || m_told.contains(handle, Qt::CaseInsensitive))
            continue;
        m_told.append(handle);
        m_pending.append({handle, notice});
    }
    next();
}

QString RecordingNotice::noticeText(const QString& text)
{
    return text.left(MaxTextLength);
}

void RecordingNotice::next()
{
    // Only one chat is awaited at a time, since Skype's answer does not name the handle it belongs
    // to.
    if (isWaiting() || m_busy.isActive())
        return;
    while (!m_pending.isEmpty()) {
        if (!SkypeLink::HasInstance()) {
            // Without a link, the whole queue is dropped rather than kept.
            m_pending.clear();
            return;
        }
        SkypeLink& link = SkypeLink::LinkInstance();
        if (link.isOpeningChat()) {
            m_busy.start(BusyPauseMs);
            return;
        }
        connectTo(link);
        const Pending item = m_pending.takeFirst();
        // A command the link refuses drops that item, and the loop tries the next one.
        if (link.PushCommand(SkypeCommands::createChat(item.handle))) {
            m_currentItem = item;
            m_current = item.handle;
            m_wait.start(ChatWaitMs);
            return;
        }
    }
}

void RecordingNotice::connectTo(SkypeLink& link)
{
    // Connects to a given link only once, so chatNamed is not delivered twice.
    if (m_link == &link)
        return;
    m_link = &link;
    connect(&link, &SkypeLink::chatNamed, this, &RecordingNotice::onChatNamed);
}

// A chat named while nothing is awaited belongs to someone else (Send IM).
void RecordingNotice::onChatNamed(const QString& chatName)
{
    if (!isWaiting() || !m_link)
        return;
    m_wait.stop();
    m_current.clear();
    m_link->SendChatMessage(chatName, m_currentItem.text);
    next();
}

void RecordingNotice::giveUp()
{
    m_current.clear();
    next();
}
