#pragma once
// Answers the modal dialogs a step opens, in order, as a person would: each
// answer waits for its dialog (by object name) to be the active modal
// window, then acts on it (fills it, clicks a button). A dialog nobody
// answers within the deadline is rejected and noted, so a test fails
// instead of hanging. Main thread.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

class TModalAnswers {
public:
    using Answer = std::function<void(QDialog&)>;

    TModalAnswers()
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start();
        idle_.start();
    }

    // The next dialog named objectName gets answer.
    void Then(const QString& objectName, Answer answer)
    {
        answers_.emplace_back(objectName, std::move(answer));
        idle_.restart();
    }
    // Answers left and dialogs met unanswered.
    qsizetype Left() const { return qsizetype(answers_.size()); }
    QStringList Unanswered;

private:
    void Poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == answering_) return;
        if (!answers_.empty() && answers_.front().first == dialog->objectName()) {
            auto answer = std::move(answers_.front().second);
            answers_.pop_front();
            idle_.restart();
            answering_ = dialog;
            // Outside the poll, so a dialog the answer opens is polled too.
            QTimer::singleShot(0, dialog, [this, dialog, answer = std::move(answer)] {
                answer(*dialog);
                answering_ = nullptr;
            });
            return;
        }
        // Generous: a busy machine may take long to show the dialog expected.
        if (idle_.elapsed() > 60000) {
            Unanswered << dialog->objectName();
            dialog->reject();
            idle_.restart();
        }
    }

    QTimer poll_;
    QElapsedTimer idle_;
    std::deque<std::pair<QString, Answer>> answers_;
    QDialog* answering_ = nullptr;
};
