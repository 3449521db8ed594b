#pragma once

#include <QList>
#include <QString>
#include <boost/json.hpp>

#include <utility>
#include <vector>

namespace vorlane {

// One choice of a select, radio or checkbox field.
struct ConfirmFormOption {
    QString label;
    boost::json::value value;  // submitted as is; null when the rule gave none

    bool operator==(const ConfirmFormOption&) const = default;
};

// One input of a confirmation form.
class ConfirmFormField {
public:
    ConfirmFormField(QString name, QString label, QString type, bool required, QString placeholder,
                     QList<ConfirmFormOption> options, boost::json::value value);

    const QString& name() const { return m_name; }
    const QString& label() const { return m_label; }
    // The normalised type: "input", "textarea", "number", "inputnumber", "date", "select",
    // "radio", "checkbox", "switch" or any other type without its dashes.
    const QString& type() const { return m_type; }
    bool required() const { return m_required; }
    const QString& placeholder() const { return m_placeholder; }
    const QList<ConfirmFormOption>& options() const { return m_options; }
    // The initial value; null when none.
    const boost::json::value& value() const { return m_value; }

    bool isDate() const { return m_type.startsWith(QLatin1String("date")); }
    bool isNumber() const {
        return m_type == QLatin1String("number") || m_type == QLatin1String("inputnumber");
    }
    bool isTextArea() const { return m_type == QLatin1String("textarea"); }
    bool isSelect() const { return m_type == QLatin1String("select"); }
    bool isRadio() const { return m_type == QLatin1String("radio"); }
    bool isCheckbox() const { return m_type == QLatin1String("checkbox"); }
    bool isSwitch() const { return m_type == QLatin1String("switch"); }
    // Edited through a text: every type but checkbox, switch, select and radio.
    bool isTextLike() const { return !isCheckbox() && !isSwitch() && !isSelect() && !isRadio(); }

    bool operator==(const ConfirmFormField&) const = default;

private:
    QString m_name;
    QString m_label;
    QString m_type;
    bool m_required;
    QString m_placeholder;
    QList<ConfirmFormOption> m_options;
    boost::json::value m_value;
};

// The fields of a confirmation form, flattened from its rules in the order found.
class ConfirmFormSchema {
public:
    static constexpr qsizetype maxTextBytes = 1 << 20;

    // Reads a form description. Throws FormatException: the JSON reader's own message for text
    // that is not JSON, "确认表单格式无效" when it holds no rule list (or is larger than
    // maxTextBytes), "确认表单没有可填写字段" when the rules hold no field.
    static ConfirmFormSchema parse(const QString& text);

    const QList<ConfirmFormField>& fields() const { return m_fields; }

private:
    explicit ConfirmFormSchema(QList<ConfirmFormField> fields) : m_fields(std::move(fields)) {}

    static void collectRules(const boost::json::array& rules, QList<ConfirmFormField>& out);
    static bool isLayout(const QString& type);
    static QString normalizeType(const QString& type, const boost::json::object& props);
    static QList<ConfirmFormOption> options(const boost::json::value* value);

    QList<ConfirmFormField> m_fields;
};

// The start of a form: each field's value by name, in schema order, and the start text of each
// text-like field. A name that repeats keeps its first field.
struct ConfirmFormSeed {
    std::vector<std::pair<QString, boost::json::value>> values;
    std::vector<std::pair<QString, QString>> texts;
};
ConfirmFormSeed seedConfirmForm(const ConfirmFormSchema& schema);

// The value a number field submits for its trimmed text: null when empty, a JSON integer when it
// is a 64-bit decimal integer, a double for other finite numbers, else the text itself.
boost::json::value confirmFormNumber(const QString& trimmed);

// A required field refuses null, blank text and an empty list.
bool isEmptyFormValue(const boost::json::value& value);

}  // namespace vorlane
