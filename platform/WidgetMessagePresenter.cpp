#include "platform/WidgetMessagePresenter.h"

#include "platform/RunOnThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <future>
#include <memory>

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// A box closed without a button (Escape, the window's close button) gives its negative answer.
MessageResult answerFor(MessageButtons buttons, int button)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return button == QMessageBox::Ok ? MessageResult::Ok : MessageResult::Cancel;
    case MessageButtons::YesNo:
        return button == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    case MessageButtons::Ok:
        break;
    }
    return MessageResult::Ok;
}
} // namespace

MessageResult WidgetMessagePresenter::present(const MessageRequest& request)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return answerFor(request.buttons, QMessageBox::Cancel); // no windows: as if closed at once
    if (QThread::currentThread() == app->thread())
        return showBox(request);
    // The caller waits while the box is shown on the user-interface thread. A box that is never
    // shown (the program ended first) counts as closed.
    auto answer = std::make_shared<std::promise<MessageResult>>();
    std::future<MessageResult> result = answer->get_future();
    RunOnThreadOf(app, [answer, request] { answer->set_value(showBox(request)); });
    try {
        return result.get();
    } catch (const std::future_error&) {
        return answerFor(request.buttons, QMessageBox::Cancel);
    }
}

// Boxes still open go with the presenter whose answers they would give.
WidgetMessagePresenter::~WidgetMessagePresenter()
{
    if (!QCoreApplication::instance())
        return;
    for (const QPointer<QMessageBox>& box : std::as_const(m_openBoxes))
        delete box.data();
}

// Modal to its owner only: a box without owner leaves every window usable.
MessageResult WidgetMessagePresenter::showBox(const MessageRequest& request)
{
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, boxButtons(request.buttons),
                    qobject_cast<QWidget*>(request.owner));
    box.setWindowModality(Qt::WindowModal);
    return answerFor(request.buttons, box.exec());
}

void WidgetMessagePresenter::open(const MessageRequest& request, std::function<void(MessageResult)> answered)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
        answered(answerFor(request.buttons, QMessageBox::Cancel));
        return;
    }
    if (QThread::currentThread() == app->thread())
        openBox(request, std::move(answered));
    else
        RunOnThreadOf(app, [this, request, answered] { openBox(request, answered); });
}

// The box lives until it is closed (or its owner goes); a second request for the same box
// while it is open only brings it forward.
void WidgetMessagePresenter::openBox(const MessageRequest& request, std::function<void(MessageResult)> answered)
{
    if (QMessageBox* shown = openBoxLike(request)) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto* box = new QMessageBox(boxIcon(request.icon), request.caption, request.text, boxButtons(request.buttons),
                                qobject_cast<QWidget*>(request.owner));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const MessageButtons buttons = request.buttons;
    QObject::connect(box, &QDialog::finished, box,
                     [answered = std::move(answered), buttons](int button) { answered(answerFor(buttons, button)); });
    m_openBoxes.removeAll(nullptr);
    m_openBoxes.append(box);
    box->show();
}

QMessageBox* WidgetMessagePresenter::openBoxLike(const MessageRequest& request) const
{
    for (const QPointer<QMessageBox>& box : m_openBoxes)
        if (box && box->isVisible() && box->windowTitle() == request.caption && box->text() == request.text)
            return box;
    return nullptr;
}

QList<QMessageBox*> WidgetMessagePresenter::openBoxes() const
{
    QList<QMessageBox*> boxes;
    for (const QPointer<QMessageBox>& box : m_openBoxes)
        if (box && box->isVisible())
            boxes.append(box);
    return boxes;
}
