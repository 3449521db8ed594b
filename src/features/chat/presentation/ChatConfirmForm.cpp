/*
 * Builds a form from a JSON description, collects the answers and hands them to a callback. A new
 * description is parsed, seeded into two name-keyed lists, m_values for JSON values and m_texts
 * for typed text, and then turned into widgets. Switches, chips, check boxes and selects write to
 * m_values at once, while typing changes only m_texts until submit() merges it in. refresh()
 * brings the enabled state, the error lines and the button in line with the members, so it follows
 * each change of those. Both coroutines check a guard after waiting, before they touch the form
 * again.
 */
#include "features/chat/presentation/ChatConfirmForm.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"
#include "features/chat/presentation/CalendarDatePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/kit/KitWrapLayout.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/MessageBar.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vorlane {

namespace {

constexpr int kFormMaxWidth = 560;
constexpr int kFormInside = 16;
constexpr qreal kFormRadius = 6;
const QColor kFormErrorRed = QColor::fromRgba(0xFFE94B4B);
// Bounds of the date picker. pickDate() also moves the starting day into them.
const QDate kFirstDay(1970, 1, 1);
const QDate kLastDay(2100, 1, 1);

// Dynamic property that ties an input control to the name of its field; the options of one field
// share the same name.
const char* const kFieldName = "confirm-name";

QString fieldKey(const QString& name) { return QStringLiteral("confirm-field-") + name; }

// A required field gets a star: "Name" becomes "Name *". The error message in submit() uses the
// plain label instead.
QString caption(const ConfirmFormField& field) {
    return field.required() ? field.label() + QStringLiteral(" *") : field.label();
}

// The column of a field of options, named for the field, under its caption.
QVBoxLayout* captionedColumn(const ConfirmFormField& f, QWidget* box) {
    box->setObjectName(fieldKey(f.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KitText(caption(f), tokens::type::field, QFont::Normal,
                                  &AppPalette::textSecondary, box));
    return column;
}

// Reads a day from typed or seeded text. Each further format is tried only while there is no valid
// day yet, and a date-time gives its date as written, without conversion to local time. Text that
// fits none comes back as an invalid date, which pickDate() replaces with today.
QDate parseDay(const QString& text) {
    const QString t = text::trim(text);
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODateWithMs).date();
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate).date();
    return d;
}

}  // namespace

ChatConfirmForm::ChatConfirmForm(QWidget* parent)
    : Themed<QWidget>(parent), m_picker(std::make_shared<CalendarDatePicker>()) {
    setObjectName(QStringLiteral("chat-confirm-form"));
    setMaximumWidth(kFormMaxWidth);
    m_layout = new QVBoxLayout(this);
    // No margins here: the padding belongs to the content widget, because the line shown without a
    // schema has none.
    m_layout->setContentsMargins(0, 0, 0, 0);
}

ChatConfirmForm::~ChatConfirmForm() = default;

// Takes the description, the submitted state and the callback together. The same description keeps
// the widgets and whatever the user has entered, and only the state is shown anew; a different one
// starts over from its seed.
void ChatConfirmForm::setForm(QString confirmForm, bool functionSubmitted, SubmitFn onSubmit) {
    m_onSubmit = std::move(onSubmit);
    m_submitted = functionSubmitted;
    // m_configured lets the first call through even if its text equals the initial m_confirmForm;
    // without it such a form would never be built.
    if (!m_configured || confirmForm != m_confirmForm) {
        m_confirmForm = std::move(confirmForm);
        m_configured = true;
        configure();
    } else {
        refresh();
    }
}

void ChatConfirmForm::setDatePicker(std::shared_ptr<ConfirmDatePicker> picker) {
    // A pick already open keeps its own reference to the old picker. With a null picker,
    // activating a date field does nothing.
    m_picker = std::move(picker);
}

