#pragma once

#include <QString>
#include <QWidget>

namespace vorlane {

class KitText;
class KitSwitch;

// One switch row, 61 px high: the title (15 px, bold) above the subtitle (12 px, muted, one
// line with an ellipsis) on the left, 16 px, the switch on the right (the kit's row switch,
// named `key` and read out as the title). The switch shows the value it is given: a tap only asks
// for the opposite through changeRequested.
class MemorySettingRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 61;

    MemorySettingRow(const QString& key, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);

    void setValue(bool value);
    KitSwitch* memorySwitch() const { return m_switch; }

Q_SIGNALS:
    void changeRequested(bool value);

private:
    KitSwitch* m_switch;
};

}  // namespace vorlane
