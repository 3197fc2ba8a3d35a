// A bare Qt dialog, the baseline of start_time.py: the application, the
// same first-paint mark as QEL's, and one modal dialog with a field and a
// button, as a login dialog has.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "common/widgets/ShownMark.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallShownMark();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Login"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
    return dialog.exec();
}
