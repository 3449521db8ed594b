#pragma once

class QWidget;

namespace vorlane {

class KitSearchField;

// The history search: the kit's search field 38 px high with radius 14, filled with
// `surfaceMuted` and ringed in `borderStrong` only with the focus, the 20 px search icon in
// `textMuted` 12 px in from its start, 14 px text, the hint "搜索历史会话..." and the key
// "sidebar-history-search".
KitSearchField* makeSidebarSearchField(QWidget* parent = nullptr);

}  // namespace vorlane
