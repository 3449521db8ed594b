#pragma once

#include <QWidget>

#include <functional>

namespace vorlane {

class KitTextField;

// The history search (38 px, rounded, `surfaceMuted`): the search icon and a borderless field
// keyed "sidebar-history-search" with the hint "搜索历史会话...". Every change of the text calls
// onChanged with it.
class SidebarSearchField : public QWidget {
    Q_OBJECT

public:
    explicit SidebarSearchField(QWidget* parent = nullptr);

    void setOnChanged(std::function<void(const QString&)> onChanged);
    QString text() const;
    KitTextField* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    KitTextField* m_field;
    std::function<void(const QString&)> m_onChanged;
};

}  // namespace vorlane
