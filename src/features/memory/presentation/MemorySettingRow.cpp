/*
 * Lays out a title and a one-line subtitle beside a switch. The switch does not flip itself on a
 * click: its request leaves as the row's own signal, and the shown value moves when setValue is
 * called. The subtitle is drawn by a small local widget that shortens its text while painting, so
 * the cut follows the current width.
 */
#include "features/memory/presentation/MemorySettingRow.h"

#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorlane {

namespace {

// One line of muted 12 px text cut with an ellipsis at the width it gets.
class ElidedLine : public Themed<QWidget> {
public:
    ElidedLine(QString text, QWidget* parent) : Themed<QWidget>(parent), m_text(std::move(text)) {
        setFont(tokens::font(12));
        setFixedHeight(QFontMetrics(font()).height());
        // The Ignored horizontal policy keeps a long subtitle from forcing the row wider: the
        // layout hands out the width that is left, and paintEvent cuts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(AppPalette::of(this).textMuted);
        const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString m_text;
};

}  // namespace

MemorySettingRow::MemorySettingRow(const QString& key, const QString& title,
                                   const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_switch(new KitSwitch(KitSwitch::Metrics::row(), this)) {
    setFixedHeight(rowHeight);
    m_switch->setObjectName(key);
    m_switch->setAccessibleName(title);
    m_switch->setTogglesOnClick(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    // This stretch and the equal one after the subtitle centre the two lines in the fixed height.
    texts->addStretch(1);
    auto* titleText = new KitText(title, 15, QFont::Bold, &AppPalette::textPrimary, this);
    texts->addWidget(titleText);
    texts->addWidget(new ElidedLine(subtitle, this));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &KitSwitch::changeRequested, this, &MemorySettingRow::changeRequested);
}

void MemorySettingRow::setValue(bool value) { m_switch->setChecked(value); }

}  // namespace vorlane
