#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class RecordingQuestion;

// The small window that asks whether a call is to be recorded ("Record the call with ...?",
// Record, Skip). It never blocks: it stays above the other windows while the call and the
// program go on, and goes when the question is answered, lapses or is withdrawn. Closing it
// counts as Skip.
class CDlgRecordQuestion : public QDialog {
    Q_OBJECT

public:
    CDlgRecordQuestion(RecordingQuestion& question, QWidget* parent);

    QPushButton* recordButton() const { return m_record; }
    QPushButton* skipButton() const { return m_skip; }
    QString text() const;

protected:
    void reject() override;

private:
    void showQuestion(const QString& text);
    void answer(bool record);

    QPointer<RecordingQuestion> m_question;
    QLabel* m_text = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_skip = nullptr;
};
