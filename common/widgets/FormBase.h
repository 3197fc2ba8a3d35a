#pragma once
// The base of QEL's own windows that follow the language setting: with the
// Traditional-Chinese flag off, the window's caption and the texts its
// constructor gave its controls are shown in Simplified Chinese. Texts set
// later by code go through DispStr where they are set.
#include <QDialog>

class QShowEvent;

// Converts, through DispStr, the texts of the container's child controls,
// descending through containers: static texts and buttons, combo-box edit
// text then items, grid column headers, group-box titles and tab captions.
// Combo boxes, item views, labels and buttons are not walked into.
void ConvertControlTexts(QWidget* container);

class T_FrmBase : public QDialog {
    Q_OBJECT
public:
    explicit T_FrmBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The creation step: a derived window calls it at the end of its
    // constructor, once its controls carry their texts. A window that does
    // not gets it when first shown. Runs once; does nothing while the
    // Traditional-Chinese flag is on.
    void FormCreate();
    bool FormCreated() const { return created_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool created_ = false;
};
