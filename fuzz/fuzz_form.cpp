// Feeds arbitrary text to the confirmation form's description reader and the seeding of its
// values (only the reader's format errors may come out, and what it returns holds together),
// then to the form view as an answer gives it: its parse, one control per field laid out at the
// card's width and at a narrow one.
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/ConfirmFormSchema.h"
#include "features/chat/presentation/ChatConfirmForm.h"

#include <QApplication>
#include <QLayout>
#include <QSet>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool parsed = false;
    try {
        const auto schema = ConfirmFormSchema::parse(text);
        if (schema.fields().isEmpty()) std::abort();
        QSet<QString> names;
        for (const auto& f : schema.fields()) {
            if (f.name().isEmpty() || f.name().trimmed() != f.name()) std::abort();
            if (f.type().contains(QLatin1Char('-'))) std::abort();
            names.insert(f.name());
        }
        const auto seed = seedConfirmForm(schema);
        if (seed.values.size() != std::size_t(names.size())) std::abort();
        for (const auto& [name, value] : seed.values) (void)isEmptyFormValue(value);
        for (const auto& [name, t] : seed.texts) {
            const auto number = confirmFormNumber(t.trimmed());
            if (number.is_double() && !std::isfinite(number.get_double())) std::abort();
        }
        parsed = true;
    } catch (const FormatException&) {
        // not a form description
    }

    ChatConfirmForm form;
    form.setForm(text, false, {});
    if (form.schema().has_value() != parsed) std::abort();
    for (const int width : {240, 680}) {
        const int height = form.layout()->totalHeightForWidth(width);
        form.resize(width, std::max(1, height));
        QApplication::sendPostedEvents();
    }
    return 0;
}
