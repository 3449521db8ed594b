/*
 * Drives the chat confirm form from raw JSON text to the values it hands to a submit callback,
 * working real child widgets found by object name. Test rows or constants supply the form text,
 * setForm builds or keeps the controls, and clicks, key presses or direct submit calls then push
 * values into a recording probe. Probes and fake pickers can hold their answer behind an event, so
 * a test can look at, replace or delete the form while a task is waiting. Results are compared as
 * encoded JSON text, which makes key order and the difference between 1 and "1" count.
 */
#include "core/async/AsyncEvent.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "features/chat/domain/ConfirmFormSchema.h"
#include "features/chat/presentation/ChatConfirmForm.h"
#include "features/chat/presentation/ConfirmDatePicker.h"
#include "support/ManualFrameClock.h"
#include "support/TestUtil.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/MessageBar.h"

#include <QAction>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using namespace vorlane;

namespace {

// A bare list with one filled text field, the smallest form that can be submitted untouched: it
// sends {"a":"x"}.
const char* const kBasic = "[{\"type\":\"input\",\"field\":\"a\",\"title\":\"A\",\"value\":\"x\"}]";
// Eight fields covering the control kinds, wrapped in "rules". The options come in three shapes:
// plain strings, label/value pairs and id/name pairs. The date alone has a starting value, so the
// other controls begin empty or off.
const char* const kAll =
    "{\"rules\":["
    "{\"type\":\"switch\",\"field\":\"on\",\"title\":\"On\"},"
    "{\"type\":\"radio\",\"field\":\"r\",\"title\":\"R\",\"options\":[\"a\",\"b\"]},"
    "{\"type\":\"checkbox\",\"field\":\"c\",\"title\":\"C\",\"options\":[{\"label\":\"One\","
    "\"value\":1},{\"label\":\"Two\",\"value\":2}]},"
    "{\"type\":\"select\",\"field\":\"s\",\"title\":\"S\",\"options\":[{\"id\":7,\"name\":"
    "\"Seven\"},{\"id\":8,\"name\":\"Eight\"}]},"
    "{\"type\":\"input\",\"field\":\"t\",\"title\":\"T\",\"props\":{\"placeholder\":\"hint\"}},"
    "{\"type\":\"input\",\"field\":\"area\",\"title\":\"Area\",\"props\":{\"type\":\"textarea\"}},"
    "{\"type\":\"input-number\",\"field\":\"n\",\"title\":\"N\"},"
    "{\"type\":\"date-picker\",\"field\":\"d\",\"title\":\"D\",\"value\":\"2023-02-03\"}]}";

QString q(const char* s) { return QString::fromUtf8(s); }

// JSON text encoded once more as a JSON string.
QString encoded(const QString& text, int times) {
    // With times = 0 the text comes back unchanged; each pass adds one layer of quotes and
    // escapes, so {"a":1} becomes "{\"a\":1}" after one pass.
    QString t = text;
    for (int i = 0; i < times; ++i)
        t = QString::fromStdString(json::encode(boost::json::value(json::fromQString(t))));
    return t;
}

// The result is dereferenced without a check, so pass well-formed JSON. That holds for the
// expected values written in the rows.
boost::json::value parsed(const QString& text) { return *json::tryParse(text.toStdString()); }

// Records the values handed to it; completes when its gate opens (at once without one), failing
// when told to.
struct SubmitProbe {
    // A call is recorded before the gate and before the failure, so the count includes submits
    // still waiting and submits that end in an error.
    QList<boost::json::object> calls;
    std::shared_ptr<AsyncEvent> gate;
    bool fail = false;

    ChatConfirmForm::SubmitFn fn() {
        // The callback keeps a plain pointer to the probe, so the probe has to outlive any submit
        // that is still waiting on it.
        return [this](boost::json::object values) -> QCoro::Task<ChatFunctionResult> {
            calls.append(values);
            // The local copy shares ownership of the event, which keeps it alive during the wait
            // even if the test puts another gate in the member.
            auto g = gate;
            if (g) co_await g->wait();
            // The flag is read after the wait, so what counts is its value when the gate opens,
            // not when the submit began.
            if (fail) throw ApiException(QStringLiteral("refused"));
            co_return ChatFunctionResult{QStringLiteral("ok"), QString()};
        };
    }
};

// A date picker that records its requests and answers from a script.
struct FakeDatePicker : ConfirmDatePicker {
    struct Request {
        QDate start, first, last;
    };
    QList<Request> requests;
    // An empty answer stands for a cancelled picker.
    std::optional<QDate> answer;
    std::shared_ptr<AsyncEvent> gate;

    QCoro::Task<std::optional<QDate>> pick(QWidget*, QDate start, QDate first,
                                           QDate last) override {
        // Recorded before any wait, so a test can count the opened pickers while the pick is still
        // pending.
        requests.append({start, first, last});
        auto g = gate;
        // Gate and answer are both fixed at the moment of the request. A test can then script the
        // next pick without changing the one already waiting.
        auto a = answer;
        if (g) co_await g->wait();
        co_return a;
    }
};

// Searches all descendants by type and object name and gives null when nothing matches. Tests use
// that null to prove a control is absent, so a mistyped name would make such a check pass.
template <class W>
W* child(QWidget& root, const QString& name) {
    return root.findChild<W*>(name);
}

}  // namespace

class TestChatConfirmForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each slot as a test, except that a slot ending in _data fills the rows for the
    // slot of the same name, which then runs once per row.
    void schemaCases_data();
    void schemaCases();
    void fieldTypes_data();
    void fieldTypes();
    void controlsPerType();
    void submitSuccess();
    void submitFailureKeepsValues();
    void destroyedDuringSubmit();
    void sameTextKeepsState();
    void differentTextStartsAgain();
    void submittedFlagKeepsValues();
    void datePicker_data();
    void datePicker();
    void datePickerCancelAndDestroyed();
    void dateIconFollowsTheme();
};

// Each row pairs a form text with one of three outcomes: a schema error, a refused submit with
// field messages, or the exact values sent. An empty schemaError means the text must parse.
void TestChatConfirmForm::schemaCases_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("schemaError");  // "*": the JSON reader's own message
    QTest::addColumn<QString>("submitted");    // the values sent, "" when nothing is sent
    QTest::addColumn<QString>("errors");       // field name -> message, as JSON

    const QString basic = q(kBasic);
    const QString basicValues = QStringLiteral("{\"a\":\"x\"}");
    const QString inner = q("{\"type\":\"input\",\"field\":\"a\",\"title\":\"A\",\"value\":\"x\"}");
    QTest::newRow("list") << basic << "" << basicValues << "{}";
    QTest::newRow("rules") << "{\"rules\":[" + inner + "]}"
                           << "" << basicValues << "{}";
    QTest::newRow("rule") << "{\"rule\":[" + inner + "]}"
                          << "" << basicValues << "{}";
    QTest::newRow("data") << "{\"data\":[" + inner + "]}"
                          << "" << basicValues << "{}";
    // An object under "rules" does not end the search when a list follows under "data". The later
    // row with the same object and no "data" gets the format error instead.
    QTest::newRow("rules not a list falls to data") << "{\"rules\":{},\"data\":[" + inner + "]}"
                                                    << "" << basicValues << "{}";
    // The row names count the original encoding as the first. One or two extra layers are
    // unwrapped here; the row with three extra layers is refused as badly formatted.
    QTest::newRow("encoded twice") << encoded(basic, 1) << "" << basicValues << "{}";
    QTest::newRow("encoded three times") << encoded(basic, 2) << "" << basicValues << "{}";
    QTest::newRow("encoded four times") << encoded(basic, 3) << "确认表单格式无效"
                                        << ""
                                        << "{}";
    // An empty list is a valid shape with nothing to fill in, so it has its own message, different
    // from the one for a wrong shape.
    QTest::newRow("no fields") << "{\"rules\":[]}"
                               << "确认表单没有可填写字段"
                               << ""
                               << "{}";
    QTest::newRow("rules object") << "{\"rules\":{}}"
                                  << "确认表单格式无效"
                                  << ""
                                  << "{}";
    QTest::newRow("a number") << "5"
                              << "确认表单格式无效"
                              << ""
                              << "{}";
    QTest::newRow("not json") << "{rules"
                              << "*"
                              << ""
                              << "{}";
    // A row is a layout and yields no field even though it has a name, so the result is the same
    // as for an empty list.
    QTest::newRow("only layouts") << "[{\"type\":\"row\",\"name\":\"r\"}]"
                                  << "确认表单没有可填写字段"
                                  << ""
                                  << "{}";
    // 1 << 20 is 1,048,576 spaces, so together with the rule the text is longer than a mebibyte.
    // The comma with nothing after it is not plain JSON either, yet the fixed format message is
    // expected and not the reader's own, which ties this refusal to the length.
    QTest::newRow("over a mebibyte") << "[" + inner + "," + QString(1 << 20, u' ') + "]"
                                     << "确认表单格式无效"
                                     << ""
                                     << "{}";
    // Children are lifted into the flat field list. Neither has a type, so both are text fields: a
    // missing value becomes "" and the number 1 becomes the text "1".
    QTest::newRow("row with children")
        << q("[{\"type\":\"row\",\"name\":\"r\",\"children\":[{\"field\":\"x\"},"
             "{\"name\":\"y\",\"value\":1}]}]")
        << ""
        << "{\"x\":\"\",\"y\":\"1\"}"
        << "{}";
    // A rule without a name gives no field of its own, but its children still count. The name " z
    // " is trimmed to "z", and the list entries 7 and "s" are skipped because they are not
    // objects.
    QTest::newRow("unnamed rule, children count")
        << q("[{\"type\":\"input\",\"children\":[{\"field\":\" z \",\"value\":\"v\"}]},7,\"s\"]")
        << ""
        << "{\"z\":\"v\"}"
        << "{}";
    // A whole number has to stay an integer: the values are compared as text, so 12 sent as a
    // floating-point number could be written differently and fail.
    QTest::newRow("number integer")
        << q("[{\"type\":\"input\",\"field\":\"n\",\"props\":{\"type\":\"number\"},\"value\":12}]")
        << ""
        << "{\"n\":12}"
        << "{}";
    QTest::newRow("number decimal")
        << q("[{\"type\":\"input-number\",\"field\":\"n\",\"value\":\"1.5\"}]") << ""
        << "{\"n\":1.5}"
        << "{}";
    // Text that is not a number is not refused. It is trimmed and sent as a string, " abc "
    // becoming "abc".
    QTest::newRow("number text")
        << q("[{\"type\":\"inputNumber\",\"field\":\"n\",\"value\":\" abc \"}]") << ""
        << "{\"n\":\"abc\"}"
        << "{}";
    // An empty number field sends null, while an empty text field sends "".
    QTest::newRow("number empty") << q("[{\"type\":\"input-number\",\"field\":\"n\"}]") << ""
                                  << "{\"n\":null}"
                                  << "{}";
    // One missing required field stops the whole submit, so nothing is sent. The message is a
    // fixed prefix followed by the field's title.
    QTest::newRow("number empty required")
        << q("[{\"type\":\"input-number\",\"field\":\"n\",\"title\":\"数量\",\"required\":true}]")
        << ""
        << ""
        << "{\"n\":\"请填写数量\"}";
    // The value is above 18446744073709551615, the largest unsigned 64-bit integer, so it goes out
    // as a floating-point number. The nearest double to 99999999999999999999 is 1E20.
    QTest::newRow("number beyond 64 bits")
        << q("[{\"type\":\"input-number\",\"field\":\"n\",\"value\":\"99999999999999999999\"}]")
        << ""
        << "{\"n\":1E20}"
        << "{}";
    QTest::newRow("string options submit strings")
        << q("[{\"type\":\"radio\",\"field\":\"r\",\"options\":[\"a\",\"b\"],\"value\":\"b\"}]")
        << ""
        << "{\"r\":\"b\"}"
        << "{}";
    // "required" inside an entry of the "validate" list counts like the flag on the rule itself.
    // An empty selection fails it.
    QTest::newRow("required checkbox empty")
        << q("[{\"type\":\"checkbox\",\"field\":\"c\",\"title\":\"C\",\"options\":[\"a\"],"
             "\"validate\":[{\"required\":true}]}]")
        << ""
        << ""
        << "{\"c\":\"请填写C\"}";
    // The text "true" does not turn a switch on, so it starts off. Off is still an answer, so
    // "required" does not block it and false is sent.
    QTest::newRow("required switch off accepted")
        << q("[{\"type\":\"switch\",\"field\":\"s\",\"required\":true,\"value\":\"true\"}]") << ""
        << "{\"s\":false}"
        << "{}";
    // "required" takes effect as a JSON boolean; here the text "true" leaves the field optional
    // and the empty value is sent.
    QTest::newRow("required as text does not count")
        << q("[{\"field\":\"t\",\"required\":\"true\"}]") << ""
        << "{\"t\":\"\"}"
        << "{}";
    QTest::newRow("required blank text")
        << q("[{\"field\":\"t\",\"label\":\"L\",\"required\":true,\"value\":\" \\u3000 \"}]") << ""
        << ""
        << "{\"t\":\"请填写L\"}";
    // A value that matches no option is kept and sent as it came, still a number, rather than
    // being dropped.
    QTest::newRow("select value outside options")
        << q("[{\"type\":\"select\",\"field\":\"s\",\"options\":[{\"id\":1,\"name\":\"One\"}],"
             "\"value\":9}]")
        << ""
        << "{\"s\":9}"
        << "{}";
    QTest::newRow("text of a number") << q("[{\"field\":\"t\",\"value\":3}]") << ""
                                      << "{\"t\":\"3\"}"
                                      << "{}";
    QTest::newRow("checkbox list kept")
        << q("[{\"type\":\"checkbox\",\"field\":\"c\",\"value\":[1,\"x\"]}]") << ""
        << "{\"c\":[1,\"x\"]}"
        << "{}";
    // The second "a" is a switch, but the name is already taken, so both its type and its value
    // are ignored.
    QTest::newRow("repeated name keeps the first")
        << q("[{\"field\":\"a\",\"value\":\"first\"},{\"type\":\"switch\",\"field\":\"a\","
             "\"value\":true},{\"field\":\"b\"}]")
        << ""
        << "{\"a\":\"first\",\"b\":\"\"}"
        << "{}";
    // The names are out of alphabetical order on purpose: sorted keys would give a, m, z and fail
    // the text comparison.
    QTest::newRow("schema order") << q("[{\"field\":\"z\"},{\"field\":\"a\"},{\"field\":\"m\"}]")
                                  << ""
                                  << "{\"z\":\"\",\"a\":\"\",\"m\":\"\"}"
                                  << "{}";
}