void ChatConfirmForm::configure() {
    // Ends the scope that pickDate() takes its guard from, so a day picked for the old form is not
    // written into a field of the new one that has the same name.
    m_description.end();
    m_texts.clear();
    m_values.clear();
    m_errors.clear();
    m_schemaError.clear();
    m_schema.reset();
    try {
        // A VorlaneError leaves m_schema empty. rebuild() then shows a single line instead of the
        // fields, submit() returns at once and paintEvent() draws no card.
        m_schema = ConfirmFormSchema::parse(m_confirmForm);
    } catch (const VorlaneError& e) {
        m_schemaError = e.message();
    }
    if (m_schema) {
        ConfirmFormSeed seed = seedConfirmForm(*m_schema);
        m_values = std::move(seed.values);
        m_texts = std::move(seed.texts);
    }
    // Comes after the seeding, because each field reads its starting value or text while it is
    // built. refresh() follows, since it works on the controls, labels and button made here.
    rebuild();
    refresh();
}

// Keeps the first field of each name, as values, texts and error lines are all found by name:
// fields a, b, a give a, b. The pointers lead into m_schema, so they must not be kept past the
// next configure().
std::vector<const ConfirmFormField*> ChatConfirmForm::uniqueFields() const {
    std::vector<const ConfirmFormField*> out;
    if (!m_schema) return out;
    QSet<QString> seen;
    for (const auto& f : m_schema->fields()) {
        if (seen.contains(f.name())) continue;
        seen.insert(f.name());
        out.push_back(&f);
    }
    return out;
}

