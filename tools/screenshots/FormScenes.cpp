// The confirmation form of an answer: editable with every kind of control, with errors,
// submitting, submitted and unusable; keyboard focus, hover and press on its controls.
#include "Shots.h"
#include "core/async/TimerSource.h"
#include "features/chat/presentation/ChatConfirmForm.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitTextField.h"

#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using namespace shots;

namespace {

// Drives a confirmation form built from JSON rules through its states and saves a picture of each.
// The rule text goes through shoot(), which opens a fresh Scene for each block, so no answer or
// focus carries over to the next. Inside a block the order counts, because each picture shows what
// the earlier steps left behind. The first block runs on every call, the other two in a full run.
const char* const kForm =
    "{\"rules\":["
    "{\"type\":\"input\",\"field\":\"title\",\"title\":\"报告标题\",\"required\":true,"
    "\"props\":{\"placeholder\":\"请输入标题\"}},"
    "{\"type\":\"select\",\"field\":\"format\",\"title\":\"导出格式\",\"required\":true,"
    "\"props\":{\"placeholder\":\"请选择\"},\"options\":[{\"label\":\"Word & "
    "PDF\",\"value\":\"both\"},"
    "{\"label\":\"Excel\",\"value\":\"xlsx\"}]},"
    "{\"type\":\"radio\",\"field\":\"range\",\"title\":\"统计范围\",\"required\":true,"
    "\"options\":[\"本周\",\"本月\",\"本季度\",\"全年\"]},"
    "{\"type\":\"checkbox\",\"field\":\"parts\",\"title\":\"包含内容\",\"required\":true,"
    "\"options\":[{\"label\":\"销售额\",\"value\":1},{\"label\":\"利润 & 成本\",\"value\":2}]},"
    "{\"type\":\"switch\",\"field\":\"notify\",\"title\":\"完成后通知我\",\"value\":true},"
    "{\"type\":\"input-number\",\"field\":\"count\",\"title\":\"份数\",\"value\":2},"
    "{\"type\":\"date-picker\",\"field\":\"day\",\"title\":\"截止日期\",\"required\":true},"
    "{\"type\":\"input\",\"field\":\"note\",\"title\":\"备注\",\"props\":{\"type\":\"textarea\","
    "\"placeholder\":\"可选\"},\"value\":\"第一行\\n第二行\"}]}";

// The window owns the form as its child, so the plain pointer stays good while the Scene lives and
// needs no delete.
struct Scene {
    HostWindow window;
    ChatConfirmForm* form;
    explicit Scene(QSize size) : window(size) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        form = new ChatConfirmForm(&window);
        layout->addWidget(form);
        // The stretch takes the spare height, which keeps the form at the top at its own height.
        layout->addStretch();
    }
};

// The submission waits an hour before it yields an empty result, so the form is still submitting
// when the picture is taken. The lambda captures nothing, so the suspended coroutine depends on no
// closure state.
ChatConfirmForm::SubmitFn never() {
    return [](boost::json::object) -> QCoro::Task<ChatFunctionResult> {
        co_await TimerSource::current().delay(std::chrono::hours(1));
        co_return ChatFunctionResult{};
    };
}

void shoot(const SceneEnv& env, QSize size, const QString& tag) {
    const QString s = tag + env.theme;
    const QString text = QString::fromUtf8(kForm);
    {
        Scene scene(size);
        scene.form->setForm(text, false, {});
        scene.window.show();
        save(scene.window, QStringLiteral("form-editable-") + s);
        auto* title = child<KitTextField>(scene.window, "confirm-field-title");
        if (title) {
            tabTo(scene.window, title);
            save(scene.window, QStringLiteral("form-focus-") + s, 150);
        }
        if (auto* chip = child<KitChoiceChip>(scene.window, "confirm-option-range-1")) {
            hover(chip, true);
            save(scene.window, QStringLiteral("form-hover-chip-") + s, 150);
            // Ended here so that the chip's hover does not show in the next picture.
            hover(chip, false);
        }
        if (auto* submit = child<KitButton>(scene.window, "chat-confirm-submit")) {
            sendMouse(submit, QEvent::MouseButtonPress, QRectF(submit->rect()).center());
            save(scene.window, QStringLiteral("form-pressed-submit-") + s, 90);
            sendMouse(submit, QEvent::MouseButtonRelease, QPointF(-5, -5));
        }
        // The release outside cancelled the click; now a real one, with everything empty.
        click(scene.window, "chat-confirm-submit");
        // Title, format, range, parts and day are required and have no value; notify, count and
        // note start with one.
        save(scene.window, QStringLiteral("form-errors-") + s);
    }
    if (!env.full) return;
    {
        Scene scene(size);
        scene.form->setForm(text, false, never());
        scene.window.show();
        // The five required fields are filled before submit is clicked, as a missing answer would
        // lead back to the errors above.
        if (auto* title = child<KitTextField>(scene.window, "confirm-field-title"))
            title->setText(QStringLiteral("第三季度销售报告"));
        if (auto* day = child<KitTextField>(scene.window, "confirm-field-day"))
            day->setText(QStringLiteral("2024-09-30"));
        if (auto* format = child<KitSelect>(scene.window, "confirm-field-format")) {
            format->openMenu();
            if (format->menu()) format->menu()->items().value(0)->click();
        }
        click(scene.window, "confirm-option-range-2");
        click(scene.window, "confirm-option-parts-0");
        click(scene.window, "chat-confirm-submit");
        save(scene.window, QStringLiteral("form-submitting-") + s, 200);
        // The same form is set again while its submission is pending; the true flag brings the
        // submitted state without a result from never().
        scene.form->setForm(text, true, never());
        save(scene.window, QStringLiteral("form-submitted-") + s);
    }
    {
        Scene scene(size);
        scene.form->setForm(QStringLiteral("{\"rules\":[]}"), false, {});
        scene.window.show();
        save(scene.window, QStringLiteral("form-unusable-") + s);
    }
}

// A full run repeats the scenes 800 px wide; the tag keeps the names apart, as in
// form-editable-800w- followed by the theme.
const SceneGroup group("forms", [](const SceneEnv& env) {
    shoot(env, env.windowSize, QString());
    if (env.full) shoot(env, QSize(800, env.windowSize.height()), QStringLiteral("800w-"));
});

}  // namespace