void TestChatConfirmForm::schemaCases() {
    QFETCH(QString, text);
    QFETCH(QString, schemaError);
    QFETCH(QString, submitted);
    QFETCH(QString, errors);

    SubmitProbe probe;
    ChatConfirmForm form;
    // The form is never shown in this test; building the controls and submitting work without a
    // visible window.
    form.setForm(text, false, probe.fn());
    // The reader's wording is not pinned down. It must merely be present and differ from the fixed
    // format message.
    if (schemaError == QLatin1String("*")) {
        QVERIFY(!form.schema());
        QVERIFY(!form.schemaError().isEmpty());
        QVERIFY(form.schemaError() != QStringLiteral("确认表单格式无效"));
    } else {
        QCOMPARE(form.schemaError(), schemaError);
        QCOMPARE(bool(form.schema()), schemaError.isEmpty());
    }
    if (!form.schema()) {
        QVERIFY(child<KitText>(form, QStringLiteral("chat-confirm-unavailable")));
        QVERIFY(!child<KitButton>(form, QStringLiteral("chat-confirm-submit")));
        // Submitting a form without a schema has to finish quietly and must not reach the
        // callback.
        test::awaitTask(form.submit());
        QVERIFY(probe.calls.isEmpty());
        return;
    }
    test::awaitTask(form.submit());
    if (submitted.isEmpty()) {
        QVERIFY(probe.calls.isEmpty());
    } else {
        QCOMPARE(probe.calls.size(), 1);
        // The expected text is parsed and encoded again, so spacing and number style match on both
        // sides while key order still counts.
        QCOMPARE(QString::fromStdString(json::encode(probe.calls[0])),
                 QString::fromStdString(json::encode(parsed(submitted))));
    }
    const auto expected = parsed(errors).as_object();
    for (const auto& [key, message] : expected) {
        const QString name = json::toQString(key);
        QCOMPARE(form.errorOf(name), json::text(message));
        auto* label = child<KitText>(form, QStringLiteral("confirm-error-") + name);
        QVERIFY(label);
        QCOMPARE(label->text(), json::text(message));
        // isHidden looks at the label's own flag. isVisible would be false for every label here,
        // because the form itself is not shown.
        QVERIFY(!label->isHidden());
    }
    if (expected.empty()) {
        for (auto* label : form.findChildren<KitText*>()) {
            if (label->objectName().startsWith(QLatin1String("confirm-error-")))
                QVERIFY(label->isHidden());
        }
    }
}

