#pragma once
// A quote control hosted on the main thread: created by ProgID from the
// control registry, its events advised into a signal, its window pumped by
// socket notifiers on the descriptors it gives. Events arrive inside the
// pump and call back synchronously, so a slot may read the control's values
// for the record that caused the event. Main thread only.
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

#include "platform/comlite/Com.h"

class QPainter;
class QSocketNotifier;
class QWidget;

class TControlHost : public QObject {
    Q_OBJECT
public:
    explicit TControlHost(QObject* parent = nullptr);
    ~TControlHost() override;

    // Creates the control registered under the ProgID, advises its events
    // and watches its window; false with the reason in `why`.
    bool Create(const QString& progId, QString* why = nullptr);
    // Lets the control go (its window goes with it).
    void Release();
    bool IsCreated() const { return dispatch_ != nullptr; }
    // While held the window is not pumped; what waits is pumped once the
    // hold ends.
    void Hold(bool held);

    // The dispatch id of a member, -1 when the control has none by that name.
    int32_t DispId(const char* name) const;
    // Invoke's own result; args in the member's order.
    comlite::HResult Invoke(int32_t dispId, std::vector<comlite::Variant>& args, comlite::Variant* result = nullptr);

    // The control draws itself into `bounds` through the painter; false when
    // it does not draw.
    bool Draw(QPainter& painter, const QRect& bounds);
    // The property pages the control lists, each a window made from what
    // the page says (caption, size and texts in dialog units of `font`);
    // the caller owns and shows them. Empty when the control has none.
    std::vector<QWidget*> PropertyPages(QWidget* parent = nullptr, const QFont& font = QFont());

    // Dialog units in pixels of the font: a horizontal unit is a quarter of
    // the font's average character width, a vertical one an eighth of its height.
    static QRect DialogUnitsToPixels(const QRect& units, const QFont& font);

signals:
    // One event: its dispatch id and arguments (numbers as int, texts as
    // QString).
    void Event(int dispId, const QVariantList& args);

private:
    class Sink;
    void Pump();

    comlite::IDispatch* dispatch_ = nullptr;
    comlite::IWindowPump* pump_ = nullptr;
    comlite::IConnectionPoint* point_ = nullptr;
    uint32_t cookie_ = 0;
    std::unique_ptr<Sink> sink_;
    std::vector<QSocketNotifier*> notifiers_;
    bool held_ = false;
};
