#pragma once
// A third-party library opened by name when it is first needed instead of
// linked, so a start loads neither it nor what it pulls in. What cannot be
// opened or bound is told in the program log, once per library. Open it
// under a lock (a function-local static does).
#include <QString>
#include <initializer_list>

class TLateLib {
public:
    // sonames: the names to try, in order (the one we build against first).
    explicit TLateLib(std::initializer_list<const char*> sonames);
    TLateLib(const TLateLib&) = delete;
    TLateLib& operator=(const TLateLib&) = delete;

    bool Opened() const { return handle_ != nullptr; }
    // One call of the library; false (logged once) when it lacks it.
    template <class F>
    bool Bind(const char* name, F& call)
    {
        call = reinterpret_cast<F>(Symbol(name));
        return call != nullptr;
    }

private:
    void* Symbol(const char* name);

    void* handle_ = nullptr; // never closed: its code may still run at exit
    QString name_;
    bool told_ = false;
};