// The expected type is the normalised one: lower case without hyphens, so "input-number" becomes
// "inputnumber", while the date kinds in these rows all become "date".
void TestChatConfirmForm::fieldTypes_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("type");
    QTest::newRow("default input") << "{\"field\":\"f\"}"
                                   << "input";
    QTest::newRow("props number") << "{\"field\":\"f\",\"props\":{\"type\":\"Number\"}}"
                                  << "number";
    QTest::newRow("props textarea") << "{\"field\":\"f\",\"type\":\"input\",\"props\":{\"type\":"
                                       "\"textarea\"}}"
                                    << "textarea";
    // Of the values tried for props.type, "number" and "textarea" change the field. "password" is
    // ignored and leaves a plain input.
    QTest::newRow("props type other") << "{\"field\":\"f\",\"props\":{\"type\":\"password\"}}"
                                      << "input";
    QTest::newRow("input-number") << "{\"field\":\"f\",\"type\":\"input-number\"}"
                                  << "inputnumber";
    QTest::newRow("date-picker") << "{\"field\":\"f\",\"type\":\"date-picker\"}"
                                 << "date";
    QTest::newRow("datetime") << "{\"field\":\"f\",\"type\":\"DateTime\"}"
                              << "date";
    QTest::newRow("daterange") << "{\"field\":\"f\",\"type\":\"daterange\"}"
                               << "date";
    QTest::newRow("radio-group") << "{\"field\":\"f\",\"type\":\"radio-group\"}"
                                 << "radiogroup";
    QTest::newRow("null type") << "{\"field\":\"f\",\"type\":null}"
                               << "input";
}

void TestChatConfirmForm::fieldTypes() {
    QFETCH(QString, rule);
    QFETCH(QString, type);
    const auto schema = ConfirmFormSchema::parse("[" + rule + "]");
    QCOMPARE(schema.fields().size(), 1);
    const auto& f = schema.fields()[0];
    QCOMPARE(f.type(), type);
    // None of the rows has a title or label, so the caption falls back to the field name.
    QCOMPARE(f.label(), QStringLiteral("f"));
    // Everything that is not a choice is edited as text; radio-group is no radio.
    QVERIFY(f.isTextLike());
    ChatConfirmForm form;
    // An empty callback is enough, since this test builds the controls and never submits.
    form.setForm("[" + rule + "]", false, {});
    if (f.isTextArea())
        QVERIFY(child<KitTextArea>(form, QStringLiteral("confirm-field-f")));
    else
        QVERIFY(child<KitTextField>(form, QStringLiteral("confirm-field-f")));
}

