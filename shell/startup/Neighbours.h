#pragma once
// Windows and objects of the areas built on the shell (gateway, quick trade)
// that start-up creates before login. Each is only what start-up asks of
// it, under its own name and global, until its area brings the real class
// and this one goes.
#include <QObject>
#include <QString>
#include "common/widgets/FormBase.h"

// A program-wide instance pointer that forgets its object when it goes.
#define QEL_NEIGHBOUR(Class, Base, Owner, global)                                                                      \
    class Class;                                                                                                       \
    inline Class* global = nullptr;                                                                                    \
    class Class : public Base {                                                                                        \
    public:                                                                                                            \
        explicit Class(Owner* owner = nullptr) : Base(owner) {}                                                        \
        ~Class() override                                                                                              \
        {                                                                                                              \
            if (global == this) global = nullptr;                                                                      \
        }                                                                                                              \
    };

// Quick trade: the product-list dialog.
QEL_NEIGHBOUR(TdlgQTList, T_FrmBase, QWidget, dlgQTList)
// Gateway: the base-file loader window.

#undef QEL_NEIGHBOUR
