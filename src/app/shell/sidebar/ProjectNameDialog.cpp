#include "app/shell/sidebar/ProjectNameDialog.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

namespace vorlane {

namespace {

constexpr int kWidth = 412;
constexpr int kHeight = 257;
constexpr int kRadius = 20;
constexpr int kMaxCharacters = 100;
constexpr int kAccepted = 1;
const QColor kGlow = QColor::fromRgba(0xFFB8D9FF);
const QColor kFocusBorder = QColor::fromRgba(0xFF3B82F6);
const QColor kNoteColor = QColor::fromRgba(0xFF949494);
const QColor kConfirmFill = QColor::fromRgba(0xFF1F1F1F);

// The name field: `surface` at 82 %, rounded 11, a `border` outline that turns blue and 1.4 wide
// with the focus.
class NameField : public KitTextField {
public:
    explicit NameField(QWidget* parent) : KitTextField(QStringLiteral("项目名称"), false, parent) {
        setFixedHeight(49);
        setRadius(11);
        setFont(tokens::font(15));
    }

    QColor ringColor() const { return hasFocus() ? kFocusBorder : AppPalette::of(this).border; }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const bool focused = hasFocus();
            const qreal w = focused ? 1.4 : 1.0;
            const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
            QPainterPath shape;
            shape.addRoundedRect(r, radius(), radius());
            QColor fill = AppPalette::of(this).surface;
            fill.setAlphaF(0.82f);
            painter.fillPath(shape, fill);
            painter.strokePath(shape, QPen(ringColor(), w));
        }
        QLineEdit::paintEvent(event);
    }
};

// Text at 13 px with a line height of 1.45, in a fixed colour.
class NoteText : public QWidget {
public:
    NoteText(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        setFont(tokens::font(13));
        const QStringList lines = m_text.split(u'\n');
        setFixedHeight(int(std::ceil(lineHeight() * lines.size())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kNoteColor);
        painter.setFont(font());
        const QFontMetricsF fm(font());
        const qreal lh = lineHeight();
        qreal y = 0;
        for (const QString& line : m_text.split(u'\n')) {
            // The extra leading is split above and below the glyphs.
            const qreal baseline = y + (lh - fm.height()) / 2 + fm.ascent();
            painter.drawText(QPointF(0, baseline), line);
            y += lh;
        }
    }

private:
    qreal lineHeight() const { return 13 * 1.45; }

    QString m_text;
};

// A pill of at least the given size; the filled one is near-black with white text (in the dark
// theme the accent with the page colour, so it stands out from the card).
class PillButton : public KitButton {
public:
    PillButton(const QString& text, bool filled, QSize least, QWidget* parent)
        : KitButton(filled ? Variant::filled : Variant::outlined, text, parent), m_filled(filled) {
        setMinimumSize(least);
        setRadius(least.height() / 2.0);
        setPadding(tokens::space::xl);
        setFont(tokens::font(tokens::type::body, QFont::Medium));
    }

    QSize sizeHint() const override {
        return KitButton::sizeHint()
            .expandedTo(minimumSize())
            .boundedTo(QSize(QWIDGETSIZE_MAX, minimumHeight()));
    }

    QColor pillFill() const {
        if (!m_filled) return AppPalette::of(this).surface;
        return AppThemeState::instance().isDark() ? AppPalette::of(this).accent : kConfirmFill;
    }
    QColor pillLabel() const {
        if (!m_filled) return AppPalette::of(this).textPrimary;
        return AppThemeState::instance().isDark() ? AppPalette::of(this).background
                                                  : QColor(Qt::white);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, radius(), radius());
        painter.fillPath(shape, pillFill());
        if (!m_filled) {
            QPainterPath border;
            border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius() - 0.5, radius() - 0.5);
            painter.strokePath(border, QPen(AppPalette::of(this).border, 1));
        }
        if (KitInteraction* look = findChild<KitInteraction*>()) {
            // On the dark fill the overlays take the label's colour, as on filled kit buttons.
            if (m_filled)
                look->setOverlayBase(pillLabel());
            else
                look->clearOverlayBase();
            look->paint(painter, shape);
        }
        painter.setPen(pillLabel());
        painter.setFont(font());
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_filled;
};