void TestChatConfirmForm::controlsPerType() {
    SubmitProbe probe;
    ChatConfirmForm form;
    form.setForm(q(kAll), false, probe.fn());
    form.resize(560, 900);
    form.show();

    // Captions, options and the schema's own getters.
    const auto& fields = form.schema()->fields();
    QCOMPARE(fields.size(), 8);
    QVERIFY(fields[0].isSwitch() && fields[1].isRadio() && fields[2].isCheckbox() &&
            fields[3].isSelect() && fields[6].isNumber() && fields[7].isDate());
    QCOMPARE(fields[3].options()[0].label, QStringLiteral("Seven"));
    // The id of an id/name option becomes its value and keeps its JSON type: the number 7, not the
    // text "7".
    QCOMPARE(fields[3].options()[0].value, boost::json::value(7));
    QCOMPARE(fields[4].placeholder(), QStringLiteral("hint"));

    auto* sw = form.findChild<KitSwitch*>();
    QVERIFY(sw && !sw->isChecked());
    sw->click();
    QVERIFY(sw->isChecked());

    auto* chipA = child<KitChoiceChip>(form, QStringLiteral("confirm-option-r-0"));
    auto* chipB = child<KitChoiceChip>(form, QStringLiteral("confirm-option-r-1"));
    QVERIFY(chipA && chipB);
    QCOMPARE(chipA->text(), QStringLiteral("a"));
    chipB->click();
    QVERIFY(chipB->isChecked() && !chipA->isChecked());
    chipB->click();  // unselecting does nothing
    QVERIFY(chipB->isChecked());
    chipA->click();
    QVERIFY(chipA->isChecked() && !chipB->isChecked());

    auto* one = child<KitCheckBox>(form, QStringLiteral("confirm-option-c-0"));
    auto* two = child<KitCheckBox>(form, QStringLiteral("confirm-option-c-1"));
    // The second box is clicked first on purpose. The values follow the order of clicking, giving
    // [2,1], and unticking 2 leaves [1].
    two->click();
    one->click();
    QCOMPARE(QString::fromStdString(json::encode(form.values().at("c"))), QStringLiteral("[2,1]"));
    two->click();
    QCOMPARE(QString::fromStdString(json::encode(form.values().at("c"))), QStringLiteral("[1]"));

    auto* select = child<KitSelect>(form, QStringLiteral("confirm-field-s"));
    QVERIFY(select);
    // No value was given, so nothing is selected; the first option is not chosen by default.
    QCOMPARE(select->currentIndex(), -1);
    QCOMPARE(select->entries(), QStringList({QStringLiteral("Seven"), QStringLiteral("Eight")}));
    select->click();
    QVERIFY(select->menu());
    // Index 1 is "Eight", which is why the submit below carries 8 for "s".
    select->menu()->items().at(1)->click();
    QCOMPARE(select->currentIndex(), 1);

    auto* t = child<KitTextField>(form, QStringLiteral("confirm-field-t"));
    QCOMPARE(t->placeholderText(), QStringLiteral("hint"));
    QTest::keyClicks(t, QStringLiteral("  typed "));
    auto* area = child<KitTextArea>(form, QStringLiteral("confirm-field-area"));
    area->setPlainText(QStringLiteral("l1\nl2\nl3\nl4\nl5\nl6"));
    // Six lines of text go in and four are shown, so the area stops growing there.
    QCOMPARE(area->visibleLines(), 4);
    auto* n = child<KitTextField>(form, QStringLiteral("confirm-field-n"));
    // The number field accepts any text while typing. The conversion happens when the values are
    // gathered, so "42" is sent as 42.
    QVERIFY(!n->validator());
    QTest::keyClicks(n, QStringLiteral("42"));
    auto* d = child<KitTextField>(form, QStringLiteral("confirm-field-d"));
    // The date cannot be typed in; it changes through the picker.
    QVERIFY(d->isReadOnly());
    QCOMPARE(d->text(), QStringLiteral("2023-02-03"));

    // One submit gathers every edit made above. The text field's outer spaces are gone, "  typed "
    // becoming "typed", while the line breaks in the area are kept.
    test::awaitTask(form.submit());
    QCOMPARE(probe.calls.size(), 1);
    QCOMPARE(QString::fromStdString(json::encode(probe.calls[0])),
             q("{\"on\":true,\"r\":\"a\",\"c\":[1],\"s\":8,\"t\":\"typed\",\"area\":"
               "\"l1\\nl2\\nl3\\nl4\\nl5\\nl6\",\"n\":42,\"d\":\"2023-02-03\"}"));
}

void TestChatConfirmForm::submitSuccess() {
    SubmitProbe probe;
    // The closed gate holds the submit open, so the busy state can be checked for as long as the
    // test needs.
    probe.gate = AsyncEvent::create();
    ChatConfirmForm form;
    form.setForm(q(kBasic), false, probe.fn());
    auto* button = child<KitButton>(form, QStringLiteral("chat-confirm-submit"));
    QCOMPARE(button->text(), QStringLiteral("确认提交"));
    QVERIFY(button->isEnabled());
    button->click();
    // The click runs the submit as far as the gate before it returns, so the busy state can be
    // checked at once without waiting.
    QVERIFY(form.isSubmitting());
    QVERIFY(button->isBusy() && !button->isEnabled());
    // A second press while the first awaits sends nothing.
    test::awaitTask(form.submit());
    QCOMPARE(probe.calls.size(), 1);
    probe.gate->set();
    // The waiting submit may resume through the event loop, so the check is retried instead of
    // made once.
    QTRY_VERIFY(!form.isSubmitting());
    // Success alone does not lock the form. It can be submitted again until setForm is called with
    // the submitted flag.
    QVERIFY(button->isEnabled() && !button->isBusy());
    // The owner marks the answer submitted.
    form.setForm(q(kBasic), true, probe.fn());
    QCOMPARE(button->text(), QStringLiteral("已提交"));
    QVERIFY(!button->isEnabled());
    QVERIFY(!child<KitTextField>(form, QStringLiteral("confirm-field-a"))->isEnabled());
    test::awaitTask(form.submit());
    QCOMPARE(probe.calls.size(), 1);
}