void ChatConfirmForm::rebuild() {
    if (m_content) {
        // The old widgets may be in the middle of their own signal: let them go later.
        m_content->hide();
        // Taking the parent away also takes the widget out of m_layout, so the old and the new
        // content never share the space.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // These still refer to the old widgets. The syncers hold plain pointers to them, so they must
    // go before those widgets are deleted.
    m_controls.clear();
    m_errorLabels.clear();
    m_lineFields.clear();
    m_syncers.clear();
    m_submitButton = nullptr;

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    m_layout->addWidget(m_content);
    if (!m_schema) {
        column->setContentsMargins(0, 0, 0, 0);
        auto* line = new KitText(QStringLiteral("确认表单暂时无法显示"), tokens::type::caption,
                                 QFont::Normal, &AppPalette::textMuted, m_content);
        line->setObjectName(QStringLiteral("chat-confirm-unavailable"));
        column->addWidget(line);
        update();
        return;
    }
    column->setContentsMargins(kFormInside, kFormInside, kFormInside, kFormInside);
    column->setSpacing(0);
    column->addWidget(new KitText(QStringLiteral("请确认以下信息"), 15, QFont::Medium,
                                  &AppPalette::textPrimary, m_content));
    column->addSpacing(14);
    for (const ConfirmFormField* f : uniqueFields()) {
        column->addWidget(field(*f, m_content));
        column->addSpacing(12);
    }
    m_submitButton = new KitButton(KitButton::Variant::filled, QString(), m_content);
    m_submitButton->setObjectName(QStringLiteral("chat-confirm-submit"));
    m_submitButton->setIconSize(QSize(17, 17));
    m_submitButton->setMinimumHeight(tokens::size::compactHeight + 4);
    m_submitButton->setPadding(tokens::space::l);
    connect(m_submitButton, &QAbstractButton::clicked, this, [this] { spawn(submit()); });
    column->addWidget(m_submitButton, 0, Qt::AlignRight);
    update();
}

// The first matching kind wins, and whatever is left becomes a text field, which tells text areas,
// numbers and dates apart itself.
QWidget* ChatConfirmForm::field(const ConfirmFormField& f, QWidget* parent) {
    if (f.isSwitch()) return switchField(f, parent);
    if (f.isRadio()) return radioField(f, parent);
    if (f.isCheckbox()) return checkboxField(f, parent);
    if (f.isSelect()) return selectField(f, parent);
    return textField(f, parent);
}

QWidget* ChatConfirmForm::switchField(const ConfirmFormField& f, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(fieldKey(f.name()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title =
        new KitText(caption(f), tokens::type::body, QFont::Normal, &AppPalette::textPrimary, row);
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    auto* control = new KitSwitch(row);
    control->setProperty(kFieldName, f.name());
    layout->addWidget(control);
    const QString name = f.name();
    // Shows the stored value without storing it again: the blocker keeps setChecked() from
    // emitting toggled. A name without a value shows as off.
    const auto sync = [this, control, name] {
        const auto* v = valueSlot(name);
        const QSignalBlocker block(control);
        control->setChecked(v && json::isTrue(v));
    };
    sync();
    m_syncers.insert(name, sync);
    connect(control, &QAbstractButton::toggled, this,
            [this, name](bool on) { setValue(name, on); });
    m_controls.append(control);
    return row;
}

// Makes the hidden error line of a field and registers it under the field's name. refresh() fills
// and shows it when m_errors has an entry for that name, and hides it again otherwise.
KitText* ChatConfirmForm::errorText(const QString& name, QWidget* parent) {
    auto* error = new KitText(QString(), 11, QFont::Normal, &AppPalette::textPrimary, parent);
    error->setFixedColor(kFormErrorRed);
    error->setObjectName(QStringLiteral("confirm-error-") + name);
    error->setWordWrap(true);
    error->setContentsMargins(0, 4, 0, 0);
    error->hide();
    m_errorLabels.insert(name, error);
    return error;
}

QWidget* ChatConfirmForm::radioField(const ConfirmFormField& f, QWidget* parent) {
    auto* box = new QWidget(parent);
    QVBoxLayout* column = captionedColumn(f, box);
    column->addSpacing(6);
    auto* chips = new QWidget(box);
    auto* wrap = new KitWrapLayout(12, 4, chips);
    QList<KitChoiceChip*> list;
    const QString name = f.name();
    for (int i = 0; i < f.options().size(); ++i) {
        auto* chip = new KitChoiceChip(f.options()[i].label, chips);
        chip->setObjectName(QStringLiteral("confirm-option-%1-%2").arg(name).arg(i));
        chip->setProperty(kFieldName, name);
        wrap->addWidget(chip);
        list.append(chip);
        m_controls.append(chip);
    }
    column->addWidget(chips);
    column->addWidget(errorText(name, box));
    const QList<ConfirmFormOption> options = f.options();
    // Checks the chips whose option equals the stored value, so a new choice also unchecks the old
    // one. The comparison converts nothing: the string "1" does not match the number 1.
    const auto sync = [this, list, options, name] {
        const auto* v = valueSlot(name);
        for (int i = 0; i < list.size(); ++i) {
            const QSignalBlocker block(list[i]);
            list[i]->setChecked(v && *v == options[i].value);
            list[i]->updateGeometry();
        }
    };
    sync();
    m_syncers.insert(name, sync);
    for (int i = 0; i < list.size(); ++i) {
        // Listens to clicked, which setChecked() does not emit. With A chosen, a click on B stores
        // B and the syncer unchecks A; a second click on B arrives with on false, so B stays
        // stored and the syncer checks it again.
        connect(list[i], &QAbstractButton::clicked, this, [this, name, options, i](bool on) {
            // Unselecting a chip does nothing: the chips follow the value.
            if (on) setValue(name, options[i].value);
            if (const auto s = m_syncers.value(name)) s();
        });
    }
    return box;
}

QWidget* ChatConfirmForm::checkboxField(const ConfirmFormField& f, QWidget* parent) {
    auto* box = new QWidget(parent);
    QVBoxLayout* column = captionedColumn(f, box);
    QList<KitCheckBox*> list;
    const QString name = f.name();
    for (int i = 0; i < f.options().size(); ++i) {
        auto* row = new QWidget(box);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* check = new KitCheckBox(row);
        check->setObjectName(QStringLiteral("confirm-option-%1-%2").arg(name).arg(i));
        check->setProperty(kFieldName, name);
        check->setAccessibleName(f.options()[i].label);
        layout->addWidget(check);
        auto* title = new KitText(f.options()[i].label, tokens::type::body, QFont::Normal,
                                  &AppPalette::textPrimary, row);
        title->setWordWrap(true);
        // Links the title to its box for eventFilter(), which would otherwise not know what to
        // tick.
        title->setProperty("confirm-check", QVariant::fromValue<QObject*>(check));
        title->installEventFilter(this);
        layout->addWidget(title, 1);
        column->addWidget(row);
        list.append(check);
        m_controls.append(check);
    }
    column->addWidget(errorText(name, box));
    const QList<ConfirmFormOption> options = f.options();
    // The value of this field is an array of the chosen options. A missing value, or one that is
    // not an array, leaves the boxes clear.
    const auto sync = [this, list, options, name] {
        const auto* v = valueSlot(name);
        const auto* chosen = v ? v->if_array() : nullptr;
        for (int i = 0; i < list.size(); ++i) {
            const QSignalBlocker block(list[i]);
            list[i]->setChecked(chosen && std::find(chosen->begin(), chosen->end(),
                                                    options[i].value) != chosen->end());
        }
    };
    sync();
    m_syncers.insert(name, sync);
    for (int i = 0; i < list.size(); ++i) {
        // Changes a copy of the array and stores it back whole. The order is that of ticking: c
        // and then a gives [c, a], and clearing c leaves [a]. A stored value that is not an array
        // is replaced by a new one.
        connect(list[i], &QAbstractButton::toggled, this, [this, name, options, i](bool on) {
            const auto* v = valueSlot(name);
            boost::json::array copy = v && v->is_array() ? v->get_array() : boost::json::array();
            const auto& option = options[i].value;
            if (on) {
                copy.push_back(option);
            } else if (auto it = std::find(copy.begin(), copy.end(), option); it != copy.end()) {
                copy.erase(it);
            }
            setValue(name, std::move(copy));
        });
    }
    return box;
}

QWidget* ChatConfirmForm::selectField(const ConfirmFormField& f, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new KitText(caption(f), tokens::type::field, QFont::Normal,
                                  &AppPalette::textSecondary, box));
    auto* select = new KitSelect(box);
    select->setObjectName(fieldKey(f.name()));
    select->setProperty(kFieldName, f.name());
    select->setRadius(kFormRadius);
    select->setHint(f.placeholder());
    QStringList entries;
    for (const auto& o : f.options()) entries.append(o.label);
    select->setEntries(entries);
    column->addWidget(select);
    auto* error = errorText(f.name(), box);
    column->setSpacing(0);
    // Position 1 is between the caption and the select. With the general spacing back at 0, the 6
    // px stand only there and the error line sits directly under the select.
    column->insertSpacing(1, 6);
    column->addWidget(error);
    const QString name = f.name();
    const QList<ConfirmFormOption> options = f.options();
    const auto sync = [this, select, options, name] {
        const auto* v = valueSlot(name);
        // Stays -1, no entry selected, when there is no value or no option equals it. If several
        // options have the same value, the first is taken.
        int index = -1;
        for (int i = 0; v && i < options.size(); ++i) {
            if (options[i].value == *v) {
                index = i;
                break;
            }
        }
        select->setCurrentIndex(index);
    };
    sync();
    m_syncers.insert(name, sync);
    // value(i) gives a default option for an index outside the list instead of reading past its
    // end.
    connect(select, &KitSelect::activated, this,
            [this, name, options](int i) { setValue(name, options.value(i).value); });
    m_controls.append(select);
    return box;
}

QWidget* ChatConfirmForm::textField(const ConfirmFormField& f, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KitText(caption(f), tokens::type::field, QFont::Normal,
                                  &AppPalette::textSecondary, box));
    column->addSpacing(6);
    const QString name = f.name();
    // Put into the control before its signal is connected, so filling in the seeded text does not
    // count as an edit.
    const QString start = fieldText(name);
    if (f.isTextArea()) {
        auto* area = new KitTextArea(4, box);
        area->setObjectName(fieldKey(name));
        area->setProperty(kFieldName, name);
        area->setRadius(kFormRadius);
        area->setPlaceholderText(f.placeholder());
        area->setPlainText(start);
        connect(area, &QPlainTextEdit::textChanged, this,
                [this, area, name] { setText(name, area->toPlainText()); });
        column->addWidget(area);
        m_controls.append(area);
    } else {
        auto* line = new KitTextField(f.placeholder(), false, box);
        line->setObjectName(fieldKey(name));
        line->setProperty(kFieldName, name);
        line->setRadius(kFormRadius);
        line->setText(start);
        // Shows a long text from its beginning; setText() leaves the cursor at the end.
        line->setCursorPosition(0);
        if (f.isNumber()) line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        if (f.isDate()) {
            line->setActivatable(true);
            line->addAction(KitGlyph::icon(KitGlyph::calendar, 18, AppPalette::of(this).iconMuted),
                            QLineEdit::TrailingPosition);
            connect(line, &KitTextField::activated, this, [this, name] {
                // Tested at the time of the tap, since the form can be submitted long after the
                // field was built.
                if (!m_submitted) spawn(pickDate(name));
            });
        }
        connect(line, &QLineEdit::textChanged, this,
                [this, name](const QString& t) { setText(name, t); });
        column->addWidget(line);
        m_lineFields.insert(name, line);
        m_controls.append(line);
    }
    column->addWidget(errorText(name, box));
    return box;
}

// Watches the titles of the check boxes. An object without the property yields a null box and is
// passed over, a disabled box is left alone, and the event still goes on to the title itself.
bool ChatConfirmForm::eventFilter(QObject* watched, QEvent* event) {
    // A tap on a check box's title ticks it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* check =
            qobject_cast<KitCheckBox*>(watched->property("confirm-check").value<QObject*>());
        if (check && check->isEnabled()) check->click();
    }
    return QWidget::eventFilter(watched, event);
}

