#pragma once

#include <QWidget>

#include <functional>

namespace vorlane {

class KitIconButton;

// The sidebar's top row (38 px): the logo, "VorlaneAI" and the collapse button ("收起侧栏").
class BrandHeader : public QWidget {
    Q_OBJECT

public:
    explicit BrandHeader(QWidget* parent = nullptr);

    void setOnCollapse(std::function<void()> onCollapse);
    KitIconButton* collapseButton() const { return m_collapse; }

private:
    KitIconButton* m_collapse;
    std::function<void()> m_onCollapse;
};

}  // namespace vorlane