class ProjectNameDialog : public QWidget {
public:
    ProjectNameDialog(const QString& title, const QString& initialValue,
                      std::shared_ptr<std::optional<QString>> result)
        : m_result(std::move(result)) {
        setObjectName(QStringLiteral("project-name-dialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(kWidth, kHeight);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(21, 19, 18, 18);
        column->setSpacing(0);

        // The field is made first: it comes first in the Tab order and takes the focus when the
        // dialog opens.
        m_field = new NameField(this);
        m_field->setObjectName(QStringLiteral("project-name-field"));
        m_field->setText(initialValue);
        limitCharacters(m_field, kMaxCharacters);
        m_field->deselect();
        m_field->setCursorPosition(int(m_field->text().size()));
        auto* head = new QHBoxLayout;
        head->setSpacing(tokens::space::xs);
        auto* titleText = new KitText(title, tokens::type::title, QFont::DemiBold,
                                      &AppPalette::textPrimary, this);
        titleText->setObjectName(QStringLiteral("project-dialog-title"));
        auto* close =
            new KitIconButton(QStringLiteral("assets/images/original/close.png"), 24, 32, this);
        close->setObjectName(QStringLiteral("project-dialog-close"));
        close->setRole(&AppPalette::textSecondary);
        close->setToolTip(QStringLiteral("关闭"));
        close->setAccessibleName(QStringLiteral("关闭"));
        head->addWidget(titleText, 1);
        head->addWidget(close);
        column->addLayout(head);
        column->addSpacing(12);

        column->addWidget(m_field);
        column->addSpacing(16);
        column->addWidget(new NoteText(
            QStringLiteral("项目可将会话集中管理，你可以用他们来持续性工作，或\n是整理文件。"),
            this));
        column->addStretch(1);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addStretch(1);
        auto* cancel = new PillButton(QStringLiteral("取消"), false, QSize(89, 38), this);
        cancel->setObjectName(QStringLiteral("project-dialog-cancel"));
        auto* confirm = new PillButton(QStringLiteral("确定"), true, QSize(93, 40), this);
        confirm->setObjectName(QStringLiteral("project-dialog-confirm"));
        buttons->addWidget(cancel, 0, Qt::AlignVCenter);
        buttons->addWidget(confirm, 0, Qt::AlignVCenter);
        column->addLayout(buttons);

        connect(close, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
        connect(cancel, &QAbstractButton::clicked, this, [this] { closeDialogRoute(this, 0); });
        connect(confirm, &QAbstractButton::clicked, this, [this] { submit(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
        connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, kRadius, kRadius);
        // White (the `surface` of the dark theme there) glowing pale blue from the top right.
        const bool dark = AppThemeState::instance().isDark();
        const QColor ground = dark ? AppPalette::of(this).surface : QColor(Qt::white);
        painter.fillPath(shape, ground);
        QRadialGradient glow(r.topRight(), r.width() * 0.9);
        QColor inner = kGlow;
        inner.setAlphaF(dark ? 0.22f : 0.85f);
        QColor outer = kGlow;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.fillPath(shape, glow);
    }

private:
    void submit() {
        const QString name = m_field->text().trimmed();
        if (name.isEmpty()) return;
        *m_result = name;
        closeDialogRoute(this, kAccepted);
    }

    std::shared_ptr<std::optional<QString>> m_result;
    KitTextField* m_field;
};

}  // namespace

QCoro::Task<std::optional<QString>> showProjectNameDialog(QWidget* context, QString title,
                                                          QString initialValue) {
    if (!context) co_return std::nullopt;
    auto result = std::make_shared<std::optional<QString>>();
    auto* card = new ProjectNameDialog(title, initialValue, result);
    DialogRouteStyle style;
    style.radius = kRadius;
    // Elevation 10.
    style.shadowColor = QColor::fromRgba(0x2E000000);
    style.shadowOffset = QPointF(0, 6);
    style.shadowBlur = 20;
    const int closed = co_await showDialogRoute(context, card, style);
    if (closed != kAccepted) co_return std::nullopt;
    co_return std::optional<QString>(*result);
}

}  // namespace vorlane