void TestChatConfirmForm::submitFailureKeepsValues() {
    QWidget window;
    window.resize(800, 600);
    SubmitProbe probe;
    probe.fail = true;
    // The window owns the form and also hosts the message bar in which the failure is reported.
    auto* form = new ChatConfirmForm(&window);
    form->setForm(q("[{\"field\":\"a\",\"required\":true,\"title\":\"A\"},{\"field\":\"b\"}]"),
                  false, probe.fn());
    window.show();
    // A bar is put up first so that the failure message has to wait in the queue, where the test
    // can read it as pending.
    MessageBar::show(&window, QStringLiteral("earlier"));

    test::awaitTask(form->submit());  // refused: a is empty
    QCOMPARE(form->errorOf(QStringLiteral("a")), QStringLiteral("请填写A"));
    QVERIFY(probe.calls.isEmpty());
    // Typing does not clear the message; the next submit does.
    auto* a = child<KitTextField>(*form, QStringLiteral("confirm-field-a"));
    QTest::keyClicks(a, QStringLiteral("v"));
    QCOMPARE(form->errorOf(QStringLiteral("a")), QStringLiteral("请填写A"));
    QTest::keyClicks(child<KitTextField>(*form, QStringLiteral("confirm-field-b")),
                     QStringLiteral("w"));

    // Both fields are filled now, so the call reaches the probe and fails there. The count of 1 is
    // this failed attempt.
    test::awaitTask(form->submit());
    QCOMPARE(probe.calls.size(), 1);
    QVERIFY(!form->isSubmitting());
    QCOMPARE(a->text(), QStringLiteral("v"));
    QCOMPARE(QString::fromStdString(json::encode(form->values())),
             QStringLiteral("{\"a\":\"v\",\"b\":\"w\"}"));
    QVERIFY(form->errorOf(QStringLiteral("a")).isEmpty());
    QVERIFY(child<KitButton>(*form, QStringLiteral("chat-confirm-submit"))->isEnabled());
    auto* bar = MessageBar::of(&window);
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("earlier"));  // queued behind the bar showing
    QCOMPARE(bar->pending(), QStringList{QStringLiteral("提交失败，请稍后重试")});

    // Errors of a refused submit survive a failed one... and a failed one keeps them.
    QTest::keyClick(a, Qt::Key_Backspace);
    test::awaitTask(form->submit());
    QCOMPARE(form->errorOf(QStringLiteral("a")), QStringLiteral("请填写A"));
    QCOMPARE(probe.calls.size(), 1);
}

void TestChatConfirmForm::destroyedDuringSubmit() {
    QWidget window;
    SubmitProbe probe;
    probe.gate = AsyncEvent::create();
    probe.fail = true;
    // QPointer becomes null when the form is deleted, whether by the test or by its parent window.
    QPointer<ChatConfirmForm> form = new ChatConfirmForm(&window);
    form->setForm(q(kBasic), false, probe.fn());
    child<KitButton>(*form, QStringLiteral("chat-confirm-submit"))->click();
    QCOMPARE(probe.calls.size(), 1);
    // The submit is still waiting on the gate when the form goes. Opening the gate afterwards
    // makes the callback throw with no form left to report it.
    delete form;
    probe.gate->set();
    // Gives the event loop time to run whatever the opened gate resumes, before checking that no
    // message appeared.
    QTest::qWait(20);
    // The failure of a form that is gone shows nothing.
    QVERIFY(!MessageBar::of(&window) || MessageBar::of(&window)->text().isEmpty());
}

void TestChatConfirmForm::sameTextKeepsState() {
    SubmitProbe probe;
    ChatConfirmForm form;
    const QString text =
        q("[{\"field\":\"a\",\"title\":\"A\",\"required\":true},{\"field\":\"b\"}]");
    form.setForm(text, false, probe.fn());
    // Refused because "a" is empty. It leaves an error on the form that must survive the next
    // setForm.
    test::awaitTask(form.submit());
    auto* b = child<KitTextField>(form, QStringLiteral("confirm-field-b"));
    QTest::keyClicks(b, QStringLiteral("typed"));
    b->setFocus();

    SubmitProbe second;
    form.setForm(text, false, second.fn());
    // The same pointer proves that the control was kept, not rebuilt with its text copied over.
    QCOMPARE(child<KitTextField>(form, QStringLiteral("confirm-field-b")), b);
    QCOMPARE(b->text(), QStringLiteral("typed"));
    QCOMPARE(form.fieldText(QStringLiteral("b")), QStringLiteral("typed"));
    QCOMPARE(form.errorOf(QStringLiteral("a")), QStringLiteral("请填写A"));
    QVERIFY(probe.calls.isEmpty() && second.calls.isEmpty());

    // The callback handed last is the one that runs.
    QTest::keyClicks(child<KitTextField>(form, QStringLiteral("confirm-field-a")),
                     QStringLiteral("x"));
    test::awaitTask(form.submit());
    QVERIFY(probe.calls.isEmpty());
    QCOMPARE(second.calls.size(), 1);
}

