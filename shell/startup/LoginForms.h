#pragma once
// The windows made once after login (TFrmMain::CreateLoginForms), owned by
// the main window, each under its own name and global. Until the work that
// gives a window its content (order confirmation and quantity dialogs)
// brings the real class, this one is the window with its caption.
#include <QString>
#include "common/widgets/FormBase.h"

#define QEL_LOGIN_FORM(Class, global)                                                                                  \
    class Class;                                                                                                       \
    inline Class* global = nullptr;                                                                                    \
    class Class : public T_FrmBase {                                                                                   \
    public:                                                                                                            \
        explicit Class(QWidget* owner, const QString& caption = QString()) : T_FrmBase(owner)                          \
        {                                                                                                              \
            if (!caption.isEmpty()) setWindowTitle(caption);                                                           \
            FormCreate();                                                                                              \
        }                                                                                                              \
        ~Class() override                                                                                              \
        {                                                                                                              \
            if (global == this) global = nullptr;                                                                      \
        }                                                                                                              \
    };

// Order actions: the confirmation, the quantity reduction.
QEL_LOGIN_FORM(TdlgConfirm, dlgConfirm)
QEL_LOGIN_FORM(TdlgChgXQty, dlgChgXQty)

#undef QEL_LOGIN_FORM
