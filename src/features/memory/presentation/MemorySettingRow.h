#pragma once

#include <QString>
#include <QWidget>

namespace vorlane {

class KitText;
class MemorySwitch;

// One switch row, 61 px high: the title (15 px, bold) above the subtitle (12 px, muted, one
// line with an ellipsis) on the left, 16 px, the switch on the right. `key` names the switch.
class MemorySettingRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 61;

    MemorySettingRow(const QString& key, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);

    void setValue(bool value);
    MemorySwitch* memorySwitch() const { return m_switch; }

Q_SIGNALS:
    void changeRequested(bool value);

private:
    MemorySwitch* m_switch;
};

}  // namespace vorlane