void TestChatConfirmForm::differentTextStartsAgain() {
    SubmitProbe probe;
    ChatConfirmForm form;
    // The submit below is refused on purpose, so that there is an error as well as typed text to
    // lose when the description changes.
    form.setForm(q("[{\"field\":\"a\",\"required\":true}]"), false, probe.fn());
    test::awaitTask(form.submit());
    QVERIFY(!form.errorOf(QStringLiteral("a")).isEmpty());
    QTest::keyClicks(child<KitTextField>(form, QStringLiteral("confirm-field-a")),
                     QStringLiteral("typed"));

    // The description grows as the answer streams in.
    form.setForm(q("[{\"field\":\"a\",\"required\":true,\"value\":\"v\"}]"), false, probe.fn());
    // The new text brings its own value, which replaces what the user had typed.
    QCOMPARE(child<KitTextField>(form, QStringLiteral("confirm-field-a"))->text(),
             QStringLiteral("v"));
    QVERIFY(form.errorOf(QStringLiteral("a")).isEmpty());
    // A count of one shows that the old field has left the form and is not lingering beside its
    // replacement.
    QCOMPARE(form.findChildren<KitTextField*>().size(), 1);

    // Text cut off in the middle is unreadable: the controls give way to the notice and the values
    // become empty. The next complete text builds the form afresh.
    form.setForm(QStringLiteral("[{\"field\""), false, probe.fn());
    QVERIFY(!form.schema());
    QVERIFY(child<KitText>(form, QStringLiteral("chat-confirm-unavailable")));
    QVERIFY(form.values().empty());
    form.setForm(q(kBasic), false, probe.fn());
    QVERIFY(form.schemaError().isEmpty());
    QCOMPARE(form.fieldText(QStringLiteral("a")), QStringLiteral("x"));
    QVERIFY(probe.calls.isEmpty());
}

void TestChatConfirmForm::submittedFlagKeepsValues() {
    SubmitProbe probe;
    ChatConfirmForm form;
    form.setForm(q(kAll), false, probe.fn());
    child<KitChoiceChip>(form, QStringLiteral("confirm-option-r-1"))->click();
    QTest::keyClicks(child<KitTextField>(form, QStringLiteral("confirm-field-t")),
                     QStringLiteral("kept"));
    test::awaitTask(form.submit());
    QCOMPARE(probe.calls.size(), 1);

    // The text is the same and only the flag differs, so the edits stay and the controls are
    // locked around them.
    form.setForm(q(kAll), true, probe.fn());
    QVERIFY(form.isSubmitted());
    QCOMPARE(child<KitTextField>(form, QStringLiteral("confirm-field-t"))->text(),
             QStringLiteral("kept"));
    QVERIFY(child<KitChoiceChip>(form, QStringLiteral("confirm-option-r-1"))->isChecked());
    const QStringList controls = {
        QStringLiteral("confirm-option-r-0"), QStringLiteral("confirm-option-c-0"),
        QStringLiteral("confirm-field-s"),    QStringLiteral("confirm-field-t"),
        QStringLiteral("confirm-field-area"), QStringLiteral("confirm-field-d")};
    for (const auto& name : controls) {
        // The controls have different classes, so they are looked up as plain widgets. The name is
        // passed as the failure message to show which one was missing or still enabled.
        auto* w = child<QWidget>(form, name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(!w->isEnabled(), qPrintable(name));
    }
    QVERIFY(!form.findChild<KitSwitch*>()->isEnabled());
}

// The start date comes from the field's text: a time part is dropped, a date outside 1970-01-01 to
// 2100-01-01 moves to the nearer end, and text that is not a date starts at today.
void TestChatConfirmForm::datePicker_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QDate>("start");
    QTest::newRow("date") << "2023-02-03" << QDate(2023, 2, 3);
    QTest::newRow("date and time") << "2023-02-03T10:20:30" << QDate(2023, 2, 3);
    QTest::newRow("date time zone") << "2023-02-03T10:20:30.5Z" << QDate(2023, 2, 3);
    QTest::newRow("before the range") << "1900-05-05" << QDate(1970, 1, 1);
    QTest::newRow("after the range") << "2200-05-05" << QDate(2100, 1, 1);
    QTest::newRow("not a date") << "soon" << QDate::currentDate();
    QTest::newRow("empty") << "" << QDate::currentDate();
}

