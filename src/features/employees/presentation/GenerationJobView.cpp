/*
 * Lays out a job's result page as nested widgets: a scroll view around a padded column, and in the
 * column a centred holder of limited width with the heading, the prompt and the media frame. Each
 * new result goes to the prompt and the frame, while the scroll position is reset only when the
 * prompt, the phase or the media has changed. The column paints the frame's shadow under its
 * children and watches the frame and the holder so that the shadow follows them.
 */
#include "features/employees/presentation/GenerationJobView.h"

#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationPromptText.h"

#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/SoftShadow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlane {

namespace {

// The job view's column: it draws the media frame's shadow, which reaches past the frame.
class JobColumn : public QWidget {
public:
    // The holder is watched as well as the frame: when the column widens, the centred holder moves
    // while the frame keeps its place inside it, so the frame itself gets no move event.
    void follow(GenerationMediaFrame* frame, QWidget* holder) {
        m_frame = frame;
        frame->installEventFilter(this);
        holder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // These events only schedule a repaint, which then reads the new geometry; returning false
        // lets the watched widget handle them as usual.
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                update();
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent* event) override {
        if (!m_frame || !m_frame->isVisibleTo(this) || m_frame->size().isEmpty()) return;
        // Inside the frame's opaque fill (a pulse of its notice) nothing of the shadow shows.
        const QRect box(m_frame->mapTo(this, QPoint(0, 0)), m_frame->size());
        // Inset by the corner radius, because the shadow shows through the cut corners. A 732 by
        // 378 frame gives an inner box of 692 by 338, and a repaint wholly inside it is skipped.
        const int corner = int(std::ceil(GenerationMediaFrame::radius));
        if (box.adjusted(corner, corner, -corner, -corner).contains(event->rect())) return;
        const qreal ratio = devicePixelRatioF();
        // The shadow is kept until the size or the pixel ratio changes; its colour and blur are
        // constants, so a theme change needs no new picture.
        if (m_shadow.isNull() || m_shadowSize != m_frame->size() ||
            !qFuzzyCompare(m_shadow.devicePixelRatio(), ratio)) {
            m_shadowSize = m_frame->size();
            m_shadow = softshadow::picture(QSizeF(m_shadowSize), GenerationMediaFrame::radius,
                                           GenerationMediaFrame::shadowBlur,
                                           GenerationMediaFrame::shadowColor(), ratio);
        }
        const int reach = softshadow::reach(GenerationMediaFrame::shadowBlur);
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawImage(box.topLeft() - QPoint(reach, reach), m_shadow);
    }

private:
    QPointer<GenerationMediaFrame> m_frame;
    QSize m_shadowSize;
    QImage m_shadow;
};

}  // namespace

GenerationJobView::GenerationJobView(FileDownloadService* downloads, QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("generation-job-view"));
    // The side and bottom padding belong to the column, so that the frame's shadow has room.
    auto* content = new JobColumn();
    content->setObjectName(QStringLiteral("generation-job-column"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 0, 36, 24);
    column->setSpacing(0);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(contentWidth);
    column->addWidget(inner, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(15);
    auto* bar = new QWidget(inner);
    bar->setFixedSize(4, 15);
    // Filling with the palette's window colour is what lets themeChanged recolour the bar.
    bar->setAutoFillBackground(true);
    bar->setObjectName(QStringLiteral("generation-prompt-bar"));
    heading->addWidget(bar);
    heading->addWidget(
        new KitText(QStringLiteral("提示词"), 13, QFont::Bold, &AppPalette::textPrimary, inner));
    heading->addStretch(1);
    layout->addLayout(heading);
    layout->addSpacing(20);
    m_prompt = new GenerationPromptText(inner);
    m_prompt->setObjectName(QStringLiteral("generation-job-prompt"));
    layout->addWidget(m_prompt);
    layout->addSpacing(24);
    m_frame = new GenerationMediaFrame(downloads, inner);
    inner->setMinimumWidth(0);
    layout->addWidget(m_frame);
    content->follow(m_frame, inner);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_scroll = new SmoothSingleChildScrollView(content, Qt::Vertical, QMargins(0, 32, 0, 0),
                                               nullptr, this);
    m_scroll->setObjectName(QStringLiteral("generation-job-scroll"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scroll);
    // Set before the call below, which reads it; that call gives the bar its first colour.
    m_bar = bar;
    themeChanged();
}

void GenerationJobView::themeChanged() {
    // The accent bar follows the theme.
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Window, AppPalette::of(this).accent);
    m_bar->setPalette(palette);
    update();
}

void GenerationJobView::setResult(const GenerationResult& result) {
    // Compared before m_result is overwritten. A repeated result with the same prompt, phase and
    // media keeps the reader's scroll position.
    const bool renew = !m_hasResult || result.prompt != m_result.prompt ||
                       result.phase != m_result.phase || result.mediaAsset != m_result.mediaAsset ||
                       result.mediaUrl != m_result.mediaUrl;
    m_result = result;
    m_hasResult = true;
    m_prompt->setText(result.prompt);
    m_frame->setResult(result);
    if (!renew) return;
    // A finished picture opens scrolled down, bringing the picture up under the header.
    const double offset =
        !result.isVideo && result.phase == GenerationPhase::completed && result.hasMedia()
            ? pictureOffset
            : 0;
    auto* next = new SmoothScrollController(offset, this);
    // The view gets the new controller before the old one is deleted, so it is not left with a
    // dangling one. On the first call the old one is null and the delete does nothing.
    SmoothScrollController* old = m_controller;
    m_scroll->setController(next);
    m_controller = next;
    delete old;
}

}  // namespace vorlane
