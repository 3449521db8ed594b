#include "features/memory/presentation/MemoryEditDialog.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

namespace vorlane {

namespace {

constexpr int kWidth = 420;
constexpr int kRadius = 16;
constexpr int kMaxCharacters = 500;
constexpr int kSaved = 1;
const QColor kOverLimit = QColor::fromRgba(0xFFE94B4B);

class MemoryEditDialog : public QWidget {
public:
    MemoryEditDialog(const QString& content, std::shared_ptr<std::optional<QString>> result)
        : m_result(std::move(result)), m_initial(content), m_count(characterCount(content)) {
        setObjectName(QStringLiteral("memory-edit-dialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(kWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(0);

        // The field first: it takes the focus when the dialog opens.
        m_field = new KitTextArea(5, this);
        m_field->setObjectName(QStringLiteral("memory-edit-field"));
        m_field->setPlaceholderText(QStringLiteral("输入正确的事实"));
        m_field->setRadius(12);
        m_field->setMinLines(2);
        // Whole, also past the limit: a memory is never cut by opening it.
        m_field->setPlainText(content);
        m_field->moveCursor(QTextCursor::End);

        auto* title = new KitText(QStringLiteral("纠正记忆"), 18, QFont::Bold,
                                  &AppPalette::textPrimary, this);
        title->setObjectName(QStringLiteral("memory-edit-title"));
        column->addWidget(title);
        column->addSpacing(16);
        column->addWidget(m_field);
        column->addSpacing(6);
        m_counter = new KitText(QString(), 12, QFont::Normal, &AppPalette::textMuted, this);
        m_counter->setObjectName(QStringLiteral("memory-edit-counter"));
        m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(m_counter);
        column->addSpacing(16);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new KitButton(KitButton::Variant::outlined, QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("memory-edit-cancel"));
        auto* save = new KitButton(KitButton::Variant::filled, QStringLiteral("保存"), this);
        save->setObjectName(QStringLiteral("memory-edit-save"));
        for (KitButton* b : {cancel, save}) {
            b->setRadius(18);
            b->setMinimumSize(84, 36);
        }
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        column->addLayout(buttons);

        connect(m_field, &QPlainTextEdit::textChanged, this, [this] { limit(); });
        connect(cancel, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
        connect(save, &QAbstractButton::clicked, this, [this] { saveText(); });
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
        limit();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, AppPalette::of(this).surface);
    }

private:
    // Keeps a text that was within the limit within it (typing or a paste past it is cut) and
    // shows the count. A memory that came in longer stays as it is, its count over the limit in
    // red: it is never cut without the user's edit.
    void limit() {
        const QString text = m_field->toPlainText();
        int count = characterCount(text);
        if (count > kMaxCharacters && m_count <= kMaxCharacters) {
            const QString cut = firstCharacters(text, kMaxCharacters);
            const QSignalBlocker block(m_field);
            m_field->setPlainText(cut);
            m_field->moveCursor(QTextCursor::End);
            count = kMaxCharacters;
        }
        m_count = count;
        m_counter->setText(QStringLiteral("%1/%2").arg(count).arg(kMaxCharacters));
        if (count > kMaxCharacters) {
            m_counter->setFixedColor(kOverLimit);
        } else {
            m_counter->setRole(&AppPalette::textMuted);
        }
    }

    // The text as it is, unless it was edited and is still past the limit: then the dialog stays
    // open with the count over the limit showing.
    void saveText() {
        const QString text = m_field->toPlainText();
        if (text != m_initial && m_count > kMaxCharacters) {
            m_field->setFocus(Qt::OtherFocusReason);
            return;
        }
        *m_result = text;
        closeDialogRoute(this, kSaved);
    }

    std::shared_ptr<std::optional<QString>> m_result;
    QString m_initial;
    int m_count = 0;
    KitTextArea* m_field;
    KitText* m_counter;
};

}  // namespace

QCoro::Task<std::optional<QString>> showMemoryEditDialog(QWidget* context, QString content) {
    if (!context) co_return std::nullopt;
    auto result = std::make_shared<std::optional<QString>>();
    auto* card = new MemoryEditDialog(content, result);
    DialogRouteStyle style;
    style.radius = kRadius;
    const int closed = co_await showDialogRoute(context, card, style);
    if (closed != kSaved) co_return std::nullopt;
    co_return std::optional<QString>(*result);
}

}  // namespace vorlane
