/*
 * Turns the JSON description of a confirmation form into a flat list of input fields and prepares
 * the values those fields start with and submit. The text is decoded, its rule list located, and
 * the nested rules walked depth first, each named rule that is not mere layout becoming one field
 * with a normalised type. The finished schema then seeds the form, and two free functions convert
 * number input and test for emptiness. A description that can't be used as a whole ends in a
 * FormatException, while a single rule that makes no field is passed over.
 */
#include "features/chat/domain/ConfirmFormSchema.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/text/Text.h"

#include <QSet>

#include <cmath>

namespace vorlane {

namespace {

const QString kInvalid = QStringLiteral("确认表单格式无效");
const QString kNoField = QStringLiteral("确认表单没有可填写字段");

// Uses the error code overload so that a syntax error reaches callers as a FormatException, not as
// Boost's own exception.
boost::json::value decode(std::string_view text) {
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(text, ec, {}, json::parseOptions());
    if (ec) throw FormatException(QString::fromStdString(ec.message()));
    return v;
}

// The first of `keys` present and not null, as a pointer into `object`.
const boost::json::value* firstOf(const boost::json::object& object,
                                  std::initializer_list<std::string_view> keys) {
    // The order of the keys is their priority: a later key counts only when the earlier ones are
    // missing or null.
    for (auto key : keys) {
        if (const auto* v = json::member(object, key)) return v;
    }
    return nullptr;
}

QString textOf(const boost::json::value* v) { return v ? json::text(*v) : QString(); }

// Null both for a missing member and for one that is not a list, so callers can go on to the next
// place to look.
const boost::json::array* listMember(const boost::json::object& object, std::string_view key) {
    const auto* v = json::member(object, key);
    return v ? v->if_array() : nullptr;
}

// Either the rule's own flag or a single entry of its "validate" list is enough.
bool isRequired(const boost::json::object& rule) {
    if (json::isTrue(json::member(rule, "required"))) return true;
    if (const auto* validate = listMember(rule, "validate")) {
        for (const auto& v : *validate) {
            if (json::isTrue(json::member(v, "required"))) return true;
        }
    }
    return false;
}

}  // namespace

// `type` has to be normalised already: the type tests compare it with lower-case names without
// dashes.
ConfirmFormField::ConfirmFormField(QString name, QString label, QString type, bool required,
                                   QString placeholder, QList<ConfirmFormOption> options,
                                   boost::json::value value)
    : m_name(std::move(name)),
      m_label(std::move(label)),
      m_type(std::move(type)),
      m_required(required),
      m_placeholder(std::move(placeholder)),
      m_options(std::move(options)),
      m_value(std::move(value)) {}

ConfirmFormSchema ConfirmFormSchema::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Measured in UTF-8 bytes, not characters, and before any parsing; exactly maxTextBytes still
    // passes.
    if (utf8.size() > maxTextBytes) throw FormatException(kInvalid);
    boost::json::value v = decode(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // A description may arrive encoded up to three times.
    for (int again = 0; again < 2 && v.is_string(); ++again) {
        const boost::json::string inner = v.get_string();
        v = decode(std::string_view(inner.data(), inner.size()));
    }

    const boost::json::array* rules = v.if_array();
    if (const auto* object = v.if_object()) {
        // A member that is not a list is skipped, so {"rules": {}, "data": [...]} reads "data". An
        // empty "rules" list is taken, though, and ends as a form without fields.
        rules = listMember(*object, "rules");
        if (!rules) rules = listMember(*object, "rule");
        if (!rules) rules = listMember(*object, "data");
    }
    // Also reached when the value is still a string after the third decoding.
    if (!rules) throw FormatException(kInvalid);

    QList<ConfirmFormField> fields;
    collectRules(*rules, fields);
    if (fields.isEmpty()) throw FormatException(kNoField);
    return ConfirmFormSchema(std::move(fields));
}

void ConfirmFormSchema::collectRules(const boost::json::array& rules,
                                     QList<ConfirmFormField>& out) {
    // A rule's own field goes in before those of its children, which gives the schema its order.
    for (const auto& element : rules) {
        const auto* rule = element.if_object();
        if (!rule) continue;
        const QString name = text::trim(textOf(firstOf(*rule, {"field", "name"})));
        const auto* typeValue = json::member(*rule, "type");
        const QString type = typeValue ? json::text(*typeValue).toLower() : QStringLiteral("input");
        if (!name.isEmpty() && !isLayout(type)) {
            // Stands in for missing or non-object props; static, because the reference below may
            // bind to it.
            static const boost::json::object noProps;
            const auto* propsValue = json::member(*rule, "props");
            const boost::json::object& props =
                propsValue && propsValue->is_object() ? propsValue->get_object() : noProps;
            const auto* labelValue = firstOf(*rule, {"title", "label"});
            const auto* placeholder = json::member(props, "placeholder");
            // Props win for the placeholder, but for the options below the rule itself comes
            // first.
            if (!placeholder) placeholder = json::member(*rule, "placeholder");
            const auto* optionsValue = json::member(*rule, "options");
            if (!optionsValue) optionsValue = json::member(props, "options");
            const auto* value = json::member(*rule, "value");
            out.append(ConfirmFormField(name, labelValue ? json::text(*labelValue) : name,
                                        normalizeType(type, props), isRequired(*rule),
                                        textOf(placeholder), options(optionsValue),
                                        value ? *value : boost::json::value()));
        }
        // Outside the condition above: layout and nameless rules add no field themselves, but the
        // fields nested in them must still be found.
        if (const auto* children = listMember(*rule, "children")) collectRules(*children, out);
    }
}

// Expects lower case. "tab-pane" keeps its dash here because this test runs before normalizeType
// removes dashes.
bool ConfirmFormSchema::isLayout(const QString& type) {
    static const QSet<QString> layouts = {QStringLiteral("div"),     QStringLiteral("row"),
                                          QStringLiteral("col"),     QStringLiteral("group"),
                                          QStringLiteral("card"),    QStringLiteral("tabs"),
                                          QStringLiteral("tab-pane")};
    return layouts.contains(type);
}

// Examples: "input" with props type "textarea" gives "textarea", "date-picker" gives "date",
// "input-number" gives "inputnumber".
QString ConfirmFormSchema::normalizeType(const QString& type, const boost::json::object& props) {
    if (type == QLatin1String("input")) {
        const auto* inner = json::member(props, "type");
        const QString innerType = inner ? json::text(*inner).toLower() : QString();
        if (innerType == QLatin1String("textarea") || innerType == QLatin1String("number"))
            return innerType;
    }
    if (type.contains(QLatin1String("date"))) return QStringLiteral("date");
    QString plain = type;
    return plain.remove(QLatin1Char('-'));
}

QList<ConfirmFormOption> ConfirmFormSchema::options(const boost::json::value* value) {
    QList<ConfirmFormOption> out;
    if (!value || !value->is_array()) return out;
    for (const auto& element : value->get_array()) {
        if (const auto* object = element.if_object()) {
            // Label and value fall back separately: {"id": 3, "name": "A"} shows "A" and submits
            // 3. A bare element serves as both.
            const auto* chosen = firstOf(*object, {"value", "id", "label"});
            out.append({textOf(firstOf(*object, {"label", "name", "value"})),
                        chosen ? *chosen : boost::json::value()});
        } else {
            out.append({json::text(element), element});
        }
    }
    return out;
}

ConfirmFormSeed seedConfirmForm(const ConfirmFormSchema& schema) {
    ConfirmFormSeed seed;
    QSet<QString> seen;
    for (const auto& field : schema.fields()) {
        if (seen.contains(field.name())) continue;
        seen.insert(field.name());
        const boost::json::value& v = field.value();
        if (field.isCheckbox()) {
            // A checkbox always starts with a list; a single value such as "a" is replaced by an
            // empty one.
            seed.values.emplace_back(field.name(),
                                     v.is_array() ? v : boost::json::value(boost::json::array()));
        } else if (field.isSwitch()) {
            seed.values.emplace_back(field.name(), json::isTrue(&v));
        } else if (field.isSelect() || field.isRadio()) {
            seed.values.emplace_back(field.name(), v);
        } else {
            // Number fields start as text too: 5 is seeded as the string "5" in both lists.
            const QString text = v.is_null() ? QString() : json::text(v);
            seed.values.emplace_back(field.name(), json::fromQString(text));
            seed.texts.emplace_back(field.name(), text);
        }
    }
    return seed;
}

boost::json::value confirmFormNumber(const QString& trimmed) {
    if (trimmed.isEmpty()) return nullptr;
    // Tried before the double, which would round integers beyond 2^53.
    if (const auto integer = text::parseDecimalInt(trimmed)) return *integer;
    bool ok = false;
    const double d = trimmed.toDouble(&ok);
    // JSON has no NaN or infinity, so "nan" stays text.
    if (ok && std::isfinite(d)) return d;
    return json::fromQString(trimmed);
}

// False, 0 and objects count as filled, so a required switch may be off.
bool isEmptyFormValue(const boost::json::value& value) {
    if (value.is_null()) return true;
    if (const auto* s = value.if_string()) return text::isBlank(json::toQString(*s));
    if (const auto* a = value.if_array()) return a->empty();
    return false;
}

}  // namespace vorlane
