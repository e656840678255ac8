/*
 * Fetches the version file and then the notice file from the product's site, one request at a
 * time, and turns each transfer into a Result. Check sends a request and arms the time limit.
 * onReadyRead and onReplyFinished gather at most MaxReadBytes into m_data, and endRequest is
 * reached from them or from the time limit. endRequest releases the reply and records the result;
 * after the version check it starts the notice check. m_finished is set and finished is emitted
 * only when the notice check ends.
 */
#include "update/CAutoUpdater.h"

#include "platform/MessageBoxService.h"
#include "platform/ProductName.h"
#include "platform/ProductSite.h"
#include "platform/Shell.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <utility>

namespace {

const QString programVersion = QStringLiteral("6.6.6");

// The text ends at the first zero byte.
QString textOf(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// Only text equal to programVersion, ignoring case, counts as Done. Any other non-empty text
// without "<", such as "6.6.7", gives NewVersion.
CAutoUpdater::Result versionResult(const QString& published)
{
    const QString text = published.toLower();
    // A "<" means a web page (an error page, a captive portal) rather than a version.
    if (text.isEmpty() || text.contains(QLatin1Char('<')))
        return CAutoUpdater::NothingRead;
    return text.compare(programVersion, Qt::CaseInsensitive) == 0 ? CAutoUpdater::Done : CAutoUpdater::NewVersion;
}

} // namespace

CAutoUpdater::CAutoUpdater(QObject* owner, QObject* parent)
    : QObject(parent), m_owner(owner), m_manager(new QNetworkAccessManager(this))
{
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(StartDelayMs);
    connect(&m_startTimer, &QTimer::timeout, this, &CAutoUpdater::onStartTick);
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &CAutoUpdater::onRequestTimeout);
}

CAutoUpdater::~CAutoUpdater()
{
    releaseReply();
}

void CAutoUpdater::start()
{
    // While the delay is armed, or once m_ran is set, another call does nothing, so the checks
    // never run twice.
    if (!m_ran && !m_startTimer.isActive())
        m_startTimer.start();
}

void CAutoUpdater::onStartTick()
{
    m_startTimer.stop();
    if (m_ran)
        return;
    m_ran = true;
    Check(VersionCheck);
}

void CAutoUpdater::onRequestTimeout()
{
    // Whatever arrived of a reply that did not end in time is not trusted.
    if (m_reply)
        endRequest(CannotOpen);
}

void CAutoUpdater::Check(CheckKind kind)
{
    m_kind = kind;
    m_data.clear();
    // An invalid address ends the check at once with CannotOpen. From the version check,
    // endRequest still goes on to the notice check.
    const QUrl url(kind == VersionCheck ? ProductSite::VersionFile() : ProductSite::NoticeFile());
    if (!url.isValid()) {
        endRequest(CannotOpen);
        return;
    }
    QNetworkRequest request(url);
    // Both cache attributes and the no-cache headers make each check see the file as the server
    // holds it now, not a stored copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Update"));
    m_reply = m_manager->get(request);
    // Whatever a server sends beyond what is read stays on the server's side of the connection.
    m_reply->setReadBufferSize(MaxReadBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &CAutoUpdater::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CAutoUpdater::onReplyFinished);
    // The limit runs from sending to the last byte. When it fires, onRequestTimeout discards the
    // reply with CannotOpen.
    m_requestTimer.start(m_timeLimitMs);
}

void CAutoUpdater::onReadyRead()
{
    // Reading only the room left keeps m_data at MaxReadBytes or less. With 4000 bytes held, at
    // most 96 more are read. Reaching 4096 ends the request early with the reply's outcome so far.
    m_data += m_reply->read(MaxReadBytes - m_data.size());
    if (m_data.size() >= MaxReadBytes)
        endRequest(outcome(m_reply));
}

void CAutoUpdater::onReplyFinished()
{
    m_data += m_reply->read(MaxReadBytes - m_data.size());
    endRequest(outcome(m_reply));
}

CAutoUpdater::Result CAutoUpdater::outcome(QNetworkReply* reply) const
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status attribute exists only for HTTP replies. Any code outside 200–299, such as 404, is
    // CannotOpen whatever error() says.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        return CannotOpen;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return Done;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return NoConnection;
    default:
        return CannotOpen;
    }
}

void CAutoUpdater::endRequest(Result transfer)
{
    m_requestTimer.stop();
    // The reply is released first, so no later signal from it reaches this object while the result
    // is handled.
    releaseReply();
    const QString text = textOf(m_data);
    // A transfer that succeeds but brings no bytes is NothingRead, so an empty file never counts
    // as a version or a notice.
    if (transfer == Done && m_data.isEmpty())
        transfer = NothingRead;

    // The boxes do not wait: the checks go on and the answers come when the user gives them,
    // when this object may be gone with the program.
    const QPointer<CAutoUpdater> alive(this);
    if (m_kind == VersionCheck) {
        // Only a Done transfer is compared as a version; a failed transfer keeps its own result.
        m_results[VersionCheck] = transfer == Done ? versionResult(text) : transfer;
        if (m_results[VersionCheck] == NewVersion) {
            MessageBoxService::open({m_owner, productName(),
                                     QStringLiteral("New version is available! Click 'OK' to update Now!"),
                                     MessageIcon::Information, MessageButtons::Ok},
                                    [alive](MessageResult) {
                                        if (alive && !alive->m_answersAbandoned)
                                            Shell::instance().openUrl(ProductSite::DownloadPage());
                                    });
            if (!alive)
                return;
        }
        // The notice check runs whatever the version check gave.
        Check(NoticeCheck);
        return;
    }

    m_results[NoticeCheck] = transfer;
    // A notice is shown only when its text starts with '1', and the rest is the message: "1Hello"
    // shows "Hello". Any other text ends with Done and no box.
    if (transfer == Done && text.startsWith(QLatin1Char('1'))) {
        MessageBoxService::open(
            {nullptr, productName(), text.mid(1), MessageIcon::Information, MessageButtons::OkCancel},
            [alive](MessageResult answer) {
                if (alive && !alive->m_answersAbandoned && answer == MessageResult::Ok)
                    Shell::instance().openUrl(ProductSite::NoticePage());
            });
        if (!alive)
            return;
    }
    m_finished = true;
    emit finished();
}

void CAutoUpdater::releaseReply()
{
    if (!m_reply)
        return;
    // m_reply is cleared and the reply disconnected before abort, so aborting cannot re-enter
    // onReplyFinished or endRequest. deleteLater is used because this can run inside the reply's
    // own signal.
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
