#pragma once
// The program's application object: an exception that escapes an event
// handler is caught where the event was dispatched and handed to the system
// form's handler (FormSys.h), and the program goes on.
#include <QApplication>

class TQelApplication : public QApplication {
    Q_OBJECT
public:
    TQelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
