/*
 * Builds the history search box by configuring a KitSearchField, leaving the wiring of its signals
 * to the caller.
 */
#include "app/shell/sidebar/SidebarSearchField.h"

#include "ui/kit/KitSearchField.h"
#include "ui/theme/AppPalette.h"

namespace vorlane {

KitSearchField* makeSidebarSearchField(QWidget* parent) {
    auto* field = new KitSearchField(QStringLiteral("搜索历史会话..."), parent);
    field->setObjectName(QStringLiteral("sidebar-history-search"));
    field->setFieldHeight(38);
    field->setRadius(14);
    // Colours are passed as pointers to palette members rather than as values, so no palette has
    // to be known here.
    field->setFill(&AppPalette::surfaceMuted);
    field->setBorder(nullptr, &AppPalette::borderStrong);
    field->setTextSize(14);
    field->setIconAsset(QStringLiteral("assets/images/original/search.png"));
    field->setIconSize(20);
    field->setIconRole(&AppPalette::textMuted);
    field->setIconInset(12);
    field->setEndPadding(10);
    return field;
}

}  // namespace vorlane
