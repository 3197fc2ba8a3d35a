#include "shell/mainwindow/Prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <atomic>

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
        return box.exec() == QMessageBox::Yes;
    }
};

std::atomic<IPrompts*> g_prompts{nullptr};

} // namespace

void SetPrompts(IPrompts* prompts) { g_prompts.store(prompts); }

IPrompts& Prompts()
{
    static TMessageBoxes boxes;
    IPrompts* p = g_prompts.load();
    return p ? *p : boxes;
}
