#pragma once
// The program-wide state in one place. CreateQELObj creates the lists,
// books and workers that every area reaches by name, in a fixed order;
// DestroyQELObj frees them in reverse, empties the model's slots
// (Services.h) and puts every program-wide setting back to its default, so
// a later CreateQELObj in the same process starts clean. The settings are
// read before CreateQELObj into QelSettings (ProgramSettings.h; AP_ID in
// Header.h, the Traditional-Chinese flag in TextUtil.h). Main thread.

class TAccList;
class TXAccList;

// Throws std::logic_error when the state exists already.
void CreateQELObj();
// Also without a state: the settings and registrations go back to their defaults.
void DestroyQELObj();
bool QELObjCreated();
// DestroyQELObj then CreateQELObj, keeping the holdings worker and the
// market's slots, which cost far more to make than the rest: for a process
// that starts over many times (the fuzz targets).
void ResetQELObj();

// The account lists of the login, both sorted; nullptr without a state. The
// accounts filed in them are the program's: DestroyQELObj frees them.
TAccList* AccList();
TXAccList* XAccList();

// A fresh program state for the life of a scope (tests, benchmarks).
class ScopedProgramState {
public:
    ScopedProgramState() { CreateQELObj(); }
    ~ScopedProgramState() { DestroyQELObj(); }
    ScopedProgramState(const ScopedProgramState&) = delete;
    ScopedProgramState& operator=(const ScopedProgramState&) = delete;
};