// Lets the user pick a day for a date field and stores it as ISO text in both lists. The name is
// taken by value, because the coroutine outlives the call that started it.
QCoro::Task<> ChatConfirmForm::pickDate(QString name) {
    // A reference of its own keeps the picker alive during the wait, even if setDatePicker()
    // replaces it meanwhile.
    auto picker = m_picker;
    if (!picker) co_return;
    QDate start = parseDay(fieldText(name));
    if (!start.isValid()) start = QDate::currentDate();
    // The picker starts inside its own range: 1950-05-01 becomes 1970-01-01. The day has to be
    // valid here, hence the fallback to today before it.
    start = std::clamp(start, kFirstDay, kLastDay);
    auto guard = m_description.guard();
    const std::optional<QDate> picked = co_await picker->pick(this, start, kFirstDay, kLastDay);
    // A cancelled pick leaves the field as it was.
    if (!guard || !picked) co_return;
    const QString text = picked->toString(Qt::ISODate);
    if (auto line = m_lineFields.value(name)) {
        line->setText(text);
        line->deselect();
    }
    // Stored directly as well, so it does not depend on the line still being there or on its text
    // having changed.
    setText(name, text);
    setValue(name, json::fromQString(text));
}

// Finds the value stored under a name, or null if there is none. The pointer leads into m_values,
// so do not use it after setValue() has added an entry.
boost::json::value* ChatConfirmForm::valueSlot(const QString& name) {
    for (auto& [key, v] : m_values) {
        if (key == name) return &v;
    }
    return nullptr;
}

