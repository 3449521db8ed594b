/*
 * Lines up a logo, a title and a button in one row of fixed height, and passes clicks on the
 * button to a callback that can be replaced at any time.
 */
#include "app/shell/sidebar/BrandHeader.h"

#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitPicture.h"
#include "ui/kit/KitText.h"

#include <QHBoxLayout>

#include <utility>

namespace vorlane {

BrandHeader::BrandHeader(QWidget* parent) : QWidget(parent) {
    setFixedHeight(38);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(
        new KitPicture(QStringLiteral("assets/images/original/logo.png"), QSize(22, 22), this));
    auto* title =
        new KitText(QStringLiteral("VorlaneAI"), 16, QFont::Bold, &AppPalette::textPrimary, this);
    // The stretch gives the title all the spare width and so keeps the button at the right edge.
    row->addWidget(title, 1);
    m_collapse =
        new KitIconButton(QStringLiteral("assets/images/original/right.png"), 22, 34, this);
    m_collapse->setRole(&AppPalette::accent);
    m_collapse->setToolTip(QStringLiteral("收起侧栏"));
    m_collapse->setAccessibleName(QStringLiteral("收起侧栏"));
    m_collapse->setObjectName(QStringLiteral("sidebar-collapse"));
    row->addWidget(m_collapse);
    connect(m_collapse, &KitIconButton::clicked, this, [this] {
        // Read at the click, so a callback set after construction counts; the copy stays alive if
        // the action sets another.
        if (auto action = m_onCollapse) action();
    });
}

void BrandHeader::setOnCollapse(std::function<void()> onCollapse) {
    m_onCollapse = std::move(onCollapse);
}

}  // namespace vorlane
