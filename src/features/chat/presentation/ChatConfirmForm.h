#pragma once

#include "core/async/SessionScope.h"
#include "features/chat/domain/ChatFunctionResult.h"
#include "features/chat/domain/ConfirmFormSchema.h"
#include "ui/theme/Themed.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <boost/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace vorlane {

class ConfirmDatePicker;
class KitButton;
class KitText;
class KitTextArea;
class KitTextField;

// The confirmation form of an answer: one control per field of its description, the check of
// the required ones and the submit button ("chat-confirm-form"). A description that does not
// parse shows one muted line instead. Once submitted, every control is disabled and the values
// stay.
class ChatConfirmForm : public Themed<QWidget> {
    Q_OBJECT

public:
    using SubmitFn = std::function<QCoro::Task<ChatFunctionResult>(boost::json::object values)>;

    explicit ChatConfirmForm(QWidget* parent = nullptr);
    ~ChatConfirmForm() override;

    // A description text other than the one shown starts the form again from it; the same text
    // keeps the typed values and the errors, and only takes the new flag and callback.
    void setForm(QString confirmForm, bool functionSubmitted, SubmitFn onSubmit);
    // The program's calendar unless replaced (tests).
    void setDatePicker(std::shared_ptr<ConfirmDatePicker> picker);

    // Checks the fields and, when none refuses, hands their values to the callback. What the
    // submit button runs.
    QCoro::Task<> submit();

    const std::optional<ConfirmFormSchema>& schema() const { return m_schema; }
    // Why the description is unusable; "" while it is usable.
    const QString& schemaError() const { return m_schemaError; }
    bool isSubmitting() const { return m_submitting; }
    bool isSubmitted() const { return m_submitted; }
    // The values by field name, in schema order.
    boost::json::object values() const;
    QString fieldText(const QString& name) const;
    QString errorOf(const QString& name) const { return m_errors.value(name); }

protected:
    void themeChanged() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configure();
    void rebuild();
    void refresh();
    QWidget* field(const ConfirmFormField& field, QWidget* parent);
    QWidget* switchField(const ConfirmFormField& field, QWidget* parent);
    QWidget* radioField(const ConfirmFormField& field, QWidget* parent);
    QWidget* checkboxField(const ConfirmFormField& field, QWidget* parent);
    QWidget* selectField(const ConfirmFormField& field, QWidget* parent);
    QWidget* textField(const ConfirmFormField& field, QWidget* parent);
    KitText* errorText(const QString& name, QWidget* parent);
    QCoro::Task<> pickDate(QString name);
    boost::json::value fieldValue(const ConfirmFormField& field) const;
    // The first field of each name, in schema order.
    std::vector<const ConfirmFormField*> uniqueFields() const;

    boost::json::value* valueSlot(const QString& name);
    void setValue(const QString& name, boost::json::value value);
    void setText(const QString& name, const QString& text);

    QString m_confirmForm;
    bool m_configured = false;
    bool m_submitted = false;
    SubmitFn m_onSubmit;
    std::shared_ptr<ConfirmDatePicker> m_picker;

    // The form's state.
    std::vector<std::pair<QString, QString>> m_texts;  // the text of each text-like field
    std::vector<std::pair<QString, boost::json::value>> m_values;
    QHash<QString, QString> m_errors;
    std::optional<ConfirmFormSchema> m_schema;
    QString m_schemaError;
    bool m_submitting = false;

    // The widgets of the current description.
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    KitButton* m_submitButton = nullptr;
    QList<QPointer<QWidget>> m_controls;
    QHash<QString, QPointer<KitText>> m_errorLabels;
    QHash<QString, QPointer<KitTextField>> m_lineFields;
    QHash<QString, std::function<void()>> m_syncers;  // choice controls follow m_values

    SessionScope m_session;      // ends with the form
    SessionScope m_description;  // ends when a new description starts the form again
};

}  // namespace vorlane
