/*
 * Creates a control object by name, collects the interfaces needed to run it and turns its
 * callbacks into a Qt signal. Create asks the object for its pump and its connection point,
 * advises the sink and sets notifiers on the pump's descriptors. A readable descriptor leads to
 * Pump, the control calls Sink::Invoke from there, and that emits Event with converted arguments.
 * Release gives back what Create took, and both the next Create and the destructor start with it.
 * Draw and PropertyPages query their own interfaces per call and hand them back before returning.
 */
#include "marketdata/feed/ControlHost.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

namespace {

// The host's surface over a painter: device units are pixels, the pen
// black and one pixel wide, the brush white, as the surface promises.
class TPainterSurface final : public comlite::ISurface {
public:
    explicit TPainterSurface(QPainter& painter) : painter_(painter) {}

    void FillRect(const comlite::Rect& r, comlite::StockBrush brush) override
    {
        // The null brush paints nothing. Without this exit it would fall to the default of Colour
        // and fill the rectangle black.
        if (brush == comlite::StockBrush::kNull) return;
        painter_.fillRect(Inside(r), Colour(brush));
    }
    void Ellipse(const comlite::Rect& r) override
    {
        // The painter belongs to the caller, so its pen, brush and hints are put back by the
        // restore below.
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        // A pen of width 0 is cosmetic in Qt: it stays one pixel wide whatever scale the painter
        // carries.
        painter_.setPen(QPen(Qt::black, 0));
        painter_.setBrush(Qt::white);
        // The outline runs along the rectangle's inside edges.
        const QRect in = Inside(r);
        // Qt's outline reaches one pixel beyond the given width and height, hence the -1. For a
        // rectangle from 0 to 10 the ellipse gets width 9 and its line covers pixels 0 to 9.
        painter_.drawEllipse(in.adjusted(0, 0, -1, -1));
        painter_.restore();
    }

private:
    // The control's right and bottom edges are exclusive, while QRect's corner constructor takes
    // inclusive ones. Left 0 and right 10 give pixels 0 to 9, a width of 10.
    static QRect Inside(const comlite::Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
    static QColor Colour(comlite::StockBrush brush)
    {
        switch (brush) {
        case comlite::StockBrush::kWhite: return QColor(255, 255, 255);
        case comlite::StockBrush::kLightGray: return QColor(192, 192, 192);
        case comlite::StockBrush::kGray: return QColor(128, 128, 128);
        case comlite::StockBrush::kDarkGray: return QColor(64, 64, 64);
        default: return QColor(0, 0, 0);
        }
    }
    QPainter& painter_;
};

} // namespace

// The sink the control fires into; it lives as long as its host and
// answers for it.
class TControlHost::Sink final : public comlite::IDispatch {
public:
    explicit Sink(TControlHost& host) : host_(host) {}

