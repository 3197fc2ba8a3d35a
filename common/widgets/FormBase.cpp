/*
 * Passes a dialog's caption and the texts of its controls through DispStr. FormCreate starts the
 * pass and hands the window to ConvertControlTexts, which picks the treatment by widget type and
 * calls itself for containers. The created_ flag lets the pass run once per window, whether a
 * constructor or showEvent asks first.
 */
#include "common/widgets/FormBase.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include "common/TextUtil.h"

namespace {

void ConvertComboBox(QComboBox* combo)
{
    // The edit text first, then the items; the item count stays. Renaming
    // the current item rewrites the edit text, so it is put back after.
    const QString editText = DispStr(combo->currentText());
    if (combo->isEditable()) combo->setEditText(editText);
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, DispStr(combo->itemText(i)));
    if (combo->isEditable()) combo->setEditText(editText);
}

// Column headers only; cells keep their texts.
void ConvertColumnHeaders(QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model) return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant v = model->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        // A model without header texts answers with section numbers; writing those back as strings
        // would fix them as captions.
        if (v.typeId() != QMetaType::QString) continue;
        const QString text = v.toString();
        const QString converted = DispStr(text);
        if (converted != text) model->setHeaderData(c, Qt::Horizontal, converted, Qt::DisplayRole);
    }
}

} // namespace

void ConvertControlTexts(QWidget* container)
{
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Windows owned by the form are not its controls.
        if (!w || w->isWindow()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(DispStr(label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(DispStr(button->text()));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            ConvertComboBox(combo);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            ConvertColumnHeaders(view);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(DispStr(group->title()));
            ConvertControlTexts(group);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, DispStr(tabs->tabText(i)));
            // The pages sit in a stacked widget inside the tab widget, so the recursion reaches
            // their controls through the plain-container branch below.
            ConvertControlTexts(tabs);
        } else {
            ConvertControlTexts(w);
        }
    }
}

T_FrmBase::T_FrmBase(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void T_FrmBase::FormCreate()
{
    if (created_) return;
    // Set before the language test: a window created while the flag is on counts as done, and
    // switching the flag later does not convert it.
    created_ = true;
    if (GetIsCHT()) return;
    setWindowTitle(DispStr(windowTitle()));
    ConvertControlTexts(this);
}

void T_FrmBase::showEvent(QShowEvent* event)
{
    // Comes before the base handler so the texts are converted by the time the dialog handles its
    // showing; repeated shows return at once.
    FormCreate();
    QDialog::showEvent(event);
}
