#pragma once
// The main menu, built at start from a JSON text composed for the edition
// and the enabled trade categories. {"MenuItem": {group: [items]}}: a key is
// a group (a submenu caption, no code), an array element is a string
// "caption,code" (a command; "-" alone is a separator) or an object whose
// keys are groups again. Keys keep their order.
#include <QAction>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

class TQELMenuItem : public QAction {
    Q_OBJECT
public:
    // Caption shown through the language setting; "-" makes a separator.
    TQELMenuItem(const QString& aName, const QString& aCode, QObject* parent = nullptr);
    ~TQELMenuItem() override;

    // The group's submenu, made when the first child joins; nullptr for a
    // command or an empty group.
    QMenu* SubMenu() const { return sub_.get(); }
    QMenu* EnsureSubMenu();
    // The child items, in order.
    QList<TQELMenuItem*> Items() const;

    QString MIName; // caption as written
    QString MICode; // action code; empty for groups and separators

private:
    std::unique_ptr<QMenu> sub_;
};

using TMenuClick = std::function<void(TQELMenuItem*)>;

// The menu text for the current settings (edition, trade categories, web
// query addresses, the developer switch).
QString MenuJson();

// Logs "ProcMenu " + the text, parses it (a parse error is logged), and
// fills menu (cleared first) with its items; every item calls onClick.
void ProcMenu(QMenu* menu, const QString& json, const TMenuClick& onClick);

// The top-level items of a menu built by ProcMenu.
QList<TQELMenuItem*> MenuItems(const QMenu* menu);

// Copies items and their subtrees into target; the copies are named prefix +
// code (separators unnamed) and call onClick. Prefixes: "PMi_" for the tray
// menu, "CMi_" for a main-bar button's popup.
void CopyMenuItems(const QList<TQELMenuItem*>& items, QMenu* target, const QString& prefix, const TMenuClick& onClick);