void ChatConfirmForm::setValue(const QString& name, boost::json::value value) {
    if (auto* slot = valueSlot(name)) {
        *slot = std::move(value);
    } else {
        m_values.emplace_back(name, std::move(value));
    }
}

// Changes only entries that the seed has made; an unknown name is ignored. fieldValue() relies on
// this, because it takes the presence of an entry to mean that the text is the answer.
void ChatConfirmForm::setText(const QString& name, const QString& text) {
    for (auto& [key, t] : m_texts) {
        if (key == name) {
            t = text;
            return;
        }
    }
}

QString ChatConfirmForm::fieldText(const QString& name) const {
    for (const auto& [key, t] : m_texts) {
        if (key == name) return t;
    }
    return {};
}

static bool hasFormText(const std::vector<std::pair<QString, QString>>& texts,
                        const QString& name) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == name; });
}

// Gives the current answer of a field. Text goes before m_values because typing does not update
// m_values, which may still hold an older answer: with " Bob " typed the result is "Bob". Numbers
// are converted from the trimmed text, and a field found in neither list gives JSON null.
boost::json::value ChatConfirmForm::fieldValue(const ConfirmFormField& f) const {
    if (f.isNumber()) return confirmFormNumber(text::trim(fieldText(f.name())));
    if (hasFormText(m_texts, f.name())) return json::fromQString(text::trim(fieldText(f.name())));
    for (const auto& [key, v] : m_values) {
        if (key == f.name()) return v;
    }
    return nullptr;
}

