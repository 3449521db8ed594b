#include "app/shell/sidebar/SessionDialogs.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/DialogRoute.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace vorlane {

namespace {

constexpr int kWidth = 392;
constexpr int kHeight = 154;
constexpr int kRadius = 15;
constexpr int kMaxCharacters = 40;
constexpr int kAccepted = 1;

// The name field: no border and no fill, only the text, its hint and the caret.
class BareField : public KitTextField {
public:
    explicit BareField(const QString& hint, QWidget* parent) : KitTextField(hint, false, parent) {
        setTextMargins(0, 0, 0, 0);
        setFont(tokens::font(16));
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent* event) override { QLineEdit::paintEvent(event); }
};

class RenameSessionDialog : public QWidget {
public:
    RenameSessionDialog(const QString& initialTitle, std::shared_ptr<std::optional<QString>> result)
        : m_result(std::move(result)) {
        setObjectName(QStringLiteral("rename-session-dialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(kWidth, kHeight);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 12);
        column->setSpacing(0);
        column->addWidget(new KitText(QStringLiteral("重命名会话"), tokens::type::field,
                                      QFont::Normal, &AppPalette::textSecondary, this));
        column->addSpacing(14);
        m_field = new BareField(QStringLiteral("输入新名称"), this);
        m_field->setObjectName(QStringLiteral("rename-session-field"));
        m_field->setText(initialTitle);
        limitCharacters(m_field, kMaxCharacters);
        m_field->deselect();
        m_field->setCursorPosition(int(m_field->text().size()));
        column->addWidget(m_field);
        column->addStretch(1);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(34);
        buttons->addStretch(1);
        auto* cancel = new KitButton(KitButton::Variant::text, QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("rename-session-cancel"));
        auto* confirm = new KitButton(KitButton::Variant::text, QStringLiteral("确定"), this);
        confirm->setObjectName(QStringLiteral("rename-session-confirm"));
        for (KitButton* b : {cancel, confirm}) {
            b->setPadding(tokens::space::m);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);

        connect(cancel, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
        connect(confirm, &QAbstractButton::clicked, this, [this] { confirmName(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { confirmName(); });
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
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
    void confirmName() {
        const QString name = m_field->text().trimmed();
        if (name.isEmpty()) return;
        *m_result = name;
        closeDialogRoute(this, kAccepted);
    }

    std::shared_ptr<std::optional<QString>> m_result;
    KitTextField* m_field;
};

}  // namespace

QCoro::Task<std::optional<QString>> showRenameSessionDialog(QWidget* context,
                                                            QString initialTitle) {
    if (!context) co_return std::nullopt;
    auto result = std::make_shared<std::optional<QString>>();
    auto* card = new RenameSessionDialog(initialTitle, result);
    DialogRouteStyle style;
    style.radius = kRadius;
    const int closed = co_await showDialogRoute(context, card, style);
    if (closed != kAccepted) co_return std::nullopt;
    co_return std::optional<QString>(*result);
}

QCoro::Task<bool> showDeleteSessionDialog(QWidget* context) {
    const bool confirmed = co_await showAppConfirmDialog(
        context, QStringLiteral("删除会话"),
        QStringLiteral("确定要删除这个会话吗？删除后不可恢复。"), QStringLiteral("删除"));
    co_return confirmed;
}

}  // namespace vorlane