    comlite::HResult QueryInterface(const char* iid, void** out) override
    {
        if (!out) return comlite::kEPointer;
        *out = nullptr;
        // Two identities are answered, the base one and dispatch. For others the out pointer has
        // already been cleared, so the caller finds null beside the error.
        if (!comlite::SameId(iid, comlite::kIidUnknown) && !comlite::SameId(iid, comlite::kIidDispatch))
            return comlite::kENoInterface;
        *out = static_cast<comlite::IDispatch*>(this);
        AddRef();
        return comlite::kSOk;
    }
    // Owned by the host: the control's references only count.
    uint32_t AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, since the host's unique_ptr owns the sink.
    uint32_t Release() override { return --refs_; }
    comlite::HResult GetIDsOfNames(const char* const*, uint32_t count, int32_t* ids) override
    {
        // The sink resolves no names: the control has to fire its events by number.
        for (uint32_t i = 0; i < count; ++i) ids[i] = -1;
        return comlite::kDispUnknownName;
    }
    comlite::HResult Invoke(int32_t dispId, comlite::Variant* args, uint32_t count, comlite::Variant*) override
    {
        // The arguments keep their order and count. A type outside the switch becomes an invalid
        // QVariant, so the ones behind it do not move up.
        QVariantList list;
        list.reserve(int(count));
        for (uint32_t i = 0; i < count; ++i) {
            const comlite::Variant& a = args[i];
            switch (a.type) {
            case comlite::VarType::kI2: list << int(a.v.i2); break;
            case comlite::VarType::kI4: list << int(a.v.i4); break;
            case comlite::VarType::kUI1: list << int(a.v.ui1); break;
            case comlite::VarType::kR4: list << double(a.v.r4); break;
            case comlite::VarType::kR8: list << a.v.r8; break;
            case comlite::VarType::kString: list << QString::fromUtf8(a.text); break;
            default: list << QVariant(); break;
            }
        }
        // Slots connected directly run to their end before this returns to the control.
        emit host_.Event(int(dispId), list);
        return comlite::kSOk;
    }

private:
    TControlHost& host_;
    uint32_t refs_ = 0;
};

TControlHost::TControlHost(QObject* parent) : QObject(parent), sink_(std::make_unique<Sink>(*this)) {}

// Runs before the members are destroyed, so the control is unadvised while the sink it points to
// still exists.
TControlHost::~TControlHost() { Release(); }

bool TControlHost::Create(const QString& progId, QString* why)
{
    // The old control goes before the new one is tried, so a failed Create leaves the host empty.
    Release();
    std::string reason;
    void* object = nullptr;
    comlite::HResult hr = comlite::CreateObject(progId.toStdString(), comlite::kIidDispatch, &object, &reason);
    if (comlite::Failed(hr)) {
        if (why) *why = QString::fromStdString(reason);
        return false;
    }
    dispatch_ = static_cast<comlite::IDispatch*>(object);
    comlite::IConnectionPointContainer* container = nullptr;
    // From here each step runs if the one before succeeded, and hr carries the first failure down
    // to the common check below.
    hr = dispatch_->QueryInterface(comlite::kIidWindowPump, reinterpret_cast<void**>(&pump_));
    if (!comlite::Failed(hr))
        hr = dispatch_->QueryInterface(comlite::kIidConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (!comlite::Failed(hr)) {
        // The control's event interface is its default source: the plain
        // dispatch id finds it.
        hr = container->FindConnectionPoint(comlite::kIidDispatch, &point_);
        // The container was needed just to find the point, so its reference goes back whether or
        // not the point was found.
        container->Release();
    }
    if (!comlite::Failed(hr)) hr = point_->Advise(sink_.get(), &cookie_);
    if (comlite::Failed(hr)) {
        if (why) *why = progId + QStringLiteral(" is no control (0x%1)").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
        Release();
        return false;
    }
    for (const int fd : {pump_->MessageDescriptor(), pump_->TimerDescriptor()}) {
        // A negative descriptor means there is nothing to watch, and the other one is still used.
        if (fd < 0) continue;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // Messages and timers share one slot, as a single Pump call serves both.
        connect(n, &QSocketNotifier::activated, this, &TControlHost::Pump);
        notifiers_.push_back(n);
    }
    return true;
}

// May be called repeatedly: each pointer is nulled once released, so a second call finds nothing
// to do. The sink is unadvised before the other references are dropped.
void TControlHost::Release()
{
    for (QSocketNotifier* n : notifiers_) {
        // Release may run inside the notifier's own signal.
        n->setEnabled(false);
        n->deleteLater();
    }
    notifiers_.clear();
    if (point_) {
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    if (pump_) {
        pump_->Release();
        pump_ = nullptr;
    }
    if (dispatch_) {
        dispatch_->Release();
        dispatch_ = nullptr;
    }
}

int32_t TControlHost::DispId(const char* name) const
{
    // The preset -1 is also what callers get without a control or when the lookup fails.
    int32_t id = -1;
    if (!dispatch_ || comlite::Failed(dispatch_->GetIDsOfNames(&name, 1, &id))) return -1;
    return id;
}

comlite::HResult TControlHost::Invoke(int32_t dispId, std::vector<comlite::Variant>& args, comlite::Variant* result)
{
    if (!dispatch_) return comlite::kEFail;
    return dispatch_->Invoke(dispId, args.data(), uint32_t(args.size()), result);
}

void TControlHost::Hold(bool held)
{
    // Pump tests this flag as well, so a direct call during a hold does nothing.
    held_ = held;
    // The descriptors stay readable while held: the notifiers fire again.
    for (QSocketNotifier* n : notifiers_) n->setEnabled(!held);
}

void TControlHost::Pump()
{
    // A slot may let the control go while an event is handled.
    if (pump_ && !held_) {
        // The extra reference and the local copy keep the pump alive until its call returns, even
        // if a slot runs Release and nulls pump_.
        pump_->AddRef();
        comlite::IWindowPump* pump = pump_;
        pump->Pump();
        pump->Release();
    }
}

bool TControlHost::Draw(QPainter& painter, const QRect& bounds)
{
    if (!dispatch_) return false;
    comlite::IViewObject* view = nullptr;
    if (comlite::Failed(dispatch_->QueryInterface(comlite::kIidViewObject, reinterpret_cast<void**>(&view))))
        return false;
    TPainterSurface surface(painter);
    // Right and bottom are computed from the size because QRect::right() is inclusive. Bounds at
    // 10,20 of size 100 by 50 give 10, 20, 110, 70.
    const comlite::Rect r{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    const comlite::HResult hr = view->Draw(&surface, r);
    view->Release();
    return !comlite::Failed(hr);
}

QRect TControlHost::DialogUnitsToPixels(const QRect& units, const QFont& font)
{
    const QFontMetrics m(font);
    // The average width of the 52 Latin letters, as dialog units are measured.
    const int baseX = (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int baseY = m.height();
    // Adding half the divisor rounds to the nearest pixel. With a base width of 7, 10 units give
    // (70 + 2) / 4 = 18. With a base height of 16, 10 vertical units give (160 + 4) / 8 = 20.
    auto x = [baseX](int v) { return (v * baseX + 2) / 4; };
    auto y = [baseY](int v) { return (v * baseY + 4) / 8; };
    return QRect(x(units.left()), y(units.top()), x(units.width()), y(units.height()));
}

std::vector<QWidget*> TControlHost::PropertyPages(QWidget* parent, const QFont& font)
{
    std::vector<QWidget*> pages;
    if (!dispatch_) return pages;
    comlite::ISpecifyPropertyPages* specify = nullptr;
    if (comlite::Failed(dispatch_->QueryInterface(comlite::kIidSpecifyPropertyPages,
                                                  reinterpret_cast<void**>(&specify))))
        return pages;
    const char* const* ids = nullptr;
    uint32_t count = 0;
    if (!comlite::Failed(specify->GetPages(&ids, &count))) {
        for (uint32_t i = 0; i < count; ++i) {
            comlite::IPropertyPage* page = nullptr;
            // A page that cannot be created or described is skipped, and the rest are still built.
            if (comlite::Failed(
                    comlite::CreateObject(ids[i], comlite::kIidPropertyPage, reinterpret_cast<void**>(&page))))
                continue;
            comlite::PageInfo info;
            const comlite::HResult hr = page->GetPageInfo(&info);
            page->Release();
            if (comlite::Failed(hr)) continue;
            auto* w = new QWidget(parent, Qt::Dialog);
            // The number is the page's place in the control's list, so a skipped page leaves a
            // gap: if the first fails, the first window is PropertyPage1.
            w->setObjectName(QStringLiteral("PropertyPage%1").arg(i));
            w->setFont(font);
            w->setWindowTitle(QString::fromUtf8(info.caption));
            w->setFixedSize(DialogUnitsToPixels(QRect(0, 0, info.width, info.height), font).size());
            // The page states its own text count, so the loop is also bounded by the size of the
            // array.
            for (uint32_t t = 0; t < info.textCount && t < std::size(info.texts); ++t) {
                const comlite::PageText& text = info.texts[t];
                auto* label = new QLabel(QString::fromUtf8(text.text), w);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setGeometry(DialogUnitsToPixels(QRect(QPoint(text.place.left, text.place.top),
                                                             QPoint(text.place.right - 1, text.place.bottom - 1)),
                                                       font));
            }
            pages.push_back(w);
        }
    }
    specify->Release();
    return pages;
}
