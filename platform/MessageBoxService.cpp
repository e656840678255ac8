/*
 * Keeps the installed presenter in an atomic pointer, so install and show may run on different
 * threads, and forwards each request to it. With no presenter installed, show and open both answer
 * at once with the box's negative button.
 */
#include "platform/MessageBoxService.h"

#include <atomic>

namespace {
std::atomic<MessagePresenter*> presenter{nullptr};

MessageResult negativeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return MessageResult::Cancel;
    case MessageButtons::YesNo:
        return MessageResult::No;
    case MessageButtons::Ok:
        break;
    }
    return MessageResult::Ok;
}
} // namespace

MessageResult MessageBoxService::show(const MessageRequest& request)
{
    MessagePresenter* p = presenter.load();
    return p ? p->present(request) : negativeAnswer(request.buttons);
}

void MessageBoxService::open(const MessageRequest& request, std::function<void(MessageResult)> answered)
{
    // An empty callback is replaced by one that does nothing, so both the presenter and the
    // fallback can call it without checking.
    if (!answered)
        answered = [](MessageResult) {};
    if (MessagePresenter* p = presenter.load())
        p->open(request, std::move(answered));
    else
        answered(negativeAnswer(request.buttons));
}

void MessageBoxService::install(MessagePresenter* p)
{
    presenter.store(p);
}
