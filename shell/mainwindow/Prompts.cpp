/*
 * Shows prompts as modal message boxes and hands out whichever prompts are registered, looking
 * them up at each call.
 */
#include "shell/mainwindow/Prompts.h"

#include <QApplication>
#include <QMessageBox>

#include "shell/ShellServices.h"

namespace {

class TMessageBoxes : public IPrompts {
public:
    void ShowMessage(const QString& text) override
    {
        QMessageBox::information(nullptr, QApplication::applicationName(), text);
    }
    bool Confirm(const QString& title, const QString& text) override
    {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No);
        box.setWindowModality(Qt::ApplicationModal);
        // Any result other than Yes, such as closing the box, counts as No.
        return box.exec() == QMessageBox::Yes;
    }
};

} // namespace

IPrompts& MessageBoxes()
{
    // Created at the first call and shared by all callers.
    static TMessageBoxes boxes;
    return boxes;
}

IPrompts& Prompts() { return *ShellServices().Prompts.Get(); }