// Reads m_values alone, so typed text is included only after submit() has copied it there.
boost::json::object ChatConfirmForm::values() const {
    boost::json::object out;
    for (const auto& [key, v] : m_values) out[json::fromQString(key)] = v;
    return out;
}

// Validates the form, sends it and shows the outcome. It does not mark the form as submitted
// itself: m_submitted changes only through setForm().
QCoro::Task<> ChatConfirmForm::submit() {
    if (m_submitting || m_submitted || !m_schema) co_return;
    m_errors.clear();
    // Goes through all the fields instead of stopping at the first gap, so the missing answers are
    // marked together. Emptiness is tested before the value is moved into m_values.
    for (const ConfirmFormField* f : uniqueFields()) {
        boost::json::value v = fieldValue(*f);
        const bool empty = isEmptyFormValue(v);
        setValue(f->name(), std::move(v));
        if (f->required() && empty)
            m_errors.insert(f->name(), QStringLiteral("请填写") + f->label());
    }
    if (!m_errors.isEmpty()) {
        refresh();
        co_return;
    }
    // Set before the wait, so a second click meanwhile returns at the top.
    m_submitting = true;
    refresh();
    // Taken from m_session and not from m_description: a new form arriving during the wait must
    // not stop the lines below from clearing m_submitting.
    auto guard = m_session.guard();
    // A copy, because setForm() can replace m_onSubmit while the old callback is still running.
    const SubmitFn onSubmit = m_onSubmit;
    bool failed = false;
    try {
        if (!onSubmit) throw StateException(QStringLiteral("no submit callback"));
        co_await onSubmit(values());
    } catch (...) {
        failed = true;
    }
    // A form that is gone must not be touched, so this precedes the member writes and the message,
    // for success and failure alike.
    if (!guard) co_return;
    m_submitting = false;
    refresh();
    if (failed) {
        MessageBar::show(this, QStringLiteral("提交失败，请稍后重试"), std::chrono::seconds(4),
                         MessageBar::Mode::queue);
    }
}

void ChatConfirmForm::refresh() {
    const bool editable = !m_submitted;
    for (const auto& c : std::as_const(m_controls)) {
        // Entries can be null, so they are tested before use. Only a submitted form locks its
        // fields; a running submission leaves them as they are.
        if (c) c->setEnabled(editable);
    }
    for (auto it = m_errorLabels.cbegin(); it != m_errorLabels.cend(); ++it) {
        if (!it.value()) continue;
        const QString error = m_errors.value(it.key());
        it.value()->setText(error);
        it.value()->setVisible(!error.isEmpty());
    }
    if (m_submitButton) {
        m_submitButton->setText(m_submitted ? QStringLiteral("已提交")
                                            : QStringLiteral("确认提交"));
        m_submitButton->setIcon(
            KitGlyph::icon(m_submitted ? KitGlyph::checkCircle : KitGlyph::check, 17));
        if (m_submitButton->isBusy() != m_submitting) m_submitButton->setBusy(m_submitting);
        // Left alone during a submission, so that enabling the button does not interfere with its
        // busy state.
        if (!m_submitting) m_submitButton->setEnabled(!m_submitted);
        m_submitButton->updateGeometry();
    }
}

// The calendar icon is drawn in a palette colour and does not follow the theme by itself, so it is
// made again. Only date lines are activatable, which is how they are told from other lines here.
void ChatConfirmForm::themeChanged() {
    const QIcon calendar = KitGlyph::icon(KitGlyph::calendar, 18, AppPalette::of(this).iconMuted);
    for (const auto& line : std::as_const(m_lineFields)) {
        if (!line || !line->isActivatable()) continue;
        for (QAction* action : line->actions()) action->setIcon(calendar);
    }
    update();
}

void ChatConfirmForm::paintEvent(QPaintEvent*) {
    if (!m_schema) return;
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFormRadius, kFormRadius);
    painter.fillPath(shape, p.surface);
    painter.strokePath(shape, QPen(p.divider, 1));
}

}  // namespace vorlane
