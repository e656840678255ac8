#pragma once

#include "platform/MessageBoxService.h"

#include <QList>
#include <QPointer>

class QMessageBox;

// Shows the program's message boxes as QMessageBox, always on the user-interface thread: a
// request from another thread waits there until the user has answered. A box blocks only the
// window that owns it (none for a box without owner), never the whole program, so the main
// window's record and pause buttons stay usable while a box is open.
class WidgetMessagePresenter : public MessagePresenter {
public:
    ~WidgetMessagePresenter() override;

    MessageResult present(const MessageRequest& request) override;
    void open(const MessageRequest& request, std::function<void(MessageResult)> answered) override;

    // The boxes of open() still showing.
    QList<QMessageBox*> openBoxes() const;

private:
    static MessageResult showBox(const MessageRequest& request);
    void openBox(const MessageRequest& request, std::function<void(MessageResult)> answered);
    QMessageBox* openBoxLike(const MessageRequest& request) const;

    QList<QPointer<QMessageBox>> m_openBoxes;
};
