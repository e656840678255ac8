/*
 * Shows a RecordingQuestion's text in a non-modal tool window that stays on top; it opens on the
 * question's opened signal and hides on its closed signal. Record, Skip and the dialog's own
 * reject all go through answer, which hides the window and passes the choice back to the question.
 */
#include "mainwindow/CDlgRecordQuestion.h"

#include "recording/RecordingQuestion.h"
#include "ui/SkinPictures.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgRecordQuestion::CDlgRecordQuestion(RecordingQuestion& question, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_question(&question)
{
    setObjectName(QStringLiteral("recordQuestion"));
    setWindowTitle(QStringLiteral("Tallowin Skype Recorder"));
    setWindowIcon(SkinPictures::programIcon());
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(this);
    m_record = buttons->addButton(QStringLiteral("Record"), QDialogButtonBox::AcceptRole);
    m_skip = buttons->addButton(QStringLiteral("Skip"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_record, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_skip, &QPushButton::clicked, this, [this] { answer(false); });
    connect(&question, &RecordingQuestion::opened, this, &CDlgRecordQuestion::showQuestion);
    connect(&question, &RecordingQuestion::closed, this, &QWidget::hide);
}

QString CDlgRecordQuestion::text() const
{
    return m_text->text();
}

// Shown without taking the focus from what the user is doing.
void CDlgRecordQuestion::showQuestion(const QString& text)
{
    m_text->setText(text);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window is resized to each new text, whose length can change from one question to the
    // next.
    adjustSize();
    show();
    raise();
}

void CDlgRecordQuestion::answer(bool record)
{
    hide();
    if (m_question)
        m_question->answer(record);
}

// Escape and the window's close button arrive here, so they count as Skip and reach the question,
// instead of only closing the dialog.
void CDlgRecordQuestion::reject()
{
    answer(false);
}
