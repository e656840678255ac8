#include "mainwindow/StatusLines.h"

#include "mainwindow/CHelloWorldDlg.h"
#include "platform/MessageBoxService.h"
#include "platform/ProductSite.h"
#include "platform/Shell.h"
#include "skype/SkypeLink.h"
#include "ui/CLabelEx.h"

#include <QPointer>

namespace {
const QColor black(0, 0, 0);
const QColor alertColour(226, 0, 0);
const QColor linkColour(0, 0, 192);
} // namespace

StatusLines::StatusLines(CHelloWorldDlg& window) : m_window(window) {}

// Until the user's handle is shown, the status line looks and acts like a link to the issue page.
void StatusLines::setUpStatusLine()
{
    m_window.m_statusLine->setLeftImageIndex(statusIconFor(0));
    m_window.m_statusLine->setText(QStringLiteral("Searching for Skype"));
    m_window.m_statusLine->setTextColour(alertColour);
    m_window.m_statusLine->setColourOnHover(true);
    m_window.m_recordingStatus->setPointerReaction(false);
}

void StatusLines::setUpSupportLink()
{
    m_window.m_supportLink->setText(QStringLiteral("Support us"));
    m_window.m_supportLink->setTextColour(linkColour);
    m_window.m_supportLink->setColourOnHover(true);
    m_window.m_supportLink->setUnderlineOnHover(true);
}

void StatusLines::showWaitingForSkype()
{
    m_window.setRecordingStatus(QStringLiteral("Waiting to access Skype ..."), RecordingView::AlertColour);
    m_window.m_counters.statusCode = RecordingCounters::WaitingForSkype;
}

int StatusLines::statusIconFor(int userStatusCode)
{
    switch (userStatusCode) {
    case 1: // logged out
    case 2: // offline
    case 8: // invisible
        return 1;
    case 3: // online
        return 2;
    case 5: // away
        return 3;
    case 6: // not available
    case 7: // do not disturb
        return 4;
    case 4: // Skype me
        return 5;
    default:
        return 0;
    }
}

// Repainted in place: hiding and showing the label would bring it back over the docked bar.
void StatusLines::OnLinkUserStatus(int userStatusCode)
{
    m_window.m_statusLine->setLeftImageIndex(statusIconFor(userStatusCode));
}

// Skype is reached (again): the user's handle, ready to record. The line stops looking like a
// link but a click still opens the issue page.
void StatusLines::OnLinkUserHandle()
{
    const QString handle = SkypeLink::HasInstance() ? SkypeLink::LinkInstance().CurrentUserHandle() : QString();
    m_window.m_statusLine->setPointerReaction(false);
    m_window.m_statusLine->setText(handle);
    m_window.m_statusLine->setTextColour(black);
    m_window.setRecordingStatus(QStringLiteral("Ready for recording ..."), RecordingView::NormalColour);
    m_window.m_counters.statusCode = RecordingCounters::Ready;
    m_window.refreshTimeDisplay();
}

void StatusLines::OnLinkRefused()
{
    const QString page = ProductSite::IssuePage();
    MessageRequest request;
    request.owner = &m_window;
    request.caption = CHelloWorldDlg::productName();
    request.text = QStringLiteral("Your skype refused me to access it.\nPlease visit the page (") + page +
                   QStringLiteral(") to resolve the issue!");
    request.icon = MessageIcon::Warning;
    request.buttons = MessageButtons::Ok;
    // The box blocks nothing: the window stays usable while it is open.
    const QPointer<CHelloWorldDlg> self(&m_window);
    MessageBoxService::open(request, [self, page](MessageResult) {
        if (self && !self->m_endRequested) // not when the box was closed because the program is ending
            Shell::instance().openUrl(page);
    });
}
