#pragma once

#include "ui/widgets/InteractiveScale.h"

#include <QString>

#include <functional>

namespace vorlane {

// An action row of the project panel (used for "新建"): an accent icon at a 33 px indent and a
// label, 44 px high, growing slightly under the pointer and shrinking while pressed.
class ProjectActionTile : public InteractiveScale {
    Q_OBJECT

public:
    static constexpr int rowHeight = 44;
    static constexpr int indent = 33;

    ProjectActionTile(QString icon, QString label, std::function<void()> onTap,
                      QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString label() const { return m_label; }

private:
    QString m_icon;
    QString m_label;
};

}  // namespace vorlane
