/*
 * Lays a custom scroll bar and a few metrics and hints over the Fusion style. subControlRect()
 * holds the bar's geometry, and both hit testing and painting ask it, so the thumb on screen
 * agrees with the one that takes the press. polish() records scroll bars in m_scrollBars, the set
 * that is repainted on a theme change; unpolish() or a bar's destruction takes them out again. The
 * style serves the whole application through install(), or single widgets through ensureOn() and
 * one shared instance.
 */
#include "ui/kit/KitStyle.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/PaintBands.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <cmath>

namespace vorlane {

namespace {

// QWidget::setStyle() does not take ownership, so the application object is made the parent. The
// QPointer turns null when the style is deleted, and a later call then makes a new one instead of
// returning a dangling pointer.
KitStyle* sharedStyle() {
    static QPointer<KitStyle> style;
    if (!style) {
        style = new KitStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, [this] {
        // polish() inserts nothing but scroll bars, and destroyed ones are removed, which is what
        // makes this downcast valid.
        for (QObject* bar : std::as_const(m_scrollBars)) static_cast<QWidget*>(bar)->update();
    });
}

void KitStyle::install(QApplication& app) {
    Q_UNUSED(app);
    // The application takes ownership of the style, so it gets an instance of its own and not the
    // shared one.
    QApplication::setStyle(new KitStyle);
}

void KitStyle::ensureOn(QWidget* widget) {
    if (qobject_cast<KitStyle*>(QApplication::style())) return;
    // A style set on a widget does not pass to its children, so each child that needs it has to be
    // given it separately.
    widget->setStyle(sharedStyle());
}

namespace {
const char* const kScrollBarExtent = "kitScrollBarExtent";
}

int KitStyle::textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString KitStyle::elided(const QFont& font, const QString& text, qreal width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

void KitStyle::setScrollBarExtent(QWidget* scrollBar, int extent) {
    // The extent travels as a dynamic property on the bar, where pixelMetric() reads it, so one
    // style object can serve bars of different thickness. updateGeometry() then tells the layout
    // that the size hint may have changed.
    scrollBar->setProperty(kScrollBarExtent, extent);
    scrollBar->updateGeometry();
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
            if (widget) {
                bool ok = false;
                const int extent = widget->property(kScrollBarExtent).toInt(&ok);
                // A bar without the property yields an invalid variant, `ok` stays false and the
                // default applies; a stored 0 still counts as an extent.
                if (ok) return extent;
            }
            return tokens::size::scrollBarExtent;
        case PM_ScrollBarSliderMin:
            return tokens::size::scrollBarMinThumb;
        case PM_ScrollView_ScrollBarSpacing:
        case PM_ScrollView_ScrollBarOverlap:
            // Neither a gap nor an overlap: the bars stand flush against the viewport.
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    switch (hint) {
        case SH_LineEdit_PasswordCharacter:
            return passwordCharacter;
        case SH_LineEdit_PasswordMaskDelay:
            // No delay, so a typed character is never shown in clear before its bullet.
            return 0;
        case SH_ScrollBar_ContextMenu:
            return 0;
        case SH_ScrollBar_LeftClickAbsolutePosition:
            // A left click on the groove moves the thumb to that place instead of scrolling by a
            // page.
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl sub, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // The cast gives null when the option is not a slider's; such calls go to the base style, like
    // those for other controls.
    if (control != CC_ScrollBar || !bar) {
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    switch (sub) {
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
            return {};  // no arrows
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
        case SC_ScrollBarAddPage:
        case SC_ScrollBarSubPage: {
            const int range = bar->maximum - bar->minimum;
            // With nothing to scroll the thumb fills the whole bar, and this also avoids dividing
            // by zero.
            int thumb = length;
            if (range > 0) {
                // The thumb takes the page's share of the content: 200 px, a page of 100 and a
                // range of 300 give 200 * 100 / 400 = 50. The 64-bit product keeps large page
                // steps from overflowing.
                thumb = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
                // The lower bound is cut to `length`, since on a bar shorter than the minimum
                // thumb qBound() would get a minimum above its maximum.
                thumb = qBound(std::min(length, tokens::size::scrollBarMinThumb), thumb, length);
            }
            // The thumb travels over what it leaves free: with 150 px free, position 150 of 0 to
            // 300 starts it at 75. `upsideDown` measures from the other end.
            const int start = sliderPositionFromValue(
                bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
            QRect slider = horizontal ? QRect(r.x() + start, r.y(), thumb, r.height())
                                      : QRect(r.x(), r.y() + start, r.width(), thumb);
            if (sub == SC_ScrollBarSlider) return slider;
            if (sub == SC_ScrollBarSubPage)
                return horizontal ? QRect(r.x(), r.y(), start, r.height())
                                  : QRect(r.x(), r.y(), r.width(), start);
            // QRect::right() and bottom() name the last pixel inside, hence the + 1. A thumb over
            // pixels 75 to 124 of 200 leaves 0 to 74 before it and 125 to 199 after it, with no
            // gap or overlap.
            return horizontal
                       ? QRect(slider.right() + 1, r.y(), r.right() - slider.right(), r.height())
                       : QRect(r.x(), slider.bottom() + 1, r.width(), r.bottom() - slider.bottom());
        }
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

QStyle::SubControl KitStyle::hitTestComplexControl(ComplexControl control,
                                                   const QStyleOptionComplex* option,
                                                   const QPoint& pos, const QWidget* widget) const {
    if (control != CC_ScrollBar) {
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    }
    // The arrows are not asked for, as their rects are empty. These three parts tile the bar, so a
    // point that misses them lies outside it.
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
    }
    return SC_None;
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const AppPalette& p = AppPalette::of(widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool hovered = bar->state & State_MouseOver;
    // Tested apart from hovering, so the thumb stays wide while it is dragged with the pointer off
    // the bar.
    const bool dragging =
        (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    // A tall bar repaints with every scroll: its fills are painted on this thread, in bands over
    // just the rows they cover, without waking the raster engine's thread pool.
    const qreal ratio =
        widget ? widget->devicePixelRatioF() : painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered || dragging) {
        paintInBands(*painter, bar->rect, ratio,
                     [&] { painter->fillRect(bar->rect, faded(p.divider, 0.6)); });
    }
    if (bar->maximum > bar->minimum) {
        const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
        const int thick =
            hovered || dragging ? tokens::size::scrollBarThumbHover : tokens::size::scrollBarThumb;
        QRectF thumb = QRectF(slider);
        if (horizontal) {
            // center() names a pixel, and 0.5 moves to its middle: in a bar 11 px high from 0, the
            // centre is 5.5, and a thumb 5 px thick spans 3 to 8. setTop() also changes the
            // height, so setHeight() must follow it.
            thumb.setTop(slider.center().y() + 0.5 - thick / 2.0);
            thumb.setHeight(thick);
            // A 2 px gap at both ends, in the painting alone; the area that takes the press keeps
            // the slider's full length.
            thumb.adjust(2, 0, -2, 0);
        } else {
            thumb.setLeft(slider.center().x() + 0.5 - thick / 2.0);
            thumb.setWidth(thick);
            thumb.adjust(0, 2, 0, -2);
        }
        const double alpha = dragging ? 0.9 : hovered ? 0.7 : 0.45;
        painter->setPen(Qt::NoPen);
        painter->setBrush(faded(p.iconMuted, alpha));
        // The aligned rect grows outwards to whole pixels, so the bands take in the antialiased
        // edges.
        paintInBands(*painter, thumb.toAlignedRect(), ratio,
                     [&] { painter->drawRoundedRect(thumb, thick / 2.0, thick / 2.0); });
    }
    painter->restore();
}

void KitStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    auto* bar = qobject_cast<QScrollBar*>(widget);
    // A widget can be polished more than once; the check keeps a second `destroyed` connection
    // from being made.
    if (!bar || m_scrollBars.contains(bar)) return;
    m_scrollBars.insert(bar);
    // Makes Qt repaint the bar as the pointer enters or leaves, which the hover look depends on.
    bar->setAttribute(Qt::WA_Hover);
    // Only the address is dropped here: by now the bar is no longer a widget.
    connect(bar, &QObject::destroyed, this, [this](QObject* gone) { m_scrollBars.remove(gone); });
}

void KitStyle::unpolish(QWidget* widget) {
    // remove() is true only for a bar that polish() recorded, so other widgets' connections are
    // not touched. A bar polished again later is recorded afresh.
    if (m_scrollBars.remove(widget))
        QObject::disconnect(widget, &QObject::destroyed, this, nullptr);
    QProxyStyle::unpolish(widget);
}

void applyTextFieldPalette(QWidget* field, const QColor& text, const QColor& disabledText,
                           const QColor& disabledPlaceholder) {
    const AppPalette& p = AppPalette::of(field);
    QPalette pal = field->palette();
    const auto set = [&pal](QPalette::ColorGroup group, QPalette::ColorRole role, QColor c) {
        if (pal.color(group, role) != c) pal.setColor(group, role, c);
    };
    // Inactive gets the same colours as Active, so a selection keeps its look when the window
    // loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        set(group, QPalette::Base, Qt::transparent);
        set(group, QPalette::Window, Qt::transparent);
        set(group, QPalette::Text, disabled ? disabledText : text);
        set(group, QPalette::PlaceholderText, disabled ? disabledPlaceholder : p.textMuted);
        set(group, QPalette::Highlight, p.borderStrong);
        set(group, QPalette::HighlightedText, p.textPrimary);
    }
    // Setting a palette sends a change event, so one that came out equal is not set.
    if (pal != field->palette()) field->setPalette(pal);
}

}  // namespace vorlane
