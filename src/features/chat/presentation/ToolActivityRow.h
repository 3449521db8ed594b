#pragma once

#include "features/chat/domain/ChatToolActivity.h"

#include <QColor>
#include <QWidget>

namespace vorlane {

class ElidedText;
class KitGlyph;
class KitText;
class ToolProgressBar;

// One tool activity of an answer: a state icon, the title and the status on the first line, a
// progress bar while it runs, its error below. At most 420 px wide, 8 px of space below.
class ToolActivityRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxWidth = 420;
    static constexpr QRgb failureColor = 0xFFE94B4B;

    explicit ToolActivityRow(QWidget* parent = nullptr);

    void setActivity(const ChatToolActivity& activity);

    // The rules of one activity.
    static int percent(const ChatToolActivity& activity);
    static bool failed(const ChatToolActivity& activity);
    static bool complete(const ChatToolActivity& activity);
    static QString title(const ChatToolActivity& activity);
    static QString statusLabel(const ChatToolActivity& activity);

    ElidedText* titleText() const { return m_title; }
    KitText* statusText() const { return m_status; }
    KitGlyph* icon() const { return m_icon; }
    ToolProgressBar* progressBar() const { return m_bar; }
    ElidedText* errorText() const { return m_error; }

private:
    KitGlyph* m_icon;
    ElidedText* m_title;
    KitText* m_status;
    ToolProgressBar* m_bar;
    ElidedText* m_error;
};

}  // namespace vorlane
