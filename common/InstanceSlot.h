#pragma once
// The one window (or program object) of its kind that other code asks for:
// the object fills its slot while it lives and empties it when it goes, so
// nobody keeps a pointer that outlives it. Its owner (the main window or the
// area's module) makes and destroys it; the first one made holds the slot,
// a second one made while it lives is not found. Main thread.
#include "common/Registration.h"

#define QEL_INSTANCE_SLOT(Area, Class, name)                                                                           \
    class Class;                                                                                                       \
    inline TSlot<Class>& name##Slot()                                                                                  \
    {                                                                                                                  \
        static TSlot<Class> slot{Area, #name};                                                                         \
        return slot;                                                                                                   \
    }                                                                                                                  \
    inline Class* name() { return name##Slot().Get(); }