void TestChatConfirmForm::datePicker() {
    QFETCH(QString, value);
    QFETCH(QDate, start);
    auto picker = std::make_shared<FakeDatePicker>();
    picker->answer = QDate(2024, 5, 6);
    SubmitProbe probe;
    ChatConfirmForm form;
    form.setDatePicker(picker);
    form.setForm(
        QStringLiteral("[{\"type\":\"datetime\",\"field\":\"d\",\"value\":\"%1\"}]").arg(value),
        false, probe.fn());
    form.show();
    auto* d = child<KitTextField>(form, QStringLiteral("confirm-field-d"));
    // The fake has no gate here, so it answers within the click and the new text can be checked
    // straight away.
    QTest::mouseClick(d, Qt::LeftButton);
    QCOMPARE(picker->requests.size(), 1);
    QCOMPARE(picker->requests[0].start, start);
    QCOMPARE(picker->requests[0].first, QDate(1970, 1, 1));
    QCOMPARE(picker->requests[0].last, QDate(2100, 1, 1));
    // The field is a datetime, but a pick writes the date alone, replacing any time part the value
    // had.
    QCOMPARE(d->text(), QStringLiteral("2024-05-06"));
    QVERIFY(!d->hasSelectedText());
    QCOMPARE(QString::fromStdString(json::encode(form.values())), q("{\"d\":\"2024-05-06\"}"));
    test::awaitTask(form.submit());
    // value(0) gives an empty object when nothing was sent, so the comparison fails cleanly
    // instead of indexing past the end.
    QCOMPARE(QString::fromStdString(json::encode(probe.calls.value(0))),
             q("{\"d\":\"2024-05-06\"}"));

    // Submitted: a tap opens nothing.
    form.setForm(
        QStringLiteral("[{\"type\":\"datetime\",\"field\":\"d\",\"value\":\"%1\"}]").arg(value),
        true, probe.fn());
    // The pointer is still good because the same text keeps the controls. The count stays at 1, so
    // the locked field made no second request.
    QTest::mouseClick(d, Qt::LeftButton);
    QCOMPARE(picker->requests.size(), 1);
}

void TestChatConfirmForm::datePickerCancelAndDestroyed() {
    auto picker = std::make_shared<FakeDatePicker>();
    picker->gate = AsyncEvent::create();
    QPointer<ChatConfirmForm> form = new ChatConfirmForm;
    form->setDatePicker(picker);
    form->setForm(q("[{\"type\":\"date\",\"field\":\"d\",\"value\":\"2020-01-02\"}]"), false, {});
    form->show();
    auto* d = child<KitTextField>(*form, QStringLiteral("confirm-field-d"));
    // The space key opens the picker just as a mouse click does.
    QTest::keyClick(d, Qt::Key_Space);
    QCOMPARE(picker->requests.size(), 1);
    picker->gate->set();  // cancelled: no answer
    QTest::qWait(10);
    QCOMPARE(d->text(), QStringLiteral("2020-01-02"));

    // A new description while the picker is open: the late pick is dropped.
    picker->gate = AsyncEvent::create();
    // The earlier pick has already finished, so this answer belongs to the next request.
    picker->answer = QDate(2024, 1, 1);
    QTest::mouseClick(d, Qt::LeftButton);
    // Different text rebuilds the controls, so the old pointer must not be used from here on; the
    // field is looked up again below.
    form->setForm(q("[{\"type\":\"date\",\"field\":\"d\",\"value\":\"2021-01-01\"}]"), false, {});
    picker->gate->set();
    QTest::qWait(10);
    QCOMPARE(form->fieldText(QStringLiteral("d")), QStringLiteral("2021-01-01"));

    // The form goes away while the picker is open.
    picker->gate = AsyncEvent::create();
    QTest::mouseClick(child<KitTextField>(*form, QStringLiteral("confirm-field-d")),
                      Qt::LeftButton);
    // One request from the space key and one from each of the two clicks.
    QCOMPARE(picker->requests.size(), 3);
    delete form;
    // The pick completes after the form is gone, and the wait gives that late result time to run
    // before the test ends.
    picker->gate->set();
    QTest::qWait(10);
    QVERIFY(!form);
}

// The calendar icon of a date field is drawn in the theme's `iconMuted` and follows a change of
// theme.
void TestChatConfirmForm::dateIconFollowsTheme() {
    test::FakeMotionPreference motion;
    // Motion is turned off, and the colours below are read right after each setMode with no wait,
    // so the icon has to change at once.
    motion.disabled = true;
    AppThemeState::instance().setMode(AppThemeMode::light);
    ChatConfirmForm form;
    form.setForm(q("[{\"type\":\"date\",\"field\":\"d\"}]"), false, {});
    auto* d = child<KitTextField>(form, QStringLiteral("confirm-field-d"));
    QCOMPARE(d->actions().size(), 1);
    // The colour of the icon's most opaque pixel.
    const auto stroke = [d] {
        const QIcon icon = d->actions().constFirst()->icon();
        const QImage image = icon.pixmap(icon.availableSizes().constFirst()).toImage();
        // Starts fully transparent, and the strict comparison keeps the first pixel with the
        // highest alpha. Of pixels with alpha 120, 200 and 200, the first 200 wins.
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > best.alpha()) best = c;
            }
        }
        // Soft edges can leave even the strongest pixel partly transparent. Alpha is set to full
        // so that the comparison is about the colour alone.
        best.setAlpha(255);
        return best;
    };
    QCOMPARE(stroke(), AppPalette::light().iconMuted);
    AppThemeState::instance().setMode(AppThemeMode::dark);
    QCOMPARE(stroke(), AppPalette::dark().iconMuted);
    // The theme state is shared by the whole program, so going back checks the change in the other
    // direction and also leaves light mode set when the test ends.
    AppThemeState::instance().setMode(AppThemeMode::light);
    QCOMPARE(stroke(), AppPalette::light().iconMuted);
}

// Supplies main and runs the slots. The .moc include that follows is needed because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestChatConfirmForm)
#include "tst_chatconfirmform.moc"
