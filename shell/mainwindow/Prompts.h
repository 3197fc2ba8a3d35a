#pragma once
// Message boxes and questions to the person go through here, so start-up and
// the close path run in tests with nobody at the screen. The default shows
// real boxes; tests register their own in ShellServices().Prompts.
#include <QString>

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& title, const QString& text) = 0;
};

// Real boxes: the built-in value of ShellServices().Prompts.
IPrompts& MessageBoxes();
// The registered prompts.
IPrompts& Prompts();
