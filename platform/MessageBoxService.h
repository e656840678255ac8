#pragma once

#include <QString>
#include <functional>

class QObject;

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    QObject* owner = nullptr; // the owning window, or nullptr for a box without owner
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

// Shows a message box and returns the button pressed. The core never opens windows itself:
// the user interface installs a presenter that shows real boxes; without one, nothing is
// shown and the answer is the box's negative button (Cancel, No, or Ok for a lone Ok).
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // May be called from any thread.
    virtual MessageResult present(const MessageRequest& request) = 0;
    // Shows the box and returns at once; answered gets the button pressed when the box closes.
    // Presenters that answer at once (no windows) may call it before returning.
    virtual void open(const MessageRequest& request, std::function<void(MessageResult)> answered)
    {
        answered(present(request));
    }
};

class MessageBoxService {
public:
    static MessageResult show(const MessageRequest& request);
    // For boxes that come from the background (update check, notices, Skype's answers): the box
    // blocks no window and nothing waits for it; answered runs when it closes. A box with the same
    // caption and text that is still open is brought to the front instead, and only the first
    // request's answered runs.
    static void open(const MessageRequest& request, std::function<void(MessageResult)> answered);
    // Installs the presenter (not owned); nullptr removes it.
    static void install(MessagePresenter* presenter);
};
